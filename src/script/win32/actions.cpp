// actions.cpp (win32) -- the script actions through the shell, COM, the registry and the
// process calls: started programs, shortcuts, deletion, the temporary folder, the saved path.
#include "script/actions.h"

#include <windows.h>
// The shell and COM headers build on the types declared above.
#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "platform/win32/system_library.h"
#include "platform/win32/system_name.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/run_control.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
#include "script/action_rules.h"

// The start dialog's ids.
#include "resource.h"

namespace {

constexpr const char* kSavedPathKey = "Software\\Velkor SFX";

constexpr size_t kQuestionLimit = 2048;

// SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI
constexpr ULONG kExecuteMask = 0x5C0;

// Waits for a started program, keeping the queue from filling up: its messages are dropped,
// not dispatched, so no button of the hidden dialog can act meanwhile.
void WaitForProgram(HANDLE process) {
    WaitForInputIdle(process, 2000);
    while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    }
}

// A file that cannot be deleted (in use) is moved out of the way under the first free
// "<name>.<n>.tmp" and left for the system to delete at the next restart; one that cannot even
// be moved (held without delete sharing) is left there under its own name. A folder that still
// holds such files keeps its name, under which they were left, and goes at the restart after
// them.
void MoveAsideForRestart(const char* name, bool isFolder) {
    // The wide calls, which take a name past the plain limit in its long form.
    WideChar fromWide[kPathSize];
    SystemName fromName(reinterpret_cast<wchar_t*>(WideOrConverted(name, nullptr, fromWide)));
    if (isFolder) {
        if (OsMajorVersion() != 0)
            MoveFileExW(fromName.wide(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        return;
    }
    char aside[kPathSize];
    for (int n = 0;; ++n) {
        FormatText(aside, "%s.%d.tmp", name, n);
        if (GetAttributes(aside, nullptr) == kInvalidAttributes) break;
    }
    if (OsMajorVersion() == 0) {
        MoveFileA(name, aside);
        return;
    }
    WideChar toWide[kPathSize];
    SystemName toName(reinterpret_cast<wchar_t*>(WideOrConverted(aside, nullptr, toWide)));
    if (MoveFileW(fromName.wide(), toName.wide()))
        MoveFileExW(toName.wide(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    else
        MoveFileExW(fromName.wide(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Finds a program the archive did not bring in the system folder, the Windows folder and the
// folders of PATH that are full paths, in that order; ".exe" is tried when the name has no
// extension. False when none holds it.
bool FindSystemProgram(const char* name, char* out) {
    static char folders[8192];
    char* end = folders;
    char* const limit = folders + sizeof folders - kPathSize - 2;
    UINT n = GetSystemDirectoryA(end, kPathSize);
    if (n > 0 && n < static_cast<UINT>(kPathSize)) {
        end += n;
        *end++ = ';';
    }
    n = GetWindowsDirectoryA(end, kPathSize);
    if (n > 0 && n < static_cast<UINT>(kPathSize)) {
        end += n;
        *end++ = ';';
    }
    static char pathVariable[32768];
    DWORD length = GetEnvironmentVariableA("PATH", pathVariable, sizeof pathVariable);
    if (length >= sizeof pathVariable) length = 0;
    pathVariable[length] = 0;
    for (char* entry = pathVariable; *entry != 0 && end < limit;) {
        char* next = entry;
        while (*next != 0 && *next != ';') ++next;
        const size_t entryLength = static_cast<size_t>(next - entry);
        // Only full paths: a relative entry ("." or empty) would mean the current folder.
        const bool full = entryLength >= 3 && ((entry[1] == ':' && IsPathSeparator(entry[2])) ||
                                               (entry[0] == '\\' && entry[1] == '\\'));
        if (full && entryLength < static_cast<size_t>(kPathSize)) {
            CopyBytes(end, entry, entryLength);
            end += entryLength;
            *end++ = ';';
        }
        entry = *next == ';' ? next + 1 : next;
    }
    *end = 0;
    char* namePart = nullptr;
    DWORD found = SearchPathA(folders, name, ".exe", kPathSize, out, &namePart);
    return found != 0 && found < static_cast<DWORD>(kPathSize);
}

// The program a bare name is registered as under the shell's App Paths key, the user's entry
// before the machine's; ".exe" is tried when the name has no extension. This is the shell's
// own last place to look, taken here without the folders it searches first, the installer's
// own among them. False when neither names one.
bool FindAppPathsProgram(const char* name, char* out) {
    char names[2][kPathSize];
    CopyTextBounded(names[0], name, kPathSize);
    names[1][0] = 0;
    if (ExtensionOf(name) == nullptr) FormatText(names[1], "%s.exe", name);
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    for (const char* candidate : names) {
        if (candidate[0] == 0) continue;
        char key[kPathSize + 64];
        FormatText(key, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%s", candidate);
        for (HKEY root : roots) {
            HKEY opened;
            if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) continue;
            char value[kPathSize];
            DWORD type = 0;
            DWORD size = sizeof value - 1;
            const bool read =
                RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value),
                                 &size) == ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ);
            RegCloseKey(opened);
            if (!read) continue;
            value[size < sizeof value ? size : sizeof value - 1] = 0;
            // The value may be quoted, and an expandable one names variables.
            char* path = value;
            if (path[0] == '"') {
                ++path;
                char* close = path;
                while (*close != 0 && *close != '"') ++close;
                *close = 0;
            }
            DWORD length = ExpandEnvironmentStringsA(path, out, kPathSize);
            if (length == 0 || length > static_cast<DWORD>(kPathSize)) continue;
            // Only a full path: a bare name here would send the shell searching again.
            if (!((out[0] != 0 && out[1] == ':' && IsPathSeparator(out[2])) ||
                  (out[0] == '\\' && out[1] == '\\')))
                continue;
            return true;
        }
    }
    return false;
}

// The shell's starting of call.file: the first try shows nothing; the second, with the text as
// the script wrote it, lets the shell say itself why it cannot be started, unless nobody is
// there to read it (-s, -y). The system's error of the failure is left in error.
bool ShellStart(SHELLEXECUTEINFOA& info, ProgramCall& call, uint32_t& error) {
    if (ShellExecuteExA(&info)) return true;
    error = GetLastError();
    if (!TheCommandLine().silent && !TheCommandLine().unattended)
        info.fMask &= ~static_cast<ULONG>(SEE_MASK_FLAG_NO_UI);
    info.lpFile = call.fallback;
    if (ShellExecuteExA(&info)) return true;
    if (GetLastError() != 0) error = GetLastError();
    return false;
}

}  // namespace

void RunProgram(char* command, bool isPresetup) {
    const char* kind = isPresetup ? "Presetup" : "Setup";
    if (TextLength(command) >= static_cast<size_t>(kProgramTextLimit)) {
        WarnActionFailed(kind, "", 0, "refused: the text is too long");
        return;
    }
    char given[kPathSize];
    CopyTextBounded(given, command, kPathSize);
    ProgramCall call;
    if (!PrepareProgramCall(command, isPresetup, TheCommandLine().setupParameters, &call)) {
        WarnActionFailed(kind, given, ERROR_FILE_NOT_FOUND, "not found");
        return;
    }
    if (call.onlyFromSystem) {
        char found[kPathSize];
        if (!FindSystemProgram(call.file, found) && !FindAppPathsProgram(call.file, found)) {
            WarnActionFailed(kind, call.file, ERROR_FILE_NOT_FOUND, "not found");
            return;
        }
        CopyTextBounded(call.file, found, kPathSize);
        CopyTextBounded(call.fallback, found, kPathSize);
    }

    // No directory: the program starts in the current directory, the destination.
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = kExecuteMask;
    info.lpVerb = call.verb;
    info.lpFile = call.file;
    info.lpParameters = call.parameters[0] != 0 ? call.parameters : nullptr;
    info.nShow = SW_SHOWNORMAL;
    // The shell may hand the file to an extension of its own, which needs COM on this thread.
    InitializeOleOnce();
    uint32_t error = 0;
    if (!ShellStart(info, call, error)) {
        WarnActionFailed(kind, call.file, error, "failed");
        return;
    }

    HWND window = static_cast<HWND>(FrontEndWindow());
    bool hidden = false;
    const bool waitedSetup = !isPresetup && ScriptDecided().waitForSetup;
    if (ScriptDecided().tempMode || isPresetup || waitedSetup) {
        if (window != nullptr && IsWindowVisible(window)) {
            ShowWindow(window, SW_HIDE);
            hidden = true;
        }
        // A document handed to a program that was already running gives no process.
        if (info.hProcess != nullptr) {
            if (waitedSetup) LogAction(kind, call.file, "waiting");
            WaitForProgram(info.hProcess);
        }
    }
    char result[32];
    DWORD exitCode = 0;
    if (info.hProcess != nullptr && GetExitCodeProcess(info.hProcess, &exitCode) &&
        exitCode != STILL_ACTIVE) {
        FormatText(result, "exit %lu", static_cast<unsigned long>(exitCode));
        if (waitedSetup) NoteSetupExitCode(static_cast<int32_t>(exitCode));
    } else {
        CopyTextBounded(result, "started", sizeof result);
    }
    LogAction(kind, call.file, result);
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    const uint32_t pause = PauseAfterProgram(call.file, isPresetup, ScriptDecided().tempMode);
    if (pause != 0) Sleep(pause);
    if (hidden) ShowWindow(window, SW_SHOWNORMAL);
}

void SpecialFolderPath(int id, char* out) {
    out[0] = 0;
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, id, &items)) || items == nullptr) return;
    if (!SHGetPathFromIDListA(items, out)) out[0] = 0;
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
        allocator->Free(items);
        allocator->Release();
    }
}

