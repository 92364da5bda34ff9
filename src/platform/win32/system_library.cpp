// system_library.cpp -- system DLLs from the system folder, for direct loads and for the
// delay-loaded imports alike.
#include "platform/win32/system_library.h"

#include <delayimp.h>
#include <ole2.h>

#include "platform/path.h"
#include "platform/strings.h"

namespace {

constexpr DWORD kSearchSystemFolder = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Looked up before main runs. Null on systems without the loader update that brought it, whose
// loader also knows no LOAD_LIBRARY_SEARCH_SYSTEM32.
const SetDirectoriesFunction gSetDirectories =
    reinterpret_cast<SetDirectoriesFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));

// The delay-load helper asks before it loads a DLL of a delayed import; the answer is the DLL
// from the system folder. Anything else is left to the helper's own handling.
FARPROC WINAPI OnDelayLoad(unsigned notice, PDelayLoadInfo info) {
    if (notice != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr)
        return nullptr;
    return reinterpret_cast<FARPROC>(LoadSystemLibrary(info->szDll));
}

}  // namespace

void RestrictDllSearch() {
    __pfnDliNotifyHook2 = OnDelayLoad;
    if (gSetDirectories != nullptr) gSetDirectories(kSearchSystemFolder);
}

HMODULE LoadSystemLibrary(const char* name) {
    return LoadSystemLibrary(name, gSetDirectories != nullptr);
}

HMODULE LoadSystemLibrary(const char* name, bool searchFlagKnown) {
    if (searchFlagKnown) return LoadLibraryExA(name, nullptr, kSearchSystemFolder);
    char path[kPathSize];
    UINT length = GetSystemDirectoryA(path, kPathSize);
    if (length == 0 || length + TextLength(name) + 2 > static_cast<UINT>(kPathSize)) return nullptr;
    AppendText(path, "\\");
    AppendText(path, name);
    return LoadLibraryA(path);
}

namespace {
bool gOleStarted;
}

void InitializeOleOnce() {
    if (gOleStarted) return;
    gOleStarted = SUCCEEDED(OleInitialize(nullptr));
}

void ReleaseOle() {
    if (gOleStarted) OleUninitialize();
    gOleStarted = false;
}
