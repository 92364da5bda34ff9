// license_dialog.cpp -- the licence dialog: shows the script's licence text and asks for it to
// be accepted; without a licence text it accepts by itself and never appears.
#include <windows.h>
// The shell and control headers build on the types declared above.
#include <richedit.h>

#include "install/sequence.h"
#include "platform/heap.h"
#include "ui/win32/dialog_localize.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/html_view.h"
#include "ui/win32/logo.h"
#include "ui/win32/windows_ui.h"

namespace {

// The licence needs less room than the start dialog's log.
constexpr LPARAM kLicenseTextLimit = 0x10000;

// Set when the initialisation ended the dialog (no licence text). The dialog manager shows a
// dialog of a visible template after its initialisation all the same: it must not flash up.
bool gEndedUnseen;

void InitLicenseDialog(HWND dialog) {
    SetDialogImages(dialog, IDC_LICENSE_LOGO);
    ScaleDialogBitmaps(dialog);
    SendDlgItemMessageA(dialog, IDC_LICENSE_TEXT, EM_EXLIMITTEXT, 0, kLicenseTextLimit);
    SendDlgItemMessageA(dialog, IDC_LICENSE_TEXT, EM_SETBKGNDCOLOR, 0,
                        static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
    char* licence = RunLicensePhase(dialog);
    gEndedUnseen = licence == nullptr;
    if (gEndedUnseen) {
        EndDialog(dialog, 1);
        return;
    }
    CreateHtmlView(gWindowsUi.licenseTextView, gWindowsUi.module,
                   GetDlgItem(dialog, IDC_LICENSE_TEXT), licence);
    HeapRelease(licence);
    // The dialog gives the text area the focus, which selects all of an edit control's text;
    // a posted caret move arrives after that and leaves the licence unselected.
    PostMessageA(GetDlgItem(dialog, IDC_LICENSE_TEXT), EM_SETSEL, 0, 0);
}

}  // namespace

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    LocalizeDialog(dialog, message, "LICENSEDLG");
    switch (message) {
        case WM_INITDIALOG:
            InitLicenseDialog(dialog);
            return TRUE;
        case WM_WINDOWPOSCHANGING:
            if (gEndedUnseen)
                reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}
