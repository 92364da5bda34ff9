// command_line_options.h -- the switches of the command line as start-up read them. Start-up
// parses the line once and publishes the record before anything else runs; from then on it is
// read-only, and everything else reads it through TheCommandLine(). What the script or a
// question may change later (the silent level, the password, Verify) is taken from here into
// the run's settings (run_state.h) at start-up, and changed there.
#pragma once

#include <cstdint>

#include "platform/base.h"

// -j not given: as many members at once as the machine has processors, at most 8.
constexpr int32_t kWorkersOfMachine = -1;

struct CommandLineOptions {
    int32_t silentLevel;  // -s or -s1: 1 (no dialog); -s2: 2 (the dialog starts by itself); else 0
    bool silent;          // one of -s, -s1 and -s2 was given
    bool noElevation;     // -el
    bool unattended;      // -y: every question gets the answer that goes on; nothing waits
    bool quiet;           // -q: the Linux program prints nothing on success
    bool helpWanted;      // -?, /?, -h or --help: the switches are shown, nothing installed
    bool waitForSetup;    // -w: Setup is waited for and its exit code ends the run
    char destination[kPathSize];      // -d<folder>; empty when not given
    char setupParameters[kPathSize];  // -sp<parameters> for the programs the script starts
    char password[128];               // -p<password>, cut to 127 characters
    bool listOnly;                    // -l: list the members
    bool testOnly;                    // -t: test every member
    bool verifyFirst;                 // -v: test the archive before anything else
    bool acceptLicense;               // --accept: the licence counts as accepted
    bool showVersion;                 // --version
    char logFile[kPathSize];          // -log<file>; empty: no log
    // -j<n>: members extracted at the same time. kWorkersOfMachine, what a command line gives
    // without -j; 0 (no command line read): one.
    int32_t workers;
    // The switches the program does not know or that are malformed, ignored: each token
    // followed by a line break, cut where the room ends. Empty when there was none.
    char ignoredSwitches[1024];
};

// Hands each ignored switch of options to note, in the order of the command line.
void ForEachIgnoredSwitch(const CommandLineOptions& options, void (*note)(const char* token));

// The published command line; all zero until start-up publishes one.
const CommandLineOptions& TheCommandLine();
// Start-up publishes the parsed line once, before anything reads it (tests: the line a case
// needs).
void PublishCommandLine(const CommandLineOptions& options);
