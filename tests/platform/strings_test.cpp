// strings_test.cpp -- narrow text, memory, heap and system-error primitives.
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base.h"
#include "platform/fault.h"
#include "platform/heap.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

// Covers the finders for one character, for the last occurrence and for a set, each of which
// answers null when nothing fits.
TEST(Strings, FindersReturnPositionsOrNull) {
    const char* text = "a\\b\\c.txt";
    struct Case {
        const char* what;
        const char* found;
        const char* expected;
    };
    // In the text the backslashes stand at 1 and 3, the c at 4 and the dot at 5. Searching for the
    // set ".c" gives text + 4, so the earliest position in the text decides, not the order of the
    // set.
    const Case cases[] = {
        {"first backslash", FindChar(text, '\\'), text + 1},
        {"missing", FindChar(text, 'z'), nullptr},
        {"terminator is never found", FindChar(text, 0), nullptr},
        {"last backslash", FindLastChar(text, '\\'), text + 3},
        {"last missing", FindLastChar(text, '/'), nullptr},
        {"first of a set", FindAnyChar(text, ".c"), text + 4},
        {"none of a set", FindAnyChar(text, "qz:"), nullptr},
        {"empty set", FindAnyChar(text, ""), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides are const char pointers, so EXPECT_EQ compares addresses and not the text
        // behind them; a match at the wrong place fails.
        EXPECT_EQ(c.found, c.expected);
    }
}

TEST(Strings, CopiesStopWhereTheirBoundsSay) {
    char buffer[16];

    // The x filling makes untouched bytes visible: any x left after a copy was not written.
    std::memset(buffer, 'x', sizeof buffer);
    // The result points at the copied terminator, so another copy could go on from there.
    EXPECT_EQ(CopyText(buffer, "abc"), buffer + 3);
    EXPECT_STREQ(buffer, "abc");

    // n runs out first: no terminator, nothing beyond n touched.
    std::memset(buffer, 'x', sizeof buffer);
    // With n = 3 the result is again buffer + 3, here one past the last character written.
    EXPECT_EQ(CopyTextMax(buffer, "abcdef", 3), buffer + 3);
    EXPECT_EQ(std::string(buffer, 5), "abcxx");
    // The terminator comes first: copied, no padding after it.
    std::memset(buffer, 'x', sizeof buffer);
    // Here the terminator counts as copied, so the result lies one past it: two letters and the
    // null make 3.
    EXPECT_EQ(CopyTextMax(buffer, "ab", 6), buffer + 3);
    // The explicit length 5 is needed because a string built from the literal alone would end at
    // the embedded null.
    EXPECT_EQ(std::string(buffer, 5), std::string("ab\0xx", 5));

    struct Bounded {
        size_t size;
        const char* expected;
    };
    // The size includes the terminator: size 3 leaves room for "ab", size 4 for all of "abc", and
    // size 1 for the terminator alone.
    const Bounded bounded[] = {{1, ""}, {3, "ab"}, {4, "abc"}, {10, "abc"}};
    for (const Bounded& b : bounded) {
        SCOPED_TRACE(b.size);
        std::memset(buffer, 'x', sizeof buffer);
        CopyTextBounded(buffer, "abc", b.size);
        EXPECT_STREQ(buffer, b.expected);
    }
    std::memset(buffer, 'x', sizeof buffer);
    // Size 0 leaves no room even for a terminator, so nothing may be written. Only the first byte
    // is checked, as the buffer holds no terminated text now.
    CopyTextBounded(buffer, "abc", 0);
    EXPECT_EQ(buffer[0], 'x');

    CopyText(buffer, "ab");
    // Unlike CopyText, the result is the start of the target, not its end.
    EXPECT_EQ(AppendText(buffer, "cd"), buffer);
    EXPECT_STREQ(buffer, "abcd");
}

TEST(Strings, MoveBytesHandlesOverlapBothWays) {
    char forward[] = "abcdef";
    // Copying upwards from the first byte would read bytes already overwritten and give "aaaaaa",
    // so this overlap has to be copied from the end or through a buffer.
    MoveBytes(forward + 1, forward, 5);  // target one byte after the source
    EXPECT_STREQ(forward, "aabcde");

    char backward[] = "abcdef";
    // The opposite overlap: copying from the end would spread the f. Five bytes move down, and the
    // old f at index 5 stays, hence the double f.
    MoveBytes(backward, backward + 1, 5);
    EXPECT_STREQ(backward, "bcdeff");

    char block[4];
    EXPECT_EQ(FillBytes(block, 'z', 3), block);
    // FillBytes wrote three bytes and no terminator, so it is added before the block is read as
    // text.
    block[3] = 0;
    EXPECT_STREQ(block, "zzz");
}

TEST(Strings, Equality) {
    struct Case {
        const char* a;
        const char* b;
        size_t n;  // 0: whole texts through TextEquals
        // 0 means equal and -1 different; the sign gives no order, since "abc" against "ab" is -1
        // as well.
        int expected;
    };
    // A limit longer than the texts is harmless because comparison ends at the terminator: "ab"
    // with 5 is equal. For "abc" and "abd" the limit 2 hides the difference and 3 reaches it.
    const Case cases[] = {
        {"abc", "abc", 0, 0},  {"abc", "abd", 0, -1}, {"abc", "ab", 0, -1},
        {"abc", "ABC", 0, -1}, {"ab", "ab", 5, 0},    {"abc", "abd", 2, 0},
        {"abc", "abd", 3, -1}, {"ab", "abc", 5, -1},  {"", "", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b + " / " + std::to_string(c.n));
        EXPECT_EQ(c.n == 0 ? TextEquals(c.a, c.b) : TextEqualsMax(c.a, c.b, c.n), c.expected);
    }
}

TEST(Strings, CaseInsensitiveOrder) {
    struct Case {
        const char* a;
        const char* b;
        size_t n;  // 0: whole texts through CompareNoCase
        int expected;
    };
    // Letters are compared after folding, so "apple" precedes "Banana" although a plain byte
    // comparison would put the capital B first. A text that ends early sorts first, and the limit
    // 3 stops before X and y are compared.
    const Case cases[] = {
        {"STATIC", "static", 0, 0},
        {"apple", "Banana", 0, -1},
        {"Banana", "apple", 0, 1},
        {"abc", "ABCD", 0, -1},
        {"abcX", "ABCy", 3, 0},
        {"abcX", "ABCy", 4, -1},
        {"ab", "AB", 10, 0},
        {"", "a", 1, -1},
        {"a", "", 1, 1},
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b + " / " + std::to_string(c.n));
        EXPECT_EQ(c.n == 0 ? CompareNoCase(c.a, c.b) : CompareNoCaseMax(c.a, c.b, c.n), c.expected);
    }
}

