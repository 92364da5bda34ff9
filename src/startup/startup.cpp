// startup.cpp -- the start-up and shutdown steps that the Windows module and the Linux program
// share.
#include "startup/startup.h"

#include "install/sequence.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/run_control.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "startup/command_line.h"
#include "ui/prompt_answers.h"

namespace {

bool NeedsQuotes(const char* argument) {
    for (const char* p = argument; *p != 0; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '"') return true;
    }
    return false;
}

// Appends one argument; false when it does not fit before limit. Inside a quoted part "" stands
// for one quote.
bool AppendArgument(char*& out, char* limit, const char* argument) {
    bool quoted = NeedsQuotes(argument);
    if (quoted) {
        if (out >= limit) return false;
        *out++ = '"';
    }
    for (const char* p = argument; *p != 0; ++p) {
        int room = *p == '"' ? 2 : 1;
        if (limit - out < room) return false;
        if (*p == '"') *out++ = '"';
        *out++ = *p;
    }
    if (quoted) {
        if (out >= limit) return false;
        *out++ = '"';
    }
    return true;
}

}  // namespace

void JoinArguments(int count, char* const* arguments, char* out, size_t outSize) {
    if (outSize == 0) return;
    char* start = out;
    char* limit = out + outSize - 1;
    for (int i = 0; i < count; ++i) {
        if (arguments[i][0] == 0) continue;
        char* mark = out;
        if (out != start) {
            if (out >= limit) break;
            *out++ = ' ';
        }
        if (!AppendArgument(out, limit, arguments[i])) {
            out = mark;
            break;
        }
    }
    *out = 0;
}

namespace {

// The command line as programs started by the run see it, without password values.
char gPublished[65536];

}  // namespace

void StartProcess(const char* commandLine) {
    BuildLeadByteTable(gLeadByteTable);
    InstallFatalFaultReport();
    if (!GetCurrentDir(gRunState.startFolder, sizeof gRunState.startFolder))
        gRunState.startFolder[0] = 0;
    if (commandLine == nullptr) return;
    PublishCommandLine(ParseCommandLine(commandLine));
    // Every program the script starts inherits this; a password given with -p must not reach
    // them, so its value is left out.
    CommandLineWithoutPassword(commandLine, gPublished, sizeof gPublished);
    SetProcessVariable("sfxcmd", gPublished);
}

void StartRunLog() {
    // The start is counted from here also without a log: the summary gives the time.
    if (TheCommandLine().logFile[0] != 0 && !OpenRunLog(TheCommandLine().logFile)) {
        ReportCreateError(TheCommandLine().logFile);
        RecordError(CreateError);
    }
    LogStart(gPublished, gRunState.moduleName, TheCommandLine().destination);
    ForEachIgnoredSwitch(TheCommandLine(), LogIgnoredSwitch);
}

void PublishModuleName() { SetProcessVariable("sfxname", gRunState.moduleName); }

void FinishRun() {
    ClearTypedPassword();
    ReleaseScript();
    if (gErrorState.code == Success && !RunGoesOn()) RecordError(UserBreak);
    ApplySetupExitCode();
    MarkRunFinished();
}
