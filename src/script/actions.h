// actions.h -- the script commands that act: programs run before and after the extraction,
// shortcuts, deletion in the destination, the temporary install folder and the remembered
// destination, carried out by the backend of each system (win32/ and posix/).
#pragma once

#include "script/script.h"

void RunProgram(char* command, bool isPresetup);
void ShortcutAction(char (*fields)[kScriptLineLimit]);
bool CreateShortcut(const char* target, const char* link, const char* description, const char* icon,
                    const char* arguments);
void SpecialFolderPath(int id, char* out);
void DeleteAction(const char* value);
void TempModeAction(void* window, const char* value, char (*fields)[kScriptLineLimit], int phase);
void UnescapeQuestion(char* text);
// Called by the shutdown and by the end of a stopped run when temporary mode is on.
void RemoveTempFolder();

// What TempMode leaves for RemoveTempFolder: the folder made for this run (empty when none), the
// only one it removes, and whether its question was declined (then nothing is removed). Only the
// functions below write it: TempMode notes the folder it made (Linux) and the install sequence
// the one it made on entering the destination (Windows).
struct TempModeRecord {
    char folder[kPathSize];
    bool declined;
};
const TempModeRecord& TempModeLeft();
void NoteTempFolder(const char* folder);
void NoteTempQuestionDeclined();
// Tests: no folder made, no question declined.
void ResetTempMode();

// A run without the start dialog (Windows): what the script put into the dialog's destination
// box (Path, TempMode) and caption (Title, License); null when it put nothing there. Only the
// script host of Windows writes them.
const char* WindowlessDestination();
const char* WindowlessCaption();
void KeepWindowlessCaption(const char* text);
// Puts folder into the start dialog's destination box, or where a run without the dialog keeps
// it when window is null.
void SetDestinationBox(void* window, const char* folder);
void LoadSavedDestination(char* folder);
void SaveDestination(const char* chosen);
