// script_decisions.h -- what the installation script decided for the run, over the values of the
// command line that it starts from. The install sequence owns the run's record and hands it to
// the interpreter, which alone fills it, phase by phase; everything else reads it through
// ScriptDecided(). Its header lives here, below the engine, for the engine reads the update mode.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "run/command_line_options.h"

struct ScriptDecisions {
    int32_t silentLevel;         // 0 interactive; 1 no dialog; 2..9 dialog that starts by itself
    bool tempMode;               // TempMode: the run installs into a temporary folder
    bool savePath;               // SavePath: the chosen destination is remembered
    bool verifyFirst;            // -v or Verify: test the archive before anything else
    bool waitForSetup;           // -w or WaitSetup: Setup is waited for, its exit code kept
    bool overwriteAll;           // Overwrite=1: existing files are replaced unasked
    bool skipAllExisting;        // Overwrite=2: existing files are kept unasked
    bool updateNewer;            // Update=U: only files newer than the existing ones
    bool freshenExisting;        // Update=F: only files that exist already, when newer
    char* startText;             // Text: heap text until the start text is shown, or null
    char* licenseText;           // License: heap text until the licence is shown, or null
    char scriptPath[kPathSize];  // Path: the script's destination, expanded; empty when none
};

// The record a run starts from: the command line's silent level, -v and -w, which Silent,
// TempMode, Verify and WaitSetup change from there. The one place where the command line's values
// meet the script's.
inline ScriptDecisions StartingDecisions(const CommandLineOptions& commandLine) {
    ScriptDecisions decisions{};
    decisions.silentLevel = commandLine.silentLevel;
    decisions.verifyFirst = commandLine.verifyFirst;
    decisions.waitForSetup = commandLine.waitForSetup;
    return decisions;
}

// The run's record: all zero until the install sequence publishes its own.
const ScriptDecisions& ScriptDecided();
// The install sequence publishes the record it owns (tests: one of their own; null: none).
void PublishScriptDecisions(const ScriptDecisions* record);
