// wildcard_test.cpp -- the "*" and "?" matcher, the mask test under each match mode, and the
// wildcard check of name pairs.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/path.h"

namespace {

class Wildcards : public ::testing::Test {
  protected:
    void SetUp() override { BuildLeadByteTable(gLeadByteTable); }
};

struct MatchCase {
    const char* mask;
    const char* name;
    bool caseSensitive;
    bool matches;
};

const MatchCase kMatches[] = {
    {"*.*", "README", false, true},  // also names without a dot
    {"*.*", "", false, true},
    {"*.", "README", false, true},
    {"*.", "README.", false, true},
    {"*.", "a.txt", false, false},
    {"*.", "a.b.", false, true},  // the last dot ends the name
    {"*.txt", "a.txt", false, true},
    {"*.txt", "a.b.txt", false, true},
    {"*.txt", "a.txt.bak", false, false},
    {"*.txt", ".txt", false, true},
    {"*.txt", "txt", false, false},
    {"*.t?t", "a.b.txt", false, true},
    {"*.t?t", "a.b.tx", false, false},
    {"a?c", "ac", false, false},
    {"a?c", "abc", false, true},
    {"?", "", false, false},
    {"abc.", "abc", false, true},  // a trailing dot matches the end of the name
    {"abc.", "abcd", false, false},
    {"*", "", false, true},
    {"*?", "", false, false},
    {"*?", "a", false, true},
    {"", "", false, true},
    {"", "a", false, false},
    {"a*b*c", "aXbYc", false, true},
    {"a*b*c", "aXbY", false, false},
    {"*x", "abx", false, true},
    {"*x", "abxy", false, false},
    {"*.TXT", "a.txt", false, true},
    {"*.TXT", "a.txt", true, false},
    {"*.c", "a.b.C", false, true},
    {"*.c", "a.b.C", true, false},
    {"A*", "abc", false, true},
    {"A*", "abc", true, false},
    {"a?C", "Abc", false, true},
    {"a?C", "Abc", true, false},
};

TEST_F(Wildcards, MatchesStarsQuestionMarksAndDots) {
    for (const auto& c : kMatches) {
        SCOPED_TRACE(::testing::Message()
                     << c.mask << " / " << c.name << " case-sensitive " << c.caseSensitive);
        EXPECT_EQ(WildcardMatch(c.mask, c.name, c.caseSensitive), c.matches);
    }
}

struct MaskCase {
    const char* mask;
    const char* name;
    uint32_t mode;
    bool matches;
};

const MaskCase kMasks[] = {
    // Names only: folders of the entry play no part.
    {"*.txt", "any\\folder\\a.txt", MatchNamesOnly, true},
    {"dir\\*.txt", "other\\a.txt", MatchNamesOnly, true},
    {"*", "__zeq_x", MatchNamesOnly, false},
    {"*", "__ZEQ_x", MatchNamesOnly, false},
    {"*", "__ZEQ_X", MatchNamesOnly | MatchCaseSensitive, false},
    {"*", "dir\\__zeq_y", MatchNamesOnly, false},
    {"*", "__zeqx", MatchNamesOnly, true},
    {"*.TXT", "a.txt", MatchNamesOnly | MatchCaseSensitive, false},
    // The entry itself or a folder above it; otherwise equal folders.
    {"dir", "dir", MatchPathOrParent, true},
    {"dir", "dir\\f.txt", MatchPathOrParent, true},
    {"dir", "dir/f.txt", MatchPathOrParent, true},
    {"dir", "dirx\\f.txt", MatchPathOrParent, false},
    {"dir\\", "dir\\f.txt", MatchPathOrParent, true},
    {"DIR", "dir\\f.txt", MatchPathOrParent, true},
    {"DIR", "dir\\f.txt", MatchPathOrParent | MatchCaseSensitive, false},
    {"*.txt", "a.txt", MatchPathOrParent, true},
    {"*.txt", "d\\a.txt", MatchPathOrParent, false},
    {"d\\*.txt", "d\\a.txt", MatchPathOrParent, true},
    {"d\\*.txt", "d\\s\\a.txt", MatchPathOrParent, false},
    {"__zeq_x", "__zeq_x", MatchPathOrParent, true},  // named outright, not by the name rule
    // Same folder only: a bare folder name is no longer enough.
    {"dir", "dir\\f.txt", MatchSameFolder, false},
    {"dir\\", "dir\\f.txt", MatchSameFolder, true},
    {"d\\*.txt", "d\\a.txt", MatchSameFolder, true},
    {"d\\*.txt", "d\\s\\a.txt", MatchSameFolder, false},
    // Folder prefix: the entry's folder begins with the mask's.
    {"dir\\*.txt", "dir\\sub\\a.txt", MatchFolderPrefix, true},
    {"dir\\a.txt", "dir\\sub\\a.txt", MatchFolderPrefix, true},
    {"dir\\*.txt", "other\\a.txt", MatchFolderPrefix, false},
    {"*.txt", "x\\y\\a.txt", MatchFolderPrefix, true},
    {"d*\\*.txt", "dx\\a.txt", MatchFolderPrefix, true},  // wild folder: whole paths
    {"d*\\a.txt", "dx\\b.txt", MatchFolderPrefix, false},
    {"dir", "dir\\sub\\a.txt", MatchFolderPrefix, true},
    // As above, but a mask without wildcards needs the same folder.
    {"dir\\*.txt", "dir\\sub\\a.txt", MatchFolderPrefixWild, true},
    {"dir\\a.txt", "dir\\sub\\a.txt", MatchFolderPrefixWild, false},
    {"dir\\a.txt", "dir\\a.txt", MatchFolderPrefixWild, true},
    {"dir\\a.txt", "DIR\\A.TXT", MatchFolderPrefixWild, true},
    // Any other mode: the entry or its parent, else the name parts alone.
    {"dir", "dir\\f", 7, true},
    {"*.txt", "d\\a.txt", 7, true},
    {"*", "d\\__zeq_a", 7, false},
};

TEST_F(Wildcards, MaskModesSelectMembers) {
    for (const auto& c : kMasks) {
        SCOPED_TRACE(::testing::Message()
                     << c.mask << " / " << c.name << " mode 0x" << std::hex << c.mode);
        EXPECT_EQ(NameMatchesMask(c.mask, c.name, c.mode), c.matches);
    }
}

TEST_F(Wildcards, WideTextDecidesWhenItIsNotEmpty) {
    struct {
        const char* narrow;
        const WideChar* wide;
        bool wild;
    } const cases[] = {
        {"a*", nullptr, true}, {"a?b", nullptr, true},    {"abc", nullptr, false},
        {"a", u"b?", true},    {"a*", u"b", false},       {"a?", u"", true},
        {nullptr, u"*", true}, {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.narrow ? c.narrow : "(none)");
        EXPECT_EQ(HasWildcards(c.narrow, c.wide), c.wild);
    }
}

}  // namespace
