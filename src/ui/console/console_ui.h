// console_ui.h -- the console front end: the engine's questions asked on standard input (a
// terminal or a pipe), its lines on standard error, a progress line on a terminal.
#pragma once

#include <cstdint>

void InstallConsoleFrontEnd();
// Removes the progress line, if one is shown, and starts the next piece of work afresh.
void EndConsoleProgress();
// The message for a non-zero exit code ("Exit code 3: a member or the archive is damaged").
void ReportConsoleExit(int32_t code);
