// codepage_test.cpp -- UTF-8 decoding, double-byte walking, ANSI/OEM/UTF-16 conversions and
// the UTF-16 helpers.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::u16string Decoded(const char* utf8, int capacity) {
    WideChar out[64];
    for (WideChar& u : out) u = 0xEEEE;
    WideFromUtf8(utf8, out, capacity);
    // Nothing may be written behind the capacity.
    for (int i = capacity; i < 64; ++i) EXPECT_EQ(out[i], 0xEEEE) << "unit " << i;
    return std::u16string(out);
}

// A table that marks the Shift-JIS lead bytes, so the walking logic can be checked on every
// backend whatever the process's code page.
LeadByteTable ShiftJisLike() {
    LeadByteTable table{};
    for (int b = 0x81; b <= 0x9F; ++b) table.lead[b] = true;
    for (int b = 0xE0; b <= 0xFC; ++b) table.lead[b] = true;
    table.multiByte = true;
    return table;
}

}  // namespace

TEST(Utf8, DecodesStrictlyAndStopsAtTheFirstFault) {
    struct Case {
        const char* what;
        const char* utf8;
        int capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {"fits", "abc", 4, u"abc"},
        {"one short", "abc", 3, u"ab"},
        {"capacity 1", "abc", 1, u""},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", 8, u"\u00E9\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", 8, u"\xD83D\xDE00"},
        {"four bytes, one unit of room", "a\xF0\x9F\x98\x80", 3, u"a"},
        {"four bytes, exactly room", "a\xF0\x9F\x98\x80", 4, u"a\xD83D\xDE00"},
        {"stray continuation",
         "ab\x80"
         "c",
         8, u"ab"},
        {"lead before terminator", "a\xC3", 8, u"a"},
        {"lead before non-continuation",
         "a\xC3"
         "b",
         8, u"a"},
        {"byte F8", "a\xF8\x88\x80\x80\x80", 8, u"a"},
        {"overlong zero", "a\xC0\x80", 8, u"a"},
        {"overlong slash", "a\xC0\xAF", 8, u"a"},
        {"overlong three bytes", "a\xE0\x80\xAF", 8, u"a"},
        {"overlong four bytes", "a\xF0\x80\x80\xAF", 8, u"a"},
        {"surrogate code point", "a\xED\xA0\x80", 8, u"a"},
        {"last before surrogates", "\xED\x9F\xBF", 8, u"\uD7FF"},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80", 8, u"a"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 8, u"\xDBFF\xDFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decoded(c.utf8, c.capacity), c.expected);
    }
}

TEST(LeadBytes, WalkingStepsOverWholeCharacters) {
    const LeadByteTable table = ShiftJisLike();
    // 0x95 0x5C is one character whose second byte has the backslash's code.
    const char* name =
        "\x95\x5C"
        "a\\\x82\xA0\\b";
    const char* p = name;
    const int expected[] = {2, 3, 4, 6, 7, 8};
    for (int offset : expected) {
        p = NextChar(table, p);
        EXPECT_EQ(p - name, offset);
    }
    EXPECT_EQ(FindCharMultiByte(table, name, '\\'), name + 3);
    EXPECT_EQ(FindLastCharMultiByte(table, name, '\\'), name + 6);
    EXPECT_EQ(FindCharMultiByte(table, "\x95\x5C", '\\'), nullptr);
    EXPECT_EQ(FindLastCharMultiByte(table, "\x95\x5Cx", '\\'), nullptr);
    EXPECT_EQ(FindCharMultiByte(table, name, 0), nullptr);

    // A lead byte right before the terminator moves one byte, onto the terminator.
    const char* broken = "a\x95";
    EXPECT_EQ(NextChar(table, broken + 1), broken + 2);

    char writable[] =
        "\x95\x5C"
        "x";
    EXPECT_EQ(NextChar(table, writable), writable + 2);

    // Without lead bytes every byte is a character of its own.
    const LeadByteTable single{};
    const char* bytes = "\x95\x5C";
    EXPECT_EQ(FindCharMultiByte(single, bytes, '\\'), bytes + 1);
}

TEST(LeadBytes, TableOfTheProcessCodePage) {
    LeadByteTable table;
    BuildLeadByteTable(table);
#ifdef _WIN32
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    if (info.MaxCharSize > 1) GTEST_SKIP() << "double-byte code page " << GetACP();
    EXPECT_FALSE(table.multiByte);
#else
    // UTF-8: characters of several bytes, but none of them hides an ASCII byte.
    EXPECT_TRUE(table.multiByte);
#endif
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(table.lead[b]) << "byte " << b;
}

