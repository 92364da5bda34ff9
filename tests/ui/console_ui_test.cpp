// console_ui_test.cpp -- the console front end: replace and password questions with their
// remembered answers, status and progress lines, the line formatting and the percentage.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "archive/engine_state.h"
#include "extract/open.h"
#include "platform/fs.h"
#include "run/run_control.h"
#include "run/ui_hooks.h"
#include "support/fresh_run.h"
#include "support/run_fixture.h"
#include "support/test_files.h"
#include "ui/prompt_answers.h"

using ConsoleUiTest = RunTest;

TEST_F(ConsoleUiTest, ReplaceQuestionAnswers) {
    struct Case {
        const char* replies;
        const char* renameTo;
        bool overwriteAll, skipAll;  // remembered before the question
        char reply;
        int questions;
        bool replacedName;  // the name buffer now holds renameTo (cut to 79 characters)
        bool overwriteAllAfter, skipAllAfter;
        int32_t cancelState;
    };
    const std::string longName(100, 'n');
    const Case cases[] = {
        {"Y", nullptr, false, false, 'Y', 1, false, false, false, 0},
        {"A", nullptr, false, false, 'Y', 1, false, true, false, 0},
        {"N", nullptr, false, false, 'N', 1, false, false, false, 0},
        {"L", nullptr, false, false, 'N', 1, false, false, true, 0},
        {"C", nullptr, false, false, 'C', 1, false, false, false, 1},
        {"R", "renamed.txt", false, false, 'R', 1, true, false, false, 0},
        {"R", longName.c_str(), false, false, 'R', 1, true, false, false, 0},
        // An empty new name asks the replace question again.
        {"RN", "", false, false, 'N', 2, false, false, false, 0},
        {"RRY", nullptr, false, false, 'Y', 3, false, false, false, 0},
        // Remembered answers ask nothing; replacing all wins over skipping all.
        {"C", nullptr, true, false, 'Y', 0, false, true, false, 0},
        {"C", nullptr, false, true, 'N', 0, false, false, true, 0},
        {"C", nullptr, true, true, 'Y', 0, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.replies << " " << c.overwriteAll << c.skipAll);
        TempDir dir;
        std::string path = dir.Join("existing.txt");
        ASSERT_TRUE(WriteWholeFile(path, std::string("old")));
        ASSERT_TRUE(SetAttributes(path.c_str(), nullptr, kAttrReadOnly));

        FreshRunRecords();
        // Remembered from the script's Overwrite.
        ScriptDecisions decided{};
        decided.overwriteAll = c.overwriteAll;
        decided.skipAllExisting = c.skipAll;
        PublishScriptDecisions(&decided);
        ResetTestAnswers();
        gTestAnswers.replaceReplies = c.replies;
        gTestAnswers.renameTo = c.renameTo;

        char name[1024];
        snprintf(name, sizeof name, "%s", path.c_str());
        char reply = 0;
        AskReplace(&reply, name, 3, 0x5A210000u);

        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(gTestAnswers.replaceQuestions, c.questions);
        EXPECT_EQ(std::string(name), c.replacedName ? std::string(c.renameTo).substr(0, 79) : path);
        EXPECT_EQ(ReplacesAllExisting(), c.overwriteAllAfter);
        EXPECT_EQ(SkipsAllExisting(), c.skipAllAfter);
        EXPECT_EQ(CurrentCancelState(), c.cancelState);
        // The answer alone changes nothing: the file keeps its read-only attribute until the
        // checked new file takes its place.
        EXPECT_NE(GetAttributes(path.c_str(), nullptr) & kAttrReadOnly, 0u);
        SetAttributes(path.c_str(), nullptr, 0);
    }
}

