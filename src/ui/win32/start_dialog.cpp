// start_dialog.cpp -- the start dialog: reads and runs the script's first passes, shows the
// introduction and the licence, checks the destination (relaunching elevated when it needs
// administrator rights), runs the installation inside its Install handler and breaks off on
// Cancel. At level 1 it stays out of sight unless errors must be looked at.
#include <windows.h>
// The shell and control headers build on the types declared above.
#include <richedit.h>
#include <shellapi.h>

#include "install/relaunch.h"
#include "install/sequence.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "platform/win32/system_library.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_control.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
#include "script/actions.h"
#include "script/script.h"
#include "ui/win32/dialog_localize.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/html_view.h"
#include "ui/win32/logo.h"
#include "ui/win32/windows_ui.h"

namespace {

// The log of a long installation must fit: the rich edit's default limit is 32 K characters.
constexpr LPARAM kTextAreaLimit = 0x400000;
// Child, visible, border, vertical scroll bar, tab stop, read-only, auto vertical scroll,
// multi-line.
constexpr DWORD kTextAreaStyle = 0x50A10844;

// The caret goes here to reach the end: larger than any text, so no length is measured.
constexpr LPARAM kPastTheEnd = 100000000;

// While set, the dialog refuses to be shown. The template makes the dialog visible, and the
// dialog manager shows it once its initialisation returns even when that initialisation ended
// it (a level-1 run, a declined licence): the window would flash up, and the system would wait
// for it to go before the process ends.
bool gKeepHidden;
bool gEnded;

// Close mode: the Install button reads Close, and pressing it ends the dialog. During an error
// exit's finishing step, the dialog's end also finishes the run. Written only in this file.
bool gCloseMode;
bool gStopEnding;

// The elevated copy started by RelaunchElevated (a process handle), until it ended.
HANDLE gElevatedProcess;

void EndStartDialog(HWND dialog, INT_PTR result) {
    gEnded = true;
    EndDialog(dialog, result);
}

HWND TextArea(HWND dialog) { return GetDlgItem(dialog, IDC_TEXT); }

// The template's plain edit control gives way to a rich edit control at the same place, in the
// same tab position, with the same id and font, so that error lines can be bold and coloured.
void ReplaceTextArea(HWND dialog) {
    HWND old = TextArea(dialog);
    RECT box;
    GetWindowRect(old, &box);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    HWND rich = nullptr;
    // riched20.dll registers the first class, riched32.dll the second.
    static const char* const kClassNames[] = {"RichEdit20A", "RichEdit"};
    for (const char* className : kClassNames) {
        rich = CreateWindowExA(0, className, "", kTextAreaStyle, box.left, box.top,
                               box.right - box.left + 1, box.bottom - box.top + 1, dialog,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TEXT)),
                               gWindowsUi.module, nullptr);
        if (rich != nullptr) break;
    }
    if (rich == nullptr) return;
    SetWindowPos(rich, old, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
    DestroyWindow(old);
    SendMessageA(rich, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    SendMessageA(rich, EM_EXLIMITTEXT, 0, kTextAreaLimit);
}

void ShowStartText(HWND dialog, const char* text) {
    CreateHtmlView(gWindowsUi.startTextView, gWindowsUi.module, TextArea(dialog), text);
}

void ShowDefaultIntroduction(HWND dialog) {
    // Six texts of at most 511 characters, each after one blank.
    char text[(kMsgIntroLast - kMsgIntroFirst + 1) * 512 + 1];
    text[0] = 0;
    for (int id = kMsgIntroFirst; id <= kMsgIntroLast; ++id) {
        AppendText(text, " ");
        AppendText(text, MessageText(id));
    }
    if (ScriptDecided().silentLevel == 0) ShowStartText(dialog, text);
}

void ShowScriptStartText(void* window) {
    if (ScriptDecided().startText != nullptr && ScriptDecided().silentLevel == 0)
        ShowStartText(static_cast<HWND>(window), ScriptDecided().startText);
}

void ShowIntroduction(void* window) { ShowDefaultIntroduction(static_cast<HWND>(window)); }

bool AskLicense() {
    return DialogBoxParamA(gWindowsUi.module, "LICENSEDLG", nullptr, LicenseDialogProc, 0) != 0;
}

// An unattended run (-y) shows no box: nobody would be there to answer it.
void ShowErrorBox(HWND dialog, const char* text) {
    if (TheCommandLine().unattended) return;
    InfoFlushLines();
    MessageBoxA(dialog, text, MessageText(kMsgErrorCaption), MB_ICONEXCLAMATION);
}

void ReportFolderError(void* window, const char* text) {
    char shown[kPathSize + 512];
    TextWithFailureReason(text, shown, sizeof shown);
    ShowErrorBox(static_cast<HWND>(window), shown);
    NoteErrorShownInBox();
}

InstallFrontEnd DialogFrontEnd(HWND dialog) {
    return InstallFrontEnd{dialog, ShowScriptStartText, ShowIntroduction, AskLicense,
                           ReportFolderError};
}

void FinishInstall(HWND dialog, int32_t cancel);

// A run without the dialog kept its lines for this: the dialog opens with them, in Close mode.
void ReviewLines(HWND dialog) {
    SetDlgItemTextA(dialog, IDC_DESTINATION, HeadlessDestination());
    if (WindowlessCaption()[0] != 0) SetWindowTextA(dialog, WindowlessCaption());
    EnableControl(dialog, IDC_BROWSE, false);
    EnableControl(dialog, IDC_DESTINATION, false);
    ReplayHeldLines();
    if (!gStopEnding) {
        FinishInstall(dialog, CurrentCancelState());
        return;
    }
    SetDlgItemTextA(dialog, IDOK, MessageText(kMsgClose));
    RevealStartDialog(dialog);
}

void InitStartDialog(HWND dialog, LPARAM mode) {
    gKeepHidden = true;
    gEnded = false;
    gWindowsUi.startDialog = dialog;
    SetDialogImages(dialog, IDC_START_LOGO);
    ScaleDialogBitmaps(dialog);
    ReplaceTextArea(dialog);
    if (mode == kReviewHeldLines) {
        ReviewLines(dialog);
        return;
    }

    char destination[kPathSize];
    if (TheCommandLine().destination[0] != 0)
        CopyTextBounded(destination, TheCommandLine().destination, sizeof destination);
    else if (GetCurrentDirectoryA(sizeof destination, destination) >= sizeof destination)
        destination[0] = 0;
    SetDlgItemTextA(dialog, IDC_DESTINATION, destination);
    EnableAutoComplete(GetDlgItem(dialog, IDC_DESTINATION));

    if (!RunFirstPasses(DialogFrontEnd(dialog))) {
        // A damaged or cut installer: the dialog shows why, in Close mode, as after an error
        // exit; a declined licence, and a run nobody watches, end at once.
        if (!RunGoesOn() || gErrorState.code == Success || TheCommandLine().unattended) {
            EndStartDialog(dialog, 1);
            return;
        }
        EnterErrorCloseMode();
        EnableControl(dialog, IDC_BROWSE, false);
        EnableControl(dialog, IDC_DESTINATION, false);
        SetDlgItemTextA(dialog, IDOK, MessageText(kMsgClose));
        RevealStartDialog(dialog);
        return;
    }

    if (ScriptDecided().silentLevel == 2) EnableControl(dialog, IDC_DESTINATION, false);
    if (ScriptDecided().tempMode) {
        EnableControl(dialog, IDC_BROWSE, false);
        EnableControl(dialog, IDC_DESTINATION, false);
    }
    // Level 1 installs before the dialog ever appears; the others show it first. An
    // unattended run starts by itself at every level.
    bool starts = ScriptDecided().silentLevel != 0 || TheCommandLine().unattended;
    if (starts && RunGoesOn()) {
        if (ScriptDecided().silentLevel == 1)
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        else
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    if (gStopEnding) SetDlgItemTextA(dialog, IDOK, MessageText(kMsgClose));
    if (ScriptDecided().silentLevel != 1 && !gEnded) gKeepHidden = false;
}

// The dialog refuses to be shown while it is kept hidden.
void OnWindowPosChanging(WINDOWPOS* position) {
    if (gKeepHidden) position->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
}

// The end of an Install press: the dialog ends unless error lines are to be looked at.
// An unattended run never stays in Close mode: the lines are in the exit code.
void FinishInstall(HWND dialog, int32_t cancel) {
    if (ShownErrorCount() <= 0 || cancel != 0 || TheCommandLine().unattended) {
        EndStartDialog(dialog, 1);
        return;
    }
    gCloseMode = true;
    SetDlgItemTextA(dialog, IDOK, MessageText(kMsgClose));
    EnableControl(dialog, IDOK, true);
    int id = kMsgErrorsEncountered;
    if (gErrorState.code == CreateError) id = kMsgFilesNotCreated;
    if (gErrorState.code == CrcError) id = kMsgFilesCorrupt;
    if (FailuresAreWrongPassword()) id = kMsgPasswordProbablyWrong;
    NoteClosingText(MessageText(id));
    ShowErrorBox(dialog, MessageText(id));
    // After the box: its end gives the focus back to the log, which selects it all.
    RevealStartDialog(dialog);
}

void Install(HWND dialog, const char* destination) {
    EnableControl(dialog, IDC_BROWSE, false);
    EnableControl(dialog, IDC_DESTINATION, false);
    EnableControl(dialog, IDOK, false);
    static_cast<void>(RunInstallation(DialogFrontEnd(dialog), destination));
    EnableControl(dialog, IDOK, true);
    FinishInstall(dialog, CurrentCancelState());
}

void OnInstall(HWND dialog) {
    char destination[kPathSize];
    GetDlgItemTextA(dialog, IDC_DESTINATION, destination, sizeof destination);
    if (gCloseMode) {
        if (gStopEnding) MarkRunFinished();
        EndStartDialog(dialog, 1);
        return;
    }
    if (gStopEnding) {
        MarkRunFinished();
        FinishInstall(dialog, CurrentCancelState());
        return;
    }
    HWND area = TextArea(dialog);
    if (ShownErrorCount() == 0) {
        SendMessageA(area, EM_SETSEL, 0, -1);
        SendMessageA(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    }
    SetFocus(area);

    bool probe = OsMajorVersion() != 0 && !TheCommandLine().noElevation;
    DestinationResult entered = EnterDestination(destination, probe);
    if (entered == DestinationResult::Entered) {
        Install(dialog, destination);
        return;
    }
    // Verify found the archive damaged: nothing was created; its lines stay to be read.
    if (entered == DestinationResult::ArchiveDamaged) {
        FinishInstall(dialog, CurrentCancelState());
        return;
    }
    if (entered == DestinationResult::NeedsElevation && !TheCommandLine().noElevation &&
        RelaunchElevated(dialog, destination)) {
        EndStartDialog(dialog, 0);
        return;
    }
    ReportDestinationFailure(DialogFrontEnd(dialog), destination);
    EndStartDialog(dialog, 0);
}

void OnCancel(HWND dialog) {
    // The end of a stopped run leaves the extraction for good: Cancel then ends the dialog.
    if (InstallationRunning() && !gStopEnding) {
        RequestCancel();
        // The error lines stay to be read; the Install handler finishes the run.
        if (ShownErrorCount() != 0) return;
    }
    // During an installation this also breaks the run; the dialog goes once Install returns.
    MarkRunFinished();
    EndStartDialog(dialog, 0);
}

void OnBrowse(HWND dialog) {
    char folder[kPathSize];
    if (BrowseForFolder(dialog, MessageText(kMsgBrowseTitle), folder))
        SetDlgItemTextA(dialog, IDC_DESTINATION, folder);
}

}  // namespace

// Starts this program again with administrator rights and the same choices; true when the
// elevated copy runs.
bool RelaunchElevated(HWND dialog, const char* destination) {
    char program[kPathSize];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) return false;
    static char parameters[kRelaunchParametersSize];
    FormatRelaunchParameters(destination, RunPassword(), TheCommandLine().setupParameters,
                             TheCommandLine().unattended, TheCommandLine().waitForSetup,
                             TheCommandLine().workers, parameters, sizeof parameters);
    SHELLEXECUTEINFOA execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOCLOSEPROCESS;
    execute.hwnd = dialog;
    execute.lpVerb = "runas";
    execute.lpFile = program;
    execute.lpParameters = parameters;
    execute.lpDirectory = ".";
    execute.nShow = SW_SHOWNORMAL;
    InitializeOleOnce();
    bool started = ShellExecuteExA(&execute) != FALSE;
    // The parameters may hold the password.
    FillBytes(parameters, 0, sizeof parameters);
    if (!started) return false;
    WaitForInputIdle(execute.hProcess, 10000);
    Sleep(500);
    gElevatedProcess = execute.hProcess;
    NoteElevatedCopyRuns();
    return true;
}

void ReviewHeldLines() {
    LoadControlLibraries();
    DialogBoxParamA(gWindowsUi.module, "STARTDLG", nullptr, StartDialogProc, kReviewHeldLines);
    gWindowsUi.startDialog = nullptr;
    UnloadControlLibraries();
}

void EnterErrorCloseMode() {
    gCloseMode = true;
    gStopEnding = true;
}

// The elevated copy shows its own dialog; this process only keeps its queue from filling up,
// and ends with the elevated copy's exit code, which tells how the installation went.
void WaitForElevatedCopy() {
    HANDLE process = gElevatedProcess;
    if (process == nullptr) return;
    while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    }
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code))
        gErrorState.code = static_cast<int32_t>(code);
    else
        gErrorState.code = FatalError;
    CloseHandle(process);
    gElevatedProcess = nullptr;
}

