// fatal.h -- the faults the platform layer cannot go on from: a file that will not close, seek
// or read, and memory that cannot be had. The layer above installs the report that shows them
// and stops the run; the platform only names the fault and the file, and its call then fails
// to its caller as any failed call does.
#pragma once

enum class FatalFault { Close, Seek, Read, Memory };

struct FatalFaultReport {
    // Shows the fault (name is the file's, null for memory) and stops the run; it returns.
    void (*report)(FatalFault fault, const char* name);
};

// Stays installed until another replaces it; null: none.
void UseFatalFaultReport(const FatalFaultReport* report);
// Hands the fault to the installed report; without one it goes unreported and only the call's
// failure tells of it.
void ReportFatalFault(FatalFault fault, const char* name);
