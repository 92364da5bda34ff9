// test_front_end.cpp -- the tests' front end: scripted answers for the replace, rename and
// password questions, counted calls, lines to a sink or standard error. The questions asked at
// the engine's interface are here; those asked through the ui layer are in test_prompts.cpp.
#include "support/test_front_end.h"

#include <cstdio>

#include "platform/base.h"
#include "platform/strings.h"
#include "run/message_table.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"

// Plays the user for the run under test. A test fills this record, the run calls the functions
// installed by InstallTestFrontEnd, and these take their answers from the record and count the
// calls in it. Replace and password questions pass through AnswerReplace and AnswerPassword, which
// receive the scripted functions as callbacks. A scripted cancel is passed on through
// gRunState.cancelState.
TestAnswers gTestAnswers;

namespace {

// Position in gTestAnswers.replaceReplies.
const char* gNextReply;
// The replies string that gNextReply belongs to, compared by address to notice that a test has set
// another one.
const char* gRepliesSeen;

// The engine's replace question answered straight from the letters: an empty or missing new
// name takes the next letter, as a front end asks again.
void EngineAskReplace(char* reply, char* nameBuffer, uint64_t, uint32_t) {
    for (;;) {
        switch (NextReplaceLetter()) {
            case 'Y':
            case 'A':
                *reply = kReplyReplace;
                return;
            case 'R':
                if (TestNewName(nameBuffer, kPathSize)) {
                    *reply = kReplyRenamed;
                    return;
                }
                break;
            case 'C':
                RequestCancel();
                *reply = kReplyCancel;
                return;
            default:
                *reply = kReplySkip;
                return;
        }
    }
}

// The engine's password question: at most length characters (buffer holds length + 1).
bool EngineAskPassword(const char*, char* buffer, int length) {
    const char* typed = TypedPasswordAnswer();
    buffer[0] = 0;
    if (typed == nullptr) {
        RequestCancel();
        return false;
    }
    CopyTextBounded(buffer, typed, static_cast<size_t>(length) + 1);
    return buffer[0] != 0;
}

bool TestShowFileStatus(const char* name, bool skipped) {
    ++gTestAnswers.statusCalls;
    AddInfoLine(MessageText(skipped ? kMsgSkipping : kMsgExtracting), name);
    if (gTestAnswers.statusCalls == gTestAnswers.cancelAtStatus) RequestCancel();
    return RunGoesOn();
}

void TestShowProgress(uint64_t done, uint64_t total) {
    ++gTestAnswers.progressCalls;
    gTestAnswers.lastPercent = ProgressPercent(done, total);
    if (gTestAnswers.progressCalls == gTestAnswers.cancelAtProgress) RequestCancel();
}

void TestPumpOneMessage() {}
void TestFlushLines() {}
void* TestHasNoWindow() { return nullptr; }

void TestAppendLine(bool isError, const char* text) {
    NoteLinesShown();
    if (gTestAnswers.lineSink != nullptr) {
        gTestAnswers.lineSink(isError, text);
        return;
    }
    fprintf(stderr, "%s\n", text);
}

char TestSettledReplace() {
    return gTestAnswers.settledReplace != nullptr ? gTestAnswers.settledReplace() : 0;
}

void TestFinishAfterFatalError() {
    if (gTestAnswers.onFatalError != nullptr) gTestAnswers.onFatalError();
}

}  // namespace

char NextReplaceLetter() {
    ++gTestAnswers.replaceQuestions;
    const char* replies = gTestAnswers.replaceReplies;
    if (replies == nullptr) return 0;
    if (gRepliesSeen != replies) {
        gRepliesSeen = replies;
        gNextReply = replies;
    }
    if (*gNextReply == 0) return 0;
    return *gNextReply++;
}

bool TestNewName(char* nameBuffer, size_t size) {
    const char* name = gTestAnswers.renameTo;
    if (name == nullptr || name[0] == 0) return false;
    CopyTextBounded(nameBuffer, name, size);
    return true;
}

const char* TypedPasswordAnswer() {
    ++gTestAnswers.passwordQuestions;
    if (gTestAnswers.cancelPassword) return nullptr;
    return gTestAnswers.typedPassword != nullptr ? gTestAnswers.typedPassword : "";
}

// Clearing gRepliesSeen lets the next test replay the same string from its start. gRunState is not
// touched, so a cancelState set by a scripted cancel stays.
void ResetTestAnswers() {
    gTestAnswers = TestAnswers{};
    gNextReply = nullptr;
    gRepliesSeen = nullptr;
}

void InstallTestFrontEndWith(TestReplaceQuestion askReplace, TestPasswordQuestion askPassword) {
    static FrontEnd testFrontEnd;
    testFrontEnd =
        FrontEnd{askReplace,         askPassword,       TestShowFileStatus,        TestShowProgress,
                 TestPumpOneMessage, TestAppendLine,    TestFinishAfterFatalError, TestFlushLines,
                 TestHasNoWindow,    TestSettledReplace};
    UseFrontEnd(&testFrontEnd);
}

void InstallEngineTestFrontEnd() { InstallTestFrontEndWith(EngineAskReplace, EngineAskPassword); }
