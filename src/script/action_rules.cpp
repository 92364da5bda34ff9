// action_rules.cpp -- the script actions' decisions that need no shell or registry call, the
// same on every system.
#include "script/action_rules.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"
#include "script/actions.h"

namespace {

// Process-wide: the folder is made in one pass of the script (or on entering the destination) and
// removed at the shutdown or at the end of a stopped run. Written only by the functions at the end
// of this file.
TempModeRecord gTempMode;
FolderHandle gTempHeld;

// Walks by characters, so a trail byte that happens to be a quote, a blank or a backslash in
// a double-byte code page is never taken for one.
const char* Next(const char* p) { return NextChar(gLeadByteTable, p); }
char* Next(char* p) { return NextChar(gLeadByteTable, p); }
char* Find(const char* text, char c) { return FindCharMultiByte(gLeadByteTable, text, c); }

// Appends to a kPathSize buffer, cutting what does not fit.
void AppendBounded(char* target, const char* source) {
    const size_t length = TextLength(target);
    if (length + 1 >= static_cast<size_t>(kPathSize)) return;
    CopyTextBounded(target + length, source, kPathSize - length);
}

// The first count characters of source into a kPathSize buffer.
void CopyPrefix(char* target, const char* source, size_t count) {
    if (count > static_cast<size_t>(kPathSize - 1)) count = kPathSize - 1;
    CopyBytes(target, source, count);
    target[count] = 0;
}

bool HasExtension(const char* path, const char* extension) {
    const char* dot = ExtensionOf(path);
    return dot != nullptr && CompareNoCase(dot, extension) == 0;
}

// A name with neither a folder, a drive nor a scheme ("http:"): the shell would search for it.
bool IsBareName(const char* file) {
    if (file[0] == 0) return false;
    for (const char* p = file; *p != 0; p = Next(p)) {
        if (IsPathSeparator(*p) || *p == ':') return false;
    }
    return true;
}

// A value that names something outside the folder it is joined to: a root, a drive or a
// network name at its start, a colon anywhere (a drive or a stream), or a step of dots only,
// which the system reads as a parent step ("..", and "..." with its trailing dots dropped).
bool MaskLeavesFolder(const char* value) {
    if (IsPathSeparator(value[0])) return true;
    bool stepOfDots = true;
    size_t stepLength = 0;
    for (const char* p = value;; p = Next(p)) {
        if (*p == 0 || IsPathSeparator(*p)) {
            if (stepOfDots && stepLength >= 2) return true;
            if (*p == 0) return false;
            stepOfDots = true;
            stepLength = 0;
            continue;
        }
        if (*p == ':') return true;
        if (*p != '.' && *p != ' ') stepOfDots = false;
        ++stepLength;
    }
}

}  // namespace

void WarnActionFailed(const char* kind, const char* target, uint32_t error, const char* result) {
    char shown[2 * kPathSize + 256];
    if (TextEquals(kind, "Shortcut") == 0)
        FormatText(shown, MessageText(kMsgShortcutNotMade), target);
    else
        FormatText(shown, MessageText(kMsgProgramNotStarted), kind, target);
    char reason[256];
    reason[0] = 0;
    if (error != 0) SystemErrorText(error, reason, sizeof reason);
    if (reason[0] != 0) {
        AppendBounded(shown, ": ");
        AppendBounded(shown, reason);
    }
    AddInfoLine("%s", shown);
    NoteWarning(shown);
    RecordError(Warning);
    LogAction(kind, target, result);
}

