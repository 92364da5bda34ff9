// dialog_controls.cpp -- the rich edit classes, the common controls, the folder picker, file-system
// completion and the dialog images.
#include <windows.h>
// The shell and control headers build on the types declared above.
#include <commctrl.h>
#include <shlobj.h>

#include "platform/path.h"
#include "platform/strings.h"
#include "platform/win32/system_library.h"
#include "run/run_state.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/windows_ui.h"

namespace {

HMODULE gRichEdit1;
HMODULE gRichEdit2;

using AutoCompleteFunction = HRESULT(WINAPI*)(HWND, DWORD);
bool gAutoCompleteLooked;
AutoCompleteFunction gAutoComplete;
// Kept for the process once loaded: the completion of the box calls into it as the user types.
HMODULE gShellLight;

}  // namespace

WindowsUi gWindowsUi;

void LoadControlLibraries() {
    gRichEdit1 = LoadSystemLibrary("riched32.dll");
    gRichEdit2 = LoadSystemLibrary("riched20.dll");
    InitCommonControls();
    if (HMODULE controls = LoadSystemLibrary("COMCTL32.DLL")) {
        using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        auto init = reinterpret_cast<InitFunction>(
            reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
        if (init != nullptr) {
            // 0x7FF: every class set the first versions with this call knew.
            INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), 0x7FF};
            init(&classes);
        }
        FreeLibrary(controls);
    }
}

void UnloadControlLibraries() {
    if (gRichEdit1 != nullptr) FreeLibrary(gRichEdit1);
    if (gRichEdit2 != nullptr) FreeLibrary(gRichEdit2);
    gRichEdit1 = nullptr;
    gRichEdit2 = nullptr;
}

bool BrowseForFolder(HWND owner, const char* title, char* path) {
    // The picker's new style hosts shell views, which need OLE on this thread.
    InitializeOleOnce();
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return false;
    char displayName[MAX_PATH];
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    bool found = false;
    if (item != nullptr) {
        // The shell writes at most MAX_PATH characters, which the 1024-byte buffer holds: the
        // picker offers no folder with a longer path, though one can be typed.
        found = SHGetPathFromIDListA(item, path) != FALSE;
        allocator->Free(item);
    }
    allocator->Release();
    return found;
}

void EnableAutoComplete(HWND window) {
    if (OsMajorVersion() < 5) return;
    if (!gAutoCompleteLooked) {
        gAutoCompleteLooked = true;
        // The shell's DLLs load on their first need, and nothing else needs this one before
        // the start dialog: it is loaded here, from the system folder. The completion is a COM
        // object of the shell, which wants COM started on this thread.
        gShellLight = LoadSystemLibrary("shlwapi.dll");
        if (gShellLight != nullptr) {
            InitializeOleOnce();
            gAutoComplete = reinterpret_cast<AutoCompleteFunction>(
                reinterpret_cast<void*>(GetProcAddress(gShellLight, "SHAutoComplete")));
        }
    }
    if (gAutoComplete == nullptr || window == nullptr) return;
    char className[16];
    GetClassNameA(window, className, sizeof className);
    HWND target = CompareNoCase(className, "EDIT") == 0
                      ? window
                      : FindWindowExA(window, nullptr, "EDIT", nullptr);
    if (target != nullptr) gAutoComplete(target, 0x10);  // SHACF_FILESYS_ONLY
}

void EnableControl(HWND dialog, int id, bool enable) {
    EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

void SetDialogImages(HWND dialog, int logoId) {
    // Loaded for the first dialog: a run that opens none never touches the display for them.
    HINSTANCE module = gWindowsUi.module;
    if (gWindowsUi.appIcon == nullptr)
        gWindowsUi.appIcon = LoadIconA(module, MAKEINTRESOURCEA(IDI_APP));
    if (gWindowsUi.logoBitmap == nullptr)
        gWindowsUi.logoBitmap = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_LOGO));
    if (gWindowsUi.appIcon != nullptr)
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(gWindowsUi.appIcon));
    if (gWindowsUi.logoBitmap != nullptr)
        SendDlgItemMessageA(dialog, logoId, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(gWindowsUi.logoBitmap));
}

void ReleaseDialogImages() {
    if (gWindowsUi.appIcon != nullptr) DestroyIcon(gWindowsUi.appIcon);
    if (gWindowsUi.logoBitmap != nullptr) DeleteObject(gWindowsUi.logoBitmap);
    gWindowsUi.appIcon = nullptr;
    gWindowsUi.logoBitmap = nullptr;
}
