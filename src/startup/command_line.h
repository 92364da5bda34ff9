// command_line.h -- the switches -d, -el, -p, -s, -s1, -s2, -sp, -w, -y and the help switches, and
// -l, -t, -v, -log<file>, --version and --accept, read into a CommandLineOptions record.
#pragma once

#include <cstddef>

#include "run/command_line_options.h"

// Splits the command line into tokens (the first, the program path, is skipped) and applies
// the switches from left to right. Words that start with neither - nor / are ignored; a
// malformed or unknown switch changes nothing and is kept in ignoredSwitches. A null line gives the
// record of no command line (workers 0).
CommandLineOptions ParseCommandLine(const char* commandLine);

// The text the help switches show: one switch a line, its description after a tab, ending in
// a line break.
const char* SwitchHelpText();
// The Linux program's: no dialog, no elevation, and -q.
const char* LinuxSwitchHelpText();

// The command line byte for byte, except that every -p (/p) argument after the program path is
// left out whole with the blanks before it, as the installer splits the line and as a started
// program's C run-time does, so that programs started by the installer never see any part of
// the password. out holds at most outSize - 1 characters and is always terminated.
void CommandLineWithoutPassword(const char* commandLine, char* out, size_t outSize);