bool CreateShortcut(const char* target, const char* link, const char* description, const char* icon,
                    const char* arguments) {
    OleInitialize(nullptr);
    bool saved = false;
    IShellLinkA* shellLink = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&shellLink)))) {
        shellLink->SetPath(target);
        shellLink->SetDescription(description != nullptr ? description : "");
        if (icon != nullptr) shellLink->SetIconLocation(icon, 0);
        if (arguments != nullptr) shellLink->SetArguments(arguments);
        char folder[kPathSize];
        CopyTextBounded(folder, target, kPathSize);
        RemoveNamePart(folder);
        if (folder[0] != 0) shellLink->SetWorkingDirectory(folder);

        IPersistFile* file = nullptr;
        if (SUCCEEDED(
                shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // The link's own path in MAX_PATH units at most: the shell's link files take no
            // longer path, whatever the files the installer writes take.
            WCHAR wideLink[MAX_PATH];
            if (MultiByteToWideChar(CP_ACP, 0, link, -1, wideLink, MAX_PATH) == 0) wideLink[0] = 0;
            saved = SUCCEEDED(file->Save(wideLink, TRUE));
            file->Release();
        }
        shellLink->Release();
    }
    OleUninitialize();
    return saved;
}

void ShortcutAction(char (*fields)[kScriptLineLimit]) {
    char target[kPathSize];
    char arguments[kPathSize];
    SplitShortcutTarget(fields[1], target, arguments);
    char icon[kPathSize];
    if (fields[5][0] != 0) FullPathName(fields[5], icon);
    FullPathName(target, target);

    char special[kPathSize];
    SpecialFolderPath(ShortcutFolderId(fields[0]), special);
    char linkFolder[kPathSize];
    char link[kPathSize];
    if (!ShortcutLinkPath(special, fields, linkFolder, link)) {
        if (special[0] == 0)
            WarnActionFailed("Shortcut", fields[1], 0, "failed: no special folder");
        else
            LogAction("Shortcut", fields[2], "refused: the folder leaves the special folder");
        return;
    }
    CreatePath(link, nullptr, true);
    const bool created =
        CreateShortcut(target, link, fields[3][0] != 0 ? fields[3] : nullptr,
                       fields[5][0] != 0 ? icon : nullptr, arguments[0] != 0 ? arguments : nullptr);
    if (created)
        LogAction("Shortcut", link, "created");
    else
        WarnActionFailed("Shortcut", link, 0, "failed");
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, linkFolder, nullptr);
}

