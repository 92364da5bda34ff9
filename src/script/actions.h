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
// Called by the shutdown and by the error exits' finishing step when temporary mode is on.
void RemoveTempFolder();
// Puts folder into the start dialog's destination box, or where a run without the dialog keeps
// it when window is null.
void SetDestinationBox(void* window, const char* folder);
void LoadSavedDestination(char* folder);
void SaveDestination(const char* chosen);
