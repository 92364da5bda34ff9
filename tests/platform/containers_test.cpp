// containers_test.cpp -- array growth and the name list's cursors.
#include "platform/containers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fatal.h"
#include "platform/fault.h"

TEST(DynamicArray, GrowthRule) {
    struct Case {
        uint64_t created;  // CreateArray n: count and capacity both n
        uint64_t grow;
        uint64_t capacity;
    };
    const Case cases[] = {
        {0, 1, 32},     // an empty array takes 32 at once
        {100, 1, 157},  // 100 + 25 + 32
        {0, 100, 100},  // the rule's figure is smaller than the count
        {100, 0, 100},  // no growth needed
        {10, 200, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.created) + " + " + std::to_string(c.grow));
        DynamicArray<uint32_t> a{};
        ASSERT_TRUE(CreateArray(a, c.created));
        for (uint64_t i = 0; i < c.created; ++i) a.data[i] = static_cast<uint32_t>(i * 7);
        ASSERT_TRUE(Grow(a, c.grow));
        EXPECT_EQ(a.count, c.created + c.grow);
        EXPECT_EQ(a.capacity, c.capacity);
        for (uint64_t i = 0; i < c.created; ++i) ASSERT_EQ(a.data[i], i * 7) << "element " << i;
        ReleaseArray(a);
        EXPECT_EQ(a.data, nullptr);
        EXPECT_EQ(a.count, 0u);
        EXPECT_EQ(a.capacity, 0u);
    }
}

TEST(DynamicArray, AppendKeepsEveryValue) {
    DynamicArray<uint32_t> times{};
    for (uint32_t v = 0; v < 1000; ++v) ASSERT_TRUE(AppendValue(times, v * 3 + 1));
    ASSERT_EQ(times.count, 1000u);
    for (uint32_t v = 0; v < 1000; ++v) ASSERT_EQ(times.data[v], v * 3 + 1);
    ReleaseArray(times);

    DynamicArray<char> none{};
    ASSERT_TRUE(CreateArray(none, 0));
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.capacity, 0u);
}

// Failed growth is the platform's memory fault: reported, and the call fails with the array or
// list as it was.
TEST(DynamicArray, FailedGrowthIsReportedAndLeavesTheArrayAsItWas) {
    static int reports;
    reports = 0;
    static const FatalFaultReport kCount = {[](FatalFault fault, const char* name) {
        EXPECT_EQ(fault, FatalFault::Memory);
        EXPECT_EQ(name, nullptr);
        ++reports;
    }};
    UseFatalFaultReport(&kCount);
    DynamicArray<char> a{};
    ASSERT_TRUE(Grow(a, 10));
    const char* before = a.data;
    ArmFault(FaultAlloc, 1);
    EXPECT_FALSE(Grow(a, 1000));
    EXPECT_EQ(a.count, 10u);
    EXPECT_EQ(a.data, before);
    EXPECT_FALSE(Grow(a, ~uint64_t{0})) << "a count that would wrap";
    EXPECT_EQ(a.count, 10u);
    DynamicArray<char> fresh{};
    ArmFault(FaultAlloc, 1);
    EXPECT_FALSE(CreateArray(fresh, 5));
    EXPECT_EQ(fresh.count, 0u);
    EXPECT_EQ(fresh.data, nullptr);
    ReleaseArray(a);

    NameList list;
    InitNames(list);
    ASSERT_EQ(AddName(list, "a", u"A"), 0u);
    // The narrow part grows, then the wide one fails: the name is not half there.
    ArmFault(FaultAlloc, 2);
    EXPECT_EQ(AddName(list, std::string(100, 'b').c_str(), std::u16string(100, u'B').c_str()),
              kNoName);
    EXPECT_EQ(list.nameCount, 1u);
    ASSERT_NE(AddName(list, "c", u"C"), kNoName);
    Rewind(list);
    const char* narrow;
    const WideChar* wide;
    ASSERT_TRUE(NextName(list, &narrow, &wide));
    EXPECT_STREQ(narrow, "a");
    ASSERT_TRUE(NextName(list, &narrow, &wide));
    EXPECT_STREQ(narrow, "c");
    EXPECT_EQ(std::u16string(wide), u"C");
    EXPECT_FALSE(NextName(list, &narrow, &wide));
    ReleaseNames(list);
    EXPECT_EQ(reports, 4);
    UseFatalFaultReport(nullptr);
    DisarmAllFaults();
}

