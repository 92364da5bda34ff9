// console_ui.cpp -- the console front end of the engine's questions and lines: answers come from
// the run state, the test hook or the terminal, lines go to standard error.
#include "ui/console/console_ui.h"

#include <cstdio>

#include "platform/strings.h"
#include "startup/run_state.h"
#include "ui/message_table.h"
#include "ui/prompt_answers.h"
#include "ui/ui_hooks.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

ConsoleAnswers gConsoleAnswers;

namespace {

// Position in gConsoleAnswers.replaceReplies.
const char* gNextReply;
const char* gRepliesSeen;

bool StandardInputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// One line from standard input without its line break; false at the end of the input.
bool ReadInputLine(char* out, int size) {
    if (fgets(out, size, stdin) == nullptr) {
        out[0] = 0;
        return false;
    }
    size_t length = TextLength(out);
    while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == '\r')) out[--length] = 0;
    return true;
}

// Reads a line with the terminal's echo off, so that the password does not appear.
bool ReadHiddenLine(char* out, int size) {
#ifdef _WIN32
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    bool console = GetConsoleMode(input, &mode) != 0;
    if (console) SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    bool read = ReadInputLine(out, size);
    if (console) SetConsoleMode(input, mode);
#else
    termios saved;
    bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    bool read = ReadInputLine(out, size);
    if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    fputc('\n', stderr);
    return read;
}

int AnswerFromLetter(char letter) {
    switch (letter) {
        case 'Y':
            return AnswerYes;
        case 'A':
            return AnswerYesToAll;
        case 'N':
            return AnswerNo;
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

// The question itself, from the test answers, the terminal, or "no" (keep the existing file)
// when nobody can be asked.
int AskReplaceQuestion(const char* name) {
    ++gConsoleAnswers.replaceQuestions;
    const char* replies = gConsoleAnswers.replaceReplies;
    if (replies != nullptr) {
        if (gRepliesSeen != replies) {
            gRepliesSeen = replies;
            gNextReply = replies;
        }
        if (*gNextReply == 0) return AnswerNo;
        return AnswerFromLetter(*gNextReply++);
    }
    if (StandardInputIsTerminal()) return AskReplaceAtTerminal(name);
    return AnswerNo;
}

// The new name into nameBuffer; false when it is empty or the question was given up.
bool AskNewName(char* nameBuffer) {
    char newName[kRenameSize];
    newName[0] = 0;
    if (gConsoleAnswers.replaceReplies != nullptr) {
        if (gConsoleAnswers.renameTo != nullptr)
            CopyTextBounded(newName, gConsoleAnswers.renameTo, sizeof newName);
    } else if (StandardInputIsTerminal()) {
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
    ++gConsoleAnswers.passwordQuestions;
    if (gConsoleAnswers.cancelPassword) return false;
    if (gConsoleAnswers.typedPassword != nullptr) {
        CopyTextBounded(typed, gConsoleAnswers.typedPassword, kTypedPasswordSize);
        return true;
    }
    if (StandardInputIsTerminal()) {
        fprintf(stderr, "Password for %s: ", memberName != nullptr ? memberName : "");
        fflush(stderr);
        char line[kPathSize];
        ReadHiddenLine(line, sizeof line);
        CopyTextBounded(typed, line, kTypedPasswordSize);
        FillBytes(line, 0, sizeof line);
    }
    return true;
}

}  // namespace

void ResetConsoleAnswers() {
    gConsoleAnswers = ConsoleAnswers{};
    gNextReply = nullptr;
    gRepliesSeen = nullptr;
}

void AskReplace(char* reply, char* nameBuffer, uint64_t, uint32_t) {
    AnswerReplace(reply, nameBuffer, AskReplaceQuestion, AskNewName);
}

bool AskPassword(const char* memberName, char* buffer, int length) {
    return AnswerPassword(memberName, buffer, length, AskTypedPassword);
}

bool ShowFileStatus(const char* name, bool skipped) {
    ++gConsoleAnswers.statusCalls;
    AddInfoLine(MessageText(skipped ? kMsgSkipping : kMsgExtracting), name);
    if (gConsoleAnswers.statusCalls == gConsoleAnswers.cancelAtStatus) gRunState.cancelState = 1;
    PumpOneMessage();
    return gRunState.cancelState == 0;
}

void ShowProgress(uint64_t done, uint64_t total) {
    ++gConsoleAnswers.progressCalls;
    gConsoleAnswers.lastPercent = ProgressPercent(done, total);
    if (gConsoleAnswers.progressCalls == gConsoleAnswers.cancelAtProgress)
        gRunState.cancelState = 1;
    PumpOneMessage();
}

// The console has no window messages to take.
void PumpOneMessage() {}

void AppendLine(bool isError, const char* text) {
    gRunState.infoShown = true;
    if (gConsoleAnswers.lineSink != nullptr) {
        gConsoleAnswers.lineSink(isError, text);
        return;
    }
    // One call, so that an unbuffered standard error gets each line in one write.
    fprintf(stderr, "%s\n", text);
}

// Nothing to keep on screen: the lines are already on standard error.
void FinishAfterFatalError() {}