bool PrepareProgramCall(char* command, bool isPresetup, const char* setupParameters,
                        ProgramCall* call) {
    call->file[0] = 0;
    call->fallback[0] = 0;
    call->parameters[0] = 0;
    call->verb = nullptr;
    call->onlyFromSystem = false;
    if (TextLength(command) >= static_cast<size_t>(kProgramTextLimit)) return false;

    // The file name ends at fileEnd; the parameters, when there are any, start at parameters.
    char* fileEnd = command + TextLength(command);
    const char* parameters = nullptr;
    for (char* p = command; *p != 0; p = Next(p)) {
        if (*p == '"') {
            char* close = Find(p + 1, '"');
            // An unclosed quote runs to the end: everything is the file name.
            if (close == nullptr) break;
            // The closing quote becomes the blank at which the text is split.
            *close = 0;
            fileEnd = close;
            parameters = close + 1;
            break;
        }
        if (*p == ' ') {
            *p = 0;
            fileEnd = p;
            parameters = p + 1;
            break;
        }
        char* next = Next(p);
        if (*next == '/') {
            // "setup.exe/S": the slash stays as the first character of the parameters.
            fileEnd = next;
            parameters = next;
            break;
        }
    }
    const char* file = command[0] == '"' ? command + 1 : command;
    CopyPrefix(call->file, file, static_cast<size_t>(fileEnd - file));
    CopyPrefix(call->fallback, command, static_cast<size_t>(fileEnd - command));
    if (parameters != nullptr) CopyTextBounded(call->parameters, parameters, kPathSize);
    if (!isPresetup && setupParameters != nullptr && setupParameters[0] != 0) {
        CopyTextBounded(call->parameters, setupParameters, kPathSize);
    }

    if (HasExtension(call->file, ".inf")) call->verb = "Install";
    if (FileExists(call->file, nullptr)) {
        FullPathName(call->file, call->file);
    } else if (isPresetup) {
        char withExe[kPathSize];
        CopyTextBounded(withExe, call->file, kPathSize);
        AppendBounded(withExe, ".exe");
        if (!FileExists(withExe, nullptr)) return false;
        FullPathName(withExe, call->file);
    } else if (IsBareName(call->file)) {
        call->onlyFromSystem = true;
    }
    return true;
}

uint32_t PauseAfterProgram(const char* file, bool isPresetup, bool tempMode) {
    if (HasExtension(file, ".exe")) return 0;
    if (isPresetup) return 200;
    return tempMode ? 7000 : 1000;
}

int ShortcutFolderId(const char* kind) {
    switch (kind[0]) {
        case 'P':
        case 'p':
            return 2;  // CSIDL_PROGRAMS
        case 'S':
        case 's':
            return 11;  // CSIDL_STARTMENU
        case 'T':
        case 't':
            return 7;  // CSIDL_STARTUP
        default:
            return 16;  // CSIDL_DESKTOPDIRECTORY
    }
}

void SplitShortcutTarget(const char* field, char* target, char* arguments) {
    target[0] = 0;
    arguments[0] = 0;
    if (field[0] == '"') {
        const char* close = Find(field + 1, '"');
        if (close == nullptr) {
            CopyTextBounded(target, field + 1, kPathSize);
            return;
        }
        CopyPrefix(target, field + 1, static_cast<size_t>(close - (field + 1)));
        CopyTextBounded(arguments, close + 1, kPathSize);
        return;
    }
    if (FileExists(field, nullptr)) {
        CopyTextBounded(target, field, kPathSize);
        return;
    }
    // Every prefix ending before a blank or a slash is tried; the last one that names a file
    // wins, so a program in a folder with blanks in its name is still found whole.
    size_t cut = TextLength(field);
    char prefix[kPathSize];
    for (const char* p = field; *p != 0; p = Next(p)) {
        if (*p != ' ' && *p != '/') continue;
        const size_t length = static_cast<size_t>(p - field);
        if (length >= static_cast<size_t>(kPathSize)) break;
        CopyPrefix(prefix, field, length);
        if (!FileExists(prefix, nullptr)) continue;
        cut = length;
        const char* rest = p;
        if (*p == ' ') {
            while (*rest == ' ') ++rest;
        }
        CopyTextBounded(arguments, rest, kPathSize);
    }
    CopyPrefix(target, field, cut);
}

bool ShortcutFolderStaysInside(const char* folderField) {
    return folderField[0] == 0 || !MaskLeavesFolder(folderField);
}

bool ShortcutLinkPath(const char* specialFolder, char (*fields)[kScriptLineLimit], char* linkFolder,
                      char* link) {
    linkFolder[0] = 0;
    link[0] = 0;
    if (specialFolder[0] == 0) return false;
    // The folder field stays inside its special folder: a parent step, a root, a drive or a
    // network name there makes no shortcut at all.
    if (!ShortcutFolderStaysInside(fields[2])) return false;
    CopyTextBounded(linkFolder, specialFolder, kPathSize);
    AddTrailingSeparator(linkFolder);
    if (fields[2][0] != 0) {
        AppendBounded(linkFolder, fields[2]);
        AddTrailingSeparator(linkFolder);
    }
    CopyTextBounded(link, linkFolder, kPathSize);
    AppendBounded(link, NamePart(fields[4][0] != 0 ? fields[4] : fields[1]));
    if (!HasExtension(link, ".lnk")) AppendBounded(link, ".lnk");
    return true;
}

