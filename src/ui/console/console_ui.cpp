// console_ui.cpp -- the console front end of the engine's questions and lines: answers come from
// the terminal, lines go to standard error.
#include "ui/console/console_ui.h"

#include <cstdio>

#include "platform/process.h"
#include "platform/strings.h"
#include "run/run_state.h"
#include "run/message_table.h"
#include "ui/prompt_answers.h"
#include "run/ui_hooks.h"


namespace {

// The terminal question; the letters are case-sensitive where two answers share one.
int AskReplaceAtTerminal(const char* name) {
    for (;;) {
        fprintf(stderr,
                "%s exists. Replace it? [y]es, [A]ll, [n]o, [N]one, [r]ename, [c]ancel: ", name);
        fflush(stderr);
        char line[64];
        if (!ReadInputLine(line, sizeof line)) return AnswerNo;
        switch (line[0]) {
            case 'y':
            case 'Y':
                return AnswerYes;
            case 'A':
            case 'a':
                return AnswerYesToAll;
            case 'n':
                return AnswerNo;
            case 'N':
                return AnswerNoToAll;
            case 'r':
            case 'R':
                return AnswerRename;
            case 'c':
            case 'C':
                return AnswerCancel;
            default:
                break;
        }
    }
}

// The question itself, from the terminal, or "no" (keep the existing file) when nobody can be
// asked.
int AskReplaceQuestion(const ReplaceQuestionText& question) {
    if (StandardInputIsTerminal()) return AskReplaceAtTerminal(question.name);
    return AnswerNo;
}

// The new name into nameBuffer; false when it is empty or the question was given up.
bool AskNewName(char* nameBuffer) {
    char newName[kRenameSize];
    newName[0] = 0;
    if (StandardInputIsTerminal()) {
        fprintf(stderr, "New name: ");
        fflush(stderr);
        char line[kPathSize];
        ReadInputLine(line, sizeof line);
        CopyTextBounded(newName, line, sizeof newName);
    }
    if (newName[0] == 0) return false;
    CopyTextBounded(nameBuffer, newName, kPathSize);
    return true;
}

// The typed password into typed; false when the question was cancelled.
bool AskTypedPassword(const char* memberName, char* typed) {
    if (StandardInputIsTerminal()) {
        fprintf(stderr, "Password for %s: ", memberName != nullptr ? memberName : "");
        fflush(stderr);
        char line[kPathSize];
        ReadHiddenInputLine(line, sizeof line);
        CopyTextBounded(typed, line, kTypedPasswordSize);
        FillBytes(line, 0, sizeof line);
    }
    return true;
}

void ConsoleAskReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime) {
    AnswerReplace(reply, nameBuffer, newSize, newDosDateTime, AskReplaceQuestion, AskNewName);
}

bool ConsoleAskPassword(const char* memberName, char* buffer, int length) {
    return AnswerPassword(memberName, buffer, length, AskTypedPassword);
}

bool ConsoleShowFileStatus(const char* name, bool skipped) {
    AddInfoLine(MessageText(skipped ? kMsgSkipping : kMsgExtracting), name);
    return gRunState.cancelState == CancelNone;
}

// The console has no bar and no window messages to take.
void ConsoleShowProgress(uint64_t, uint64_t) {}
void ConsolePumpOneMessage() {}

void ConsoleAppendLine(bool, const char* text) {
    gRunState.infoShown = true;
    // One call, so that an unbuffered standard error gets each line in one write.
    fprintf(stderr, "%s\n", text);
}

// Nothing to keep on screen: the lines are already on standard error.
void ConsoleFinishAfterFatalError() {}

}  // namespace

void InstallConsoleFrontEnd() {
    static const FrontEnd kConsoleFrontEnd = {
        ConsoleAskReplace,     ConsoleAskPassword, ConsoleShowFileStatus,       ConsoleShowProgress,
        ConsolePumpOneMessage, ConsoleAppendLine,  ConsoleFinishAfterFatalError};
    UseFrontEnd(&kConsoleFrontEnd);
}
