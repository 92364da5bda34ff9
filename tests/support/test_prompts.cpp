// test_prompts.cpp -- the tests' front end with its questions asked through the ui layer's
// remembered answers, as the program's front ends ask them: the letters of replaceReplies
// become the replace dialog's answers, renameTo the rename box, typedPassword the password box.
#include "platform/base.h"
#include "platform/strings.h"
#include "support/test_front_end.h"
#include "ui/prompt_answers.h"

namespace {

int AskReplaceQuestion(const ReplaceQuestionText&) {
    switch (NextReplaceLetter()) {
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

// The rename box takes at most kRenameSize - 1 characters.
bool AskNewName(char* nameBuffer) {
    char newName[kRenameSize];
    if (!TestNewName(newName, sizeof newName)) return false;
    CopyTextBounded(nameBuffer, newName, kPathSize);
    return true;
}

bool AskTypedPassword(const char*, bool, char* typed) {
    const char* answer = TypedPasswordAnswer();
    if (answer == nullptr) return false;
    CopyTextBounded(typed, answer, kTypedPasswordSize);
    return true;
}

void PromptAskReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime) {
    AnswerReplace(reply, nameBuffer, newSize, newDosDateTime, AskReplaceQuestion, AskNewName);
}

bool PromptAskPassword(const char* memberName, char* buffer, int length) {
    return AnswerPassword(memberName, buffer, length, AskTypedPassword, true);
}

}  // namespace

void InstallTestFrontEnd() { InstallTestFrontEndWith(PromptAskReplace, PromptAskPassword); }
