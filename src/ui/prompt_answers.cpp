// prompt_answers.cpp -- the remembered answers of the replace and password questions, shared by
// the front ends.
#include "ui/prompt_answers.h"

#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/run_control.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"

namespace {

// The password question's own buffer of the typed text, wiped at shutdown.
char gTypedPassword[kTypedPasswordSize];

// Yes to all and No to all: they hold for the rest of the run, beside the script's Overwrite.
// Only AnswerReplace writes them.
bool gYesToAll;
bool gNoToAll;

// Copies at most length characters and always terminates (the buffer has room for length + 1).
void CopyPassword(char* buffer, int length, const char* password) {
    int i = 0;
    for (; i < length && password[i] != 0; ++i) buffer[i] = password[i];
    buffer[i] = 0;
}

}  // namespace

void AnswerReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime,
                   ReplaceQuestion askReplace, NewNameQuestion askNewName) {
    for (;;) {
        int answer;
        if (ReplacesAllExisting())
            answer = AnswerYes;
        else if (SkipsAllExisting())
            answer = AnswerNo;
        else if (TheCommandLine().unattended)
            answer = AnswerYesToAll;  // -y: the installation replaces what it finds
        else
            answer = askReplace(ReplaceQuestionText{nameBuffer, newSize, newDosDateTime});
        switch (answer) {
            case AnswerYesToAll:
                gYesToAll = true;
                [[fallthrough]];
            case AnswerYes:
                // The old file keeps its attributes: the engine clears them only when the
                // checked new file takes its place.
                *reply = kReplyReplace;
                return;
            case AnswerRename:
                if (askNewName(nameBuffer)) {
                    *reply = kReplyRenamed;
                    return;
                }
                break;  // an empty or given-up name asks the question again
            case AnswerCancel:
                RequestCancel();
                *reply = kReplyCancel;
                return;
            case AnswerNoToAll:
                gNoToAll = true;
                *reply = kReplySkip;
                return;
            default:
                // No, and a question that could not be asked: the existing file stays.
                *reply = kReplySkip;
                return;
        }
    }
}

bool AnswerPassword(const char* memberName, char* buffer, int length, PasswordQuestion ask,
                    bool asksAgain) {
    const bool typedFailed = PasswordWasTyped() && TextEquals(buffer, RunPassword()) == 0;
    if (RunPassword()[0] != 0 && !(typedFailed && asksAgain)) {
        CopyPassword(buffer, length, RunPassword());
        return buffer[0] != 0;
    }
    // -y without -p: nobody to type one; the member fails as with a wrong password.
    if (TheCommandLine().unattended) {
        buffer[0] = 0;
        return false;
    }
    gTypedPassword[0] = 0;
    if (!ask(memberName, typedFailed, gTypedPassword)) {
        buffer[0] = 0;
        RequestCancel();
        return false;
    }
    CopyPassword(buffer, length, gTypedPassword);
    if (gTypedPassword[0] == 0) return false;
    RememberPassword(gTypedPassword);
    return true;
}

char SettledReplaceReply() {
    if (ReplacesAllExisting()) return kReplyReplace;
    if (SkipsAllExisting()) return kReplySkip;
    if (!TheCommandLine().unattended) return 0;
    // -y: as its first answer in AnswerReplace, yes to all.
    gYesToAll = true;
    return kReplyReplace;
}

bool ReplacesAllExisting() { return ScriptDecided().overwriteAll || gYesToAll; }
bool SkipsAllExisting() { return ScriptDecided().skipAllExisting || gNoToAll; }

void ForgetReplaceAnswers() {
    gYesToAll = false;
    gNoToAll = false;
}

void ClearTypedPassword() { FillBytes(gTypedPassword, 0, sizeof gTypedPassword); }
