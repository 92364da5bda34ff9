// script.h -- the installation script: the archive comment read as a list of commands and
// interpreted in phases.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "run/script_decisions.h"

// The pass number with which the script is interpreted; every command acts only in its own.
enum ScriptPhase : int {
    PhaseStartText = 0,
    PhaseAfterLicense = 1,
    PhaseDelete = 2,
    PhaseLicense = 3,
    PhaseSetup = 4,
    PhasePresetup = 5,
    PhaseShortcuts = 6,
    PhasePrepare = 7,
};

constexpr int kScriptLineLimit = 4096;
constexpr int kScriptFieldCount = 6;

// Reads the archive comment from the tail of the module file, opened by its wide name where
// there is one. text is a heap text (owned by the caller) or null, length 0 when there is no
// script. False when the end record's comment runs past the end of the file: the installer
// was cut short, and its script cannot be trusted. *endFound (when given) tells whether an end
// record stands in the tail at all: without one no archive can be opened. A script that starts
// with the UTF-8 byte-order mark is converted from UTF-8 when all of it is UTF-8; otherwise the
// mark goes, the rest is read in the ANSI code page and *notUtf8 (when given) is set.
[[nodiscard]] bool ReadArchiveComment(const char* moduleName, const WideChar* moduleNameWide,
                                      char** text, uint64_t* length, bool* endFound = nullptr,
                                      bool* notUtf8 = nullptr);
// Interprets the whole script for one phase; window is the dialog the phase acts on (null in
// the setup phase). What the script decides goes into decisions, the caller's record of the run,
// which the phases before left as they found it (start a run with StartingDecisions). A null
// text does nothing.
void RunScriptPhase(void* window, const char* text, int phase, ScriptDecisions* decisions);
// One line: without a value buffer the whole line goes to keyword (no split, no expansion).
// Returns the cursor after the line, or null at the end of the text.
const char* ReadScriptLine(const char* cursor, char* keyword, char* value, bool* hasValue,
                           bool* cut, int limit);
// The text block that starts at *cursor, as a heap text (null when it cannot be allocated);
// *cursor moves past it.
char* ReadTextBlock(const char** cursor);
// One comma-separated field into field (4096 bytes); the cursor of the next field, or null
// when the text is used up.
const char* SplitField(const char* cursor, char* field);

// How a text block that a command reads came to its end.
enum ScriptBlockEnd : int { BlockNone, BlockClosed, BlockUnclosed, BlockFull };

// One line as the interpreter reads it, for the installer builder's script check. A line
// longer than the interpreter's limit comes in pieces, each with the column where it starts.
struct ScriptLineView {
    int line;          // from 1
    int column;        // from 1
    const char* text;  // the piece as written, without its line break
    int length;
    const char* keyword;  // the part before the first "=", or the whole piece without one
    const char* value;    // the part after it, not expanded
    bool hasValue;
    const char* command;   // the command table's spelling when the keyword names a command
    int blockOf;           // inside a text block: the line of the command that reads it, else 0
    ScriptBlockEnd block;  // on a command that reads a block: how its block ended
};
// Walks the whole script as the interpreter reads it, reading the text blocks of the commands
// that have one, and hands each line to visit.
void WalkScript(const char* text, void (*visit)(const ScriptLineView& line, void* context),
                void* context);
// The keywords of the command table in its order; null past the last.
const char* ScriptKeyword(int index);

// What the interpreter needs from the platform and the dialogs. The Windows module fills it
// with the real dialog, registry, shell and process calls; the Linux program with console
// versions; tests and the fuzzer with recorders.
struct ScriptHost {
    // Title and License: the window's caption.
    void (*setCaption)(void* window, const char* text);
    // Path: the destination box gets folder as its text, scriptPath and (when different)
    // folder in its list.
    void (*setDestination)(void* window, const char* folder, const char* scriptPath);
    // "ProgramFilesDir" of the system; false when it cannot be read.
    bool (*readProgramFilesDir)(char* out, int size);
    // The remembered destination replaces folder when SavePath is in force.
    void (*loadSavedDestination)(char* folder);
    // The actions, with the expanded value and its six fields.
    void (*runProgram)(char* command, bool isPresetup);
    void (*shortcut)(char (*fields)[kScriptLineLimit]);
    void (*deleteFiles)(const char* value);
    void (*tempMode)(void* window, const char* value, char (*fields)[kScriptLineLimit], int phase);
    void (*savePath)();
    // Expands %name% environment references into out (size bytes).
    void (*expandEnvironment)(const char* value, char* out, int size);
};

extern ScriptHost gScriptHost;
