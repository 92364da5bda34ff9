// info_window.cpp -- the information window in the start dialog's text area, the progress bar,
// the message pump and the end of a stopped run.
#include <windows.h>
// The shell and control headers build on the types declared above.
#include <commctrl.h>
#include <richedit.h>

#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/message_table.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
#include "script/actions.h"
#include "ui/prompt_answers.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/html_view.h"
#include "ui/win32/windows_ui.h"

namespace {

// The caret goes here to reach the end: larger than any text, so no length is measured.
constexpr LPARAM kPastTheEnd = 100000000;
constexpr COLORREF kErrorColour = 0x0000A0;  // dark red: red 160, green 0, blue 0

HWND MainWindow() { return gWindowsUi.startDialog; }

void ApplyFormat(HWND text, CHARFORMATA& format) {
    SendMessageA(text, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void Insert(HWND text, const char* what) {
    SendMessageA(text, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(what));
}

void MoveCaretToEnd(HWND text) { SendMessageA(text, EM_SETSEL, kPastTheEnd, kPastTheEnd); }

// The status lines of members that follow each other quickly are held and go into the window
// together, one insertion for many lines: one insertion and one pumped message per member cost
// more than writing a small file does, and the cost of an insertion grows with the text. The
// window and its messages are seen to at least this often; a person sees no difference, and
// Cancel answers as fast.
constexpr DWORD kPumpIntervalMs = 50;
// Room for the held lines, "\r\n" between them; a line that does not fit sends them first.
constexpr size_t kHeldBytes = 16384;
// At most this many waiting messages are handled in one go, so that a flood of them cannot keep
// the run from going on.
constexpr int kMessagesPerPump = 64;

struct HeldLines {
    char text[kHeldBytes];
    size_t used;
};

HeldLines gHeld;
DWORD gLastPump;
bool gPumpedOnce;
uint32_t gShownPercent = ~0u;

void AppendToArea(bool isError, const char* text) {
    HWND area = GetDlgItem(MainWindow(), IDC_TEXT);
    if (!LinesShown()) {
        // The log takes the introduction's place for good.
        DestroyHtmlView(gWindowsUi.startTextView);
        ShowWindow(area, SW_SHOW);
        SendMessageA(area, EM_SETSEL, 0, -1);
        Insert(area, "");
        NoteLinesShown();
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

// The held lines go in as one information line with line breaks inside it: the same text in
// the same format as one insertion each.
void ShowHeldLines() {
    if (gHeld.used == 0) return;
    gHeld.used = 0;
    AppendToArea(false, gHeld.text);
}

void Hold(const char* line) {
    // A line holds at most 1023 characters, far less than the room.
    size_t length = TextLength(line);
    if (gHeld.used + 2 + length >= kHeldBytes) ShowHeldLines();
    if (gHeld.used != 0) {
        CopyBytes(gHeld.text + gHeld.used, "\r\n", 2);
        gHeld.used += 2;
    }
    CopyBytes(gHeld.text + gHeld.used, line, length + 1);
    gHeld.used += length;
}

bool PumpOne() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return false;
    if (GetMessageA(&message, nullptr, 0, 0) == -1) return false;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

// Every held line is shown before a message is handled: a click on Cancel may open a box.
void PumpWhenDue() {
    DWORD now = GetTickCount();
    if (gPumpedOnce && now - gLastPump < kPumpIntervalMs) return;
    gPumpedOnce = true;
    gLastPump = now;
    ShowHeldLines();
    int handled = 0;
    while (handled < kMessagesPerPump && PumpOne()) ++handled;
}

}  // namespace

void InfoFlushLines() { ShowHeldLines(); }

void InfoHoldLine(const char* text) { Hold(text); }

void InfoAppendLine(bool isError, const char* text) {
    ShowHeldLines();
    AppendToArea(isError, text);
}

bool InfoShowFileStatus(const char* name, bool skipped) {
    char line[1024];
    FormatText(line, MessageText(skipped ? kMsgSkipping : kMsgExtracting), name);
    Hold(line);
    PumpWhenDue();
    return RunGoesOn();
}

void InfoShowProgress(uint64_t done, uint64_t total) {
    // The bar is only told when its position changes.
    uint32_t percent = ProgressPercent(done, total);
    if (percent != gShownPercent) {
        gShownPercent = percent;
        SendDlgItemMessageA(MainWindow(), IDC_PROGRESS, PBM_SETPOS, percent, 0);
    }
    PumpWhenDue();
}

// The engine's pump between members and data blocks.
void InfoPumpOneMessage() { PumpWhenDue(); }

void InfoFinishAfterFatalError() {
    // An unattended run ends here with its code; nobody is there to read the lines.
    HWND dialog = TheCommandLine().unattended ? nullptr : MainWindow();
    EnterErrorCloseMode();
    if (dialog != nullptr) SetDlgItemTextA(dialog, IDOK, MessageText(kMsgClose));
    if (dialog != nullptr) {
        // Install disabled the button before the run began.
        EnableControl(dialog, IDOK, true);
        RevealStartDialog(dialog);
        // Nothing on screen would explain the wait: close at once.
        if (gRunState.scriptLength == 0 && !LinesShown()) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        while (!RunFinished()) {
            // Sleeps until something arrives instead of spinning over an empty queue.
            MSG message;
            if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
            PumpOne();
        }
    }
    if (ScriptDecided().tempMode) RemoveTempFolder();
}

void* StartDialogWindow() { return gWindowsUi.startDialog; }

void InstallWindowsFrontEnd(HINSTANCE module) {
    gWindowsUi.module = module;
    static const FrontEnd kWindowsFrontEnd = {
        DialogAskReplace,   DialogAskPassword,  InfoShowFileStatus,        InfoShowProgress,
        InfoPumpOneMessage, InfoAppendLine,     InfoFinishAfterFatalError, InfoFlushLines,
        StartDialogWindow,  SettledReplaceReply};
    UseFrontEnd(&kWindowsFrontEnd);
}
