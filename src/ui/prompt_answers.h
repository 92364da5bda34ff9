// prompt_answers.h -- what the engine's replace and password questions are answered with: the
// answers remembered for the rest of the process (replace all, skip all, the password given
// once), around the question itself, which each front end asks in its own way.
#pragma once

#include <cstdint>

// The answers of the replace question, numbered as the replace dialog's results.
enum ReplaceAnswer {
    AnswerYes = 1,
    AnswerNo = 2,
    AnswerYesToAll = 3,
    AnswerRename = 4,
    AnswerCancel = 5,
    AnswerNoToAll = 6,
};

// The rename question takes at most 79 characters, however long the original path was.
constexpr int kRenameSize = 80;
// The typed password holds at most 127 characters.
constexpr int kTypedPasswordSize = 128;

// What the replace question is about: the existing file's name and the new file's size and
// DOS date and time (date in the high 16 bits).
struct ReplaceQuestionText {
    const char* name;
    uint64_t newSize;
    uint32_t newDosDateTime;
};
// The front end's replace question: one of the answers above (anything else counts as No).
using ReplaceQuestion = int (*)(const ReplaceQuestionText& question);
// The front end's rename question: the new name into nameBuffer (1024 bytes); false when it was
// given up or left empty.
using NewNameQuestion = bool (*)(char* nameBuffer);
// The front end's password question: the typed text into typed (kTypedPasswordSize bytes);
// false when it was cancelled. again: the password typed before did not fit this member.
using PasswordQuestion = bool (*)(const char* memberName, bool again, char* typed);

// AskReplace of ui_hooks.h with the front end's questions.
void AnswerReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime,
                   ReplaceQuestion askReplace, NewNameQuestion askNewName);
// AskPassword of ui_hooks.h with the front end's question. The buffer comes with the password
// that has just failed this member, if any: a typed one is asked for again when asksAgain (a
// person is there to answer), else given once more, which ends the question for this member.
// A password from -p is used as it is, also when it is wrong.
bool AnswerPassword(const char* memberName, char* buffer, int length, PasswordQuestion ask,
                    bool asksAgain);
// Every existing file is replaced, or kept, without a question: the script's Overwrite, or the
// answer Yes to all (No to all) given once.
// The reply AnswerReplace would give without asking anyone, or 0 (FrontEnd::settledReplace).
char SettledReplaceReply();
bool ReplacesAllExisting();
bool SkipsAllExisting();
// Tests: no answer given yet, as in a fresh process.
void ForgetReplaceAnswers();
// Overwrites the password question's own buffer of the typed text with zeros (at shutdown).
void ClearTypedPassword();
