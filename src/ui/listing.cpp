// listing.cpp -- the texts of -l, -t and --version that both front ends give.
#include "ui/listing.h"

#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/run_log.h"

namespace {

// The listing's own counts; the run's tally has the tested ones.
uint32_t gListedCount = 0;
// The sum of unpacked sizes, grown by FormatListedMember and read by FormatCheckSummary; nothing
// here sets it back to zero.
uint64_t gListedBytes = 0;

// A number right-aligned in width columns.
void PadNumber(uint64_t value, int width, char* out) {
    char digits[24];
    DecimalDigits(value, digits);
    int length = static_cast<int>(TextLength(digits));
    // A number wider than the column is written in full and pushes the rest of the line right.
    // 1234 in width 12 gets 8 blanks.
    int pad = width > length ? width - length : 0;
    for (int i = 0; i < pad; ++i) *out++ = ' ';
    CopyText(out, digits);
}

}  // namespace

const char* ListingHeading() {
    // The column positions match the format in FormatListedMember: two 12-wide numbers, a
    // 16-character date and a 9-wide method. A change to one needs the same change in the other.
    return "        Size       Packed  Date              Method     Enc  Name";
}

void MethodName(uint16_t method, char* out) {
    switch (method) {
        case 0:
            CopyText(out, "Stored");
            return;
        case 8:
            CopyText(out, "Deflate");
            return;
        case 9:
            CopyText(out, "Deflate64");
            return;
        case 14:
            CopyText(out, "LZMA");
            return;
        default:
            FormatText(out, "m%u", static_cast<unsigned>(method));
            return;
    }
}

void FormatDosDateTime(uint32_t dosDateTime, char* out) {
    const unsigned date = dosDateTime >> 16;
    const unsigned time = dosDateTime & 0xFFFF;
    // The date is in the high half: 7 bits of years since 1980, 4 of month, 5 of day. The time has
    // 5 bits of hour and 6 of minute; the low 5 bits, the seconds, are not shown. 0x586570E0 gives
    // "2024-03-05 14:07". Fields are not range-checked, so 0 gives "1980-00-00 00:00".
    FormatText(out, "%04u-%02u-%02u %02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
               time >> 11, (time >> 5) & 63);
}

void SlashedPath(const char* path, char* out, int size) {
    NativePathText(path, out, static_cast<size_t>(size));
}

void FormatListedMember(const MemberReport& member, char* out) {
    ++gListedCount;
    gListedBytes += member.size;
    char size[32];
    char packed[32];
    char date[32];
    char method[16];
    char name[1024];
    PadNumber(member.size, 12, size);
    PadNumber(member.packedSize, 12, packed);
    FormatDosDateTime(member.dosDateTime, date);
    MethodName(member.method, method);
    // A folder ends in the separator, as the system writes it.
    char folderName[1024];
    FormatText(folderName, "%s%s", member.name, member.isFolder ? "\\" : "");
    SlashedPath(folderName, name, sizeof name);
    // The traditional cipher's mark, or AES with its key size.
    static const char* const kAesMarks[] = {"AES", "A128", "A192", "A256"};
    const char* mark = !member.encrypted         ? " "
                       : member.aesStrength != 0 ? kAesMarks[member.aesStrength & 3]
                                                 : "*";
    // The name is appended after the formatting, which stops at 1024 characters: the columns
    // and a name of up to 1023 characters fit the line.
    const int columns = FormatText(out, "%s %s  %s  %-9s  %-4s ", size, packed, date, method, mark);
    CopyTextBounded(out + columns, name, sizeof name);
}

void FormatTestedMember(const MemberReport& member, char* out) {
    char name[1024];
    SlashedPath(member.name, name, sizeof name);
    FormatText(out, "%-7s %s", member.passed ? "OK" : "FAILED", name);
}

void FormatVersionLine(const char* programName, char* out) {
    FormatText(out, "%s %s", programName, ProgramVersion());
}

void FormatByteCount(uint64_t bytes, char* out) {
    if (bytes < 1024) {
        char digits[24];
        DecimalDigits(bytes, digits);
        FormatText(out, "%s bytes", digits);
        return;
    }
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    uint64_t scale = 1024;
    // The unit is chosen before rounding, so 1048575 bytes shows as "1024.0 KiB" and not "1.0
    // MiB". Sizes beyond the last unit stay in TiB.
    while (unit < 3 && bytes >= scale * 1024) {
        scale *= 1024;
        ++unit;
    }
    // One decimal, computed in integers: FormatText follows the Windows formatter, which has
    // no floating point.
    const uint64_t tenths = (bytes * 10 + scale / 2) / scale;
    // For 3500 bytes tenths is (35000 + 512) / 1024 = 34, shown as "3.4 KiB".
    FormatText(out, "%u.%u %s", static_cast<unsigned>(tenths / 10),
               static_cast<unsigned>(tenths % 10), units[unit]);
}

bool FormatCheckSummary(bool test, char* out) {
    out[0] = 0;
    const uint32_t total = test ? gRunTally.tested + gRunTally.failed : gListedCount;
    if (total == 0 && gErrorState.code != Success && gErrorState.code != Warning) return false;
    char bytes[32];
    if (!test) {
        FormatByteCount(gListedBytes, bytes);
        FormatText(out, "%u members, %s", gListedCount, bytes);
        return true;
    }
    FormatByteCount(gRunTally.bytes, bytes);
    if (gRunTally.failed == 0)
        FormatText(out, "All %u files passed (%s)", total, bytes);
    else
        FormatText(out, "%u of %u files failed", gRunTally.failed, total);
    return true;
}
