// main_win32.cpp -- entry point of the Windows module: prepares the process, runs the start
// dialog, shuts down.
#include <windows.h>

#include <new>

#include "platform/heap.h"
#include "platform/path.h"
#include "platform/win32/system_library.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "script/actions.h"
#include "startup/command_line.h"
#include "startup/startup.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/html_view.h"
#include "ui/win32/logo.h"

// The few objects the module makes with new come from the process heap; a failure ends the run
// as every other allocation failure does. These replace the C++ run-time's operators, which
// would bring its exception machinery into the module for nothing.
void* operator new(size_t size) {
    void* block = HeapAllocate(size);
    if (block == nullptr) ExitOnMemoryError();
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { HeapRelease(block); }
void operator delete[](void* block) noexcept { HeapRelease(block); }
void operator delete(void* block, size_t) noexcept { HeapRelease(block); }
void operator delete[](void* block, size_t) noexcept { HeapRelease(block); }

namespace {

void ReadModuleNames() {
    DWORD length = GetModuleFileNameA(nullptr, gRunState.moduleName, kPathSize);
    if (length >= static_cast<DWORD>(kPathSize)) gRunState.moduleName[kPathSize - 1] = 0;
    PublishModuleName();
    gRunState.moduleNameWide[0] = 0;
    if (OsMajorVersion() != 0) {
        auto* wide = reinterpret_cast<wchar_t*>(gRunState.moduleNameWide);
        DWORD wideLength = GetModuleFileNameW(nullptr, wide, kPathSize);
        if (wideLength >= static_cast<DWORD>(kPathSize)) wide[kPathSize - 1] = 0;
    }
}

// The help text in a message box. A box's tab stops are eight average characters apart: each
// tab becomes as many as reach the description column at the third stop.
void ShowSwitches(UINT icon) {
    static char text[2048];
    char* put = text;
    int column = 0;
    for (const char* p = SwitchHelpText(); *p != 0 && put < text + sizeof text - 4; ++p) {
        if (*p == '\t') {
            for (int stop = column / 8; stop < 3; ++stop) *put++ = '\t';
            continue;
        }
        *put++ = *p;
        column = *p == '\n' ? 0 : column + 1;
    }
    *put = 0;
    MessageBoxA(nullptr, text, "Velkor SFX", icon);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    StartProcess(GetCommandLineA());
    if (TheCommandLine().helpWanted) {
        ShowSwitches(MB_ICONINFORMATION);
        EndProcess(Success);
    }
    ReadModuleNames();

    InstallWindowsFrontEnd(GetModuleHandleA(nullptr));
    LoadMessageTable(gRunState.moduleName);
    StartRunLog();
    // The listing, the test and the version need no dialog.
    if (gErrorState.code != Success || RunReportingSwitches()) {
        FinishRun();
        ReleaseOle();
        EndProcess(gErrorState.code);
    }

    // A silent run opens no window unless something must be looked at.
    if (TheCommandLine().silentLevel == 1)
        RunWithoutWindow();
    else
        RunStartDialog();
    if (ScriptDecided().tempMode) RemoveTempFolder();
    ReleaseDialogImages();
    // Wipes the typed password, frees the script, turns a cancel into 255, marks the end.
    FinishRun();
    WaitForElevatedCopy();
    ReleaseOle();
    EndProcess(gErrorState.code);
}