bool DeleteNameMatches(const char* value, const char* foundName) {
    return WildcardMatch(NamePart(value), NamePart(foundName), false);
}

bool DeleteStopsAtFolder(const char* currentDir, const char* value) {
    char root[kPathSize];
    PathRoot(currentDir, root);
    AddTrailingSeparator(root);
    const size_t length = TextLength(currentDir);
    const bool isRoot = length < 4 || length <= TextLength(root);
    return isRoot && HasWildcards(value, nullptr);
}

namespace {

// The two folders as full paths without a trailing separator, compared ignoring case.
bool SameFolder(const char* a, const char* b) {
    char fullA[kPathSize], fullB[kPathSize];
    FullPathName(a, fullA);
    FullPathName(b, fullB);
    char* const both[2] = {fullA, fullB};
    for (char* f : both) {
        size_t n = TextLength(f);
        while (n > 1 && IsPathSeparator(f[n - 1])) f[--n] = 0;
    }
    return CompareNoCase(fullA, fullB) == 0;
}

// What Delete hands on about entries that stayed: the destination's full name, to which the
// names found are relative, and where an entry that will not go is sent.
struct StayedInDestination {
    const char* current;
    void (*cannotDelete)(const char* name, bool isFolder);
};

void SetAsideInTree(void* context, const char* name, bool isFolder) {
    const StayedInDestination* stayed = static_cast<const StayedInDestination*>(context);
    char full[kPathSize];
    CopyTextBounded(full, stayed->current, kPathSize);
    AddTrailingSeparator(full);
    AppendBounded(full, name);
    stayed->cannotDelete(full, isFolder);
}

void KeptSharedInTree(void*, const char* name) {
    AddInfoLine(MessageText(kMsgSharedFileKept), name);
}

}  // namespace

DeleteVerdict JudgeDeleteMask(const char* currentDir, const char* startFolder, const char* value) {
    if (MaskLeavesFolder(value)) return DeleteVerdict::LeavesDestination;
    if (startFolder != nullptr && startFolder[0] != 0 && SameFolder(currentDir, startFolder))
        return DeleteVerdict::StartFolder;
    return DeleteVerdict::Proceed;
}

const char* DeleteResultText(DeleteResult result) {
    switch (result) {
        case DeleteResult::Done:
            return "done";
        case DeleteResult::NothingMatched:
            return "nothing matched";
        case DeleteResult::Refused:
            break;
    }
    return "refused";
}

DeleteResult DeleteInDestination(const char* value,
                                 void (*cannotDelete)(const char* name, bool isFolder)) {
    char current[kPathSize];
    if (!GetCurrentDir(current, sizeof current)) return DeleteResult::Refused;
    DeleteVerdict verdict = JudgeDeleteMask(current, gRunState.startFolder, value);
    // A folder part that is a link or junction leading out leaves the destination as well.
    char folder[kPathSize];
    FolderPart(value, folder, sizeof folder);
    if (verdict == DeleteVerdict::Proceed && folder[0] != 0 &&
        !StaysInsideCurrentDir(folder, nullptr))
        verdict = DeleteVerdict::LeavesDestination;
    switch (verdict) {
        case DeleteVerdict::LeavesDestination:
            AddInfoLine(MessageText(kMsgDeleteOutside), value);
            return DeleteResult::Refused;
        case DeleteVerdict::StartFolder:
            AddInfoLine(MessageText(kMsgDeleteStartFolder), value);
            return DeleteResult::Refused;
        case DeleteVerdict::Proceed:
            break;
    }
    // The mask stays relative: what it finds is reached from the destination as it is held,
    // not through its name, which may lead elsewhere by now.
    StayedInDestination stayed = {current, cannotDelete};
    const RemovalNotes notes = {&stayed, cannotDelete != nullptr ? SetAsideInTree : nullptr,
                                KeptSharedInTree};
    FileSearch search;
    search.SetMask(value);
    FoundFile found;
    bool matched = false;
    while (search.Next(found)) {
        if (!DeleteNameMatches(value, found.name)) continue;
        matched = true;
        const WideChar* wide = found.wideName[0] != 0 ? found.wideName : nullptr;
        // A link or junction goes as the entry it is; what it leads to stays untouched. An
        // entry that leads outside without showing as a link (Wine's view of a POSIX link)
        // stays: deleting or moving it by name would act on its target.
        if ((found.attributes & kAttrReparsePoint) != 0 ||
            !StaysInsideCurrentDir(found.name, wide)) {
            RemoveLinkEntry(found.name, wide, found.isDirectory);
            continue;
        }
        if (found.isDirectory && OsMajorVersion() != 4) {
            if (DeleteStopsAtFolder(current, value)) return DeleteResult::Done;
            // Every entry inside, the folder itself included, takes the steps a file found
            // here takes.
            RemoveTreeNoFollow(found.name, wide, &notes);
            continue;
        }
        // A protected file with other names keeps its protection, which they share.
        if (!HasNoProtection(found.attributes) && HasOtherLinks(found.name, wide)) {
            KeptSharedInTree(&stayed, found.name);
            continue;
        }
        ClearAttributes(found.name, wide);
        if (FileExists(found.name, wide) && !DeleteFileByName(found.name, wide) &&
            cannotDelete != nullptr)
            SetAsideInTree(&stayed, found.name, false);
    }
    return matched ? DeleteResult::Done : DeleteResult::NothingMatched;
}

