// console_run.cpp -- the run of the Linux program once the process is prepared: make the
// destination the current directory, then extract the archive appended to the program.
#include "startup/console_run.h"

#include "platform/fs.h"
#include "platform/strings.h"
#include "startup/error_state.h"
#include "startup/run_extraction.h"
#include "startup/run_state.h"
#include "ui/message_table.h"
#include "ui/ui_hooks.h"

namespace {

constexpr int kMsgFolderNotAccessible = 130;

// The destination is the -d folder, else the folder the program was started in. It is created
// with its parents; when it cannot be entered the run ends with a warning, as the start
// dialog's does.
bool EnterDestination() {
    char destination[kPathSize];
    if (gRunState.destinationFromCommandLine[0] != 0)
        CopyTextBounded(destination, gRunState.destinationFromCommandLine, sizeof destination);
    else if (!GetCurrentDir(destination, sizeof destination))
        destination[0] = 0;
    if (destination[0] != 0) {
        CreatePath(destination, nullptr, false);
        if (SetCurrentDir(destination)) return true;
    }
    AddErrorLine("\"%s\"\n%s", destination, MessageText(kMsgFolderNotAccessible));
    RecordError(Warning);
    return false;
}

}  // namespace

int RunConsoleInstaller() {
    if (!EnterDestination()) return 0;
    const WideChar* wide = gRunState.moduleNameWide[0] != 0 ? gRunState.moduleNameWide : nullptr;
    return RunExtraction(gRunState.moduleName, wide);
}
