// sequence.h -- the installation as both front ends run it: the script's first passes, the
// destination, the programs before and after, deletion, extraction, shortcuts, and whether the
// error lines must stay to be read. The front ends only show things and ask.
#pragma once

// What the sequence needs from the front end that runs it.
struct InstallFrontEnd {
    // The window the script's start-dialog phases act on (the start dialog, or the console's
    // stand-in for it).
    void* startWindow;
    // Shows ScriptDecided().startText (set by the script, or null) with the script's title; called
    // after the start-text pass whatever the silent level. The sequence frees the text after.
    void (*showStartText)(void* startWindow);
    // Shows the built-in introduction: the preparing pass put nothing into the information
    // area. Null: the front end has none.
    void (*showIntroduction)(void* startWindow);
    // Runs the licence pass on the front end's licence window and asks for the licence to be
    // accepted; true when it was, or when there is none. Asked unless the run is silent (1) or
    // unattended.
    bool (*askLicense)();
    // The destination cannot be entered or written: shows text, the folder and the reason.
    void (*reportFolderError)(void* startWindow, const char* text);
};

// Reads the script from the module file and runs its preparing, start-text, licence and
// after-licence passes. False when the licence was declined (the run is then cancelled).
[[nodiscard]] bool RunFirstPasses(const InstallFrontEnd& frontEnd);

enum class DestinationResult {
    Entered,         // created if needed, entered, and writable
    NeedsElevation,  // access was denied in a way administrator rights would mend
    Failed,
    ArchiveDamaged,  // Verify (-v): the archive failed its test, nothing was created (reported)
};

// With Verify in force (-v or the script's line), first tests the whole archive: a damaged one
// ends the run before anything is created or started. Then creates the destination with its
// parents and enters it; with probeWrite (where a copy with
// administrator rights could take over) also writes a probe file in it.
[[nodiscard]] DestinationResult EnterDestination(const char* destination, bool probeWrite);
// The destination could not be used: a warning, and the front end shows why.
void ReportDestinationFailure(const InstallFrontEnd& frontEnd, const char* destination);

// The installation into the current folder (entered by EnterDestination): remembers the
// destination, runs Presetup, Delete, the extraction, the shortcuts and, unless the run was
// cancelled, met an error or handed over to an elevated copy, Setup. True when the error lines
// must stay to be read (errors shown and not cancelled): the front end's Close mode.
[[nodiscard]] bool RunInstallation(const InstallFrontEnd& frontEnd, const char* destination);
// True from the start of RunInstallation until it returns: a Cancel then breaks the extraction
// off instead of ending the dialog at once.
bool InstallationRunning();
// The licence pass of the script, on the licence dialog (or its stand-in) window; the licence
// text it read, a heap text the caller frees, or null.
char* RunLicensePhase(void* window);
// Frees the script text that RunFirstPasses read (at shutdown).
void ReleaseScript();
