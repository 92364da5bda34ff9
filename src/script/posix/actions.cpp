// actions.cpp (posix) -- the script actions on Linux: programs started with posix_spawn (no
// shell unless the line names one), deletion in the destination through the portable walk,
// shortcuts as freedesktop desktop entries, the temporary folder from mkdtemp (removed without
// following links out of it), and the saved destination in the user's configuration folder.
#include "script/actions.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/run_control.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
#include "script/action_rules.h"

extern char** environ;

namespace {

constexpr int kMaxArguments = 256;
// The saved destinations: one "name=folder" a line.
constexpr int kSavedFileLimit = 65536;

// The folder TempMode made, empty when none.
char gTempFolder[kPathSize];

// Splits text into words at blanks; a double-quoted part keeps its blanks ("" inside it is one
// quote). The words are written into storage (kPathSize bytes), argv gets their starts.
int SplitWords(const char* text, char* storage, char** argv, int limit) {
    int count = 0;
    char* put = storage;
    char* end = storage + kPathSize - 1;
    const char* p = text;
    while (*p != 0 && count < limit) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == 0) break;
        argv[count++] = put;
        bool quoted = false;
        while (*p != 0 && (quoted || (*p != ' ' && *p != '\t')) && put < end) {
            if (*p == '"') {
                if (quoted && p[1] == '"') {
                    *put++ = '"';
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                ++p;
                continue;
            }
            *put++ = *p++;
        }
        if (put >= end) break;
        *put++ = 0;
    }
    *put = 0;
    return count;
}

// The error line of an action that failed, with the system's reason for call on name.
void ReportActionFailure(const char* call, const char* name, const char* format) {
    RecordSystemFailure(call, name);
    gErrorState.failure = LastSystemFailure();
    char shown[kPathSize];
    NativePathText(name, shown, sizeof shown);
    AddErrorLine(format, shown);
}

