// folded_names_test.cpp -- the set of case-folded names a run made, and the fold itself.
#include "extract/folded_names.h"

#include <gtest/gtest.h>

#include "platform/case_fold.h"

TEST(FoldedNames, KeepsEveryHashThroughGrowth) {
    FoldedNames names{};
    EXPECT_FALSE(HasFolded(names, 7)) << "an empty set holds nothing";
    // Hashes that share their low bits, and 0, which the set keeps apart from its free slots.
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_TRUE(AddFolded(names, i << 12));
    ASSERT_TRUE(AddFolded(names, 0));
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_TRUE(HasFolded(names, i << 12)) << i;
    EXPECT_TRUE(HasFolded(names, 0));
    EXPECT_FALSE(HasFolded(names, 5000u << 12));
    EXPECT_FALSE(HasFolded(names, 123));
    EXPECT_EQ(names.used, 5000u) << "0 and 1 are one key, and 0 came first as i = 0";
    ASSERT_TRUE(AddFolded(names, 4096));
    EXPECT_EQ(names.used, 5000u) << "a hash added twice is kept once";
    ReleaseFolded(names);
    EXPECT_FALSE(HasFolded(names, 4096));
}

TEST(CaseFold, SpellingsOfOneNameHashAlike) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"html\\Index.html", "html\\index.html", true},
        {"HTML/INDEX.HTML", "html\\index.html", true},
        {"html\\index.html", "html\\index.htm", false},
        {"a\\b", "a\\c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CaseFoldedNameHash(c.a, nullptr) == CaseFoldedNameHash(c.b, nullptr), c.same);
    }
}
