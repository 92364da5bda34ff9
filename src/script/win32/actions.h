// actions.h -- the script actions of the Windows module that the host table points at.
#pragma once

#include "script/script.h"

// Setup (isPresetup false) and Presetup with the whole expanded value, modified in place.
void RunProgram(char* command, bool isPresetup);
// The six fields: kind, target, folder, description, name, icon.
void ShortcutAction(char (*fields)[kScriptLineLimit]);
// A file or wildcard mask below the current directory, the destination.
void DeleteAction(const char* value);
// The temporary folder, and its question, in the preparing pass and after the licence.
void TempModeAction(void* window, const char* value, char (*fields)[kScriptLineLimit], int phase);
