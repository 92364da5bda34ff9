// kept_lines_test.cpp -- a member's kept lines: read back in the order kept with their failures,
// the lines of several members kept side by side and read member after member, the move from
// the inline room to the heap, and the limit past which a line is dropped.
#include "extract/kept_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Line {
    KeptKind kind;
    bool skipped;
    std::string text;
    const char* call;
    std::string failedName;
    bool operator==(const Line& o) const {
        return kind == o.kind && skipped == o.skipped && text == o.text && call == o.call &&
               failedName == o.failedName;
    }
};

void PrintTo(const Line& l, std::ostream* os) {
    *os << static_cast<int>(l.kind) << (l.skipped ? " skipped " : " ") << l.text << " / "
        << (l.call != nullptr ? l.call : "-") << " " << l.failedName;
}

SystemFailure Failure(const char* call, const char* name, uint32_t error) {
    SystemFailure f = {};
    f.call = call;
    f.error = error;
    std::strncpy(f.name, name, sizeof f.name - 1);
    return f;
}

std::vector<Line> ReadAll(const KeptLines& lines) {
    std::vector<Line> out;
    for (uint32_t at = 0; at < lines.used;) {
        const KeptLine l = ReadKeptLine(lines, &at);
        out.push_back({l.kind, l.skipped, l.text, l.call, l.failedName ? l.failedName : ""});
        if (l.call != nullptr) EXPECT_EQ(l.error, 5u);
    }
    return out;
}

TEST(KeptLines, SeveralMembersReadInMemberOrder) {
    static const char kOpen[] = "open";
    const SystemFailure denied = Failure(kOpen, "out/a.txt", 5);
    const SystemFailure none = {};
    // Three members' lines kept as a main thread and workers would, interleaved: each member's
    // status and mark first, then what its worker reports.
    KeptLines members[3] = {};
    for (KeptLines& m : members) ResetKeptLines(m);
    KeepLine(members[0], KeptKind::Status, false, "", nullptr);
    KeepLine(members[1], KeptKind::Status, true, "", nullptr);
    KeepLine(members[0], KeptKind::Mark, false, "", nullptr);
    KeepLine(members[2], KeptKind::Status, false, "", nullptr);
    KeepLine(members[2], KeptKind::Error, false, "cannot write b.txt", &none);
    KeepLine(members[0], KeptKind::Error, false, "cannot create a.txt", &denied);
    KeepLine(members[2], KeptKind::Error, false, "b.txt is damaged", nullptr);
    std::vector<Line> shown;
    for (const KeptLines& m : members) {
        for (const Line& l : ReadAll(m)) shown.push_back(l);
    }
    const std::vector<Line> expected = {
        {KeptKind::Status, false, "", nullptr, ""},
        {KeptKind::Mark, false, "", nullptr, ""},
        {KeptKind::Error, false, "cannot create a.txt", kOpen, "out/a.txt"},
        {KeptKind::Status, true, "", nullptr, ""},
        {KeptKind::Status, false, "", nullptr, ""},
        {KeptKind::Error, false, "cannot write b.txt", nullptr, ""},
        {KeptKind::Error, false, "b.txt is damaged", nullptr, ""},
    };
    EXPECT_EQ(shown, expected);
    for (KeptLines& m : members) ResetKeptLines(m);
    for (const KeptLines& m : members) EXPECT_EQ(m.used, 0u);
}

TEST(KeptLines, GrowsToTheHeapAndDropsPastTheLimit) {
    KeptLines lines = {};
    ResetKeptLines(lines);
    EXPECT_EQ(lines.block, lines.inlineBlock);
    // Numbered lines of 199 characters or so: the inline room holds none of them, the heap
    // block takes them all up to kKeptBytes, and a line that would go past it is dropped.
    std::vector<std::string> kept;
    for (int i = 0; i < 64; ++i) {
        std::string text = std::to_string(i) + std::string(196, 'x');
        const uint32_t before = lines.used;
        KeepLine(lines, KeptKind::Error, false, text.c_str(), nullptr);
        if (lines.used != before) kept.push_back(text);
    }
    EXPECT_NE(lines.block, lines.inlineBlock);
    EXPECT_LE(lines.used, kKeptBytes);
    EXPECT_GT(lines.used + 240, kKeptBytes);  // dropped only once the next one cannot fit
    ASSERT_GT(kept.size(), 20u);
    std::vector<Line> read = ReadAll(lines);
    ASSERT_EQ(read.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(read[i].text, kept[i]) << i;
    ResetKeptLines(lines);
    EXPECT_EQ(lines.block, lines.inlineBlock);
    EXPECT_EQ(lines.used, 0u);
}

}  // namespace
