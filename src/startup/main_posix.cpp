// main_posix.cpp -- entry point of the Linux program: prepares the process like the Windows
// module, then installs through the console front end.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/codepage.h"
#include "platform/path.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "script/actions.h"
#include "startup/command_line.h"
#include "startup/startup.h"
#include "ui/console/console_run.h"
#include "ui/console/console_ui.h"

namespace {

void ReadModuleName() {
    ssize_t length = readlink("/proc/self/exe", gRunState.moduleName, kPathSize - 1);
    gRunState.moduleName[length > 0 ? length : 0] = 0;
    gRunState.moduleNameWide[0] = 0;
    if (OsMajorVersion() != 0 &&
        !WideFromAnsi(gRunState.moduleName, gRunState.moduleNameWide, kPathSize))
        gRunState.moduleNameWide[0] = 0;
}

// The process ends here, and only here: the log gets its last line, what the C library buffered
// is written out (_exit skips its buffers).
[[noreturn]] void EndProcess(int32_t code) {
    CloseLogWithCode(code);
    fflush(stdout);
    fflush(stderr);
    _exit(code);
}

void OnBreakSignal(int) { RequestCancel(); }

// Ctrl+C, a termination and a hang-up break the run off as Cancel does: the member being
// written is removed, a replacement's temporary file too, and the old file stays. The handler
// only stores the run's cancel state, one atomic value. No call is restarted, so that a question
// at the terminal ends at once. A write past the file-size limit fails as a write error (the
// signal's default would end the process and leave the cut file).
void HandleSignals() {
    struct sigaction action = {};
    action.sa_handler = OnBreakSignal;
    sigemptyset(&action.sa_mask);
    const int breaks[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signal : breaks) sigaction(signal, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

// The help text on the terminal: each tab moves on to the description column.
void PrintInColumns(const char* text) {
    constexpr int kDescriptionColumn = 18;
    int column = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\t') {
            do fputc(' ', stdout);
            while (++column < kDescriptionColumn);
            continue;
        }
        fputc(*p, stdout);
        column = *p == '\n' ? 0 : column + 1;
    }
    fflush(stdout);
}

void WarnIgnoredSwitch(const char* token) {
    fprintf(stderr, "warning: unknown switch ignored: %s\n", token);
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments as one command line, as Windows would hand it over.
    static char commandLine[65536];
    JoinArguments(argc, argv, commandLine, sizeof commandLine);
    HandleSignals();
    StartProcess(commandLine);
    if (TheCommandLine().helpWanted) {
        PrintInColumns(LinuxSwitchHelpText());
        EndProcess(Success);
    }
    // A switch it does not know is named and passed over; the run goes on as without it.
    if (!TheCommandLine().quiet) ForEachIgnoredSwitch(TheCommandLine(), WarnIgnoredSwitch);
    ReadModuleName();
    PublishModuleName();

    InstallConsoleFrontEnd();
    StartRunLog();
    if (gErrorState.code == Success) RunConsoleInstaller();
    // A stopped run's end explained its exit and removed the temporary folder already.
    const bool stopped = FinishStoppedRun();
    if (!stopped && ScriptDecided().tempMode) RemoveTempFolder();

    FinishRun();
    if (!stopped) ReportConsoleExit(gErrorState.code);
    EndProcess(gErrorState.code);
}
