// command_line.h -- the switches -d, -el, -p, -s, -s1, -s2 and -sp, read into the run state.
#pragma once

// Splits the command line into tokens (the first, the program path, is skipped) and applies
// the switches from left to right. Malformed and unknown switches are ignored.
void ParseCommandLine(const char* commandLine);
