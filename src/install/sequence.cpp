// sequence.cpp -- the installation sequence both front ends run.
#include "install/sequence.h"

#include "extract/run_extraction.h"
#include "install/relaunch.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_control.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
#include "script/action_rules.h"
#include "script/actions.h"
#include "script/script.h"

namespace {

// RunInstallation is under way; only it writes this.
bool gInstalling;
// The script bore the UTF-8 mark but was read in the ANSI code page.
bool gScriptNotUtf8;

// What the run's script decided: the interpreter fills it, phase by phase, through RunPhase and
// RunLicensePhase; everything else reads it through ScriptDecided().
ScriptDecisions gDecided;
// The destination is TempMode's folder, which the run holds.
bool gInTempFolder;

void RunPhase(void* window, const char* script, int phase) {
    RunScriptPhase(window, script, phase, &gDecided);
}

void FreeStartText() {
    HeapRelease(gDecided.startText);
    gDecided.startText = nullptr;
}

// A run starts from the command line's values; a text an earlier run in this process left is
// let go.
void StartDecisions() {
    FreeStartText();
    HeapRelease(gDecided.licenseText);
    gDecided = StartingDecisions(TheCommandLine());
    PublishScriptDecisions(&gDecided);
}

// The test of the whole archive that Verify asks for. It reads the archive once more; its
// members count in the run's summary only when it fails.
bool VerifyArchive() {
    const RunTally before = gRunTally;
    const WideChar* wide = gRunState.moduleNameWide[0] != 0 ? gRunState.moduleNameWide : nullptr;
    static_cast<void>(RunTest(gRunState.moduleName, wide, nullptr));
    if (FinishStoppedRun()) return false;
    const bool passed = gErrorState.code == Success && RunGoesOn();
    LogAction("Verify", gRunState.moduleName, passed ? "passed" : "failed");
    if (passed) {
        gRunTally = before;
        return true;
    }
    if (RunGoesOn()) AddErrorLine("%s", MessageText(kMsgNothingInstalled));
    return false;
}

bool FirstPasses(const InstallFrontEnd& frontEnd) {
    StartDecisions();
    bool endFound = true;
    bool notUtf8 = false;
    if (!ReadArchiveComment(gRunState.moduleName, gRunState.moduleNameWide, &gRunState.scriptText,
                            &gRunState.scriptLength, &endFound, &notUtf8)) {
        // A cut-off installer: nothing of it is installed.
        ReportError(MessageText(kMsgArchiveCorrupt));
        RecordError(CrcError);
        return false;
    }
    if (!endFound) {
        // No archive behind the program (or one cut before its end): nothing is made, not even
        // the destination.
        ReportError(MessageText(kMsgUnknownFormat));
        RecordError(OpenError);
        return false;
    }
    gScriptNotUtf8 = notUtf8;
    if (notUtf8) {
        AddInfoLine("%s", MessageText(kMsgScriptNotUtf8));
        NoteWarning(MessageText(kMsgScriptNotUtf8));
        RecordError(Warning);
    }
    const char* script = gRunState.scriptLength > 0 ? gRunState.scriptText : nullptr;
    if (script != nullptr) RunPhase(frontEnd.startWindow, script, PhasePrepare);
    if (!LinesShown() && frontEnd.showIntroduction != nullptr)
        frontEnd.showIntroduction(frontEnd.startWindow);
    if (script == nullptr) return true;

    RunPhase(frontEnd.startWindow, script, PhaseStartText);
    frontEnd.showStartText(frontEnd.startWindow);
    FreeStartText();
    // Level 1, an unattended run (-y) and --accept take the licence without showing it.
    if (gDecided.silentLevel != 1 && !TheCommandLine().unattended &&
        !TheCommandLine().acceptLicense && !frontEnd.askLicense()) {
        RequestCancel();
        return false;
    }
    RunPhase(frontEnd.startWindow, script, PhaseAfterLicense);
    return true;
}

}  // namespace

// A stop in the first passes ends the run there, while the front end's window is there to show
// why.
bool RunFirstPasses(const InstallFrontEnd& frontEnd) {
    const bool goesOn = FirstPasses(frontEnd);
    return !FinishStoppedRun() && goesOn;
}

// The log's destination line: the folder as the system names it now that it is entered.
void LogEnteredFolder(const char* destination) {
    char entered[kPathSize];
    LogDestination(GetCurrentDir(entered, kPathSize) ? entered : destination);
}

