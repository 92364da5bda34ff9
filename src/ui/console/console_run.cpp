// console_run.cpp -- the run of the Linux program once the process is prepared: the script's
// passes in the order of the start dialog, the start text and the licence on the console, then
// the destination and the extraction of the archive appended to the program.
#include "ui/console/console_run.h"

#include <cstdio>

#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "script/console_host.h"
#include "script/script.h"
#include "run/error_state.h"
#include "install/sequence.h"
#include "run/run_state.h"
#include "ui/html_text.h"
#include "run/message_table.h"
#include "run/ui_hooks.h"

namespace {

bool TagIs(const char* tag, const char* name) {
    size_t length = TextLength(name);
    return CompareNoCaseMax(tag, name, length) == 0 &&
           (tag[length] == '>' || tag[length] == ' ' || tag[length] == '/');
}

// A plain rendering of a start or licence text for the terminal. In HTML, tags are dropped,
// <br> and </p> become line breaks, line breaks and runs of blanks are one blank, the basic
// entities are their characters and others are dropped; a plain text is printed as written.
void PrintAsPlainText(const char* text, FILE* out) {
    bool html = LooksLikeHtml(text);
    char last = '\n';
    for (const char* p = text; *p != 0;) {
        if (html && *p == '<') {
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
            char character = 0;
            if (int n = c == '&' ? BasicEntity(p - 1, &character) : 0) {
                p += n - 1;
                if (character != ' ' || (last != ' ' && last != '\n')) {
                    fputc(character, out);
                    last = character;
                }
                continue;
            }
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

// Stand-ins for the start and licence dialogs: the script host keeps their caption and
// destination box here.
ConsoleScriptWindow gStartWindow;
ConsoleScriptWindow gLicenseWindow;

// The start text and its title, shown as the start dialog shows them when nothing is silent.
void ShowStartText(void* window) {
    if (gRunState.silentLevel != 0) return;
    const auto* start = static_cast<const ConsoleScriptWindow*>(window);
    if (start->caption[0] != 0) printf("%s\n\n", start->caption);
    if (gRunState.startText != nullptr) PrintAsPlainText(gRunState.startText, stdout);
    fflush(stdout);
}

// Without a licence text there is nothing to accept. A -s switch accepts it.
bool AskLicense() {
    RunScriptPhase(&gLicenseWindow, gRunState.scriptText, PhaseLicense);
    if (gRunState.licenseText == nullptr) return true;
    if (gLicenseWindow.caption[0] != 0) printf("%s\n\n", gLicenseWindow.caption);
    PrintAsPlainText(gRunState.licenseText, stdout);
    HeapRelease(gRunState.licenseText);
    gRunState.licenseText = nullptr;
    return gRunState.silentFromCommandLine || AskLicenseAccepted();
}

void ReportFolderError(void*, const char* text) { AddErrorLine("%s", text); }

// The destination is the -d folder, else the script's Path, else the folder the program was
// started in.
void ChooseDestination(char* destination) {
    if (gRunState.destinationFromCommandLine[0] != 0)
        CopyTextBounded(destination, gRunState.destinationFromCommandLine, kPathSize);
    else if (gStartWindow.destination[0] != 0)
        CopyTextBounded(destination, gStartWindow.destination, kPathSize);
    else if (!GetCurrentDir(destination, kPathSize))
        destination[0] = 0;
    // The folder walk splits at backslashes only; the system takes either separator.
    ToBackslashes(destination, nullptr, 0);
}

}  // namespace

void RunConsoleInstaller() {
    const InstallFrontEnd frontEnd = {&gStartWindow, ShowStartText, nullptr, AskLicense,
                                      ReportFolderError};
    if (!RunFirstPasses(frontEnd)) return;
    char destination[kPathSize];
    ChooseDestination(destination);
    // When it cannot be entered the run ends with a warning, as the start dialog's does.
    if (EnterDestination(destination, false) != DestinationResult::Entered) {
        ReportDestinationFailure(frontEnd, destination);
        return;
    }
    static_cast<void>(RunInstallation(frontEnd, destination));
}
