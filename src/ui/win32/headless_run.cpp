// headless_run.cpp -- the installation without the start dialog, for a run started silent (-s):
// the same install sequence, with a front end that shows nothing until something must be
// looked at. Creating a window costs more than the whole of a small silent installation (the
// system starts its desktop for it), so the dialog is made only when errors are to be read:
// the lines of the run are kept, and the dialog opens in Close mode with them. A question
// (replace, password, a temporary folder) still opens its own box. Unattended (-y), nothing
// opens at all, which also lets a system with no display at all install.
#include <windows.h>

#include "install/sequence.h"
#include "platform/containers.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
#include "script/actions.h"
#include "ui/prompt_answers.h"
#include "ui/win32/dialogs.h"

namespace {

// Each kept line: its kind ('E' error, 'I' information), its text and a terminator.
DynamicArray<char> gHeldLines;

// The -d folder, else the folder the installer was started in.
char gDefaultDestination[kPathSize];

void HoldLine(bool isError, const char* text) {
    const uint64_t length = TextLength(text);
    const uint64_t start = gHeldLines.count;
    // Without memory the line is lost and the run stops.
    if (!Grow(gHeldLines, length + 2)) return;
    gHeldLines.data[start] = isError ? 'E' : 'I';
    CopyBytes(gHeldLines.data + start + 1, text, length + 1);
}

bool HeldFileStatus(const char* name, bool skipped) {
    AddInfoLine(MessageText(skipped ? kMsgSkipping : kMsgExtracting), name);
    return RunGoesOn();
}

void NoProgress(uint64_t, uint64_t) {}
void NothingToPump() {}

// The lines are shown in the start dialog in Close mode, which ends the run when closed.
void ReviewAfterFatalError() {
    EnterErrorCloseMode();
    // With no lines and no script, nothing on screen would explain the wait.
    if (!TheCommandLine().unattended && (gHeldLines.count != 0 || gRunState.scriptLength != 0))
        ReviewHeldLines();
    if (ScriptDecided().tempMode) RemoveTempFolder();
}

void ShowNothing(void*) {}
bool AcceptLicense() { return true; }

void ReportFolderError(void*, const char* text) {
    if (TheCommandLine().unattended) {
        AddErrorLine("%s", text);
        return;
    }
    char shown[kPathSize + 512];
    TextWithFailureReason(text, shown, sizeof shown);
    MessageBoxA(nullptr, shown, MessageText(kMsgErrorCaption), MB_ICONEXCLAMATION);
    NoteErrorShownInBox();
}

}  // namespace

const char* HeadlessDestination() {
    const char* fromScript = WindowlessDestination();
    return fromScript != nullptr ? fromScript : gDefaultDestination;
}

// Information lines go in together, as the window takes them during a run; an error line
// sends those before it first.
void ReplayHeldLines() {
    for (uint64_t at = 0; at < gHeldLines.count;) {
        const char* line = gHeldLines.data + at;
        if (line[0] == 'E')
            InfoAppendLine(true, line + 1);
        else
            InfoHoldLine(line + 1);
        at += TextLength(line) + 1;
    }
    InfoFlushLines();
}

// The destination is the -d folder, else what the script put into the destination box (its
// Path, a remembered destination, a temporary folder), else the folder the installer was started
// in.
void RunWithoutWindow() {
    static const FrontEnd kHeldFrontEnd = {
        DialogAskReplace,  DialogAskPassword,  HeldFileStatus,        NoProgress,
        NothingToPump,     HoldLine,           ReviewAfterFatalError, NothingToPump,
        StartDialogWindow, SettledReplaceReply};
    UseFrontEnd(&kHeldFrontEnd);
    const InstallFrontEnd frontEnd = {nullptr, ShowNothing, nullptr, AcceptLicense,
                                      ReportFolderError};
    if (TheCommandLine().destination[0] != 0)
        CopyTextBounded(gDefaultDestination, TheCommandLine().destination, kPathSize);
    else if (GetCurrentDirectoryA(kPathSize, gDefaultDestination) >= static_cast<DWORD>(kPathSize))
        gDefaultDestination[0] = 0;
    if (!RunFirstPasses(frontEnd) || !RunGoesOn()) {
        // A damaged or cut installer: its lines are to be read, as after any run with errors.
        if (ShownErrorCount() > 0 && RunGoesOn() && !TheCommandLine().unattended) ReviewHeldLines();
        return;
    }
    const char* destination = HeadlessDestination();

    const bool probe = OsMajorVersion() != 0 && !TheCommandLine().noElevation;
    DestinationResult entered = EnterDestination(destination, probe);
    if (entered == DestinationResult::Entered) {
        static_cast<void>(RunInstallation(frontEnd, destination));
    } else if (entered == DestinationResult::NeedsElevation && probe &&
               RelaunchElevated(nullptr, destination)) {
        return;
    } else if (entered != DestinationResult::ArchiveDamaged) {
        ReportDestinationFailure(frontEnd, destination);
        return;
    }
    if (ShownErrorCount() > 0 && RunGoesOn() && !TheCommandLine().unattended) ReviewHeldLines();
}
