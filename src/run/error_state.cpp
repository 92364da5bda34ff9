// error_state.cpp -- the exit code the process ends with, the error reports and the stops.
#include "run/error_state.h"

#include <cstdarg>

#include "platform/base.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "run/message_table.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"

ErrorState gErrorState;

namespace {

// The calling thread's sink and failure record (null: none, and the process's record).
const ThreadSlot gSinkSlot;
const ThreadSlot gFailureSlot;
// FinishStoppedRun did its work for this stop.
bool gStopFinished;

LineSink* Sink() { return static_cast<LineSink*>(gSinkSlot.Get()); }

// Engine results 0 to 11 as exit codes; the few results above 11 that have codes of their own
// are handled in ExitCodeForEngineResult.
constexpr int32_t kSmallResultCodes[12] = {
    Success,      // 0 nothing went wrong
    Warning,      // 1
    CrcError,     // 2 damaged member data
    CrcError,     // 3 damaged archive
    MemoryError,  // 4
    MemoryError,  // 5
    MemoryError,  // 6
    MemoryError,  // 7
    MemoryError,  // 8
    OpenError,    // 9 no archive could be opened
    7,            // 10 has a code but no name
    Warning,      // 11 nothing selected
};

// The error line without the cancel check, keeping the thread's last error across the
// formatting and the output, which may both change it.
void ShowErrorLineV(const char* format, va_list args) {
    if (format == nullptr || format[0] == 0) return;
    uint32_t lastError = LastSystemError();
    if (LineSink* sink = Sink(); sink != nullptr) {
        char line[1024];
        FormatTextV(line, format, args);
        SystemFailure& failure = ReportedFailure();
        sink->record(sink, line, failure);
        failure.call = nullptr;
        if (lastError != 0) SetLastSystemError(lastError);
        return;
    }
    AddErrorLineV(format, args);
    if (lastError != 0) SetLastSystemError(lastError);
}

void ShowErrorLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowErrorLineV(format, args);
    va_end(args);
}

bool OnWorkerSink() {
    LineSink* sink = Sink();
    return sink != nullptr && sink->stop != nullptr;
}

// The first step of every stop, before its line: the main thread's lines kept for later are
// shown first; a worker's stop goes to its sink and leaves them. False when the run was
// stopped already, whose stop stands alone.
bool BeginStop() {
    if (OnWorkerSink()) return true;
    if (gErrorState.stopped) return false;
    // The lines of earlier members, kept for later, come first (ui_hooks.h: Preludes).
    void (*prelude)() = TakeStopPrelude();
    if (prelude != nullptr) prelude();
    return true;
}

}  // namespace

void SetLineSink(LineSink* sink) { gSinkSlot.Set(sink); }

SystemFailure& ReportedFailure() {
    void* own = gFailureSlot.Get();
    return own != nullptr ? *static_cast<SystemFailure*>(own) : gErrorState.failure;
}

void UseOwnFailureRecord(SystemFailure* record) { gFailureSlot.Set(record); }

void StopRun(int32_t code) {
    if (LineSink* sink = Sink(); sink != nullptr && sink->stop != nullptr) {
        sink->stop(sink, code);
        return;
    }
    if (gErrorState.stopped) return;
    gErrorState.code = code;
    gErrorState.stopped = true;
    gStopFinished = false;
    MarkStoppedForError();
}

bool FinishStoppedRun() {
    if (!gErrorState.stopped) return false;
    if (gStopFinished) return true;
    gStopFinished = true;
    UsePreludes(nullptr);
    CloseAllFiles();
    FinishAfterFatalError();
    return true;
}

void ResetErrors() {
    gErrorState = ErrorState{};
    gStopFinished = false;
}

void NoteSetupExitCode(int32_t code) {
    if (gErrorState.setupExitCode == 0) gErrorState.setupExitCode = code;
}

void ApplySetupExitCode() {
    if (gErrorState.code == Success) gErrorState.code = gErrorState.setupExitCode;
}