// The program's outcome in words for the log: "exit 0", "signal 9", "started".
void DescribeStatus(int status, char* out) {
    if (WIFEXITED(status))
        FormatText(out, "exit %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        FormatText(out, "signal %d", WTERMSIG(status));
    else
        CopyText(out, "ended");
}

// Runs program with arguments (argv[0] is the program) and captures up to size - 1 bytes of its
// standard output into out, without its final line break. False when it could not be run or
// failed.
bool CaptureOutput(char* const* argv, char* out, int size) {
    out[0] = 0;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    // The child's errors come after the lines held so far.
    fflush(stderr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const bool started = posix_spawnp(&child, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    int used = 0;
    ssize_t n = 0;
    while (started && used < size - 1 && (n = read(pipeEnds[0], out + used, size - 1 - used)) > 0)
        used += static_cast<int>(n);
    close(pipeEnds[0]);
    out[used] = 0;
    while (used > 0 && (out[used - 1] == '\n' || out[used - 1] == '\r')) out[--used] = 0;
    int status = 0;
    if (!started || waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && used > 0;
}

// $name, or $HOME followed by fallback when it is unset or empty. out holds kPathSize bytes.
void UserFolder(const char* name, const char* fallback, char* out) {
    const char* value = name != nullptr ? getenv(name) : nullptr;
    if (value != nullptr && value[0] == '/') {
        CopyTextBounded(out, value, kPathSize);
        return;
    }
    const char* home = getenv("HOME");
    FormatText(out, "%s/%s", home != nullptr ? home : "", fallback);
}

// Creates the folders above a path written with slashes (the folder walk splits at
// backslashes).
void CreateParents(const char* path) {
    char walked[kPathSize];
    CopyTextBounded(walked, path, sizeof walked);
    ToBackslashes(walked, nullptr, 0);
    CreatePath(walked, nullptr, true);
}

// The desktop entry's Exec value: the program quoted, its arguments as given; "%" is doubled
// and the characters the format reserves inside quotes are escaped.
void QuoteForExec(const char* program, const char* arguments, char* out, size_t size) {
    char* put = out;
    char* end = out + size - 4;
    auto add = [&](char c) {
        if (put < end) *put++ = c;
    };
    add('"');
    for (const char* p = program; *p != 0; ++p) {
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') add('\\');
        if (*p == '%') add('%');
        add(*p);
    }
    add('"');
    if (arguments[0] != 0) add(' ');
    for (const char* p = arguments; *p != 0; ++p) {
        if (*p == '%') add('%');
        add(*p);
    }
    *put = 0;
}

// The folder a shortcut kind goes into: P and S the user's applications, T autostart, others
// the desktop.
void ShortcutFolder(char kind, char* out) {
    switch (kind) {
        case 'P':
        case 'p':
        case 'S':
        case 's':
            UserFolder("XDG_DATA_HOME", ".local/share", out);
            AppendText(out, "/applications");
            return;
        case 'T':
        case 't':
            UserFolder("XDG_CONFIG_HOME", ".config", out);
            AppendText(out, "/autostart");
            return;
        default: {
            char* const argv[] = {const_cast<char*>("xdg-user-dir"), const_cast<char*>("DESKTOP"),
                                  nullptr};
            if (!CaptureOutput(argv, out, kPathSize) || out[0] != '/')
                UserFolder(nullptr, "Desktop", out);
            return;
        }
    }
}

// The file the destinations are remembered in.
void SavedPathsFile(char* out) {
    UserFolder("XDG_CONFIG_HOME", ".config", out);
    AppendText(out, "/velkor-sfx/paths");
}

// The whole saved-paths file into text (kSavedFileLimit bytes); empty when there is none.
void ReadSavedPaths(char* text) {
    text[0] = 0;
    char file[kPathSize];
    SavedPathsFile(file);
    RawFile* in = RawOpenNarrow(file, "rb");
    if (in == nullptr) return;
    uint32_t n = RawRead(text, 1, kSavedFileLimit - 1, in);
    RawClose(in);
    text[n] = 0;
}

// The line "name=..." of text whose name matches (without regard to case, as registry value
// names), or null; *lineEnd is set past its line break.
const char* FindSavedLine(const char* text, const char* name, const char** lineEnd) {
    const size_t nameLength = TextLength(name);
    for (const char* line = text; *line != 0;) {
        const char* end = FindChar(line, '\n');
        const char* next = end != nullptr ? end + 1 : line + TextLength(line);
        if (CompareNoCaseMax(line, name, nameLength) == 0 && line[nameLength] == '=') {
            *lineEnd = next;
            return line;
        }
        line = next;
    }
    return nullptr;
}

}  // namespace

void RunProgram(char* command, bool isPresetup) {
    const char* kind = isPresetup ? "Presetup" : "Setup";
    if (TextLength(command) >= static_cast<size_t>(kProgramTextLimit)) {
        WarnActionFailed(kind, "", 0, "refused: the text is too long");
        return;
    }
    // The line is split as a shell would split plain words and double quotes, with no shell
    // in between: "/" belongs to paths here, it does not start the parameters.
    char* argv[kMaxArguments + 2];
    static char words[kPathSize];
    static char parameterWords[kPathSize];
    int count = SplitWords(command, words, argv, kMaxArguments);
    if (count == 0) return;
    if (!isPresetup && TheCommandLine().setupParameters[0] != 0)
        count = 1 + SplitWords(TheCommandLine().setupParameters, parameterWords, argv + 1,
                               kMaxArguments);
    argv[count] = nullptr;
    // A bare name is the destination's file when there is one, else looked up in PATH.
    char program[kPathSize];
    NativePathText(argv[0], program, sizeof program);
    if (FindChar(program, '/') == nullptr && FileExists(program, nullptr))
        FullPathName(program, program);
    argv[0] = program;

    fflush(stdout);
    fflush(stderr);
    pid_t child = 0;
    const int failed = FindChar(program, '/') != nullptr
                           ? posix_spawn(&child, program, nullptr, nullptr, argv, environ)
                           : posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
    if (failed != 0) {
        // A warning: the script's later actions run as they would have.
        errno = failed;
        WarnActionFailed(kind, program, LastSystemError(), "failed");
        return;
    }
    // Both are waited for. Setup too: at a terminal a program left running would be hung up
    // with the session, and in temporary mode its folder goes afterwards. Setup's exit code
    // ends a run whose installation succeeded; a signal counts as 128 and its number, as a
    // shell gives it.
    if (!isPresetup) LogAction(kind, program, "waiting");
    int status = 0;
    char result[32];
    if (waitpid(child, &status, 0) == child) {
        DescribeStatus(status, result);
        if (!isPresetup && WIFEXITED(status)) NoteSetupExitCode(WEXITSTATUS(status));
        if (!isPresetup && WIFSIGNALED(status)) NoteSetupExitCode(128 + WTERMSIG(status));
    } else {
        CopyText(result, "lost");
    }
    LogAction(kind, program, result);
}

void SpecialFolderPath(int, char* out) { out[0] = 0; }

bool CreateShortcut(const char*, const char*, const char*, const char*, const char*) {
    return false;
}

void ShortcutAction(char (*fields)[kScriptLineLimit]) {
    char target[kPathSize];
    char arguments[kPathSize];
    SplitShortcutTarget(fields[1], target, arguments);
    if (target[0] == 0) return;
    char full[kPathSize];
    FullPathName(target, full);
    char program[kPathSize];
    NativePathText(full, program, sizeof program);
    char folder[kPathSize];
    CopyTextBounded(folder, program, sizeof folder);
    RemoveNamePart(folder);
    size_t folderLength = TextLength(folder);
    if (folderLength > 1 && folder[folderLength - 1] == '/') folder[folderLength - 1] = 0;

    // The entry's name: field 4, else the target's name, without a ".lnk" written for Windows.
    char name[kPathSize];
    CopyTextBounded(name, fields[4][0] != 0 ? fields[4] : NamePart(target), sizeof name);
    const char* extension = ExtensionOf(name);
    if (extension != nullptr && CompareNoCase(extension, ".lnk") == 0) name[extension - name] = 0;

    char link[kPathSize];
    ShortcutFolder(fields[0][0], link);
    // The folder field stays inside its special folder, as on Windows.
    if (!ShortcutFolderStaysInside(fields[2])) {
        LogAction("Shortcut", fields[2], "refused: the folder leaves the special folder");
        return;
    }
    if (fields[2][0] != 0) {
        char sub[kPathSize];
        NativePathText(fields[2], sub, sizeof sub);
        AppendText(link, "/");
        CopyTextBounded(link + TextLength(link), sub, kPathSize - TextLength(link));
    }
    const size_t used = TextLength(link);
    FormatText(link + used, "/%s.desktop", NamePart(name));

    char exec[2 * kPathSize];
    QuoteForExec(program, arguments, exec, sizeof exec);
    char icon[kPathSize];
    icon[0] = 0;
    if (fields[5][0] != 0) {
        char iconFull[kPathSize];
        FullPathName(fields[5], iconFull);
        NativePathText(iconFull, icon, sizeof icon);
    }
    // Built in parts: FormatText keeps 1023 characters.
    static char entry[6 * kPathSize];
    entry[0] = 0;
    char part[kPathSize];
    AppendText(entry, "[Desktop Entry]\nType=Application\nVersion=1.0\n");
    FormatText(part, "Name=%s\n", NamePart(name));
    AppendText(entry, part);
    if (fields[3][0] != 0) {
        FormatText(part, "Comment=%s\n", fields[3]);
        AppendText(entry, part);
    }
    AppendText(entry, "Exec=");
    AppendText(entry, exec);
    AppendText(entry, "\n");
    FormatText(part, "Path=%s\n", folder);
    AppendText(entry, part);
    if (icon[0] != 0) {
        FormatText(part, "Icon=%s\n", icon);
        AppendText(entry, part);
    }
    AppendText(entry, "Terminal=false\n");

    CreateParents(link);
    // Written under a name of its own, made new (a link planted there makes it fail rather
    // than be followed), then renamed over the entry's name, which replaces whatever stands
    // there, a link included, and never what a link leads to. A launcher on the desktop is
    // started only when it may be executed.
    char made[kPathSize + 16];
    FormatText(made, "%s.~%lu", link, static_cast<unsigned long>(getpid()));
    RawFile* out =
        TextLength(made) < static_cast<size_t>(kPathSize) ? RawOpenNarrow(made, "wx") : nullptr;
    const uint32_t length = static_cast<uint32_t>(TextLength(entry));
    bool written =
        out != nullptr && RawWrite(entry, 1, length, out) == length && RawSetPermissions(out, 0755);
    if (out != nullptr && RawClose(out) != 0) written = false;
    if (!written || rename(made, link) != 0) {
        const uint32_t error = LastSystemError();
        if (out != nullptr) unlink(made);
        char shown[kPathSize];
        NativePathText(link, shown, sizeof shown);
        WarnActionFailed("Shortcut", shown, error, "failed");
        return;
    }
    LogAction("Shortcut", link, "created");
}

void DeleteAction(const char* value) {
    // Nothing is set aside for a restart: a file that will not go stays.
    LogAction("Delete", value, DeleteResultText(DeleteInDestination(value, nullptr)));
}

void TempModeAction(void* window, const char* value, char (*fields)[kScriptLineLimit], int phase) {
    // The preparing pass's TempMode is the interpreter's own: it records the decision.
    if (phase != PhaseAfterLicense || gTempFolder[0] != 0) return;

    const char* base = getenv("TMPDIR");
    char pattern[kPathSize];
    FormatText(pattern, "%s/ZeqSFX.XXXXXX", base != nullptr && base[0] != 0 ? base : "/tmp");
    if (mkdtemp(pattern) == nullptr) {
        ReportActionFailure("mkdtemp", pattern, "Cannot create folder %s");
        RequestCancel();
        return;
    }
    // Held from here on: the run later checks that it still works in this very folder.
    if (!HoldTempFolder(pattern)) {
        ReportActionFailure("open", pattern, "Cannot create folder %s");
        RequestCancel();
        return;
    }
    CopyTextBounded(gTempFolder, pattern, sizeof gTempFolder);
    // The install sequence enters this folder as it is: it is fresh and private already. It
    // sees the destination with backslashes, as the folder walk takes it.
    char made[kPathSize];
    ToBackslashes(pattern, made, kPathSize);
    NoteTempFolder(made);
    LogAction("TempMode", gTempFolder, "created");
    if (gScriptHost.setDestination != nullptr) gScriptHost.setDestination(window, gTempFolder, "");
    if (value[0] == 0 || TheCommandLine().silent || !StandardInputIsTerminal()) return;

    static char question[kScriptLineLimit];
    static char title[kScriptLineLimit];
    SplitTempQuestion(value, fields, question, title);
    UnescapeQuestion(question);
    for (;;) {
        if (title[0] != 0) fprintf(stderr, "%s\n", title);
        fprintf(stderr, "%s [y/n] ", question);
        fflush(stderr);
        char line[64];
        if (!ReadInputLine(line, sizeof line)) line[0] = 'n';
        if (line[0] == 'y' || line[0] == 'Y') return;
        if (line[0] == 'n' || line[0] == 'N') break;
    }
    ReleaseTempFolder();
    RemoveTreeNoFollow(gTempFolder, nullptr);
    gTempFolder[0] = 0;
    NoteTempQuestionDeclined();
    RequestCancel();
}

void RemoveTempFolder() {
    if (TempModeLeft().declined || gTempFolder[0] == 0) return;
    // Only the folder TempMode made is ever removed, whatever the current directory became.
    if (!IsTempFolderName(gTempFolder)) return;
    if (!SetCurrentDir("/")) return;
    ReleaseTempFolder();
    RemoveTreeNoFollow(gTempFolder, nullptr);
    LogAction("TempMode", gTempFolder, "removed");
    gTempFolder[0] = 0;
}

void LoadSavedDestination(char* folder) {
    if (!ScriptDecided().savePath) return;
    char name[kPathSize];
    SavedValueName(folder, name);
    static char text[kSavedFileLimit];
    ReadSavedPaths(text);
    const char* lineEnd = nullptr;
    const char* line = FindSavedLine(text, name, &lineEnd);
    if (line == nullptr) return;
    const char* value = line + TextLength(name) + 1;
    size_t length = static_cast<size_t>(lineEnd - value);
    while (length > 0 && (value[length - 1] == '\n' || value[length - 1] == '\r')) --length;
    if (length == 0 || length >= static_cast<size_t>(kPathSize)) return;
    CopyBytes(folder, value, length);
    folder[length] = 0;
}

void SaveDestination(const char* chosen) {
    if (!ScriptDecided().savePath || ScriptDecided().scriptPath[0] == 0) return;
    char name[kPathSize];
    SavedValueName(ScriptDecided().scriptPath, name);
    // The destination has been entered: a relative choice is the current directory.
    char folder[kPathSize];
    if (chosen[0] == '/' || chosen[0] == '\\' || !GetCurrentDir(folder, kPathSize))
        CopyTextBounded(folder, chosen, kPathSize);
    char native[kPathSize];
    NativePathText(folder, native, sizeof native);

    // The file is written anew beside itself and then takes the old one's place, so that a
    // run that fails half-way leaves the old list.
    static char text[kSavedFileLimit];
    static char updated[kSavedFileLimit];
    ReadSavedPaths(text);
    const char* lineEnd = nullptr;
    const char* line = FindSavedLine(text, name, &lineEnd);
    updated[0] = 0;
    if (line != nullptr) {
        CopyBytes(updated, text, static_cast<size_t>(line - text));
        updated[line - text] = 0;
        AppendText(updated, lineEnd);
    } else {
        CopyText(updated, text);
    }
    const size_t used = TextLength(updated);
    if (used + TextLength(name) + TextLength(native) + 3 >= sizeof updated) return;
    if (used > 0 && updated[used - 1] != '\n') AppendText(updated, "\n");
    AppendText(updated, name);
    AppendText(updated, "=");
    AppendText(updated, native);
    AppendText(updated, "\n");

    char file[kPathSize];
    SavedPathsFile(file);
    CreateParents(file);
    char temporary[kPathSize];
    FormatText(temporary, "%s.new", file);
    RawFile* out = RawOpenNarrow(temporary, "wb");
    if (out == nullptr) return;
    const uint32_t length = static_cast<uint32_t>(TextLength(updated));
    const bool written = RawWrite(updated, 1, length, out) == length;
    if (RawClose(out) == 0 && written && rename(temporary, file) == 0) {
        LogAction("SavePath", native, "saved");
        return;
    }
    unlink(temporary);
}