DestinationResult EnterDestination(const char* destination, bool probeWrite) {
    if (gDecided.verifyFirst && !VerifyArchive()) return DestinationResult::ArchiveDamaged;
    gInTempFolder = false;
    if (destination[0] == 0) return DestinationResult::Failed;
    if (gDecided.tempMode && IsTempFolderName(destination)) {
        char made[kPathSize];
        const char* left = TempModeLeft().folder;
        if (left[0] != 0 && TextEquals(left, destination) == 0) {
            // The TempMode action made this folder itself, fresh and private (POSIX's mkdtemp).
            CopyTextBounded(made, left, kPathSize);
        } else if (!MakeFreshTempFolder(destination, made)) {
            // The name proposed when the question was asked may have been taken since: the
            // folder is made now, fresh, and that one is entered and later removed.
            return DestinationResult::Failed;
        }
        // Entered only when it is still the folder made, not one put at its name since.
        if (!SetCurrentDir(made) || !InHeldTempFolder()) return DestinationResult::Failed;
        gInTempFolder = true;
        NoteTempFolder(made);
        LogEnteredFolder(made);
        return DestinationResult::Entered;
    }
    bool wantElevation = false;
    // A folder that already exists reports a failure with another error.
    if (!CreatePath(destination, nullptr, false)) {
        uint32_t error = LastSystemError();
        if (error == kErrorAccessDenied || error == kErrorPathNotFound) wantElevation = true;
    }
    bool ok = SetCurrentDir(destination);
    if (!ok && LastSystemError() == kErrorAccessDenied) wantElevation = true;
    if (ok && probeWrite) {
        char probeName[kPathSize];
        FormatText(probeName, "__tmp_zeq_sfx_access_check_%u", TickCount());
        // Destroyed unclosed, the file deletes itself.
        File probe;
        ok = probe.Create(probeName, nullptr, true);
        if (!ok && LastSystemError() == kErrorAccessDenied) wantElevation = true;
    }
    if (ok) {
        LogEnteredFolder(destination);
        return DestinationResult::Entered;
    }
    return wantElevation ? DestinationResult::NeedsElevation : DestinationResult::Failed;
}

void ReportDestinationFailure(const InstallFrontEnd& frontEnd, const char* destination) {
    char text[kPathSize + 512];
    FormatText(text, "\"%s\"\n%s", destination, MessageText(kMsgFolderNotAccessible));
    // The reason the system gave for the folder, for the front end that shows it.
    RecordSystemFailure("chdir", destination);
    gErrorState.failure = LastSystemFailure();
    RecordError(Warning);
    frontEnd.reportFolderError(frontEnd.startWindow, text);
}

bool InstallationRunning() { return gInstalling; }

char* RunLicensePhase(void* window) {
    RunPhase(window, gRunState.scriptText, PhaseLicense);
    char* text = gDecided.licenseText;
    gDecided.licenseText = nullptr;
    return text;
}

void ReleaseScript() {
    if (gRunState.scriptLength == 0) return;
    HeapRelease(gRunState.scriptText);
    gRunState.scriptText = nullptr;
    gRunState.scriptLength = 0;
}

bool RunInstallation(const InstallFrontEnd& frontEnd, const char* destination) {
    SaveDestination(destination);
    gInstalling = true;
    const char* script = gRunState.scriptLength > 0 ? gRunState.scriptText : nullptr;
    RunPhase(frontEnd.startWindow, script, PhasePresetup);
    RunPhase(frontEnd.startWindow, script, PhaseDelete);
    const WideChar* wide = gRunState.moduleNameWide[0] != 0 ? gRunState.moduleNameWide : nullptr;
    // The extraction starts its own count of errors: a warning of the actions before it (a
    // Presetup that could not be started) still counts for the run.
    const int32_t beforeExtraction = gErrorState.code;
    RunExtraction(gRunState.moduleName, wide);
    if (beforeExtraction != Success) RecordError(beforeExtraction);
    // The extraction starts its exit code afresh: a script read in the wrong code page is a
    // warning still.
    if (gScriptNotUtf8) RecordError(Warning);
    // Shortcuts are made also after a cancelled or failed extraction, not after a stopped one.
    if (!gErrorState.stopped) RunPhase(frontEnd.startWindow, script, PhaseShortcuts);
    // A program is started in TempMode's folder only while the run still works in it.
    const bool tempFolderKept = !gInTempFolder || InHeldTempFolder();
    if (RunGoesOn() && ShownErrorCount() == 0 && !ElevatedCopyRuns() && tempFolderKept)
        RunPhase(nullptr, script, PhaseSetup);
    gInstalling = false;
    FinishStoppedRun();
    return ShownErrorCount() > 0 && RunGoesOn();
}
