// process.cpp -- the process as a whole (POSIX).
#include "platform/process.h"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

void SetProcessVariable(const char* name, const char* value) { setenv(name, value, 1); }

uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

namespace {
// Asked before main runs and kept: the console asks at every line and every progress step, and a
// process's standard streams do not change what they are.
const bool gInputIsTerminal = isatty(STDIN_FILENO) != 0;
const bool gErrorIsTerminal = isatty(STDERR_FILENO) != 0;
}  // namespace

bool StandardInputIsTerminal() { return gInputIsTerminal; }

bool StandardErrorIsTerminal() { return gErrorIsTerminal; }

bool ReadHiddenInputLine(char* out, int size) {
    termios saved;
    bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    bool read = ReadInputLine(out, size);
    if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    fputc('\n', stderr);
    return read;
}
