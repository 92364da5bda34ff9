// process.h -- the process as a whole: its environment, the terminal it may have and a clock
// for names that must not repeat. The process ends only in the programs' entry points.
#pragma once

#include <cstdint>

// Sets a variable of the process environment, inherited by every program the run starts.
void SetProcessVariable(const char* name, const char* value);
// Milliseconds since some moment at start-up; wraps.
uint32_t TickCount();

// Standard input is a terminal (a user can answer there).
bool StandardInputIsTerminal();
// Standard error is a terminal (a line can be redrawn there).
bool StandardErrorIsTerminal();
// One line from standard input without its line break; false at the end of the input.
bool ReadInputLine(char* out, int size);
// The same with the terminal's echo off, so that a password does not appear; a line break
// goes to standard error afterwards.
bool ReadHiddenInputLine(char* out, int size);
