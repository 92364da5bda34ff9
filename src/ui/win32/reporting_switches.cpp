// reporting_switches.cpp -- the module's answers to the switches that do not install: -l (the
// members), -t (the test of every member) and --version. The text goes to standard output when
// the module was given one (a console or a pipe), else to the parent's console, else into a
// message box.
#include <windows.h>

#include "extract/run_extraction.h"
#include "platform/heap.h"
#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/run_state.h"
#include "ui/listing.h"
#include "ui/win32/dialogs.h"

namespace {

// The text gathered for the output, grown as needed; null when memory ran out.
char* gText = nullptr;
size_t gLength = 0;
size_t gCapacity = 0;

void AddLine(const char* line) {
    const size_t length = TextLength(line);
    if (gLength + length + 3 > gCapacity) {
        const size_t grown = (gCapacity + length + 3) * 2;
        char* bigger =
            static_cast<char*>(gText != nullptr ? HeapResize(gText, grown) : HeapAllocate(grown));
        if (bigger == nullptr) return;
        gText = bigger;
        gCapacity = grown;
    }
    CopyBytes(gText + gLength, line, length);
    gLength += length;
    gText[gLength++] = '\r';
    gText[gLength++] = '\n';
    gText[gLength] = 0;
}

void AddListed(const MemberReport& member) {
    char line[2048];
    FormatListedMember(member, line);
    AddLine(line);
}

void AddTested(const MemberReport& member) {
    char line[2048];
    FormatTestedMember(member, line);
    AddLine(line);
}

bool WriteAll(HANDLE out) {
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    return WriteFile(out, gText, static_cast<DWORD>(gLength), &written, nullptr) &&
           written == gLength;
}

// Standard output, else the console of the program that started the module, else a box.
void ShowText(const char* caption) {
    if (gText == nullptr) return;
    if (WriteAll(GetStdHandle(STD_OUTPUT_HANDLE))) return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        const bool shown = WriteAll(console);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        if (shown) return;
    }
    MessageBoxA(nullptr, gText, caption, MB_OK | MB_ICONINFORMATION);
}

const WideChar* ModuleWide() {
    return gRunState.moduleNameWide[0] != 0 ? gRunState.moduleNameWide : nullptr;
}

}  // namespace

bool RunReportingSwitches() {
    if (!TheCommandLine().showVersion && !TheCommandLine().listOnly && !TheCommandLine().testOnly)
        return false;
    char line[2048];
    if (TheCommandLine().showVersion) {
        FormatVersionLine("velkor-sfx", line);
        AddLine(line);
    } else if (TheCommandLine().listOnly) {
        AddLine(ListingHeading());
        static_cast<void>(RunListing(gRunState.moduleName, ModuleWide(), AddListed));
        if (FormatCheckSummary(false, line)) AddLine(line);
    } else {
        static_cast<void>(RunTest(gRunState.moduleName, ModuleWide(), AddTested));
        if (FormatCheckSummary(true, line)) AddLine(line);
    }
    // A stopped run shows no partial listing: the entry point ends it with the stop's code.
    if (!gErrorState.stopped) ShowText("Velkor SFX");
    HeapRelease(gText);
    gText = nullptr;
    gLength = gCapacity = 0;
    return true;
}