// A reply that nobody is asked for (the script's Overwrite, -y, an earlier "to all") comes
// without the question's prelude, which would first retire every earlier member: a reinstall
// keeps its workers busy. A reply a person gives still has the prelude first.
TEST_F(ConsoleUiTest, ASettledReplyAsksNobodyAndNeedsNoPrelude) {
    struct Case {
        bool overwriteAll, skipAll, unattended;
        char reply;
        int questions, preludes;
    };
    const Case cases[] = {
        {true, false, false, 'Y', 0, 0},
        {false, true, false, 'N', 0, 0},
        {false, false, true, 'Y', 0, 0},
        {false, false, false, 'N', 1, 1},
    };
    static int preludes;
    static const Preludes kCounted = {[] { ++preludes; }, nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.overwriteAll << c.skipAll << c.unattended);
        FreshRunRecords();
        ScriptDecisions decided{};
        decided.overwriteAll = c.overwriteAll;
        decided.skipAllExisting = c.skipAll;
        PublishScriptDecisions(&decided);
        UseCommandLine([&](CommandLineOptions& o) { o.unattended = c.unattended; });
        ResetTestAnswers();
        gTestAnswers.settledReplace = SettledReplaceReply;
        gTestAnswers.replaceReplies = "N";
        preludes = 0;
        UsePreludes(&kCounted);
        char name[1024] = "a.txt";
        char reply = 0;
        AskReplace(&reply, name, 1, 0);
        UsePreludes(nullptr);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(gTestAnswers.replaceQuestions, c.questions);
        EXPECT_EQ(preludes, c.preludes);
        // -y says yes to all, as its first answer would.
        if (c.unattended) EXPECT_TRUE(ReplacesAllExisting());
    }
    UseCommandLine([](CommandLineOptions& o) { o.unattended = false; });
}

// There is just one scripted letter for two calls. L on the first call sets the skip flag, and the
// second call returns N from that flag, so the counter stays at 1.
TEST_F(ConsoleUiTest, AnswersForAllAreKeptForLaterQuestions) {
    gTestAnswers.replaceReplies = "L";
    char name[1024] = "a.txt";
    char reply = 0;
    AskReplace(&reply, name, 1, 0);
    AskReplace(&reply, name, 1, 0);
    EXPECT_EQ(reply, 'N');
    EXPECT_EQ(gTestAnswers.replaceQuestions, 1);
}

TEST_F(ConsoleUiTest, PasswordQuestion) {
    struct Case {
        const char* given;  // from the command line or an earlier answer
        const char* typed;
        bool cancel;
        bool result;
        const char* buffer;
        const char* remembered;
        int questions;
        int32_t cancelState;
    };
    const Case cases[] = {
        {"fromswitch", "typed", false, true, "fromswitch", "fromswitch", 0, 0},
        {"", "typed", false, true, "typed", "typed", 1, 0},
        // An empty answer fails only this member; Cancel ends the run.
        {"", "", false, false, "", "", 1, 0},
        {"", nullptr, true, false, "", "", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << "/" << (c.typed ? c.typed : "null"));
        FreshRunRecords();
        UseCommandLine(
            [&](CommandLineOptions& o) { snprintf(o.password, sizeof o.password, "%s", c.given); });
        ResetTestAnswers();
        gTestAnswers.typedPassword = c.typed;
        gTestAnswers.cancelPassword = c.cancel;
        char buffer[129] = "junk";
        EXPECT_EQ(AskPassword("member.txt", buffer, 128), c.result);
        EXPECT_STREQ(buffer, c.buffer);
        EXPECT_STREQ(RunPassword(), c.remembered);
        EXPECT_EQ(gTestAnswers.passwordQuestions, c.questions);
        EXPECT_EQ(CurrentCancelState(), c.cancelState);
    }
}

