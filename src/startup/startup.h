// startup.h -- the start-up and shutdown steps that the Windows module and the Linux program
// share.
#pragma once

#include <cstddef>

// Builds the lead-byte table, installs the fatal fault report, reads the switches of the command
// line into the published record (TheCommandLine) and publishes the line (with its passwords left
// out) as "sfxcmd". A null command line reads no switches and
// sets no variable.
void StartProcess(const char* commandLine);
// Opens the -log file, if one was given, and writes its start line (version, command line
// without passwords, module, -d folder); also starts the run's counts and clock.
void StartRunLog();
// Publishes moduleName of the run state as "sfxname".
void PublishModuleName();
// The shutdown steps that need no window: wipes the typed password, frees the script text,
// turns a cancelled run without a recorded error into 255 and marks the run finished.
void FinishRun();
// Joins program arguments into one command line from which ParseCommandLine gets each of them
// back: an argument with blanks or quotes is quoted, a quote inside it doubled. Empty arguments
// are left out (no token can be empty). Arguments that no longer fit are dropped whole.
void JoinArguments(int count, char* const* arguments, char* out, size_t outSize);
