// info_window.cpp -- the information window in the start dialog's text area, the progress bar,
// the one-message pump and the finishing step of the error exits.
#include <windows.h>
// The shell and control headers build on the types declared above.
#include <commctrl.h>
#include <richedit.h>

#include "run/message_table.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"
#include "script/actions.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/html_view.h"

namespace {

// The caret goes here to reach the end: larger than any text, so no length is measured.
constexpr LPARAM kPastTheEnd = 100000000;
constexpr COLORREF kErrorColour = 0x0000A0;  // dark red: red 160, green 0, blue 0

HWND MainWindow() { return static_cast<HWND>(gRunState.mainWindow); }

void ApplyFormat(HWND text, CHARFORMATA& format) {
    SendMessageA(text, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void Insert(HWND text, const char* what) {
    SendMessageA(text, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(what));
}

void MoveCaretToEnd(HWND text) { SendMessageA(text, EM_SETSEL, kPastTheEnd, kPastTheEnd); }

}  // namespace

void InfoAppendLine(bool isError, const char* text) {
    HWND area = GetDlgItem(MainWindow(), IDC_TEXT);
    if (!gRunState.infoShown) {
        // The log takes the introduction's place for good.
        DestroyHtmlView(gRunState.startTextView);
        ShowWindow(area, SW_SHOW);
        SendMessageA(area, EM_SETSEL, 0, -1);
        Insert(area, "");
        gRunState.infoShown = true;
    }
    MoveCaretToEnd(area);
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    SendMessageA(area, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    // An information line takes the default format's boldness and colour.
    format.dwMask = CFM_BOLD;
    if (isError) {
        format.dwMask = CFM_BOLD | CFM_COLOR;
        format.crTextColor = kErrorColour;
        format.dwEffects = (format.dwEffects | CFE_BOLD) & ~static_cast<DWORD>(CFE_AUTOCOLOR);
    }
    ApplyFormat(area, format);
    Insert(area, text);
    MoveCaretToEnd(area);
    if (isError) {
        format.dwEffects = (format.dwEffects & ~static_cast<DWORD>(CFE_BOLD)) | CFE_AUTOCOLOR;
        ApplyFormat(area, format);
    }
    Insert(area, "\r\n");
}

bool InfoShowFileStatus(const char* name, bool skipped) {
    AddInfoLine(MessageText(skipped ? kMsgSkipping : kMsgExtracting), name);
    PumpOneMessage();
    return gRunState.cancelState == CancelNone;
}

void InfoShowProgress(uint64_t done, uint64_t total) {
    SendDlgItemMessageA(MainWindow(), IDC_PROGRESS, PBM_SETPOS, ProgressPercent(done, total), 0);
    PumpOneMessage();
}

void InfoPumpOneMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
    if (GetMessageA(&message, nullptr, 0, 0) == -1) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

void InfoFinishAfterFatalError() {
    // An unattended run ends here with its code; nobody is there to read the lines.
    HWND dialog = gRunState.unattended ? nullptr : MainWindow();
    gRunState.closeMode = true;
    if (dialog != nullptr) SetDlgItemTextA(dialog, IDOK, MessageText(kMsgClose));
    gRunState.extracting = false;
    gRunState.errorExitActive = true;
    if (dialog != nullptr) {
        // Install disabled the button before the run began.
        EnableControl(dialog, IDOK, true);
        RevealStartDialog(dialog);
        // Nothing on screen would explain the wait: close at once.
        if (gRunState.scriptLength == 0 && !gRunState.infoShown)
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        while (gRunState.cancelState != CancelFinished) {
            // Sleeps until something arrives instead of spinning over an empty queue.
            MSG message;
            if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
            PumpOneMessage();
        }
    }
    if (gRunState.tempMode) RemoveTempFolder();
}

void InstallWindowsFrontEnd() {
    static const FrontEnd kWindowsFrontEnd = {
        DialogAskReplace,   DialogAskPassword, InfoShowFileStatus,       InfoShowProgress,
        InfoPumpOneMessage, InfoAppendLine,    InfoFinishAfterFatalError};
    UseFrontEnd(&kWindowsFrontEnd);
}
