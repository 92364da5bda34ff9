// main_posix.cpp -- entry point of the Linux program: prepares the process like the Windows
// module, then installs through the console front end.
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "startup/console_run.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "startup/startup.h"

namespace {

// The arguments joined into one command line as Windows would hand it over.
char gCommandLine[65536];

bool NeedsQuotes(const char* argument) {
    for (const char* p = argument; *p != 0; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '"') return true;
    }
    return false;
}

// Appends one argument so that the command-line splitter gives it back unchanged: an argument
// with blanks or quotes goes inside a quoted part, where "" stands for one quote. Returns
// false when the buffer is full.
bool AppendArgument(char*& out, char* limit, const char* argument) {
    bool quoted = NeedsQuotes(argument);
    if (quoted) {
        if (out >= limit) return false;
        *out++ = '"';
    }
    for (const char* p = argument; *p != 0; ++p) {
        int room = *p == '"' && quoted ? 2 : 1;
        if (limit - out < room) return false;
        if (room == 2) *out++ = '"';
        *out++ = *p;
    }
    if (quoted) {
        if (out >= limit) return false;
        *out++ = '"';
    }
    return true;
}

void JoinArguments(int argc, char** argv) {
    char* out = gCommandLine;
    char* limit = gCommandLine + sizeof gCommandLine - 1;
    for (int i = 0; i < argc; ++i) {
        // An empty argument cannot be written as a token, and no switch is empty.
        if (argv[i][0] == 0) continue;
        if (out != gCommandLine) {
            if (out >= limit) break;
            *out++ = ' ';
        }
        if (!AppendArgument(out, limit, argv[i])) break;
    }
    *out = 0;
}

void ReadModuleName() {
    ssize_t length = readlink("/proc/self/exe", gRunState.moduleName, kPathSize - 1);
    gRunState.moduleName[length > 0 ? length : 0] = 0;
    gRunState.moduleNameWide[0] = 0;
    if (OsMajorVersion() != 0 &&
        !WideFromAnsi(gRunState.moduleName, gRunState.moduleNameWide, kPathSize))
        gRunState.moduleNameWide[0] = 0;
}

}  // namespace

int main(int argc, char** argv) {
    JoinArguments(argc, argv);
    StartProcess(gCommandLine);
    ReadModuleName();
    PublishModuleName();

    RunConsoleInstaller();

    FinishRun();
    EndProcess(gErrorState.code);
}
