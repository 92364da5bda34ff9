// ui_hooks.cpp -- the calls into the installed front end, the progress percentage and the
// formatting of information-window lines.
#include "run/ui_hooks.h"

#include <cstdarg>

#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/run_control.h"
#include "run/run_log.h"
#include "run/run_state.h"

namespace {

void KeepExisting(char* reply, char*, uint64_t, uint32_t) { *reply = kReplySkip; }
bool NoPassword(const char*, char* buffer, int) {
    buffer[0] = 0;
    return false;
}
bool StatusGoesOn(const char*, bool) { return RunGoesOn(); }
void NoProgress(uint64_t, uint64_t) {}
void NoMessages() {}
void NoLine(bool, const char*) {}
void* NoWindow() { return nullptr; }

const FrontEnd kSilentFrontEnd = {KeepExisting, NoPassword, StatusGoesOn, NoProgress, NoMessages,
                                  NoLine,       NoMessages, NoMessages,   NoWindow,   nullptr};
const FrontEnd* gFrontEnd = &kSilentFrontEnd;
const Preludes* gPreludes;
bool gStopPreludeTaken;

// Written only by the functions below: the main thread shows every line.
int32_t gShownErrorCount;
bool gLinesShown;
// Counted by whichever thread decrypts the member, by EncryptedOutcome.
int32_t gEncryptedCounts[3];
// The typed password, once one was typed: it holds for the rest of the run.
char gRememberedPassword[sizeof CommandLineOptions{}.password];

// Every earlier member's lines come before a question, on the screen too.
void BeforeQuestion() {
    if (gPreludes != nullptr && gPreludes->beforeQuestion != nullptr) gPreludes->beforeQuestion();
    FlushLines();
}

}  // namespace

void UseFrontEnd(const FrontEnd* frontEnd) {
    gFrontEnd = frontEnd != nullptr ? frontEnd : &kSilentFrontEnd;
}

void UsePreludes(const Preludes* preludes) {
    gPreludes = preludes;
    gStopPreludeTaken = false;
}

void (*TakeStopPrelude())() {
    if (gPreludes == nullptr || gStopPreludeTaken) return nullptr;
    gStopPreludeTaken = true;
    return gPreludes->beforeStop;
}

void AskReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime) {
    // A reply nobody is asked for shows nothing: no earlier member needs to come first, and the
    // workers go on (a reinstall over existing files runs at their speed).
    if (gFrontEnd->settledReplace != nullptr) {
        const char settled = gFrontEnd->settledReplace();
        if (settled != 0) {
            *reply = settled;
            return;
        }
    }
    BeforeQuestion();
    gFrontEnd->askReplace(reply, nameBuffer, newSize, newDosDateTime);
}
bool AskPassword(const char* memberName, char* buffer, int length) {
    BeforeQuestion();
    return gFrontEnd->askPassword(memberName, buffer, length);
}
bool ShowFileStatus(const char* name, bool skipped) {
    return gFrontEnd->showFileStatus(name, skipped);
}
void ShowProgress(uint64_t done, uint64_t total) { gFrontEnd->showProgress(done, total); }
void PumpOneMessage() { gFrontEnd->pumpOneMessage(); }
void AppendLine(bool isError, const char* text) { gFrontEnd->appendLine(isError, text); }
void FinishAfterFatalError() {
    FlushLines();
    gFrontEnd->finishAfterFatalError();
}
void FlushLines() { gFrontEnd->flushLines(); }
void* FrontEndWindow() { return gFrontEnd->mainWindow(); }

int32_t ShownErrorCount() { return gShownErrorCount; }
void NoteErrorShownInBox() { ++gShownErrorCount; }
bool LinesShown() { return gLinesShown; }
void NoteLinesShown() { gLinesShown = true; }
void NoteEncryptedMember(EncryptedOutcome outcome) {
    __atomic_add_fetch(&gEncryptedCounts[static_cast<int>(outcome)], 1, __ATOMIC_RELAXED);
}
bool FailuresAreWrongPassword() {
    auto count = [](EncryptedOutcome outcome) {
        return __atomic_load_n(&gEncryptedCounts[static_cast<int>(outcome)], __ATOMIC_RELAXED);
    };
    int32_t failures = count(EncryptedOutcome::CheckFailed);
    if (count(EncryptedOutcome::Sound) == 0) failures += count(EncryptedOutcome::CrcFailed);
    return failures > 0 && failures == gShownErrorCount;
}
void ResetShownLines() {
    gShownErrorCount = 0;
    FillBytes(gEncryptedCounts, 0, sizeof gEncryptedCounts);
    gLinesShown = false;
    gRememberedPassword[0] = 0;
}

const char* RunPassword() {
    return gRememberedPassword[0] != 0 ? gRememberedPassword : TheCommandLine().password;
}

bool PasswordWasTyped() { return gRememberedPassword[0] != 0; }

void RememberPassword(const char* typed) {
    CopyTextBounded(gRememberedPassword, typed, sizeof gRememberedPassword);
}

uint32_t ProgressPercent(uint64_t done, uint64_t total) {
    // Past a million bytes both counts lose their low 8 bits, as the bar has only 100 steps.
    if (done > 1000000) {
        done >>= 8;
        total >>= 8;
    }
    if (total == 0) return 0;
    if (total < done) return 100;
    return static_cast<uint32_t>(done * 100 / total);
}

void AddErrorLineV(const char* format, va_list args) {
    if (format == nullptr || format[0] == 0) return;
    // FormatTextV writes at most 1023 characters and the terminator.
    char line[1024];
    FormatTextV(line, format, args);
    // The front end may show the reason with the line (the console does).
    char reason[256];
    const bool hasReason = FailureReason(reason, sizeof reason);
    AppendLine(true, line);
    ++gShownErrorCount;
    NoteErrorLine(line, hasReason ? reason : nullptr);
    // The recorded failure belonged to this line; the next line has its own, or none.
    gErrorState.failure.call = nullptr;
}

void AddErrorLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddErrorLineV(format, args);
    va_end(args);
}

void AddInfoLine(const char* format, ...) {
    if (format == nullptr) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    FormatTextV(line, format, args);
    va_end(args);
    AppendLine(false, line);
}