TEST_F(ConsoleUiTest, PasswordCallbackUsesTheRememberedOneUntilItFails) {
    const std::unique_ptr<EngineState> engine(new EngineState());
    snprintf(engine->displayName, sizeof engine->displayName, "%s", "dir\\file.bin");
    gTestAnswers.typedPassword = "secret";
    char buffer[129] = "";
    EXPECT_TRUE(PasswordCallback(*engine, buffer));
    buffer[0] = 0;  // a later run's first member: nothing held
    EXPECT_TRUE(PasswordCallback(*engine, buffer));
    EXPECT_STREQ(buffer, "secret");
    EXPECT_EQ(gTestAnswers.passwordQuestions, 1);
    // The engine comes back with the typed password when it did not fit: asked again.
    gTestAnswers.typedPassword = "right";
    EXPECT_TRUE(PasswordCallback(*engine, buffer));
    EXPECT_STREQ(buffer, "right");
    EXPECT_STREQ(RunPassword(), "right");
    EXPECT_EQ(gTestAnswers.passwordQuestions, 2);

    RememberPassword("");
    gTestAnswers.cancelPassword = true;
    EXPECT_FALSE(PasswordCallback(*engine, buffer));
    EXPECT_EQ(CurrentCancelState(), 1);
}

TEST_F(ConsoleUiTest, PasswordIsCutToTheCallersLength) {
    gTestAnswers.typedPassword = "abcdefgh";
    char buffer[6];
    EXPECT_TRUE(AskPassword("m", buffer, 5));
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_STREQ(RunPassword(), "abcdefgh");
}

TEST_F(ConsoleUiTest, StatusLinesAndCancelWhilePumping) {
    gTestAnswers.cancelAtStatus = 3;
    EXPECT_TRUE(ShowFileStatus("a.txt", false));
    EXPECT_TRUE(ShowFileStatus("b.txt", true));
    EXPECT_FALSE(ShowFileStatus("c.txt", false));
    EXPECT_FALSE(ShowFileStatus("d.txt", false)) << "a cancelled run stays cancelled";
    ASSERT_EQ(ShownLines().size(), 4u);
    EXPECT_EQ(ShownLines()[0].text, "Extracting a.txt");
    EXPECT_EQ(ShownLines()[1].text, "Skipping b.txt");
    EXPECT_FALSE(ShownLines()[0].isError);
    EXPECT_EQ(ShownErrorCount(), 0) << "status lines are not errors";
    EXPECT_TRUE(LinesShown());
}

TEST_F(ConsoleUiTest, ProgressPutsThePercentageAndCanCancel) {
    gTestAnswers.cancelAtProgress = 2;
    ShowProgress(1, 4);
    EXPECT_EQ(gTestAnswers.lastPercent, 25u);
    EXPECT_EQ(CurrentCancelState(), 0);
    ShowProgress(4, 4);
    EXPECT_EQ(gTestAnswers.lastPercent, 100u);
    EXPECT_EQ(CurrentCancelState(), 1);
}

TEST_F(ConsoleUiTest, LineFormatting) {
    AddErrorLine("");
    EXPECT_TRUE(ShownLines().empty());
    EXPECT_EQ(ShownErrorCount(), 0) << "an empty format neither writes nor counts";

    AddErrorLine("%s failed with %d", "step", 5);
    AddInfoLine("%s done", "step");
    ASSERT_EQ(ShownLines().size(), 2u);
    EXPECT_TRUE(ShownLines()[0].isError);
    EXPECT_EQ(ShownLines()[0].text, "step failed with 5");
    EXPECT_FALSE(ShownLines()[1].isError);
    EXPECT_EQ(ShownLines()[1].text, "step done");
    EXPECT_EQ(ShownErrorCount(), 1);
}

// Results are rounded down, so 1 of 3 gives 33. More done than the total is held at 100, and a
// total of 0 gives 0 where a plain division would fail.
TEST(ProgressPercent, Cases) {
    struct Case {
        uint64_t done, total;
        uint32_t percent;
    };
    const Case cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {10, 5, 100},
        {1, 3, 33},
        {1000000, 2000000, 50},
        // Past a million both are divided by 256 first: 11718 of 23437.
        {3000000, 6000000, 49},
        {1000001, 255, 0},  // the total shrinks to 0
        {5ull << 32, 10ull << 32, 50},
        {UINT64_MAX, UINT64_MAX, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << "/" << c.total);
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent);
    }
}
