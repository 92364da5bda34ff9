// startup.cpp -- the start-up and shutdown steps that the Windows module and the Linux program
// share.
#include "startup/startup.h"

#include "platform/codepage.h"
#include "platform/heap.h"
#include "startup/command_line.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "ui/ui_hooks.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

void SetProcessVariable(const char* name, const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
#else
    setenv(name, value, 1);
#endif
}

void StartProcess(const char* commandLine) {
    BuildLeadByteTable(gLeadByteTable);
    if (commandLine == nullptr) return;
    ParseCommandLine(commandLine);
    // Every program the script starts inherits this; a password given with -p must not reach
    // them, so its value is left out.
    static char published[32768];
    CommandLineWithoutPassword(commandLine, published, sizeof published);
    SetProcessVariable("sfxcmd", published);
}

void PublishModuleName() { SetProcessVariable("sfxname", gRunState.moduleName); }

void FinishRun() {
    ClearTypedPassword();
    if (gRunState.scriptLength > 0) {
        HeapRelease(gRunState.scriptText);
        gRunState.scriptText = nullptr;
        gRunState.scriptLength = 0;
    }
    if (gErrorState.code == Success && gRunState.cancelState != 0) RecordError(UserBreak);
    gRunState.cancelState = 2;
}
