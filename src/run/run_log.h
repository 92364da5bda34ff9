// run_log.h -- the machine-readable log of a run (-log<file>): one JSON object per line, written
// as the run goes (the start, each member, each script action, each error line shown, the end),
// and the counts of the run that the log's end and the console's summary both give.
#pragma once

#include <cstdint>

// What became of one member.
enum class MemberOutcome { Extracted, Replaced, Skipped, Failed, Tested, Listed };

// The counts of the run so far.
struct RunTally {
    uint32_t files;     // extracted or replaced
    uint32_t replaced;  // of those, replacing an existing file
    uint32_t folders;
    uint32_t skipped;
    uint32_t failed;
    uint32_t tested;
    uint64_t bytes;     // unpacked bytes of the extracted (or tested) files
    uint32_t errors;    // error lines shown
    uint32_t warnings;  // warning lines shown
    uint32_t startTick;
};

extern RunTally gRunTally;

// The version every part of the program carries (VELKOR_VERSION of the build).
const char* ProgramVersion();

// Opens (truncates) the log file; false when it cannot be created. Without a call, or after a
// failed one, every Log call below does nothing.
bool OpenRunLog(const char* path);
bool RunLogIsOpen();
void CloseRunLog();

// {"event":"start",...}: the version, the command line (password values left out), the module
// file and the destination given on the command line (empty when none).
void LogStart(const char* commandLine, const char* moduleName, const char* destination);
// {"event":"switch",...}: a switch of the command line that was ignored, as it was given.
void LogIgnoredSwitch(const char* token);
// {"event":"destination",...}: the folder the run installs into, once entered.
void LogDestination(const char* folder);
// One member and what became of it; message (null: none) is the error line that went with a
// failure. Counted in gRunTally as well, whether or not a log is open.
void NoteMember(const char* name, uint64_t size, uint32_t crc, MemberOutcome outcome, bool isFolder,
                const char* message);
// One script action: its keyword, its target (program, mask, link, folder) and its result.
void LogAction(const char* kind, const char* target, const char* result);
// An error line shown, with the system's reason for it (null: none): counted and logged.
void NoteErrorLine(const char* text, const char* reason);
// A line that counts as a warning in the summary (logged as an error line of level warning).
void NoteWarning(const char* text);
// The closing text the run showed (the box of the start dialog, the console's line after the
// summary), given to the log's end.
void NoteClosingText(const char* text);
// {"event":"end",...}: the exit code, the counts, the closing text if one was shown and the
// milliseconds since the start.
void LogEnd(int32_t exitCode);
// The last error line shown (empty when none): the message of a failed member.
const char* LastShownError();
