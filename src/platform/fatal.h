// fatal.h -- the faults the platform layer cannot go on from: a file that will not close, seek
// or read, and memory that cannot be had. The layer above installs the exit that reports them
// and ends the run; the platform only names the fault and the file.
#pragma once

enum class FatalFault { Close, Seek, Read, Memory };

// Reports the fault (name is the file's, null for memory) and ends the process; never returns.
using FatalExit = void (*)(FatalFault fault, const char* name);

void SetFatalExit(FatalExit exit);
// Hands the fault to the installed exit. Without one (or should it return) the process ends
// with the fatal-error code, 2, or 8 for memory.
[[noreturn]] void FatalPlatformError(FatalFault fault, const char* name);
