// error_state.h -- the exit code the process ends with, the rule by which a new code replaces
// the held one, the error reporter and the error exits.
#pragma once

#include <cstdint>

#include "platform/base.h"

enum ExitCode : int32_t {
    Success = 0,
    Warning = 1,
    FatalError = 2,
    CrcError = 3,
    WriteError = 5,
    OpenError = 6,
    MemoryError = 8,
    CreateError = 9,
    UserBreak = 255,
};

struct ErrorState {
    int32_t code;
    // The failed system call behind the last file report (open, create, read, write): what
    // was called, on which name, with which system error.
    SystemFailure failure;
    // The first non-zero exit code of a Setup program that was waited for; 0 when none.
    int32_t setupExitCode;
};

extern ErrorState gErrorState;

// Where the error lines of the running thread go while a member's lines are kept for later:
// the extraction records each member's lines and shows them in member order. A worker's sink
// also takes its error exits, which end the member instead of the process.
struct LineSink {
    // line is the formatted text; failure the system call behind it (call null: none).
    void (*record)(LineSink* sink, const char* line, const SystemFailure& failure);
    // Null on the main thread. A worker's: takes the exit code and never returns.
    void (*exit)(LineSink* sink, int32_t code);
};
// Null: lines are shown at once (the default). The setting is the calling thread's own.
void SetLineSink(LineSink* sink);
// The failure record that the next error line of this thread reports: gErrorState.failure on
// the main thread, a record of its own on a thread that gives one (null: back to the main's).
SystemFailure& ReportedFailure();
void UseOwnFailureRecord(SystemFailure* record);
// Called on the main thread before an error exit shows its line (once; null: nothing), so
// that the lines of earlier members, kept for later, come first.
void SetErrorExitPrelude(void (*prelude)());
// Steps 2 to 5 of an error exit whose line was shown already (a worker's, given in order).
[[noreturn]] void FinishErrorExit(int32_t code);

void ResetErrors();
// A warning or user break never replaces anything; a fatal error replaces only a warning;
// every other code always replaces what was held.
void RecordError(int32_t code);
int32_t ExitCodeForEngineResult(int32_t result);
// A Setup program that was waited for ended with code: the first non-zero one is kept.
void NoteSetupExitCode(int32_t code);
// The end of the run: Setup's kept code becomes the exit code when the installation itself
// succeeded; the installation's own non-zero code wins over it.
void ApplySetupExitCode();
// The end of an extraction run: 255 when cancelled, else the translated result unless 0.
void RecordEngineResult(int32_t result);

// Formats a message text (wvsprintfA rules) and appends it as an error line. Shows nothing
// after a cancel or for an empty format; the thread's last error survives the call.
void ReportError(const char* format, ...);
void ReportOpenError(const char* name);
void ReportCreateError(const char* name);
void ReportReadError(const char* name);
void ReportWriteError(const char* name);
// Shown also after a cancel.
void ReportMemoryShortage();
// The system's words for the failure recorded for the error line being shown (": reason"),
// into out (size bytes); false, and out empty, when no failed call goes with it.
bool FailureReason(char* out, int size);

[[noreturn]] void ExitOnCloseError(const char* name);
[[noreturn]] void ExitOnSeekError(const char* name);
[[noreturn]] void ExitOnReadError(const char* name);
// A file the run cannot do without (a volume of a split archive) that will not open.
[[noreturn]] void ExitOnOpenError(const char* name);
[[noreturn]] void ExitOnMemoryError();
// Makes the platform layer's fatal faults (a file that will not close, seek or read, memory
// that cannot be had) end in the exits above. Called once at start-up, before any file is used.
void InstallErrorExits();

// Ends the process with the given code (ExitProcess / _exit after flushing standard error).
[[noreturn]] void EndProcess(int32_t code);
