// prompt_format_test.cpp -- the replace prompt's size and time texts in the user's locale.
#ifdef _WIN32

#include "ui/win32/prompt_format.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// One row for GroupedNumber: the value, the separator to put between groups, and the exact bytes
// expected back.
struct NumberCase {
    uint64_t value;
    const char* separator;
    const char* text;
};

// The no-break space row is split into pieces because a hex escape takes every hex digit after it,
// so "\xA0234" would be read as one oversized character.
const NumberCase kNumbers[] = {
    {0, ",", "0"},
    {999, ",", "999"},
    {1000, ",", "1,000"},
    {1234567, ",", "1,234,567"},
    {1234567, ".", "1.234.567"},
    {1234567, "\xA0",
     "1\xA0"
     "234\xA0"
     "567"},  // a no-break space, as some locales group
    {1234567, "", "1234567"},
    // 5 GiB: more than 32 bits, so a size kept modulo 4 GiB would read 1,073,741,824.
    {5ull << 30, ",", "5,368,709,120"},
    {UINT64_MAX, ",", "18,446,744,073,709,551,615"},
};

TEST(GroupedNumber, GroupsByThreesWithTheSeparator) {
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(c.value);
        // The longest row, UINT64_MAX, needs 20 digits, 6 separators and the terminator: 27 bytes.
        char out[64];
        GroupedNumber(c.value, c.separator, out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(FormatSizeText, UsesTheUsersSeparatorAndTheBytesText) {
    char locale[16];
    // ASSERT stops the test here on failure, since locale would otherwise be read uninitialised.
    ASSERT_NE(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, locale, sizeof locale), 0);
    std::string separator(locale, 1);
    EXPECT_EQ(std::string(UserThousandsSeparator()), separator);

    char out[1024];
    FormatSizeText(5ull << 30, out);
    std::string expected = "5" + separator + "368" + separator + "709" + separator + "120 bytes";
    EXPECT_EQ(std::string(out), expected);
}

// 2024-03-05 14:07:58 as a DOS date and time: seconds are kept in steps of two.
constexpr uint32_t kDosDate = ((2024 - 1980) << 9) | (3 << 5) | 5;
// 58 seconds is stored as 29, in the low five bits.
constexpr uint32_t kDosTime = (14 << 11) | (7 << 5) | (58 / 2);

// Builds the expected text with the Win32 formatters, so the tests hold under whatever locale the
// machine uses. The checks are EXPECT because ASSERT needs a function returning void.
std::string LocaleText(const SYSTEMTIME& t) {
    char date[64];
    char clock[64];
    EXPECT_NE(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, date, sizeof date), 0);
    EXPECT_NE(GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, clock, sizeof clock),
              0);
    return std::string("modified on ") + date + " " + clock;
}

TEST(FormatDosTimeText, DateAndMinutesAsTheLocaleWritesThem) {
    char out[1024];
    // The date goes in the high 16 bits, the time in the low 16.
    FormatDosTimeText(kDosDate << 16 | kDosTime, out);
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 14;
    t.wMinute = 7;
    t.wSecond = 58;
    std::string text(out);
    EXPECT_EQ(text, LocaleText(t));
    EXPECT_NE(text.find("2024"), std::string::npos);
    EXPECT_NE(text.find(":07"), std::string::npos);
    // Neither the date nor 14:07 contains "58", so finding it would mean the seconds were printed.
    EXPECT_EQ(text.find("58"), std::string::npos) << "seconds shown";
}

// One minute before the new year, any time zone shift would change the text.
TEST(FormatLocalTimeText, TakesTheTimeAsItStands) {
    SYSTEMTIME t{};
    t.wYear = 2031;
    t.wMonth = 12;
    t.wDay = 31;
    t.wHour = 23;
    t.wMinute = 59;
    FILETIME f;
    ASSERT_TRUE(SystemTimeToFileTime(&t, &f));
    char out[1024];
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    FormatLocalTimeText(static_cast<uint64_t>(f.dwHighDateTime) << 32 | f.dwLowDateTime, out);
    EXPECT_EQ(std::string(out), LocaleText(t));
}

}  // namespace

#endif