namespace {

HtmlView gStartTextView;
HtmlView gLicenseTextView;

}  // namespace

// A dialog that cannot even be created (no display, a broken template) installs nothing; that
// must not end as a success.
void RunStartDialog() {
    LoadControlLibraries();
    gStartTextView = HtmlView{};
    gLicenseTextView = HtmlView{};
    // The display scale in percent, 100 at 96 dots per inch.
    gStartTextView.zoom = gLicenseTextView.zoom = static_cast<uint32_t>(ScaleX(100));
    gWindowsUi.startTextView = &gStartTextView;
    gWindowsUi.licenseTextView = &gLicenseTextView;

    if (DialogBoxParamA(gWindowsUi.module, "STARTDLG", nullptr, StartDialogProc, 0) == -1)
        RecordError(FatalError);

    gWindowsUi.startDialog = nullptr;
    HtmlView* views[] = {&gStartTextView, &gLicenseTextView};
    for (HtmlView* view : views) {
        if (view->oleReady) OleUninitialize();
        *view = HtmlView{};
    }
    gWindowsUi.startTextView = nullptr;
    gWindowsUi.licenseTextView = nullptr;
    UnloadControlLibraries();
}

void RevealStartDialog(HWND dialog) {
    gKeepHidden = false;
    if (!IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    // Shown or given back the focus, the dialog hands it to the log, which selects all of it
    // and hides the dark-red error lines under the selection; a posted caret move arrives
    // after that.
    PostMessageA(TextArea(dialog), EM_SETSEL, kPastTheEnd, kPastTheEnd);
}

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    LocalizeDialog(dialog, message, "STARTDLG");
    switch (message) {
        case WM_INITDIALOG:
            InitStartDialog(dialog, lParam);
            return TRUE;
        case WM_WINDOWPOSCHANGING:
            OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    OnInstall(dialog);
                    return TRUE;
                case IDCANCEL:
                    OnCancel(dialog);
                    return TRUE;
                case IDC_BROWSE:
                    OnBrowse(dialog);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}
