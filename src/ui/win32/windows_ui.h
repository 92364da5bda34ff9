// windows_ui.h -- the Windows front end's own objects: the module it loads its dialogs and
// resources from, the start dialog while it exists, the icon and logo its dialogs show, and the
// start dialog's two HTML views. Only the front end's files use them; each field has one writer,
// named beside it.
#pragma once

#include <windows.h>

struct HtmlView;

struct WindowsUi {
    HINSTANCE module;           // InstallWindowsFrontEnd: the module of the process
    HWND startDialog;           // the start dialog (start_dialog.cpp) while it exists
    HICON appIcon;              // SetDialogImages and ReleaseDialogImages (dialog_controls.cpp)
    HBITMAP logoBitmap;         // ditto; shared by both dialogs until the shutdown
    HtmlView* startTextView;    // RunStartDialog, while the start dialog runs; else null
    HtmlView* licenseTextView;  // ditto
};

extern WindowsUi gWindowsUi;
