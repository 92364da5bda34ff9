// prompt_dialogs.cpp -- the questions the engine asks while extracting: replace, skip or rename
// an existing file, and the password of an encrypted member, as modal dialogs owned by the
// start dialog. The answers that hold for the rest of the process are prompt_answers.cpp's.
#include <windows.h>
// The shell header builds on the types declared above.
#include <shellapi.h>

#include "platform/path.h"
#include "platform/strings.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"
#include "ui/prompt_answers.h"
#include "ui/win32/dialog_localize.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/prompt_format.h"
#include "ui/win32/windows_ui.h"

namespace {

// What the password dialog shows and where it puts the typed text.
struct PasswordQuestionText {
    // May be null; the dialog then shows an empty name.
    const char* memberName;
    // The caller's buffer, with room for kTypedPasswordSize bytes including the terminator;
    // written only on OK.
    char* typed;
};

HINSTANCE ModuleInstance() { return gWindowsUi.module; }
HWND StartDialog() { return gWindowsUi.startDialog; }

// The high half is widened before the shift, because shifting a 32-bit DWORD by 32 is undefined.
// High 1 and low 0 give 4294967296.
uint64_t Join32(DWORD high, DWORD low) { return static_cast<uint64_t>(high) << 32 | low; }

// Fills the old file's half from the disk and the new file's half from the question. Fields that
// are not set here keep the template's text.
void InitReplaceDialog(HWND dialog, const ReplaceQuestionText& question) {
    char name[kPathSize];
    // The slashes are turned in a copy, so the question's own name stays as it was given.
    CopyTextBounded(name, question.name, sizeof name);
    ToBackslashes(name, nullptr, 0);
    SetDlgItemTextA(dialog, IDC_REPLACE_NAME, name);

    // Zeroed so that hIcon is still null when the shell call fails; the second icon field tests it
    // again further down.
    SHFILEINFOA info{};
    if (SHGetFileInfoA(name, 0, &info, sizeof info, SHGFI_ICON) != 0 && info.hIcon != nullptr)
        SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(info.hIcon), 0);

    WIN32_FIND_DATAA found;
    // One search gives attributes, time and size without opening the file, so a file locked by
    // another program can be described too.
    HANDLE search = FindFirstFileA(name, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

    // One buffer serves all the texts in turn; the format functions expect 1024 bytes.
    char text[kPathSize];
    FILETIME local;
    // The disk's time is UTC, while FormatLocalTimeText takes a time that is already local.
    if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local)) {
        FormatLocalTimeText(Join32(local.dwHighDateTime, local.dwLowDateTime), text);
        SetDlgItemTextA(dialog, IDC_REPLACE_OLD_TIME, text);
    }
    // The size fields of a folder's entry carry no meaning, so its size field is left alone.
    if (!isFolder) {
        FormatSizeText(Join32(found.nFileSizeHigh, found.nFileSizeLow), text);
        SetDlgItemTextA(dialog, IDC_REPLACE_OLD_SIZE, text);
    }
    if (info.hIcon != nullptr)
        SendDlgItemMessageA(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(info.hIcon), 0);
    // No time-zone step here: the DOS value is taken as it stands, date in the high half.
    // 0x582163C0 is 1 January 2024, 12:30.
    FormatDosTimeText(question.newDosDateTime, text);
    SetDlgItemTextA(dialog, IDC_REPLACE_NEW_TIME, text);
    // An existing file gets a new size even when that is 0. Where a folder stands on the disk, a
    // new size of 0 is left out but one of 500 is shown.
    if (!isFolder || question.newSize != 0) {
        FormatSizeText(question.newSize, text);
        SetDlgItemTextA(dialog, IDC_REPLACE_NEW_SIZE, text);
    }
}

