// ui_hooks.h -- where the run meets its front end. The engine, the error reports and the install
// sequence call the functions below; each forwards to the front end installed at start-up: the
// Windows module's dialogs and information window, the Linux program's console, or the tests'
// scripted answers. Without one installed, questions get the answer that keeps what exists and
// lines go nowhere.
#pragma once

#include <cstdarg>
#include <cstdint>

// Replies of AskReplace.
constexpr char kReplyReplace = 'Y';
constexpr char kReplySkip = 'N';
constexpr char kReplyRenamed = 'R';
constexpr char kReplyCancel = 'C';

struct FrontEnd {
    void (*askReplace)(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime);
    bool (*askPassword)(const char* memberName, char* buffer, int length);
    bool (*showFileStatus)(const char* name, bool skipped);
    void (*showProgress)(uint64_t done, uint64_t total);
    void (*pumpOneMessage)();
    void (*appendLine)(bool isError, const char* text);
    void (*finishAfterFatalError)();
    // The front end may hold status lines back to show them in batches; this shows them now.
    void (*flushLines)();
    // The front end's main window (an HWND) while it exists, or null: a program that the script
    // runs and waits for hides it meanwhile.
    void* (*mainWindow)();
    // The reply a replace question gets without anyone asked (the script's Overwrite, -y, an
    // earlier "to all"), or 0 when a person would be asked. Null: always ask.
    char (*settledReplace)();
};

// What must come before a question or a stop's line. The extraction's worker pool installs it
// while it keeps members' lines for later, and shows them first, so that a question or a stop
// comes where it would with one thread. Null: nothing comes first.
struct Preludes {
    // Before every question.
    void (*beforeQuestion)();
    // Before the main thread's stop shows its line; once.
    void (*beforeStop)();
};
void UsePreludes(const Preludes* preludes);
// The stop's prelude (error_state.cpp), taken once: later calls get null until the next use.
void (*TakeStopPrelude())();

// The front end stays installed until another replaces it; null restores the silent default.
void UseFrontEnd(const FrontEnd* frontEnd);

// An existing output file: what to do with it. nameBuffer (1024 bytes) holds the output name
// and receives the new one on a rename. newDosDateTime has the date in the high 16 bits.
void AskReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime);
// A password for the member into buffer (at most length characters); true when non-empty.
bool AskPassword(const char* memberName, char* buffer, int length);
// "Extracting %s" or "Skipping %s", and the window's messages seen to; false once the run is
// cancelled. The front end may hold the line back for a moment (see FlushLines).
bool ShowFileStatus(const char* name, bool skipped);
void ShowProgress(uint64_t done, uint64_t total);
void PumpOneMessage();
// One line of the information window, after any held back.
void AppendLine(bool isError, const char* text);
// Shows the status lines held back, as at the end of the extraction. The questions and the
// end of a stopped run do it first themselves, so that every line before them is
// there when they are asked.
void FlushLines();
void* FrontEndWindow();
// Formats (at most 1023 characters) and appends an error line, counting it as shown; an empty
// format does nothing at all.
void AddErrorLine(const char* format, ...);
void AddErrorLineV(const char* format, va_list args);
void AddInfoLine(const char* format, ...);
// The end of a stopped run (FinishStoppedRun): keep the dialog until the user closes it.
void FinishAfterFatalError();

// The errors shown so far: the error lines (AddErrorLine) and the errors a front end showed in a
// box of its own (NoteErrorShownInBox). With any, the dialog stays to be read and Setup does not
// run. Only this file's functions count them.
int32_t ShownErrorCount();
void NoteErrorShownInBox();
// What became of an encrypted member's password: it failed the check, it passed the check and
// the member then failed its CRC, or the member came out sound. Noted by any thread; the error
// line of a failure is shown as usual.
enum class EncryptedOutcome { CheckFailed, CrcFailed, Sound };
void NoteEncryptedMember(EncryptedOutcome outcome);
// True when every error shown so far is a password that did not fit: a failed check, or a CRC
// failure while no encrypted member came out sound (a password that opened one fits, and a
// CRC failure is then damage). The closing text then says the password is probably wrong.
bool FailuresAreWrongPassword();
// The front end's lines have taken the introduction's place (the information window shows, the
// console printed one): no introduction comes after them. The front end's line display notes it.
bool LinesShown();
void NoteLinesShown();
// Tests: nothing shown and no password remembered, as in a fresh process.
void ResetShownLines();
// The password the run decrypts with: the one typed at the password question, remembered by the
// question's answers (RememberPassword), else the -p switch's; empty when neither.
const char* RunPassword();
void RememberPassword(const char* typed);
// True when RunPassword is one that was typed.
bool PasswordWasTyped();

// The percentage ShowProgress puts on the bar.
uint32_t ProgressPercent(uint64_t done, uint64_t total);