void DeleteAction(const char* value) {
    LogAction("Delete", value, DeleteResultText(DeleteInDestination(value, MoveAsideForRestart)));
}

void TempModeAction(void* window, const char* value, char (*fields)[kScriptLineLimit], int phase) {
    // The preparing pass's TempMode is the interpreter's own: it records the decision.
    if (phase != PhaseAfterLicense) return;

    char temp[kPathSize];
    DWORD length = GetTempPathA(kPathSize, temp);
    if (length == 0 || length >= static_cast<DWORD>(kPathSize)) temp[0] = 0;
    char folder[kPathSize];
    FirstFreeTempFolder(temp, folder);
    LogAction("TempMode", folder, "chosen");
    HWND dialog = static_cast<HWND>(window);
    SetDestinationBox(dialog, folder);
    // A silent or unattended run takes the temporary folder without asking.
    if (value[0] == 0 || TheCommandLine().silent || TheCommandLine().unattended) return;

    static char question[kScriptLineLimit];
    static char title[kScriptLineLimit];
    SplitTempQuestion(value, fields, question, title);
    UnescapeQuestion(question);
    if (TextLength(question) > kQuestionLimit) question[kQuestionLimit] = 0;
    FlushLines();
    if (MessageBoxA(dialog, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES) return;
    NoteTempQuestionDeclined();
    RequestCancel();
    EndDialog(dialog, 1);
}

namespace {

// The destination box and caption of a run without the dialog.
char gWindowlessDestination[kPathSize];
bool gWindowlessDestinationSet;
char gWindowlessCaption[kPathSize];

}  // namespace

const char* WindowlessDestination() {
    return gWindowlessDestinationSet ? gWindowlessDestination : nullptr;
}
const char* WindowlessCaption() { return gWindowlessCaption; }
void KeepWindowlessCaption(const char* text) {
    CopyTextBounded(gWindowlessCaption, text, kPathSize);
}

void SetDestinationBox(void* window, const char* folder) {
    if (window == nullptr) {
        CopyTextBounded(gWindowlessDestination, folder, kPathSize);
        gWindowlessDestinationSet = true;
    } else {
        SetDlgItemTextA(static_cast<HWND>(window), IDC_DESTINATION, folder);
    }
}

void RemoveTempFolder() {
    if (TempModeLeft().declined) return;
    // Only the folder TempMode made for this run is ever removed, whatever the current
    // directory became, and nothing a link inside it leads to.
    if (TempModeLeft().folder[0] == 0) return;
    char parent[kPathSize];
    CopyTextBounded(parent, TempModeLeft().folder, kPathSize);
    RemoveNamePart(parent);
    SetCurrentDirectoryA(parent);
    // The hold shares no deletion: it goes before the folder does.
    ReleaseTempFolder();
    uint32_t attributes = GetAttributes(TempModeLeft().folder, nullptr);
    if ((attributes & kAttrReparsePoint) != 0 && attributes != kInvalidAttributes) {
        RemoveLinkEntry(TempModeLeft().folder, nullptr, true);
    } else {
        // A program that ran in the folder may hold it for a moment after it ended (its
        // console host, a virus scanner): the removal is tried again for up to five seconds.
        for (int attempt = 0; attempt < 50; ++attempt) {
            RemoveTreeNoFollow(TempModeLeft().folder, nullptr);
            if (GetAttributes(TempModeLeft().folder, nullptr) == kInvalidAttributes) break;
            Sleep(100);
        }
    }
    LogAction("TempMode", TempModeLeft().folder, "removed");
    NoteTempFolder("");
}

void LoadSavedDestination(char* folder) {
    if (!ScriptDecided().savePath) return;
    char name[kPathSize];
    SavedValueName(folder, name);
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSavedPathKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    char saved[kPathSize];
    DWORD type = 0;
    DWORD size = sizeof saved;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(saved), &size) ==
        ERROR_SUCCESS) {
        // Registry data need not end in a NUL; the buffer always does.
        saved[size < sizeof saved ? size : sizeof saved - 1] = 0;
        CopyTextBounded(folder, saved, kPathSize);
    }
    RegCloseKey(key);
}

void SaveDestination(const char* chosen) {
    if (!ScriptDecided().savePath || ScriptDecided().scriptPath[0] == 0) return;
    char name[kPathSize];
    SavedValueName(ScriptDecided().scriptPath, name);
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSavedPathKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    const bool saved = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(chosen),
                                      static_cast<DWORD>(TextLength(chosen) + 1)) == ERROR_SUCCESS;
    LogAction("SavePath", chosen, saved ? "saved" : "failed");
    RegCloseKey(key);
}
