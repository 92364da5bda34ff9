// members_test.cpp -- the members' names as the target system sees them: names that one file
// would take where case is ignored, links that stay inside their source, and the folder
// entries an archive keeps.
#include "builder/members.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(CaseFoldKey, NamesThatOneFileWouldTake) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"html/Index.html", "html/index.html", true},
        {"FAQ.HTML", "faq.html", true},
        {"Stra\xC3\x9F"
         "e",
         "stra\xE1\xBA\x9E"
         "e",
         true},  // ß and capital ẞ
        {"Stra\xC3\x9F"
         "e",
         "STRASSE", false},                                              // no fold of one into two
        {"\xCE\xA3\xCE\xBF\xCF\x82", "\xCF\x83\xCE\xBF\xCF\x83", true},  // Σος and σοσ
        {"\xC3\x84rger.txt", "\xC3\xA4RGER.TXT", true},                  // Ärger, äRGER
        {"\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0",
         true},                                  // Папка, папка
        {"\xC4\xB0stanbul", "istanbul", false},  // the dotted capital I
        {"\xC4\xB1", "i", false},                // the dotless i
        {"a.txt", "b.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
        EXPECT_EQ(CaseFoldKey(c.a) == CaseFoldKey(c.b), c.same);
    }
}

TEST(LinkStaysInside, ClimbsAsWritten) {
    const std::pair<std::pair<const char*, const char*>, bool> cases[] = {
        {{"docs/readme-link.txt", "../readme.txt"}, true},
        {{"docs/readme-link.txt", "../../readme.txt"}, false},
        {{"link", "target"}, true},
        {{"link", "../target"}, false},
        {{"a/b/link", "../../c/./d"}, true},
        {{"a/link", "sub/../../x"}, true},
        {{"a/link", "sub/../../../x"}, false},
        {{"link", "/etc/passwd"}, false},
        {{"link", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first.first) + " -> " + c.first.second);
        EXPECT_EQ(LinkStaysInside(c.first.first, c.first.second), c.second);
    }
}

TEST(LeaveOutBareFolders, KeepsWhatAFileBelowCannotGive) {
    auto folder = [](const char* name, int64_t time, uint32_t mode = 0755) {
        Member m;
        m.name = name;
        m.isFolder = true;
        m.modified = time;
        m.mode = S_IFDIR | mode;
        return m;
    };
    auto file = [](const char* name, int64_t time) {
        Member m;
        m.name = name;
        m.modified = time;
        m.mode = S_IFREG | 0644;
        return m;
    };
    std::vector<Member> members = {
        folder("a/", 1000),
        file("a/x", 1000),  // named by its file: goes
        folder("a/b/", 999),
        file("a/b/y", 1001),  // within the two seconds: goes
        folder("dated/", 500),
        file("dated/z", 1000),   // a time of its own: stays
        folder("empty/", 1000),  // nothing below: stays
        folder("holder/", 1000),
        folder("holder/inner/", 1000),  // holder goes, inner stays
        folder("locked/", 1000, 0700),
        file("locked/w", 1000),  // its own mode: stays
        folder("newer/", 2000),
        file("newer/v", 1000),  // newer than it holds: goes
        folder("top/", 1000),
        folder("top/sub/", 1000),
        file("top/sub/u", 1000),
    };
    EXPECT_EQ(LeaveOutBareFolders(&members), 6u);
    std::vector<std::string> names;
    for (const Member& m : members) names.push_back(m.name);
    const std::vector<std::string> kept = {"a/x",     "a/b/y",         "dated/",  "dated/z",
                                           "empty/",  "holder/inner/", "locked/", "locked/w",
                                           "newer/v", "top/sub/u"};
    EXPECT_EQ(names, kept);
}

}  // namespace
