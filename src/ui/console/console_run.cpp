// console_run.cpp -- the run of the Linux program once the process is prepared: the script's
// passes in the order of the start dialog, the start text and the licence on the console, then
// the destination (shown, and asked for at a terminal) and the extraction of the archive
// appended to the program, with a summary at the end; or the listing, the test or the version
// that a switch asks for instead.
#include "ui/console/console_run.h"

#include <cstdio>

#include "extract/run_extraction.h"
#include "install/sequence.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_control.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
#include "script/console_host.h"
#include "script/script.h"
#include "ui/console/console_ui.h"
#include "ui/html_text.h"
#include "ui/listing.h"

namespace {

bool TagIs(const char* tag, const char* name) {
    size_t length = TextLength(name);
    return CompareNoCaseMax(tag, name, length) == 0 &&
           (tag[length] == '>' || tag[length] == ' ' || tag[length] == '/');
}

// A plain rendering of a start or licence text for the terminal. In HTML, tags are dropped,
// <br> and </p> become line breaks, line breaks and runs of blanks are one blank, the basic
// entities are their characters and others are dropped; a plain text is printed as written,
// but for the "<br>" that joins the pieces of a start text, which ends a line there too.
void PrintAsPlainText(const char* text, FILE* out) {
    bool html = LooksLikeHtml(text);
    char last = '\n';
    for (const char* p = text; *p != 0;) {
        if (!html && TagIs(p, "<br") && FindChar(p, '>') != nullptr) {
            fputc('\n', out);
            last = '\n';
            p = FindChar(p, '>') + 1;
            continue;
        }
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

// The licence question, answered on standard input (a terminal or a pipe); the end of the input
// is a no.
bool AskLicenseAccepted() {
    for (;;) {
        fputs("Accept the licence? [y/n] ", stderr);
        fflush(stderr);
        char line[64];
        if (!ReadInputLine(line, sizeof line)) {
            fputs("\n", stderr);
            return false;
        }
        if (!StandardInputIsTerminal()) fprintf(stderr, "%s\n", line);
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
    if (ScriptDecided().silentLevel != 0) return;
    const auto* start = static_cast<const ConsoleScriptWindow*>(window);
    if (start->caption[0] != 0) printf("%s\n\n", start->caption);
    if (ScriptDecided().startText != nullptr) PrintAsPlainText(ScriptDecided().startText, stdout);
    fflush(stdout);
}

// Without a licence text there is nothing to accept. A -s switch accepts it.
bool AskLicense() {
    char* licence = RunLicensePhase(&gLicenseWindow);
    if (licence == nullptr) return true;
    if (gLicenseWindow.caption[0] != 0) printf("%s\n\n", gLicenseWindow.caption);
    PrintAsPlainText(licence, stdout);
    HeapRelease(licence);
    if (TheCommandLine().silent || TheCommandLine().acceptLicense) return true;
    if (AskLicenseAccepted()) return true;
    fputs("The licence was not accepted; nothing was installed.\n", stderr);
    return false;
}

void ReportFolderError(void*, const char* text) { AddErrorLine("%s", text); }

// A destination as the console shows it: the full path, with slashes (kPathSize bytes).
void ShownFolder(const char* destination, char* shown) {
    char full[kPathSize];
    FullPathName(destination, full);
    SlashedPath(full[0] != 0 ? full : destination, shown, kPathSize);
}

// The destination is the -d folder, else the folder TempMode made, else the script's Path,
// else the folder the program was started in; at a terminal, when neither -d nor a silent
// level (-s or the script's Silent) settled it, the user may type another.
void ChooseDestination(char* destination) {
    if (TheCommandLine().destination[0] != 0 && !ScriptDecided().tempMode)
        CopyTextBounded(destination, TheCommandLine().destination, kPathSize);
    else if (gStartWindow.destination[0] != 0)
        CopyTextBounded(destination, gStartWindow.destination, kPathSize);
    else if (!GetCurrentDir(destination, kPathSize))
        destination[0] = 0;
    if (TheCommandLine().destination[0] == 0 && ScriptDecided().silentLevel == 0 &&
        !ScriptDecided().tempMode && StandardInputIsTerminal()) {
        char shown[kPathSize];
        ShownFolder(destination, shown);
        fprintf(stderr, "Destination folder [%s]: ", shown);
        fflush(stderr);
        char line[kPathSize];
        if (ReadInputLine(line, sizeof line) && line[0] != 0)
            CopyTextBounded(destination, line, kPathSize);
    }
    // The folder walk splits at backslashes only; the system takes either separator.
    ToBackslashes(destination, nullptr, 0);
}

void ShowDestination(const char* destination) {
    if (TheCommandLine().silent) return;
    char shown[kPathSize];
    ShownFolder(destination, shown);
    fprintf(stderr, "Installing into %s\n", shown);
    fflush(stderr);
}

// "Installed 12 files (3.4 MiB) in 0.8 s: 1 replaced, 2 skipped, 0 failed; 0 warnings, 0
// errors".
void ShowSummary() {
    char bytes[32];
    FormatByteCount(gRunTally.bytes, bytes);
    const uint32_t tenths = (TickCount() - gRunTally.startTick + 50) / 100;
    fprintf(stderr,
            "Installed %u files (%s) in %u.%u s: %u replaced, %u skipped, %u failed; %u warnings, "
            "%u errors\n",
            gRunTally.files, bytes, tenths / 10, tenths % 10, gRunTally.replaced, gRunTally.skipped,
            gRunTally.failed, gRunTally.warnings, gRunTally.errors);
    fflush(stderr);
}

void PrintListed(const MemberReport& member) {
    char line[2048];
    FormatListedMember(member, line);
    printf("%s\n", line);
}

void PrintTested(const MemberReport& member) {
    char line[2048];
    FormatTestedMember(member, line);
    printf("%s\n", line);
}

const WideChar* ModuleWide() {
    return gRunState.moduleNameWide[0] != 0 ? gRunState.moduleNameWide : nullptr;
}

// -l, -t and --version: what the program does instead of installing. False: install.
bool RunReportingSwitches() {
    char line[2048];
    if (TheCommandLine().showVersion) {
        FormatVersionLine("velkor-sfx", line);
        printf("%s\n", line);
        return true;
    }
    if (TheCommandLine().listOnly) {
        printf("%s\n", ListingHeading());
        static_cast<void>(RunListing(gRunState.moduleName, ModuleWide(), PrintListed));
        // A stopped run has no summary: its end says why it stopped.
        if (!gErrorState.stopped && FormatCheckSummary(false, line)) printf("%s\n", line);
        return true;
    }
    if (TheCommandLine().testOnly) {
        static_cast<void>(RunTest(gRunState.moduleName, ModuleWide(), PrintTested));
        if (!gErrorState.stopped && FormatCheckSummary(true, line)) printf("%s\n", line);
        return true;
    }
    return false;
}

}  // namespace

void RunConsoleInstaller() {
    if (RunReportingSwitches()) {
        fflush(stdout);
        return;
    }
    const InstallFrontEnd frontEnd = {&gStartWindow, ShowStartText, nullptr, AskLicense,
                                      ReportFolderError};
    // A declined TempMode question cancels the run in the last of the first passes.
    if (!RunFirstPasses(frontEnd) || !RunGoesOn()) return;
    char destination[kPathSize];
    ChooseDestination(destination);
    ShowDestination(destination);
    // When it cannot be entered the run ends with a warning, as the start dialog's does.
    const DestinationResult entered = EnterDestination(destination, false);
    if (entered == DestinationResult::ArchiveDamaged) return;
    if (entered != DestinationResult::Entered) {
        ReportDestinationFailure(frontEnd, destination);
        return;
    }
    static_cast<void>(RunInstallation(frontEnd, destination));
    // A stopped run's end explained its exit already.
    if (gErrorState.stopped) return;
    EndConsoleProgress();
    // -q: a run that went well says nothing at all.
    if (!TheCommandLine().quiet || gErrorState.code != Success) ShowSummary();
    if (FailuresAreWrongPassword() && RunGoesOn()) {
        NoteClosingText(MessageText(kMsgPasswordProbablyWrong));
        fprintf(stderr, "%s\n", MessageText(kMsgPasswordProbablyWrong));
        fflush(stderr);
    }
}
