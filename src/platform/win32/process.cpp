// process.cpp -- the process as a whole (Windows).
#include "platform/process.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

// Process-wide services as thin system calls; only the hidden line input takes several steps.
void SetProcessVariable(const char* name, const char* value) {
    SetEnvironmentVariableA(name, value);
}

// Wraps to 0 after about 49.7 days, so compare times by unsigned difference.
uint32_t TickCount() { return GetTickCount(); }

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool ReadHiddenInputLine(char* out, int size) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    bool console = GetConsoleMode(input, &mode) != 0;
    // Redirected input has no console mode, so it is read without this change.
    if (console) SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    bool read = ReadInputLine(out, size);
    if (console) SetConsoleMode(input, mode);
    // The user's Enter was not echoed either.
    fputc('\n', stderr);
    return read;
}