void FirstFreeTempFolder(const char* tempFolder, char* out) {
    char base[kPathSize];
    CopyTextBounded(base, tempFolder, kPathSize);
    AddTrailingSeparator(base);
    for (int n = 0;; ++n) {
        FormatText(out, "%s%s%d", base, "ZeqSFX", n);
        if (!FileExists(out, nullptr)) return;
    }
}

bool MakeFreshTempFolder(const char* proposed, char* out) {
    char base[kPathSize];
    FullPathName(proposed, base);
    RemoveNamePart(base);
    AddTrailingSeparator(base);
    for (int n = 0; n < 10000; ++n) {
        char name[kPathSize];
        FormatText(name, "%s%s%d", base, "ZeqSFX", n);
        // Only a folder made here and now: creation fails for any name that is taken.
        if (CreateDir(name, nullptr, false, 0) != 0) continue;
        // Held at once: not through a link or junction, and on Windows never renamed after.
        if (!HoldTempFolder(name)) continue;
        CopyTextBounded(out, name, kPathSize);
        return true;
    }
    return false;
}

bool HoldTempFolder(const char* folder) { return gTempHeld.Hold(folder); }
bool InHeldTempFolder() { return gTempHeld.IsCurrentDir(); }
void ReleaseTempFolder() { gTempHeld.Release(); }

bool IsTempFolderName(const char* folder) {
    return CompareNoCaseMax(NamePart(folder), "ZeqSFX", 6) == 0;
}

void SplitTempQuestion(const char* value, char (*fields)[kScriptLineLimit], char* question,
                       char* title) {
    if (Find(value, ',') == nullptr) {
        const char* at = Find(value, '@');
        if (at != nullptr && at[1] != 0) {
            CopyTextBounded(title, at + 1, kScriptLineLimit);
            const size_t length = static_cast<size_t>(at - value);
            CopyBytes(question, value, length);
            question[length] = 0;
            return;
        }
    }
    CopyTextBounded(question, fields[0], kScriptLineLimit);
    CopyTextBounded(title, fields[1], kScriptLineLimit);
}

void SavedValueName(const char* folder, char* out) {
    CopyTextBounded(out, folder, kPathSize);
    for (char* p = out; *p != 0; p = Next(p)) {
        if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
    }
}

void UnescapeQuestion(char* text) {
    char* out = text;
    for (const char* p = text; *p != 0;) {
        if (p[0] == '\\' && p[1] == 'n') {
            *out++ = '\n';
            p += 2;
        } else if (p[0] == '\\' && p[1] == '\\') {
            *out++ = '\\';
            p += 2;
        } else {
            const char* next = Next(p);
            while (p < next) *out++ = *p++;
        }
    }
    *out = 0;
}

const TempModeRecord& TempModeLeft() { return gTempMode; }
void NoteTempFolder(const char* folder) { CopyTextBounded(gTempMode.folder, folder, kPathSize); }
void NoteTempQuestionDeclined() { gTempMode.declined = true; }
void ResetTempMode() {
    gTempMode = TempModeRecord{};
    ReleaseTempFolder();
}
