// command_line_options.cpp -- the published command line.
#include "run/command_line_options.h"

#include "platform/strings.h"

namespace {

// Process-wide: every layer reads the switches. Written only by PublishCommandLine, which start-up
// calls once.
CommandLineOptions gCommandLine;

}  // namespace

const CommandLineOptions& TheCommandLine() { return gCommandLine; }

void PublishCommandLine(const CommandLineOptions& options) { gCommandLine = options; }

void ForEachIgnoredSwitch(const CommandLineOptions& options, void (*note)(const char* token)) {
    char token[sizeof options.ignoredSwitches];
    const char* p = options.ignoredSwitches;
    while (*p != 0) {
        size_t length = 0;
        while (p[length] != 0 && p[length] != '\n') ++length;
        CopyBytes(token, p, length);
        token[length] = 0;
        note(token);
        p += p[length] == '\n' ? length + 1 : length;
    }
}
