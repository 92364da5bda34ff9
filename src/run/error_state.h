// error_state.h -- the exit code the process ends with, the rule by which a new code replaces
// the held one, the error reporter and the stops: errors the run cannot go on from (a missing
// volume, a file that will not read, seek or close, no memory), which end the run, never the
// process, from below.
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
    // An error the run cannot go on from stopped it: code is that error's and stays.
    bool stopped;
    // The failed system call behind the last file report (open, create, read, write): what
    // was called, on which name, with which system error.
    SystemFailure failure;
    // The first non-zero exit code of a Setup program that was waited for; 0 when none.
    int32_t setupExitCode;
};

extern ErrorState gErrorState;

// Where the error lines of the running thread go while a member's lines are kept for later:
// the extraction records each member's lines and shows them in member order. A worker's sink
// also takes its stops, which end the member; the main thread stops the run in its turn.
struct LineSink {
    // line is the formatted text; failure the system call behind it (call null: none).
    void (*record)(LineSink* sink, const char* line, const SystemFailure& failure);
    // Null on the main thread. A worker's: takes the code of the stop its member met.
    void (*stop)(LineSink* sink, int32_t code);
};
// Null: lines are shown at once (the default). The setting is the calling thread's own.
void SetLineSink(LineSink* sink);
// The failure record that the next error line of this thread reports: gErrorState.failure on
// the main thread, a record of its own on a thread that gives one (null: back to the main's).
SystemFailure& ReportedFailure();
void UseOwnFailureRecord(SystemFailure* record);
// Stops the run with the code of an error it cannot go on from, whose line was shown already.
// On a worker the code goes to its sink. On the main thread the code is held (no later one
// replaces it) and the run is marked stopped: the engine unwinds as after a cancel, back to
// the front end's run, which ends it with FinishStoppedRun.
void StopRun(int32_t code);
// After a stop, once: closes every file (those being created are deleted) and lets the front
// end finish (the lines in Close mode, the temporary folder removed). True when the run was
// stopped. The front ends' runs call it where the engine returns to them, and the entry points
// before the process ends.
bool FinishStoppedRun();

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
// text, then that reason on a line of its own when there is one, into out (size bytes): for a
// box, which has no place for the reason beside the line.
void TextWithFailureReason(const char* text, char* out, int size);

// Each shows its line (once per run; after a cancel only the memory line) and stops the run.
void StopOnCloseError(const char* name);
void StopOnSeekError(const char* name);
void StopOnReadError(const char* name);
// A file the run cannot do without (a volume of a split archive) that will not open.
void StopOnOpenError(const char* name);
void StopOnMemoryError();
// Makes the platform layer's fatal faults (a file that will not close, seek or read, memory
// that cannot be had) stop the run through the calls above. Called once at start-up, before
// any file is used.
void InstallFatalFaultReport();

// The log's last line, with the code the process ends with, and the log closed.
void CloseLogWithCode(int32_t code);
