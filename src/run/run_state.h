// run_state.h -- what stays process-wide of the run: the module's own name, the folder the
// process started in and the script text. Each is written in one place, named beside it, and read
// by every layer above. The records of the command line (command_line_options.h), the script's
// decisions (script_decisions.h) and the cancel state (run_control.h) have headers of their own.
#pragma once

#include <cstdint>

#include "platform/base.h"
// The engine's files reach the command line, the run's cancel state and the script's decisions
// through this header.
#include "run/command_line_options.h"
#include "run/run_control.h"
#include "run/script_decisions.h"

struct RunState {
    // The archive comment that RunFirstPasses read (install/sequence.cpp, which also frees it at
    // shutdown), and its length; 0 when the archive has none. Process-wide because every pass of
    // the script, the licence dialog's among them, reads the same text.
    char* scriptText;
    uint64_t scriptLength;

    // The current directory when the process started (StartProcess, startup/startup.cpp): the
    // default destination, in which Delete never acts. Process-wide because the current directory
    // changes once the destination is entered, and this one must be kept from before.
    char startFolder[kPathSize];
    // The module's own path, the archive that the run reads, in the system's code page and (on
    // Windows, empty elsewhere) as the system gives it in UTF-16. Written once by the entry point
    // (main_win32.cpp or main_posix.cpp) before anything reads it; process-wide because the
    // listing, the test, the install sequence and the log all open or name the same file.
    char moduleName[kPathSize];
    WideChar moduleNameWide[kPathSize];
};

extern RunState gRunState;