TEST(Strings, LetterCase) {
    // An array and not a pointer to a literal, because both calls change the text in place and
    // return it.
    char text[] = "Setup-2.EXE";
    EXPECT_EQ(LowerText(text), text);
    EXPECT_STREQ(text, "setup-2.exe");
    EXPECT_EQ(UpperText(text), text);
    EXPECT_STREQ(text, "SETUP-2.EXE");

    // The ends of the letter range are mapped, while a capital, a digit and a hyphen come back
    // unchanged.
    const char letters[][2] = {{'i', 'I'}, {'a', 'A'}, {'z', 'Z'},
                               {'S', 'S'}, {'1', '1'}, {'-', '-'}};
    for (const auto& l : letters) {
        SCOPED_TRACE(l[0]);
        EXPECT_EQ(UpperLetter(l[0]), l[1]);
    }
}

TEST(Strings, DecimalNumbers) {
    struct Parse {
        const char* text;
        uint32_t value;
    };
    // Parsing stops at the first character that is no digit and skips neither blanks nor a sign,
    // so "120*110" gives 120 and " 5" gives 0. The last row is the largest value 32 bits hold.
    const Parse parses[] = {
        {"120*110", 120},
        {"*110", 0},
        {"", 0},
        {" 5", 0},
        {"-5", 0},
        {"007", 7},
        {"4294967295", 4294967295u},
    };
    for (const Parse& p : parses) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(ParseDecimal(p.text), p.value);
    }

    struct Digits {
        uint64_t value;
        const char* text;
    };
    const Digits digits[] = {
        {0, "0"}, {7, "7"}, {1000, "1000"}, {18446744073709551615ull, "18446744073709551615"}};
    for (const Digits& d : digits) {
        SCOPED_TRACE(d.text);
        // The largest 64-bit value has 20 digits, so 21 bytes with the terminator are the least
        // that fits.
        char out[24];
        DecimalDigits(d.value, out);
        EXPECT_STREQ(out, d.text);
    }
}

TEST(Strings, CharacterClasses) {
    EXPECT_TRUE(IsDigit('0'));
    EXPECT_TRUE(IsDigit('9'));
    EXPECT_FALSE(IsDigit('a'));
    // The slash is the character just before '0', so this checks the lower edge of the range.
    EXPECT_FALSE(IsDigit('/'));
    EXPECT_TRUE(IsBlank(' '));
    EXPECT_TRUE(IsBlank('\t'));
    EXPECT_FALSE(IsBlank('\n'));

    struct Ascii {
        const char* text;
        bool plain;
    };
    // The rows put the accepted range at 0x20 to 0x7F: 0x7F passes, while 0x1F, the tab and bytes
    // above 0x7F fail. Empty text passes.
    const Ascii texts[] = {{"", true},      {"Hello, ~world", true}, {"\x7F", true},
                           {"a\tb", false}, {"caf\xC3\xA9", false},  {"\x1F", false}};
    for (const Ascii& t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(IsPlainAscii(t.text), t.plain);
    }
    EXPECT_TRUE(IsPlainAsciiWide(u"a b~\x7F"));
    EXPECT_FALSE(IsPlainAsciiWide(u"caf\u00E9"));
    EXPECT_FALSE(IsPlainAsciiWide(u"a\tb"));

    const WideChar* name = u"x";
    EXPECT_EQ(WideOrEmpty(name), name);
    // ASSERT and not EXPECT, because the next check reads through the pointer.
    ASSERT_NE(WideOrEmpty(nullptr), nullptr);
    EXPECT_EQ(WideOrEmpty(nullptr)[0], 0);
}