TEST(AnsiWide, LookAlikesNeverBecomePathCharacters) {
    // Fullwidth reverse solidus, division slash, fullwidth full stop; and a lone surrogate.
    const std::u16string lookAlikes[] = {u"a\uFF3Cb", u"a\u2215b", u"a\uFF0Eb"};
    for (const std::u16string& wide : lookAlikes) {
        SCOPED_TRACE(static_cast<int>(wide[1]));
        char out[16];
        ASSERT_TRUE(AnsiFromWide(wide.c_str(), out, sizeof out));
        EXPECT_EQ(std::strpbrk(out, "\\/."), nullptr) << out;
        EXPECT_EQ(out[0], 'a');
        EXPECT_EQ(out[std::strlen(out) - 1], 'b');
    }
    const WideChar lone[] = {'a', 0xD800, 'b', 0};
    char out[16];
    ASSERT_TRUE(AnsiFromWide(lone, out, sizeof out));
    EXPECT_STREQ(out, "a?b");
}

TEST(AnsiWide, RoundTripAndCapacity) {
    const std::u16string texts[] = {u"", u"Setup.exe", u"caf\u00E9 \u00FC"};
    for (const std::u16string& wide : texts) {
        char narrow[64];
        WideChar back[64];
        ASSERT_TRUE(AnsiFromWide(wide.c_str(), narrow, sizeof narrow));
        ASSERT_TRUE(WideFromAnsi(narrow, back, 64));
        EXPECT_EQ(std::u16string(back), wide);
    }

    // Too small: false, and an empty text rather than a cut-off unterminated one.
    char small[4];
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(AnsiFromWide(u"abcdef", small, sizeof small));
    EXPECT_EQ(small[0], 0);
    WideChar smallWide[3] = {'x', 'x', 'x'};
    EXPECT_FALSE(WideFromAnsi("abc", smallWide, 3));
    EXPECT_EQ(smallWide[0], 0);
    // Exactly enough room for the text and its terminator.
    EXPECT_TRUE(AnsiFromWide(u"abc", small, sizeof small));
    EXPECT_STREQ(small, "abc");
    EXPECT_FALSE(AnsiFromWide(u"abc", small, 0));
}

#ifndef _WIN32
TEST(AnsiWide, Utf8NarrowNamesOnPosix) {
    char narrow[16];
    ASSERT_TRUE(AnsiFromWide(u"\u00E9\U0001F600", narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "\xC3\xA9\xF0\x9F\x98\x80");
    // The UTF-8 form needs five bytes with its terminator.
    EXPECT_FALSE(AnsiFromWide(u"a\u20AC", narrow, 4));
    EXPECT_TRUE(AnsiFromWide(u"a\u20AC", narrow, 5));

    const char* malformed[] = {"a\x80", "a\xC0\xAF", "a\xED\xA0\x80", "a\xC3"};
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        WideChar wide[16];
        EXPECT_FALSE(WideFromAnsi(text, wide, 16));
    }
    WideChar wide[4];
    EXPECT_TRUE(WideFromAnsi("\xF0\x9F\x98\x80", wide, 3));
    EXPECT_EQ(std::u16string(wide), u"\U0001F600");
    EXPECT_FALSE(WideFromAnsi("\xF0\x9F\x98\x80", wide, 2));
}
#endif

TEST(Oem, TextsConvertBothWaysInPlace) {
    // CP437: 0x81 u-umlaut, 0x9A capital U-umlaut, 0xE1 sharp s.
    char text[32] = "Gr\xE1\x81\x9A.txt";
    OemToAnsiText(text, text, sizeof text);
    WideChar wide[32];
    ASSERT_TRUE(WideFromAnsi(text, wide, 32));
    EXPECT_EQ(std::u16string(wide), u"Gr\u00DF\u00FC\u00DC.txt");

    AnsiToOemText(text, text, sizeof text);
    EXPECT_STREQ(text, "Gr\xE1\x81\x9A.txt");

    char out[32];
    OemToAnsiText("plain", out, 4);
    EXPECT_STREQ(out, "pla");
    AnsiToOemText("plain", out, 1);
    EXPECT_STREQ(out, "");
}

#ifndef _WIN32
TEST(Oem, Cp437OnPosix) {
    // Every upper byte maps to UTF-8 and back to itself.
    char all[129];
    for (int i = 0; i < 128; ++i) all[i] = static_cast<char>(0x80 + i);
    all[128] = 0;
    char ansi[512];
    OemToAnsiText(all, ansi, sizeof ansi);
    char back[129];
    AnsiToOemText(ansi, back, sizeof back);
    EXPECT_EQ(std::memcmp(back, all, 129), 0);

    // Output bounded by whole characters: "\xC3\xBC" would not fit behind "a" in 3 bytes.
    char out[8];
    OemToAnsiText(
        "a\x81"
        "b",
        out, 3);
    EXPECT_STREQ(out, "a");
    OemToAnsiText("\xB0", out, sizeof out);  // light shade, U+2591
    EXPECT_STREQ(out, "\xE2\x96\x91");

    // Characters CP437 lacks, and malformed bytes, become "?".
    AnsiToOemText(
        "\xE2\x82\xAC"
        "a\x80"
        "b\xC3\xBC",
        out, sizeof out);
    EXPECT_STREQ(out, "?a?b\x81");
}
#endif