void RecordError(int32_t code) {
    // The stop's code is the run's.
    if (gErrorState.stopped) return;
    int32_t held = gErrorState.code;
    if (code == Warning || code == UserBreak) {
        if (held == Success) gErrorState.code = code;
    } else if (code == FatalError) {
        if (held == Success || held == Warning) gErrorState.code = code;
    } else {
        gErrorState.code = code;
    }
}

int32_t ExitCodeForEngineResult(int32_t result) {
    if (result >= 0 && result < 12) return kSmallResultCodes[result];
    switch (result) {
        case 50:
            return WriteError;
        case 52:
            return CreateError;
        case 80:
            return UserBreak;
        default:
            return Warning;
    }
}

void RecordEngineResult(int32_t result) {
    if (!RunGoesOn()) {
        RecordError(UserBreak);
        return;
    }
    int32_t code = ExitCodeForEngineResult(result);
    if (code != Success) RecordError(code);
}

void ReportError(const char* format, ...) {
    // A worker's lines are kept for the main thread, which checks for a cancel as it shows them.
    if (!OnWorkerSink() && !RunGoesOn()) return;
    va_list args;
    va_start(args, format);
    ShowErrorLineV(format, args);
    va_end(args);
}

void ReportOpenError(const char* name) {
    ReportedFailure() = LastSystemFailure();
    ReportError(MessageText(kMsgCannotOpen), name);
}

void ReportCreateError(const char* name) {
    ReportedFailure() = LastSystemFailure();
    ReportError(MessageText(kMsgCannotCreate), name);
}

void ReportReadError(const char* name) {
    ReportedFailure() = LastSystemFailure();
    ReportError(MessageText(kMsgReadError), name);
}

void ReportWriteError(const char* name) {
    ReportedFailure() = LastSystemFailure();
    ReportError(MessageText(kMsgWriteError), name);
}

bool FailureReason(char* out, int size) {
    out[0] = 0;
    const SystemFailure& f = ReportedFailure();
    if (f.call == nullptr || f.error == 0) return false;
    SystemErrorText(f.error, out, size);
    return out[0] != 0;
}

void TextWithFailureReason(const char* text, char* out, int size) {
    CopyTextBounded(out, text, static_cast<size_t>(size));
    char reason[256];
    if (!FailureReason(reason, sizeof reason)) return;
    const size_t used = TextLength(out);
    if (used + 1 + TextLength(reason) + 1 > static_cast<size_t>(size)) return;
    out[used] = '\n';
    CopyText(out + used + 1, reason);
}

void ReportMemoryShortage() { ShowErrorLine(MessageText(kMsgNoMemory)); }

void StopOnCloseError(const char* name) {
    if (!BeginStop()) return;
    ReportedFailure() = LastSystemFailure();
    ReportError(MessageText(kMsgCloseError), name);
    StopRun(FatalError);
}

void StopOnSeekError(const char* name) {
    if (!BeginStop()) return;
    // Message 516 has no built-in text, so this stop normally shows no line of its own.
    ReportError(MessageText(kMsgSeekError), name);
    StopRun(FatalError);
}

void StopOnReadError(const char* name) {
    if (!BeginStop()) return;
    ReportedFailure() = LastSystemFailure();
    ReportError(MessageText(kMsgReadError), name);
    StopRun(FatalError);
}

void StopOnOpenError(const char* name) {
    if (!BeginStop()) return;
    ReportOpenError(name);
    StopRun(FatalError);
}

void StopOnMemoryError() {
    if (!BeginStop()) return;
    ReportMemoryShortage();
    StopRun(MemoryError);
}

namespace {

void StopForPlatformFault(FatalFault fault, const char* name) {
    switch (fault) {
        case FatalFault::Close:
            StopOnCloseError(name);
            return;
        case FatalFault::Seek:
            StopOnSeekError(name);
            return;
        case FatalFault::Read:
            StopOnReadError(name);
            return;
        case FatalFault::Memory:
            break;
    }
    StopOnMemoryError();
}

}  // namespace

void InstallFatalFaultReport() {
    static const FatalFaultReport kStops = {StopForPlatformFault};
    UseFatalFaultReport(&kStops);
}

void CloseLogWithCode(int32_t code) {
    // The log ends with the code, also after a stop.
    LogEnd(code);
    CloseRunLog();
}
