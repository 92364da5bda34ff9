// console_run.cpp -- the run of the Linux program once the process is prepared: the script's
// passes in the order of the start dialog, the start text and the licence on the console, then
// the destination and the extraction of the archive appended to the program.
#include "startup/console_run.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "script/console_host.h"
#include "script/script.h"
#include "startup/error_state.h"
#include "startup/run_extraction.h"
#include "startup/run_state.h"
#include "ui/html_text.h"
#include "ui/message_table.h"
#include "ui/ui_hooks.h"

namespace {

bool TagIs(const char* tag, const char* name) {
    size_t length = TextLength(name);
    return CompareNoCaseMax(tag, name, length) == 0 &&
           (tag[length] == '>' || tag[length] == ' ' || tag[length] == '/');
}

// A plain rendering of a start or licence text for the terminal: tags are dropped, <br> and
// </p> become line breaks. In HTML, line breaks and runs of blanks are one blank and
// entities are dropped; a plain text keeps its lines as they are.
void PrintAsPlainText(const char* text, FILE* out) {
    bool html = LooksLikeHtml(text);
    char last = '\n';
    for (const char* p = text; *p != 0;) {
        if (*p == '<') {
            if (TagIs(p, "<br")) {
                fputc('\n', out);
                last = '\n';
            } else if (TagIs(p, "</p")) {
                fputs("\n\n", out);
                last = '\n';
            }
            const char* end = FindChar(p, '>');
            p = end != nullptr ? end + 1 : p + TextLength(p);
            continue;
        }
        char c = *p++;
        if (html) {
            if (c == '&') {
                const char* semicolon = FindChar(p, ';');
                if (semicolon != nullptr && semicolon - p < 19) {
                    p = semicolon + 1;
                    continue;
                }
            }
            if (c == '\r' || c == '\n' || c == '\t') c = ' ';
            if (c == ' ' && (last == ' ' || last == '\n')) continue;
        } else if (c == '\r') {
            continue;
        }
        fputc(c, out);
        last = c;
    }
    if (last != '\n') fputc('\n', out);
    fflush(out);
}

bool StandardInputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// The licence question; no terminal to answer it, or the end of the input, is a no.
bool AskLicenseAccepted() {
    for (;;) {
        fputs("Accept the licence? [y/n] ", stderr);
        fflush(stderr);
        if (!StandardInputIsTerminal()) {
            fputs("\n", stderr);
            return false;
        }
        char line[64];
        if (fgets(line, sizeof line, stdin) == nullptr) {
            fputs("\n", stderr);
            return false;
        }
        if (line[0] == 'y' || line[0] == 'Y') return true;
        if (line[0] == 'n' || line[0] == 'N') return false;
    }
}

// The start text and its title, shown as the start dialog shows them when nothing is silent;
// the text is freed once shown, as there.
void ShowStartText(const ConsoleScriptWindow& window) {
    if (gRunState.silentLevel == 0) {
        if (window.caption[0] != 0) printf("%s\n\n", window.caption);
        if (gRunState.startText != nullptr) PrintAsPlainText(gRunState.startText, stdout);
        fflush(stdout);
    }
    HeapRelease(gRunState.startText);
    gRunState.startText = nullptr;
}

// Without a licence text there is nothing to accept. A -s switch accepts it.
bool AcceptLicense(const ConsoleScriptWindow& window) {
    if (gRunState.licenseText == nullptr) return true;
    if (window.caption[0] != 0) printf("%s\n\n", window.caption);
    PrintAsPlainText(gRunState.licenseText, stdout);
    HeapRelease(gRunState.licenseText);
    gRunState.licenseText = nullptr;
    return gRunState.silentFromCommandLine || AskLicenseAccepted();
}

// The destination is the -d folder, else the script's Path, else the folder the program was
// started in. It is created with its parents; when it cannot be entered the run ends with a
// warning, as the start dialog's does.
bool EnterDestination(const char* scriptDestination) {
    char destination[kPathSize];
    if (gRunState.destinationFromCommandLine[0] != 0)
        CopyTextBounded(destination, gRunState.destinationFromCommandLine, sizeof destination);
    else if (scriptDestination[0] != 0)
        CopyTextBounded(destination, scriptDestination, sizeof destination);
    else if (!GetCurrentDir(destination, sizeof destination))
        destination[0] = 0;
    if (destination[0] != 0) {
        // The folder walk splits at backslashes only; the system takes either separator.
        ToBackslashes(destination, nullptr, 0);
        CreatePath(destination, nullptr, false);
        if (SetCurrentDir(destination)) return true;
    }
    AddErrorLine("\"%s\"\n%s", destination, MessageText(kMsgFolderNotAccessible));
    RecordError(Warning);
    return false;
}

}  // namespace

int RunConsoleInstaller() {
    // Stand-ins for the start and licence dialogs: the script host keeps their caption and
    // destination box here.
    static ConsoleScriptWindow startWindow;
    static ConsoleScriptWindow licenseWindow;

    ReadArchiveComment(gRunState.moduleName, &gRunState.scriptText, &gRunState.scriptLength);
    const char* script = gRunState.scriptLength > 0 ? gRunState.scriptText : nullptr;
    if (script != nullptr) {
        RunScriptPhase(&startWindow, script, PhasePrepare);
        RunScriptPhase(&startWindow, script, PhaseStartText);
        ShowStartText(startWindow);
        if (gRunState.silentLevel != 1) {
            RunScriptPhase(&licenseWindow, script, PhaseLicense);
            if (!AcceptLicense(licenseWindow)) {
                gRunState.cancelState = 1;
                return 0;
            }
        }
        RunScriptPhase(&startWindow, script, PhaseAfterLicense);
    }

    if (!EnterDestination(startWindow.destination)) return 0;
    RunScriptPhase(&startWindow, script, PhasePresetup);
    RunScriptPhase(&startWindow, script, PhaseDelete);
    const WideChar* wide = gRunState.moduleNameWide[0] != 0 ? gRunState.moduleNameWide : nullptr;
    int result = RunExtraction(gRunState.moduleName, wide);
    RunScriptPhase(&startWindow, script, PhaseShortcuts);
    if (gRunState.cancelState == 0 && gRunState.shownErrorCount == 0)
        RunScriptPhase(nullptr, script, PhaseSetup);
    return result;
}