TEST(Oem, UpperCaseOfOemCharacters) {
    const unsigned char cases[][2] = {
        {'a', 'A'},   {'z', 'Z'}, {'Q', 'Q'}, {'1', '1'}, {'/', '/'}, {0x81, 0x9A},  // u-umlaut
        {0x87, 0x80},                                                                // c-cedilla
        {0x84, 0x8E},                                                                // a-umlaut
        {0x9A, 0x9A},  // already upper
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c[0]));
        EXPECT_EQ(static_cast<unsigned char>(OemUpper(static_cast<char>(c[0]))), c[1]);
    }
}

TEST(Wide, Helpers) {
    const WideChar* text = u"abcde";
    EXPECT_EQ(WideLength(text), 5u);
    EXPECT_EQ(WideLength(u""), 0u);

    WideChar out[8];
    for (WideChar& u : out) u = 'x';
    EXPECT_EQ(WideCopyN(out, text, 3), out + 3);
    EXPECT_EQ(std::u16string(out, 4), u"abcx");  // no terminator added
    for (WideChar& u : out) u = 'x';
    EXPECT_EQ(WideCopyN(out, u"ab", 5), out + 3);
    EXPECT_EQ(std::u16string(out, 4), std::u16string(u"ab\0x", 4));
    EXPECT_EQ(WideCopy(out, text), out + 6);
    EXPECT_EQ(std::u16string(out), u"abcde");

    const WideChar* path = u"a\\b/c";
    EXPECT_EQ(WideFindAny(path, u"/\\"), path + 1);
    EXPECT_EQ(WideFindAny(path, u"/"), path + 3);
    EXPECT_EQ(WideFindAny(path, u"xyz"), nullptr);
    EXPECT_EQ(WideFindAny(path, u""), nullptr);
}

namespace {

// True when the double-byte tests can run: the process's ANSI code page is 932. When the
// test entry names the code page it expects, that is checked first.
bool InShiftJisProcess() {
#ifdef _WIN32
    if (const char* expected = std::getenv("VELKOR_EXPECT_ACP")) {
        EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
    return GetACP() == 932;
#else
    return false;
#endif
}

}  // namespace

TEST(DoubleByte, LeadByteTable) {
    if (!InShiftJisProcess()) GTEST_SKIP() << "the ANSI code page is not 932";
    LeadByteTable table;
    BuildLeadByteTable(table);
    EXPECT_TRUE(table.multiByte);
    EXPECT_TRUE(table.lead[0x81]);
    EXPECT_TRUE(table.lead[0x95]);
    EXPECT_TRUE(table.lead[0xE0]);
    EXPECT_FALSE(table.lead[0x41]);
    EXPECT_FALSE(table.lead[0x5C]);
    EXPECT_FALSE(table.lead[0xA1]);  // half-width katakana are single bytes
}

TEST(DoubleByte, WalkingAShiftJisName) {
    if (!InShiftJisProcess()) GTEST_SKIP() << "the ANSI code page is not 932";
    LeadByteTable table;
    BuildLeadByteTable(table);
    // "表\あ\x": 0x95 0x5C is one character ending in the backslash's code.
    const char* name = "\x95\x5C\\\x82\xA0\\x";
    const char* p = name;
    const int expected[] = {2, 3, 5, 6, 7};
    for (int offset : expected) {
        p = NextChar(table, p);
        EXPECT_EQ(p - name, offset);
    }
    EXPECT_EQ(FindCharMultiByte(table, name, '\\'), name + 2);
    EXPECT_EQ(FindLastCharMultiByte(table, name, '\\'), name + 5);
    EXPECT_EQ(FindCharMultiByte(table, "\x95\x5C", '\\'), nullptr);
}

TEST(DoubleByte, ConversionsRoundTrip) {
    if (!InShiftJisProcess()) GTEST_SKIP() << "the ANSI code page is not 932";
    const std::u16string wide = u"\u8868\\\u3042.txt";
    char narrow[32];
    ASSERT_TRUE(AnsiFromWide(wide.c_str(), narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "\x95\x5C\\\x82\xA0.txt");
    WideChar back[32];
    ASSERT_TRUE(WideFromAnsi(narrow, back, 32));
    EXPECT_EQ(std::u16string(back), wide);

    // The look-alikes stay harmless in a double-byte code page too.
    LeadByteTable table;
    BuildLeadByteTable(table);
    const std::u16string lookAlikes[] = {u"a\uFF3Cb", u"a\u2215b", u"a\uFF0Eb"};
    for (const std::u16string& w : lookAlikes) {
        SCOPED_TRACE(static_cast<int>(w[1]));
        ASSERT_TRUE(AnsiFromWide(w.c_str(), narrow, sizeof narrow));
        EXPECT_EQ(FindCharMultiByte(table, narrow, '\\'), nullptr);
        EXPECT_EQ(FindCharMultiByte(table, narrow, '/'), nullptr);
        EXPECT_EQ(FindCharMultiByte(table, narrow, '.'), nullptr);
    }
}
