// path_test.cpp -- safe member paths, the splitting and joining of path texts, and the system
// check.
#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/strings.h"

namespace {

// Checks the functions that take path texts apart, rebuild them or make them harmless, mostly by
// running tables of inputs against exact results. For member paths there are two layers: fixed
// cases with known output, and a large set of generated mixes judged by Escape, which works
// independently of the function under test. The functions consult the global gLeadByteTable, so
// the fixture builds it before each test, and tests that install a double-byte table put the old
// one back. Further tests cover buffer limits, conversion in place and text with double-byte
// characters.
class Paths : public ::testing::Test {
  protected:
    void SetUp() override { BuildLeadByteTable(gLeadByteTable); }
};

// Checks the contract that holds for any input: the result points into the given path, at the
// latest at its terminator, and the output buffer holds the same text. Returning a std::string
// copies the text before the local buffer it points into disappears.
std::string Safe(const char* member) {
    char path[kPathSize];
    CopyTextBounded(path, member, sizeof path);
    char out[kPathSize];
    const char* result = SafeRelativePath(path, out);
    EXPECT_GE(result, path);
    EXPECT_LE(result, path + TextLength(path));
    EXPECT_STREQ(out, result);
    return result;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Why a sanitised member path could reach outside the destination, or "" when it cannot: a
// separator or a drive in front, a parent step before another component, or more parent
// steps than folders.
std::string Escape(const std::string& path) {
    if (path.empty()) return "";
    if (IsSeparator(path[0])) return "leading separator";
    // Any character before the colon counts as a drive here, which is stricter than a test for
    // letters.
    if (path.size() >= 2 && path[1] == ':') return "drive";
    // Counts how many folders below the destination the walk stands. For a\.. it goes to 1 and
    // back to 0, which is allowed; a lone .. would go to -1.
    int depth = 0;
    size_t begin = 0;
    // The bound includes the size itself, so a path ending in a separator yields one last empty
    // component. After the final component begin is one past the size, which ends the loop.
    while (begin <= path.size()) {
        size_t end = begin;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::string component = path.substr(begin, end - begin);
        if (component == "..") {
            // A parent step followed by anything at all is reported, even if enough folders stand
            // before it, so a\..\b counts as an escape too.
            if (end < path.size()) return "parent step inside";
            if (--depth < 0) return "climbs above the destination";
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        begin = end + 1;
    }
    return "";
}

struct SafeCase {
    const char* member;
    const char* written;
};

// The written text is always a tail of the member: the function drops a front part and never
// rewrites the middle. For a\..\..\b everything through the second parent step goes and b remains;
// for x\..\C:\y the cut reaches past the drive and leaves y.
const SafeCase kSafe[] = {
    {"C:\\dir\\f.txt", "dir\\f.txt"},
    {"\\\\srv\\share\\a\\b", "a\\b"},
    {"a\\..\\..\\b", "b"},
    {"..\\x", "x"},
    {".\\x", "x"},
    {"..", ""},
    {"..\\..\\Windows\\x.dll", "Windows\\x.dll"},
    {"C:\\x\\y.txt", "x\\y.txt"},
    {"\\\\server\\share\\z.txt", "z.txt"},
    {"\\\\?\\C:\\x", "x"},
    {"\\\\?\\UNC\\srv\\share\\x", "srv\\share\\x"},
    {"\\\\.\\PhysicalDrive0", "PhysicalDrive0"},
    {"\\\\.\\C:", ""},
    {"....\\x", "x"},
    {"....\\\\x", "x"},
    {"a/../../b", "b"},
    {"./../x", "x"},
    {"..\\..", ""},
    {"C:..\\x", "x"},
    {"C:", ""},
    {"/etc/passwd", "etc/passwd"},
    {"\\\\server\\share", "server\\share"},  // no network prefix without its last backslash
    {"x\\..\\C:\\y", "y"},
    {"\\\\srv\\share\\..\\..\\x", "x"},
    {"a\\...\\b", "a\\...\\b"},  // three dots are a name
    {"...\\x", "x"},
    {"...", "..."},
    {"..a\\b", "..a\\b"},
    {"a\\b\\..", ""},  // a parent step at the end goes with everything before it
    {"dir\\", "dir\\"},
    {"", ""},
};

TEST_F(Paths, SafeRelativePathKeepsMembersBelowTheDestination) {
    for (const auto& c : kSafe) {
        SCOPED_TRACE(c.member);
        const std::string written = Safe(c.member);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(Escape(written), "");
    }
    // Without an output the result is only the pointer into the path.
    char path[] = "C:\\dir\\f";
    EXPECT_EQ(SafeRelativePath(path, nullptr), path + 3);
}

// Builds every sequence of one to four pieces joined by either separator: 8, then 8 x 16 = 128,
// then 2048, then 32768, together 34952 bodies. With three leads and two tails that makes 209712
// members. Adding a piece multiplies the run time by about sixteen, as the longest length
// dominates.
TEST_F(Paths, SafeRelativePathHasNoEscapeForAnyMixOfHostileParts) {
    const char* const pieces[] = {"..", ".", "...", "a", "C:", "\\\\srv\\share", "\\\\?", "..a"};
    const char* const leads[] = {"", "\\", "/"};
    const char* const tails[] = {"", "\\"};
    std::vector<std::string> paths;
    std::vector<std::string> next = {""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& prefix : next) {
            for (const char* piece : pieces) {
                // The empty prefix occurs in the first round alone, where a piece stands without a
                // separator; separators in front come from leads.
                if (prefix.empty()) {
                    longer.push_back(piece);
                } else {
                    longer.push_back(prefix + "\\" + piece);
                    longer.push_back(prefix + "/" + piece);
                }
            }
        }
        paths.insert(paths.end(), longer.begin(), longer.end());
        // The sequences just built become the prefixes of the next length. They were copied into
        // paths first, as the swap leaves longer with the old prefixes.
        next.swap(longer);
    }
    int failures = 0;
    for (const std::string& body : paths) {
        for (const char* lead : leads) {
            for (const char* tail : tails) {
                const std::string member = lead + body + tail;
                const std::string written = Safe(member.c_str());
                const std::string why = Escape(written);
                // The counter goes up for every escape, but only the first ten are printed, so a
                // broken rule does not flood the log.
                if (!why.empty() && ++failures <= 10) {
                    ADD_FAILURE() << member << " gives " << written << ": " << why;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// A UTF-8 name under a double-byte ANSI code page (932's lead bytes): "\xE3\x81\x82" is "あ",
// and 0x82 followed by the separator would make one double-byte character if the walk used the
// ANSI table, hiding the parent steps behind it.
TEST_F(Paths, Utf8NamesAreWalkedByBytesUnderADoubleByteCodePage) {
    // The table is global, so it is saved here and put back at the end; the checks in between are
    // EXPECT, which lets a failing case still reach the restoring line.
    const LeadByteTable saved = gLeadByteTable;
    for (int b = 0; b < 256; ++b)
        gLeadByteTable.lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    gLeadByteTable.multiByte = true;
    struct Case {
        const char* member;
        const char* written;
    };
    const Case cases[] = {
        {"\xE3\x81\x82\\..\\..", ""},
        {"\xE3\x81\x82\\..\\..\\x.txt", "x.txt"},
        {"\xE3\x81\x82\\..", ""},
        {"\xE3\x81\x82\\\xE3\x81\x82.txt", "\xE3\x81\x82\\\xE3\x81\x82.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        char path[kPathSize];
        CopyTextBounded(path, c.member, sizeof path);
        // The third argument asks for a walk by single bytes. With the table above, E3 81 would
        // pair up and 82 would swallow the backslash, so the first parent step of the first case
        // would look like part of a name.
        EXPECT_STREQ(SafeRelativePath(path, nullptr, true), c.written);
    }
    gLeadByteTable = saved;
}

struct SplitCase {
    const char* path;
    const char* name;
    const char* extension;  // nullptr: none
    const char* folder;
    const char* removed;
    const char* root;
};

const SplitCase kSplits[] = {
    {"C:\\dir\\f.txt", "f.txt", ".txt", "C:\\dir\\", "C:\\dir", "C:\\"},
    {"C:\\f", "f", nullptr, "C:\\", "C:\\", "C:\\"},
    {"C:f", "f", nullptr, "C:", "C:", "C:\\"},
    {"i:x", "x", nullptr, "i:", "i:", "i:\\"},
    {"\\f", "f", nullptr, "\\", "\\", ""},
    {"dir\\f", "f", nullptr, "dir\\", "dir", ""},
    {"f", "f", nullptr, "", "", ""},
    {"", "", nullptr, "", "", ""},
    {"dir/sub/f.tar.gz", "f.tar.gz", ".gz", "dir/sub/", "dir/sub", ""},
    {".profile", ".profile", ".profile", "", "", ""},
    {"dir.d\\f", "f", nullptr, "dir.d\\", "dir.d", ""},
    {"a\\", "", nullptr, "a\\", "a", ""},
    {"1:\\x", "x", nullptr, "1:\\", "1:\\", ""},
    {"\\\\srv\\share\\a\\b", "b", nullptr, "\\\\srv\\share\\a\\", "\\\\srv\\share\\a",
     "\\\\srv\\share\\"},
    {"\\\\srv\\share", "share", nullptr, "\\\\srv\\", "\\\\srv", "\\\\srv\\share"},
    {"\\\\srv", "srv", nullptr, "\\\\", "\\", ""},
};

TEST_F(Paths, SplitsNameExtensionFolderAndRoot) {
    for (const auto& c : kSplits) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(NamePart(c.path), c.name);
        // The result points at the dot itself, or is null when the name has none, so it must be
        // tested before use.
        const char* extension = ExtensionOf(c.path);
        if (c.extension == nullptr) {
            EXPECT_EQ(extension, nullptr);
        } else {
            ASSERT_NE(extension, nullptr);
            EXPECT_STREQ(extension, c.extension);
        }
        char folder[kPathSize];
        FolderPart(c.path, folder, sizeof folder);
        EXPECT_STREQ(folder, c.folder);
        char removed[kPathSize];
        CopyText(removed, c.path);
        RemoveNamePart(removed);
        EXPECT_STREQ(removed, c.removed);
        char root[kPathSize];
        // The buffer starts with other text, so for a path without a root the function has to
        // write the empty string itself.
        CopyText(root, "junk");
        PathRoot(c.path, root);
        EXPECT_STREQ(root, c.root);
    }
    char small[4];
    FolderPart("dir\\f", small, sizeof small);
    EXPECT_STREQ(small, "dir");
}

TEST_F(Paths, NamePartWideFindsTheLastSeparatorOrDrive) {
    // The second value is the index at which the name begins; in C:\d\f the last backslash is at 4
    // and the name at 5. With no separator it is 0, and after a final one it is the terminator.
    struct {
        const WideChar* path;
        size_t nameAt;
    } const cases[] = {{u"C:\\d\\f", 5}, {u"C:f", 2}, {u"d/f", 2},
                       {u"f", 0},        {u"", 0},    {u"d\\", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameAt);
        EXPECT_EQ(NamePartWide(c.path), c.path + c.nameAt);
    }
}

TEST_F(Paths, DriveSpecsAndSeparators) {
    struct {
        const char* text;
        // The character @ comes directly before A in ASCII, so it catches a range check that
        // starts one too low.
        bool drive;
    } const cases[] = {{"C:", true}, {"c:\\x", true}, {"i:", true},  {"z:", true}, {"1:", false},
                       {":", false}, {"", false},     {"CC", false}, {"C", false}, {"@:", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsDriveSpec(c.text), c.drive);
    }
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator(':'));
}

// The new extension is given without its dot, and null removes the old one together with its dot.
// The search for the dot stays within the name, so dir.d\f gains .x and keeps its folder; a lone
// final dot as in a. counts as an extension and is replaced.
TEST_F(Paths, SetExtensionReplacesAddsOrRemoves) {
    struct {
        const char* path;
        const char* extension;
        const char* result;
    } const cases[] = {
        {"a.txt", "bak", "a.bak"},       {"a", "txt", "a.txt"},
        {"a.txt", nullptr, "a"},         {"a", nullptr, "a"},
        {"dir.d\\f", "x", "dir.d\\f.x"}, {".profile", "y", ".y"},
        {"a.b.c", nullptr, "a.b"},       {"a.", "z", "a.z"},
        {"d\\a.z01", "zip", "d\\a.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char path[kPathSize];
        CopyText(path, c.path);
        SetExtension(path, c.extension);
        EXPECT_STREQ(path, c.result);
    }
}

TEST_F(Paths, AddTrailingSeparatorAppendsOneBackslash) {
    struct {
        const char* path;
        // Only a backslash counts as already present, so a/ gets one added. The empty path stays
        // empty, as a backslash alone would turn it into the root.
        const char* result;
    } const cases[] = {{"", ""}, {"a", "a\\"}, {"a\\", "a\\"}, {"a/", "a/\\"}, {"C:", "C:\\"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char path[kPathSize];
        CopyText(path, c.path);
        AddTrailingSeparator(path);
        EXPECT_STREQ(path, c.result);
    }
}

TEST_F(Paths, FullBuffersAreNeverOverrun) {
    // Both members are char arrays, so guard follows path directly and a write one past the end of
    // path changes its first byte.
    struct Guarded {
        char path[kPathSize];
        char guard[8];
    } g;
    const std::string full(kPathSize - 1, 'n');
    CopyTextBounded(g.guard, "guard", sizeof g.guard);
    CopyText(g.path, full.c_str());
    // The path is full, with the terminator in the last byte, so neither call has room to add
    // anything and the length must stay the same.
    AddTrailingSeparator(g.path);
    SetExtension(g.path, "txt");
    EXPECT_EQ(TextLength(g.path), static_cast<size_t>(kPathSize - 1));
    // The text ends in .a and is kPathSize - 2 long. After the dot there is room for two
    // characters and the terminator, so the longer extension is cut and the length ends at
    // kPathSize - 1.
    const std::string almost(kPathSize - 4, 'n');
    CopyText(g.path, (almost + ".a").c_str());
    SetExtension(g.path, "longer");
    EXPECT_EQ(TextLength(g.path), static_cast<size_t>(kPathSize - 1));
    EXPECT_STREQ(g.guard, "guard");
}

TEST_F(Paths, LastCharacterOfTextOrTheTextItself) {
    const char empty[] = "";
    EXPECT_EQ(LastCharacter(empty), empty);
    const char text[] = "abc";
    EXPECT_EQ(LastCharacter(text), text + 2);
}

TEST_F(Paths, ToBackslashesInPlaceOrIntoAnOutput) {
    char path[] = "a/b\\c/";
    // A null output means conversion in the given buffer; the size is then of no account, as the
    // length does not change.
    EXPECT_EQ(ToBackslashes(path, nullptr, 0), path);
    EXPECT_STREQ(path, "a\\b\\c\\");

    char source[] = "x/y";
    char out[8];
    EXPECT_EQ(ToBackslashes(source, out, sizeof out), out);
    EXPECT_STREQ(out, "x\\y");
    EXPECT_STREQ(source, "x/y");
    // An output that cannot hold the path and its terminator stays empty.
    CopyText(out, "junk");
    // The size counts the terminator: x\y needs four bytes, so three give an empty string instead
    // of a shortened path, which would name something else.
    EXPECT_EQ(ToBackslashes(source, out, 3), out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ToBackslashes(source, out, 4), out);
    EXPECT_STREQ(out, "x\\y");

    WideChar wide[] = u"a/b/";
    EXPECT_EQ(ToBackslashesWide(wide, nullptr, 0), wide);
    EXPECT_EQ(std::u16string(wide), u"a\\b\\");
    WideChar wideSource[] = u"p/q";
    WideChar wideOut[8] = u"junk";
    // The wide form follows the same rule, with its size counted in characters and not in bytes.
    EXPECT_EQ(ToBackslashesWide(wideSource, wideOut, 3), wideOut);
    EXPECT_EQ(wideOut[0], 0);
    EXPECT_EQ(ToBackslashesWide(wideSource, wideOut, 4), wideOut);
    EXPECT_EQ(std::u16string(wideOut), u"p\\q");
    EXPECT_EQ(std::u16string(wideSource), u"p/q");
}

TEST_F(Paths, WideOrConvertedPrefersTheWideName) {
    WideChar out[kPathSize];
    EXPECT_EQ(WideOrConverted("narrow", u"wide", out), out);
    EXPECT_EQ(std::u16string(out), u"wide");
    // The wide name may already be the output buffer itself, and its text must survive the call.
    EXPECT_EQ(WideOrConverted("narrow", out, out), out);
    EXPECT_EQ(std::u16string(out), u"wide");
    // An empty wide name counts as none, the same as null, so the narrow name is converted and
    // replaces what the buffer held.
    EXPECT_EQ(WideOrConverted("dir\\a.txt", u"", out), out);
    EXPECT_EQ(std::u16string(out), u"dir\\a.txt");
    EXPECT_EQ(WideOrConverted("b", nullptr, out), out);
    EXPECT_EQ(std::u16string(out), u"b");
}

TEST_F(Paths, SystemCountsAsNtFamily) {
    const uint32_t major = OsMajorVersion();
    EXPECT_GE(major, 5u);
    // Asking twice must give the same number, so callers may query it whenever they need it.
    EXPECT_EQ(OsMajorVersion(), major);
}

// A Shift-JIS-like table: the second byte of "\x95\x5C" is the backslash's code but belongs to
// the character. Built by hand, so the walk is tested under any system code page.
class DoubleBytePaths : public ::testing::Test {
  protected:
    // The table is saved before it is overwritten, and TearDown restores it even when a check in
    // the test body fails, since googletest runs it in that case too.
    void SetUp() override {
        saved_ = gLeadByteTable;
        for (int b = 0; b < 256; ++b) {
            gLeadByteTable.lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        }
        gLeadByteTable.multiByte = true;
    }
    void TearDown() override { gLeadByteTable = saved_; }

  private:
    LeadByteTable saved_;
};

TEST_F(DoubleBytePaths, TrailBytesAreNeverSeparators) {
    // The bytes are d, i, r, a real backslash at 3, and one character made of 0x95 at 4 and 0x5C
    // at 5. The last character therefore starts at 4, and the name is that whole character.
    const char path[] = "dir\\\x95\\";
    EXPECT_STREQ(NamePart(path), "\x95\\");
    EXPECT_EQ(LastCharacter(path), path + 4);

    char folder[kPathSize];
    CopyText(folder, path);
    AddTrailingSeparator(folder);
    // The final 0x5C belongs to the character, so the path does not yet end in a separator and one
    // is added.
    EXPECT_STREQ(folder, "dir\\\x95\\\\");
    CopyText(folder, path);
    RemoveNamePart(folder);
    EXPECT_STREQ(folder, "dir");

    // The character hides a backslash, so no parent step starts there; the step after it is
    // a real one.
    EXPECT_EQ(Safe("\x95\\..\\x"), "\x95\\..\\x");
    EXPECT_EQ(Safe("\x95\\..\\..\\x"), "x");

    // A question mark stands for one character and not one byte, so a single one covers both bytes
    // and two are too many.
    EXPECT_TRUE(WildcardMatch("a?b", "a\x95\\b", true));
    EXPECT_FALSE(WildcardMatch("a??b", "a\x95\\b", true));
    // The pattern needs a real backslash at the end. The first text has one after the double-byte
    // character; in the second the last byte is only the character's second half.
    EXPECT_TRUE(WildcardMatch("*\\", "\x95\\\\", true));
    EXPECT_FALSE(WildcardMatch("*\\", "a\x95\\", true));
}

}  // namespace
