// command_line_options.cpp -- the published command line.
#include "run/command_line_options.h"

namespace {

// Process-wide: every layer reads the switches. Written only by PublishCommandLine, which start-up
// calls once.
CommandLineOptions gCommandLine;

}  // namespace

const CommandLineOptions& TheCommandLine() { return gCommandLine; }

void PublishCommandLine(const CommandLineOptions& options) { gCommandLine = options; }
