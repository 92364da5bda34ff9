// path_filter_test.cpp -- the filter of the paths in flight and the comparison of two paths:
// what the filter reports for paths added, removed and asked, up to a full ring of paths, and
// which pairs of paths may name the same file or a folder on the way to it.
#include "extract/path_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PathFilterTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(StartPathFilter(filter)); }
    void TearDown() override { FreePathFilter(filter); }
    PathFilter filter = {};
};

TEST_F(PathFilterTest, PathsAddedRemovedAndAsked) {
    struct Step {
        char op;  // '+' add, '-' remove, '?' ask
        const char* path;
        bool inFlight;  // for '?': what MayMeetInFlight must say
    };
    const Step steps[] = {
        {'?', "a/b.txt", false},
        {'+', "docs/read me.txt", false},
        {'?', "docs/read me.txt", true},
        {'?', "DOCS/Read Me.TXT", true},    // letters in either case
        {'?', "docs/read me.txt. ", true},  // trailing dots and blanks
        {'?', "docs\\read me.txt", true},   // either separator
        {'?', "docs", true},                // a folder on the way to a path in flight
        {'?', "docs/read me.txt/x", true},  // below a whole path in flight
        {'?', "docs/other.txt", false},
        {'?', "doc", false},
        {'?', "read me.txt", false},
        {'+', "docs/sub/deep.bin", false},
        {'?', "docs/sub", true},
        {'-', "docs/read me.txt", false},
        {'?', "docs/read me.txt", false},
        {'?', "docs", true},  // still on the way to docs/sub/deep.bin
        {'-', "docs/sub/deep.bin", false},
        {'?', "docs", false},
        {'?', "docs/sub", false},
        // A part a hash cannot stand for (another alphabet, a short name) may meet anything
        // while it is in flight, and asking with one always finds a possible match.
        {'?', "caf\xC3\xA9/x", true},
        {'?', "PROGRA~1/x", true},
        {'+', "PROGRA~1/app.exe", false},
        {'?', "unrelated/file", true},
        {'-', "PROGRA~1/app.exe", false},
        {'?', "unrelated/file", false},
        // The same path twice in flight stays until both are gone.
        {'+', "twice.dat", false},
        {'+', "twice.dat", false},
        {'-', "twice.dat", false},
        {'?', "twice.dat", true},
        {'-', "twice.dat", false},
        {'?', "twice.dat", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(1, s.op) + s.path);
        if (s.op == '+') AddPathInFlight(filter, s.path);
        if (s.op == '-') RemovePathInFlight(filter, s.path);
        if (s.op == '?') EXPECT_EQ(MayMeetInFlight(filter, s.path), s.inFlight);
    }
}

// A full ring: every record of the largest pool holds a file in flight. Each path in it is
// reported, a path not among them is not, and after all are removed none is.
TEST_F(PathFilterTest, FullRingOfPaths) {
    constexpr int kRing = 4096;
    std::vector<std::string> paths;
    for (int i = 0; i < kRing; ++i) {
        paths.push_back("app/data/set" + std::to_string(i % 64) + "/file" + std::to_string(i) +
                        ".bin");
    }
    for (const std::string& p : paths) AddPathInFlight(filter, p.c_str());
    int missed = 0;
    for (const std::string& p : paths) missed += MayMeetInFlight(filter, p.c_str()) ? 0 : 1;
    EXPECT_EQ(missed, 0);
    EXPECT_FALSE(MayMeetInFlight(filter, "app/data/set7/file9999.bin"));
    EXPECT_FALSE(MayMeetInFlight(filter, "app/data/set64/file1.bin"));
    EXPECT_FALSE(MayMeetInFlight(filter, "app/readme.txt"));
    EXPECT_TRUE(MayMeetInFlight(filter, "app/data/set7"));
    for (const std::string& p : paths) RemovePathInFlight(filter, p.c_str());
    int left = 0;
    for (const std::string& p : paths) left += MayMeetInFlight(filter, p.c_str()) ? 1 : 0;
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(MayMeetInFlight(filter, "app"));
}

TEST(PathsMayMeet, PairsOfPaths) {
    struct Case {
        const char* a;
        const char* b;
        bool meet;
    };
    const Case cases[] = {
        {"a/b.txt", "a/b.txt", true},
        {"a/b.txt", "A/B.TXT", true},
        {"a/b.txt", "a\\b.txt", true},
        {"a/b.txt", "a//b.txt", true},
        {"a/b.txt.", "a/b.txt ", true},
        {"a", "a/b.txt", true},  // a folder on the way
        {"a/b.txt", "a", true},
        {"a/b.txt", "a/c.txt", false},
        {"a/b.txt", "ab.txt", false},
        {"a/b", "a/bc", false},
        {"x/a", "y/a", false},
        {"PROGRA~1/a", "Program Files/a", true},  // a short name may be any name
        {"caf\xC3\xA9/a", "CAF\xC3\x89/a", true},
        {"caf\xC3\xA9/a", "other/a", true},
        {"caf\xC3\xA9/a", "other/b", false},  // every other part still counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(PathsMayMeet(c.a, c.b), c.meet);
    }
}

}  // namespace
