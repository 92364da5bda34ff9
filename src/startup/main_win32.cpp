// main_win32.cpp -- entry point of the Windows module: prepares the process, runs, shuts down.
#include <ole2.h>
#include <windows.h>

#include "platform/path.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "startup/startup.h"

namespace {

// DLLs loaded later by name come from the system folder only, never from the folder the
// installer was started in, where a download may have left a planted copy. The function is
// looked up because systems without the update that brought it still have to start.
void RestrictDllSearch() {
    using SetDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return;
    auto setDirectories = reinterpret_cast<SetDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    // 0x800 is LOAD_LIBRARY_SEARCH_SYSTEM32.
    if (setDirectories != nullptr) setDirectories(0x00000800);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    // The process-wide objects were built before this point, in the order of globals.cpp.
    HRESULT ole = OleInitialize(nullptr);
    StartProcess(GetCommandLineA());

    DWORD length = GetModuleFileNameA(nullptr, gRunState.moduleName, kPathSize);
    if (length >= static_cast<DWORD>(kPathSize)) gRunState.moduleName[kPathSize - 1] = 0;
    PublishModuleName();
    gRunState.moduleNameWide[0] = 0;
    if (OsMajorVersion() != 0) {
        auto* wide = reinterpret_cast<wchar_t*>(gRunState.moduleNameWide);
        DWORD wideLength = GetModuleFileNameW(nullptr, wide, kPathSize);
        if (wideLength >= static_cast<DWORD>(kPathSize)) wide[kPathSize - 1] = 0;
    }
    gRunState.moduleHandle = GetModuleHandleA(nullptr);

    FinishRun();
    if (SUCCEEDED(ole)) OleUninitialize();
    EndProcess(gErrorState.code);
}
