// prompt_format.cpp -- the size and time texts of the replace prompt, in the user's locale.
#include "ui/win32/prompt_format.h"

#include <windows.h>

#include "platform/strings.h"
#include "run/message_table.h"

namespace {

// Room for one part and its terminator.
constexpr int kPartSize = kFormattedPartMax + 1;

// A separator is one character: one byte, or two in a double-byte code page.
char gSeparator[3];
bool gSeparatorRead;

// "<date> <time>" after message 129; empty when the time has no calendar form.
void FormatSystemTime(const SYSTEMTIME& time, char* out) {
    char date[kPartSize];
    char clock[kPartSize];
    if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, kPartSize) == 0) date[0] = 0;
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, kPartSize) == 0)
        clock[0] = 0;
    FormatText(out, "%s %s %s", MessageText(kMsgModifiedOn), date, clock);
}

FILETIME AsFileTime(uint64_t value) {
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(value);
    t.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return t;
}

}  // namespace

void GroupedNumber(uint64_t value, const char* separator, char* out) {
    // 2^64 - 1 has 20 digits.
    char digits[21];
    DecimalDigits(value, digits);
    char thousands[3];
    CopyTextBounded(thousands, separator, sizeof thousands);
    char decimal[] = ".";
    NUMBERFMTA format{};
    format.NumDigits = 0;
    format.LeadingZero = 0;
    format.Grouping = 3;
    format.lpDecimalSep = decimal;
    format.lpThousandSep = thousands;
    format.NegativeOrder = 0;
    // 20 digits and 6 separators of two bytes fit; the text is cut afterwards, not refused.
    char grouped[64];
    // Without a leading zero the number 0 comes back as an empty text; an empty file still
    // shows its 0.
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, grouped, sizeof grouped) == 0 ||
        grouped[0] == 0)
        CopyText(grouped, digits);
    CopyTextBounded(out, grouped, kPartSize);
}

const char* UserThousandsSeparator() {
    if (!gSeparatorRead) {
        gSeparatorRead = true;
        char text[16];
        if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text) == 0)
            text[0] = 0;
        if (text[0] != 0) {
            const char* next = CharNextA(text);
            size_t length = static_cast<size_t>(next - text);
            if (length >= sizeof gSeparator) length = 1;
            CopyBytes(gSeparator, text, length);
            gSeparator[length] = 0;
        }
    }
    return gSeparator;
}

void FormatSizeText(uint64_t size, char* out) {
    char number[kPartSize];
    GroupedNumber(size, UserThousandsSeparator(), number);
    FormatText(out, "%s %s", number, MessageText(kMsgBytes));
}

void FormatLocalTimeText(uint64_t fileTime, char* out) {
    FILETIME t = AsFileTime(fileTime);
    SYSTEMTIME calendar;
    if (!FileTimeToSystemTime(&t, &calendar)) {
        out[0] = 0;
        return;
    }
    FormatSystemTime(calendar, out);
}

void FormatDosTimeText(uint32_t dosDateTime, char* out) {
    FILETIME t;
    if (!DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16),
                               static_cast<WORD>(dosDateTime & 0xFFFF), &t)) {
        out[0] = 0;
        return;
    }
    FormatLocalTimeText(static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime, out);
}
