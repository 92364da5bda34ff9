// host.cpp -- the Windows module's script host: the dialog's caption and destination box, the
// program files folder, the environment, and the actions of actions.cpp.
#include <windows.h>

#include "platform/heap.h"
#include "platform/strings.h"
#include "run/run_state.h"
#include "script/actions.h"
#include "script/script.h"

// The start dialog's ids: IDC_DESTINATION is its destination box, a combo box with an edit field.
#include "resource.h"

namespace {

void SetCaption(void* window, const char* text) {
    if (window == nullptr)
        KeepWindowlessCaption(text);
    else
        SetWindowTextA(static_cast<HWND>(window), text);
}

void SetDestination(void* window, const char* folder, const char* scriptPath) {
    SetDestinationBox(window, folder);
    HWND dialog = static_cast<HWND>(window);
    if (dialog == nullptr) return;
    SendDlgItemMessageA(dialog, IDC_DESTINATION, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(scriptPath));
    if (TextEquals(folder, scriptPath) != 0)
        SendDlgItemMessageA(dialog, IDC_DESTINATION, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(folder));
}

// Reads a text value of at most 1023 characters into out (kPathSize bytes); false when the
// key or the value cannot be read.
bool ReadRegistryText(HKEY root, const char* keyName, const char* valueName, char* out) {
    HKEY key;
    if (RegOpenKeyExA(root, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    char buffer[kPathSize];
    DWORD type = 0;
    DWORD size = sizeof buffer;
    LONG status =
        RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // A stored value need not carry its terminator.
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = 0;
    CopyTextBounded(out, buffer, kPathSize);
    return true;
}

bool ReadProgramFilesDir(char* out, int size) {
    char folder[kPathSize];
    if (!ReadRegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                          "ProgramFilesDir", folder))
        return false;
    CopyTextBounded(out, folder, static_cast<size_t>(size));
    return true;
}

// The expansion is cut to size - 1 characters; when it is longer than the buffer, it is made
// once more in a buffer of the size the system asks for.
void ExpandEnvironment(const char* value, char* out, int size) {
    if (size <= 0) return;
    DWORD needed = ExpandEnvironmentStringsA(value, out, static_cast<DWORD>(size));
    if (needed == 0) {
        CopyTextBounded(out, value, static_cast<size_t>(size));
        return;
    }
    if (needed <= static_cast<DWORD>(size)) return;
    auto* whole = static_cast<char*>(HeapAllocate(needed));
    DWORD again = whole != nullptr ? ExpandEnvironmentStringsA(value, whole, needed) : 0;
    if (again != 0 && again <= needed)
        CopyTextBounded(out, whole, static_cast<size_t>(size));
    else
        CopyTextBounded(out, value, static_cast<size_t>(size));
    HeapRelease(whole);
}

}  // namespace

ScriptHost gScriptHost = {
    SetCaption, SetDestination,    ReadProgramFilesDir, LoadSavedDestination,
    RunProgram, ShortcutAction,    DeleteAction,        TempModeAction,
    nullptr,    ExpandEnvironment,
};
