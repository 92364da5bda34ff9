// test_front_end.cpp -- the tests' front end: scripted answers for the replace, rename and
// password questions, counted calls, lines to a sink or standard error.
#include "support/test_front_end.h"

#include <cstdio>

#include "platform/strings.h"
#include "run/message_table.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"
#include "ui/prompt_answers.h"

TestAnswers gTestAnswers;

namespace {

// Position in gTestAnswers.replaceReplies.
const char* gNextReply;
const char* gRepliesSeen;

int AnswerFromLetter(char letter) {
    switch (letter) {
        case 'Y':
            return AnswerYes;
        case 'A':
            return AnswerYesToAll;
        case 'L':
            return AnswerNoToAll;
        case 'R':
            return AnswerRename;
        case 'C':
            return AnswerCancel;
        default:
            return AnswerNo;
    }
}

int AskReplaceQuestion(const ReplaceQuestionText&) {
    ++gTestAnswers.replaceQuestions;
    const char* replies = gTestAnswers.replaceReplies;
    if (replies == nullptr) return AnswerNo;
    if (gRepliesSeen != replies) {
        gRepliesSeen = replies;
        gNextReply = replies;
    }
    if (*gNextReply == 0) return AnswerNo;
    return AnswerFromLetter(*gNextReply++);
}

bool AskNewName(char* nameBuffer) {
    char newName[kRenameSize];
    newName[0] = 0;
    if (gTestAnswers.renameTo != nullptr)
        CopyTextBounded(newName, gTestAnswers.renameTo, sizeof newName);
    if (newName[0] == 0) return false;
    CopyTextBounded(nameBuffer, newName, kPathSize);
    return true;
}

bool AskTypedPassword(const char*, char* typed) {
    ++gTestAnswers.passwordQuestions;
    if (gTestAnswers.cancelPassword) return false;
    typed[0] = 0;
    if (gTestAnswers.typedPassword != nullptr)
        CopyTextBounded(typed, gTestAnswers.typedPassword, kTypedPasswordSize);
    return true;
}

void TestAskReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime) {
    AnswerReplace(reply, nameBuffer, newSize, newDosDateTime, AskReplaceQuestion, AskNewName);
}

bool TestAskPassword(const char* memberName, char* buffer, int length) {
    return AnswerPassword(memberName, buffer, length, AskTypedPassword);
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

void TestFinishAfterFatalError() {
    if (gTestAnswers.onFatalError != nullptr) gTestAnswers.onFatalError();
}

}  // namespace

void ResetTestAnswers() {
    gTestAnswers = TestAnswers{};
    gNextReply = nullptr;
    gRepliesSeen = nullptr;
}

void InstallTestFrontEnd() {
    static const FrontEnd kTestFrontEnd = {
        TestAskReplace,     TestAskPassword, TestShowFileStatus,        TestShowProgress,
        TestPumpOneMessage, TestAppendLine,  TestFinishAfterFatalError, TestFlushLines,
        TestHasNoWindow};
    UseFrontEnd(&kTestFrontEnd);
}
