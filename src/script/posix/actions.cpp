// actions.cpp (posix) -- the script actions on Linux: there is no shell, start menu or
// registry to act on, so each action says that it is not available and the clean-up and
// saved-path calls do nothing.
#include "script/actions.h"

#include <cstdio>

namespace {

void SayNotAvailable(const char* keyword) {
    fprintf(stderr, "%s is not available on Linux\n", keyword);
    fflush(stderr);
}

}  // namespace

void RunProgram(char*, bool isPresetup) { SayNotAvailable(isPresetup ? "Presetup" : "Setup"); }

void ShortcutAction(char (*)[kScriptLineLimit]) { SayNotAvailable("Shortcut"); }

bool CreateShortcut(const char*, const char*, const char*, const char*, const char*) {
    return false;
}

void SpecialFolderPath(int, char* out) { out[0] = 0; }

void DeleteAction(const char*) { SayNotAvailable("Delete"); }

// The action runs in the preparing pass and again after the licence; one line is enough, from
// the pass in which the folder would be chosen.
void TempModeAction(void*, const char*, char (*)[kScriptLineLimit], int phase) {
    if (phase == PhaseAfterLicense) SayNotAvailable("TempMode");
}

void RemoveTempFolder() {}

void LoadSavedDestination(char*) {}

void SaveDestination(const char*) {}
