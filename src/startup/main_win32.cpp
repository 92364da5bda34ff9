// main_win32.cpp -- entry point of the Windows module: prepares the process, runs the start
// dialog, shuts down.
#include <windows.h>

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
#include "ui/switch_table.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/html_view.h"
#include "ui/win32/logo.h"

namespace {

// The process ends here, and only here, with the log's last line written.
[[noreturn]] void EndProcess(int32_t code) {
    CloseLogWithCode(code);
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace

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

int MeasureInBox(const char* text, size_t length, void* context) {
    SIZE size;
    if (!GetTextExtentPoint32A(static_cast<HDC>(context), text, static_cast<int>(length), &size))
        return 0;
    return size.cx;
}

// The message box's text control.
constexpr int kBoxTextId = 0xFFFF;
HHOOK gBoxHook;

// Only the box knows its font and the width of its text, so the switches are laid out as a table
// once it exists, before it shows: a tab moves on to the next stop eight average characters on,
// a line wider than the text control would break back to the left margin. The text control, the
// box and what lies below the text grow with the table.
void LayOutSwitchesBox(HWND box) {
    HWND text = GetDlgItem(box, kBoxTextId);
    if (text == nullptr) return;
    RECT area;
    GetClientRect(text, &area);
    HDC dc = GetDC(text);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics = {};
    if (!GetTextMetricsA(dc, &metrics) || metrics.tmAveCharWidth <= 0) metrics.tmAveCharWidth = 7;
    const TableMetrics table = {MeasureInBox, dc, 8 * static_cast<int>(metrics.tmAveCharWidth),
                                area.right};
    static char laidOut[4096];
    const bool whole = LayOutSwitchTable(SwitchHelpText(), table, laidOut, sizeof laidOut);
    RECT needed = {0, 0, area.right, 0};
    DrawTextA(dc, laidOut, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(text, dc);
    if (!whole) return;
    SetWindowTextA(text, laidOut);
    const int grow = needed.bottom - area.bottom;
    RECT textPlace;
    GetWindowRect(text, &textPlace);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&textPlace), 2);
    constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(text, nullptr, 0, 0, area.right, needed.bottom, kKeep | SWP_NOMOVE);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place;
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
        if (child != text && place.top >= textPlace.bottom)
            SetWindowPos(child, nullptr, place.left, place.top + grow, 0, 0, kKeep | SWP_NOSIZE);
    }
    RECT boxPlace;
    GetWindowRect(box, &boxPlace);
    SetWindowPos(box, nullptr, boxPlace.left, boxPlace.top - grow / 2,
                 boxPlace.right - boxPlace.left, boxPlace.bottom - boxPlace.top + grow, kKeep);
}

// The first dialog this thread initialises after the hook is set is the switches box: it is laid
// out as soon as the box has placed its text, before it shows.
LRESULT CALLBACK AfterBoxMessage(int code, WPARAM fromThread, LPARAM detail) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(detail);
    if (code == HC_ACTION && message->message == WM_INITDIALOG) {
        UnhookWindowsHookEx(gBoxHook);
        gBoxHook = nullptr;
        LayOutSwitchesBox(message->hwnd);
        return 0;
    }
    return CallNextHookEx(gBoxHook, code, fromThread, detail);
}

// The help text in a message box, laid out as it opens.
void ShowSwitches() {
    gBoxHook = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterBoxMessage, nullptr, GetCurrentThreadId());
    MessageBoxA(nullptr, SwitchHelpText(), "Velkor SFX", MB_ICONINFORMATION);
    if (gBoxHook != nullptr) UnhookWindowsHookEx(gBoxHook);
    gBoxHook = nullptr;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    StartProcess(GetCommandLineA());
    if (TheCommandLine().helpWanted) {
        ShowSwitches();
        EndProcess(Success);
    }
    ReadModuleNames();

    InstallWindowsFrontEnd(GetModuleHandleA(nullptr));
    LoadMessageTable(gRunState.moduleName, gRunState.moduleNameWide);
    StartRunLog();
    // The listing, the test and the version need no dialog.
    if (gErrorState.code != Success || RunReportingSwitches()) {
        FinishStoppedRun();
        FinishRun();
        ReleaseOle();
        EndProcess(gErrorState.code);
    }

    // A silent run opens no window unless something must be looked at.
    if (TheCommandLine().silentLevel == 1)
        RunWithoutWindow();
    else
        RunStartDialog();
    // A stopped run's end removed the temporary folder already.
    if (!FinishStoppedRun() && ScriptDecided().tempMode) RemoveTempFolder();
    ReleaseDialogImages();
    // Wipes the typed password, frees the script, turns a cancel into 255, marks the end.
    FinishRun();
    WaitForElevatedCopy();
    ReleaseOle();
    EndProcess(gErrorState.code);
}