TEST(Strings, FormatFollowsTheSystemFormatter) {
    char out[1024];
    EXPECT_EQ(FormatText(out, "Cannot open %s (%d)", "a.txt", 5), 21);
    EXPECT_STREQ(out, "Cannot open a.txt (5)");

    // The result is cut at 1023 characters and stays terminated.
    const std::string longName(3000, 'n');
    // The length returned is that of the cut text, not the 3000 that C's snprintf would report.
    const int length = FormatText(out, "%s", longName.c_str());
    EXPECT_EQ(length, 1023);
    EXPECT_EQ(std::strlen(out), 1023u);
}

TEST(Heap, BlocksGrowAndFaultsFailWithoutLosingTheOldBlock) {
    char* block = static_cast<char*>(HeapAllocate(4));
    ASSERT_NE(block, nullptr);
    CopyBytes(block, "abc", 4);
    // Growing may move the block, so the returned pointer replaces the old one; the contents come
    // along.
    block = static_cast<char*>(HeapResize(block, 100000));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");

    ArmFault(FaultAlloc, 1);
    // The result is not stored in block: a failed resize leaves the old block allocated, and
    // overwriting the pointer would lose it.
    EXPECT_EQ(HeapResize(block, 200000), nullptr);
    EXPECT_STREQ(block, "abc");  // still ours

    // The count selects which allocation fails: with 2 the first succeeds and the second returns
    // null.
    ArmFault(FaultAlloc, 2);
    void* first = HeapAllocate(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(HeapAllocate(8), nullptr);
    DisarmAllFaults();
    HeapRelease(first);
    HeapRelease(block);
    HeapRelease(nullptr);

    void* fresh = HeapResize(nullptr, 16);
    EXPECT_NE(fresh, nullptr);
    HeapRelease(fresh);
    // A block of size 0 is still a real block with an address, and it must be released like the
    // others.
    void* empty = HeapAllocate(0);
    EXPECT_NE(empty, nullptr);
    empty = HeapResize(empty, 0);
    EXPECT_NE(empty, nullptr);
    HeapRelease(empty);
}

namespace {

// Opens a path for reading the way the backend's file layer does and closes it again;
// false when the system refused.
bool OpenForReading(const char* path) {
#ifdef _WIN32
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Leave at once, since the failed call has just set the error that the test reads through
    // LastSystemError.
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
#else
    const int fd = open(path, O_RDONLY);
    // Only negative values mean failure; 0 is a valid descriptor.
    if (fd < 0) return false;
    close(fd);
#endif
    return true;
}

}  // namespace

TEST(SystemError, RealFailuresAndSetCodesReadBackAsWindowsNumbers) {
    ASSERT_FALSE(OpenForReading("no-such-file-here.txt"));
    EXPECT_EQ(LastSystemError(), kErrorFileNotFound);

    // Every code must survive the round trip, including 0 and 12345, which has no named constant
    // here.
    const uint32_t codes[] = {0,
                              kErrorFileNotFound,
                              kErrorPathNotFound,
                              kErrorAccessDenied,
                              kErrorNoMoreFiles,
                              kErrorFileExists,
                              kErrorAlreadyExists,
                              kErrorDiskFull,
                              12345};
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        SetLastSystemError(code);
        EXPECT_EQ(LastSystemError(), code);
    }
}

#ifndef _WIN32
TEST(SystemError, ErrnoMapsOntoWindowsNumbers) {
    struct Case {
        int error;
        uint32_t code;
    };
    // EACCES and EPERM share the number 5, so the mapping cannot be reversed uniquely.
    const Case cases[] = {{ENOENT, 2},   {ENOTDIR, 3},  {EACCES, 5},     {EPERM, 5},
                          {EEXIST, 183}, {ENOSPC, 112}, {ENOTEMPTY, 145}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        errno = c.error;
        EXPECT_EQ(LastSystemError(), c.code);
    }
    // Unlisted values stay distinct and map back to themselves.
    errno = EPIPE;
    // Keep the number given for EPIPE, then move errno to ECHILD, so that finding EPIPE again
    // below proves that SetLastSystemError restored it.
    const uint32_t pipe = LastSystemError();
    errno = ECHILD;
    EXPECT_NE(LastSystemError(), pipe);
    SetLastSystemError(pipe);
    EXPECT_EQ(errno, EPIPE);
    // Setting a Windows number sets the matching errno.
    SetLastSystemError(kErrorAccessDenied);
    // Of the two errno values that read as access denied, the way back picks EACCES.
    EXPECT_EQ(errno, EACCES);
}
#endif
