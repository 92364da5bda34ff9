// action_rules.h -- the decisions inside the script actions that need no shell or registry
// call: splitting a program line, choosing a shortcut's target and link name, the Delete
// filter and its root stop, the TempMode folder name and question, the saved value's name.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "script/script.h"

// What RunProgram hands to the shell.
struct ProgramCall {
    char file[kPathSize];      // the file started: the split name, full path when it exists
    char fallback[kPathSize];  // the second attempt's file: the split text, opening quote kept
    char parameters[kPathSize];
    const char* verb;  // null for the default verb, "Install" for a setup information file
    // A program name without a folder that the destination does not hold: it may be started
    // only from the system folders and PATH, never from the installer's own folder or the
    // caller's current folder, where the shell would look first.
    bool onlyFromSystem;
};

// A Presetup or Setup program (kind) that could not be started, or a shortcut that could not be
// made: a warning line naming it, with the system's words for error (0: none) after it, the
// log's result, and exit code 1 unless a worse one comes; the script's later actions still run.
void WarnActionFailed(const char* kind, const char* target, uint32_t error, const char* result);

// Programs whose text has this many characters or more are never started.
constexpr int kProgramTextLimit = 1014;

// Splits command (modified in place) into file and parameters, applies setupParameters to
// Setup only, picks the verb and resolves the file name. False when nothing is to be run: the
// text is too long, or a Presetup file exists neither as given nor with ".exe".
bool PrepareProgramCall(char* command, bool isPresetup, const char* setupParameters,
                        ProgramCall* call);
// Milliseconds to wait after starting file: a document's program needs time to open it
// before the installer goes on or removes the folder it lies in. 0 for an ".exe".
uint32_t PauseAfterProgram(const char* file, bool isPresetup, bool tempMode);

// The special-folder id of a shortcut kind (the first character of field 0).
int ShortcutFolderId(const char* kind);
// The shortcut's target and arguments (each kPathSize bytes) from field 1. Unquoted fields are
// resolved against the file system: the longest prefix naming an existing file is the target.
void SplitShortcutTarget(const char* field, char* target, char* arguments);
// Whether a shortcut's folder field stays inside its special folder: no parent step, root,
// drive or network name.
bool ShortcutFolderStaysInside(const char* folderField);
// The folder the link goes into (with a trailing backslash) and the link file's path, below
// specialFolder. False when the special folder is unknown (empty).
bool ShortcutLinkPath(const char* specialFolder, char (*fields)[kScriptLineLimit], char* linkFolder,
                      char* link);

// Delete takes only entries whose own name matches the mask's name part: the system's search
// also matches short 8.3 names, so "*.htm" would otherwise find "x.html".
bool DeleteNameMatches(const char* value, const char* foundName);
// Delete stops at the first folder when the current directory is a root and the value has
// wildcards: a whole drive is never emptied.
bool DeleteStopsAtFolder(const char* currentDir, const char* value);

// What Delete does with a value, before anything is searched.
enum class DeleteVerdict {
    Proceed,
    LeavesDestination,  // the folder part has a ".." step, or is absolute, a drive or a UNC name
    StartFolder,        // the destination is the folder the installer was started from
};
// currentDir is the destination; startFolder the folder the installer was started from (empty
// when not known). Both the Windows and the Linux Delete ask this first.
DeleteVerdict JudgeDeleteMask(const char* currentDir, const char* startFolder, const char* value);

// Delete's work in the destination (the current directory), the same on every system: the
// verdict first (a line in the information window when it stops there), then every entry whose
// own name matches the mask, links and junctions removed as the entries they are, folders
// without following a link inside them, each entry inside taking the same steps as one found
// at the top. An entry that cannot be deleted, at any level, goes to cannotDelete with its full
// name when one is given (Windows leaves it for the restart); a folder comes after what it
// still holds. The result says what the log records: what was done, that nothing matched, or
// that the mask was refused.
enum class DeleteResult { Done, NothingMatched, Refused };
DeleteResult DeleteInDestination(const char* value,
                                 void (*cannotDelete)(const char* name, bool isFolder));
// The log's words for a Delete's result.
const char* DeleteResultText(DeleteResult result);

// The first "<tempFolder>ZeqSFX<n>" (n from 0) that names no existing file or folder.
void FirstFreeTempFolder(const char* tempFolder, char* out);
// Makes TempMode's folder at the moment it is used: beside proposed (a name from
// FirstFreeTempFolder), the first "ZeqSFX<n>" that this call itself creates, so that a name
// that exists by then, as a folder, a file or a link, is passed over and never entered. The full
// path goes to out. False when none could be made.
bool MakeFreshTempFolder(const char* proposed, char* out);
// TempMode's folder is held from when it is made until it is removed (ReleaseTempFolder), so
// that the run can tell whether it still works in that folder and not in one put in its place.
bool HoldTempFolder(const char* folder);
bool InHeldTempFolder();
void ReleaseTempFolder();
// True when the name part of folder begins with "ZeqSFX", ignoring case.
bool IsTempFolderName(const char* folder);
// The TempMode question and its title (each at least kScriptLineLimit bytes): "question@title"
// when the value has no comma, else fields 0 and 1.
void SplitTempQuestion(const char* value, char (*fields)[kScriptLineLimit], char* question,
                       char* title);

// The registry value name for a destination: ":", "\" and "/" become "%".
void SavedValueName(const char* folder, char* out);
