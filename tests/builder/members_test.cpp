// members_test.cpp -- the members' names as the target system sees them: names that one file
// would take where case is ignored, and links that stay inside their source.
#include "builder/members.h"

#include <gtest/gtest.h>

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

}  // namespace
