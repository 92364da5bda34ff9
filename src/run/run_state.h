// run_state.h -- the process-wide state through which the command line, the script, the
// dialogs, the prompts and the extraction engine tell one another how the run stands.
#pragma once

#include <cstdint>

#include "platform/base.h"
// The engine's files reach the run's cancel state through this header.
#include "run/run_control.h"

constexpr int32_t kWorkersOfMachine = -1;

struct RunState {
    // Run control.
    int32_t silentLevel;  // 0 interactive; 1 no dialog; 2..9 dialog that starts by itself
    bool silentFromCommandLine;
    bool noElevation;
    bool unattended;     // -y: every question gets the answer that goes on; nothing waits
    bool helpWanted;     // -?, /?, -h or --help: the switches are shown, nothing installed
    bool unknownSwitch;  // a switch the program does not know: refused like the help switches

    // Options from the command line and the script.
    char destinationFromCommandLine[kPathSize];
    // What the start dialog's destination box and caption would hold, in a run without the dialog.
    char windowlessDestination[kPathSize];
    char windowlessCaption[kPathSize];
    char setupParameters[kPathSize];
    char password[128];
    bool tempMode;
    bool tempQuestionDeclined;
    bool savePath;
    bool overwriteAll;
    bool skipAllExisting;
    bool updateNewer;
    bool freshenExisting;
    // What the run does instead of installing, and the checks and records around it.
    bool listOnly;            // -l: list the members
    bool testOnly;            // -t: test every member
    bool verifyFirst;         // -v or the script's Verify: test the archive before anything else
    bool acceptLicense;       // --accept: the licence counts as accepted
    bool showVersion;         // --version
    char logFile[kPathSize];  // -log<file>; empty: no log
    // -j<n>: members extracted at the same time. kWorkersOfMachine, what a command line gives
    // without -j: the machine's processors, at most 8; 0 (no command line read): one.
    int32_t workers;

    // Script data.
    char* scriptText;
    uint64_t scriptLength;
    char* startText;
    char* licenseText;
    char scriptPath[kPathSize];

    // Program resources.
    // The current directory when the process started: the default destination, in which
    // Delete never acts.
    char startFolder[kPathSize];
    // The folder TempMode made for this run (empty when none): the only one it removes.
    char tempFolder[kPathSize];
    char moduleName[kPathSize];
    WideChar moduleNameWide[kPathSize];
};

extern RunState gRunState;