// The dialog's answer for a command, or 0 for a command that is none.
int ReplaceAnswerOf(int command) {
    switch (command) {
        case IDC_REPLACE_YES:
            return AnswerYes;
        case IDC_REPLACE_NO:
            return AnswerNo;
        case IDC_REPLACE_YES_ALL:
            return AnswerYesToAll;
        case IDC_REPLACE_RENAME:
            return AnswerRename;
        case IDC_REPLACE_CANCEL:
        // Esc and the close box arrive as IDCANCEL and count as the Cancel button.
        case IDCANCEL:
            return AnswerCancel;
        case IDC_REPLACE_NO_ALL:
            return AnswerNoToAll;
        default:
            // ReplaceDialogProc reads 0 as "keep the dialog open", so no answer may have the value
            // 0.
            return 0;
    }
}

INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    LocalizeDialog(dialog, message, "REPLACEFILEDLG");
    switch (message) {
        case WM_INITDIALOG:
            InitReplaceDialog(dialog, *reinterpret_cast<const ReplaceQuestionText*>(lParam));
            return TRUE;
        case WM_COMMAND: {
            int answer = ReplaceAnswerOf(LOWORD(wParam));
            if (answer == 0) return FALSE;
            // One icon stands in both fields; the shell made it for this dialog alone.
            HICON icon = reinterpret_cast<HICON>(
                SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0));
            if (icon != nullptr) DestroyIcon(icon);
            EndDialog(dialog, answer);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    LocalizeDialog(dialog, message, "RENAMEDLG");
    switch (message) {
        case WM_INITDIALOG: {
            char* name = reinterpret_cast<char*>(lParam);
            SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
            SetDlgItemTextA(dialog, IDC_RENAME_OLD, name);
            SetDlgItemTextA(dialog, IDC_RENAME_NEW, name);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: {
                    // An empty name leaves the buffer as it was, so that the question that comes
                    // back shows the same file again.
                    char newName[kRenameSize];
                    GetDlgItemTextA(dialog, IDC_RENAME_NEW, newName, sizeof newName);
                    if (newName[0] == 0) {
                        EndDialog(dialog, 0);
                        return TRUE;
                    }
                    char* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
                    CopyTextBounded(name, newName, kPathSize);
                    EndDialog(dialog, 1);
                    return TRUE;
                }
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

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    LocalizeDialog(dialog, message, "GETPASSWORD1");
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
            const char* memberName =
                reinterpret_cast<const PasswordQuestionText*>(lParam)->memberName;
            SetDlgItemTextA(dialog, IDC_PASSWORD_NAME, memberName != nullptr ? memberName : "");
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: {
                    auto* question = reinterpret_cast<PasswordQuestionText*>(
                        GetWindowLongPtrA(dialog, GWLP_USERDATA));
                    GetDlgItemTextA(dialog, IDC_PASSWORD, question->typed, kTypedPasswordSize);
                    EndDialog(dialog, 1);
                    return TRUE;
                }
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

int AskReplaceQuestion(const ReplaceQuestionText& question) {
    return static_cast<int>(DialogBoxParamA(ModuleInstance(), "REPLACEFILEDLG", StartDialog(),
                                            ReplaceDialogProc,
                                            reinterpret_cast<LPARAM>(&question)));
}

bool AskNewName(char* nameBuffer) {
    // Only OK with a name ends with 1. Cancel gives 0 and a dialog that cannot be created gives
    // -1, so a test for non-zero would take that failure for a new name.
    return DialogBoxParamA(ModuleInstance(), "RENAMEDLG", StartDialog(), RenameDialogProc,
                           reinterpret_cast<LPARAM>(nameBuffer)) == 1;
}

// Cancelled, and a dialog that could not be shown, give false.
bool AskTypedPassword(const char* memberName, bool, char* typed) {
    PasswordQuestionText question = {memberName, typed};
    return DialogBoxParamA(ModuleInstance(), "GETPASSWORD1", StartDialog(), PasswordDialogProc,
                           reinterpret_cast<LPARAM>(&question)) == 1;
}

}  // namespace

void DialogAskReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime) {
    // The dialogs are handed over as functions, so AnswerReplace decides whether a question is
    // shown at all.
    AnswerReplace(reply, nameBuffer, newSize, newDosDateTime, AskReplaceQuestion, AskNewName);
}

bool DialogAskPassword(const char* memberName, char* buffer, int length) {
    return AnswerPassword(memberName, buffer, length, AskTypedPassword, true);
}
