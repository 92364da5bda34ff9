// headless_run.cpp -- the installation without any window, for a silent unattended run (-s -y)
// on a system where the start dialog cannot be created (no display, a service session): the
// same install sequence, with a front end that shows nothing.
#include <windows.h>

#include "install/sequence.h"
#include "platform/path.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"
#include "ui/win32/dialogs.h"

namespace {

void ShowNothing(void*) {}
bool AcceptLicense() { return true; }
void ReportFolderError(void*, const char* text) { AddErrorLine("%s", text); }

}  // namespace

// The destination is the -d folder, else the script's Path (there is no destination box to hold
// a remembered one), else the folder the installer was started in.
void RunWithoutWindow() {
    gRunState.mainWindow = nullptr;
    const InstallFrontEnd frontEnd = {nullptr, ShowNothing, nullptr, AcceptLicense,
                                      ReportFolderError};
    if (!RunFirstPasses(frontEnd)) return;
    char current[kPathSize];
    if (GetCurrentDirectoryA(kPathSize, current) >= static_cast<DWORD>(kPathSize)) current[0] = 0;
    const char* destination = gRunState.destinationFromCommandLine;
    if (destination[0] == 0)
        destination = gRunState.scriptPath[0] != 0 ? gRunState.scriptPath : current;
    if (EnterDestination(destination, false) == DestinationResult::Entered)
        static_cast<void>(RunInstallation(frontEnd, destination));
    else
        ReportDestinationFailure(frontEnd, destination);
}