namespace {

struct Read {
    const char* narrow;
    const WideChar* wide;  // null: no UTF-16 form
};

// Reads on from the current cursor without rewinding, and expects exactly n names to be left. At
// the end the narrow pointer must be reset to null, and a null wide argument is accepted.
void ExpectNames(NameList& list, const Read* expected, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const char* narrow = nullptr;
        // Starts non-null so that a name without a form passes only if NextName itself writes
        // null.
        const WideChar* wide = u"unset";
        ASSERT_TRUE(NextName(list, &narrow, &wide));
        EXPECT_STREQ(narrow, expected[i].narrow);
        if (expected[i].wide == nullptr) {
            EXPECT_EQ(wide, nullptr);
        } else {
            ASSERT_NE(wide, nullptr);
            EXPECT_EQ(std::u16string(wide), expected[i].wide);
        }
    }
    const char* narrow = "unset";
    EXPECT_FALSE(NextName(list, &narrow, nullptr));
    EXPECT_EQ(narrow, nullptr);
}

}  // namespace

TEST(NameList, NamesWithAndWithoutUtf16Forms) {
    NameList list;
    InitNames(list);
    EXPECT_EQ(AddName(list, "a", nullptr), 0u);
    EXPECT_EQ(AddName(list, "b", u"b\u00E9"), 2u);
    EXPECT_EQ(AddName(list, "c", u""), 4u);  // an empty form is no form
    ASSERT_TRUE(AddNarrowName(list, "dd"));
    EXPECT_EQ(list.nameCount, 4u);
    EXPECT_EQ(list.wideIndex.count, 1u);

    const Read all[] = {{"a", nullptr}, {"b", u"b\u00E9"}, {"c", nullptr}, {"dd", nullptr}};
    ExpectNames(list, all, 4);

    // Reading without the forms still keeps the UTF-16 cursor in step.
    Rewind(list);
    const char* expectedNarrow[] = {"a", "b", "c", "dd"};
    for (const char* name : expectedNarrow) EXPECT_STREQ(NextNarrowName(list), name);
    EXPECT_EQ(NextNarrowName(list), nullptr);
    EXPECT_EQ(NextNarrowName(list), nullptr);  // the end stays the end

    // Mixing both kinds of read: skip b's form, then add a name while reading.
    Rewind(list);
    EXPECT_STREQ(NextNarrowName(list), "a");
    EXPECT_STREQ(NextNarrowName(list), "b");
    ASSERT_NE(AddName(list, "e", u"E"), kNoName);
    const Read rest[] = {{"c", nullptr}, {"dd", nullptr}, {"e", u"E"}};
    ExpectNames(list, rest, 3);

    Rewind(list);
    const Read again[] = {
        {"a", nullptr}, {"b", u"b\u00E9"}, {"c", nullptr}, {"dd", nullptr}, {"e", u"E"}};
    ExpectNames(list, again, 5);
    ReleaseNames(list);
}

TEST(NameList, CopiesIntoPathBuffers) {
    NameList list;
    InitNames(list);
    const std::string longest(kPathSize - 1, 'n');
    ASSERT_NE(AddName(list, longest.c_str(), u"wide"), kNoName);
    ASSERT_TRUE(AddNarrowName(list, "short"));

    char narrow[kPathSize];
    WideChar wide[kPathSize];
    EXPECT_FALSE(NextNameCopy(list, nullptr, wide, kPathSize));
    ASSERT_TRUE(NextNameCopy(list, narrow, wide, kPathSize));
    EXPECT_EQ(std::string(narrow), longest);
    EXPECT_EQ(std::u16string(wide), u"wide");
    wide[0] = 'x';
    ASSERT_TRUE(NextNameCopy(list, narrow, wide, kPathSize));
    EXPECT_STREQ(narrow, "short");
    EXPECT_EQ(wide[0], 0);  // no form: an empty text
    EXPECT_FALSE(NextNameCopy(list, narrow, nullptr, kPathSize));

    Rewind(list);
    ASSERT_TRUE(NextNameCopy(list, narrow, nullptr, kPathSize));
    ASSERT_TRUE(NextNameCopy(list, narrow, nullptr, 3));
    EXPECT_EQ(std::string(narrow, 3), "sho");  // at most limit bytes
    ReleaseNames(list);
}

TEST(NameList, ClearEmptiesTheList) {
    NameList list;
    InitNames(list);
    ASSERT_NE(AddName(list, "a", u"A"), kNoName);
    ASSERT_TRUE(AddNarrowName(list, "b"));
    ClearNames(list);
    EXPECT_EQ(list.nameCount, 0u);
    EXPECT_EQ(list.narrowChars.data, nullptr);
    const char* narrow;
    const WideChar* wide;
    EXPECT_FALSE(NextName(list, &narrow, &wide));

    ASSERT_NE(AddName(list, "c", u"C"), kNoName);
    const Read after[] = {{"c", u"C"}};
    ExpectNames(list, after, 1);
    ReleaseNames(list);
}
