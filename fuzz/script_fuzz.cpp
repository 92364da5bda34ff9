// script_fuzz.cpp -- libFuzzer target for the installation script: the input is an archive
// comment, interpreted in every phase in the order of a run, with a host that only records
// what it is asked to do (nothing is started, deleted or shown). The same bytes are also
// written as the tail of a module file and read back the way the program finds its comment.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/heap.h"
#include "platform/strings.h"
#include "run/run_state.h"
#include "script/script.h"
#include "support/fresh_run.h"

namespace {

// Every text handed to the host must be terminated within the buffer it lives in.
void CheckText(const char* text, size_t limit, const char* who) {
    if (text == nullptr) Finding(who, "null text");
    if (std::memchr(text, 0, limit) == nullptr) Finding(who, "unterminated text");
}

void CheckFields(char (*fields)[kScriptLineLimit], const char* who) {
    for (int i = 0; i < kScriptFieldCount; ++i) CheckText(fields[i], kScriptLineLimit, who);
}

unsigned gCalls;

void RecordCaption(void*, const char* text) {
    CheckText(text, kScriptLineLimit, "setCaption");
    ++gCalls;
}
void RecordDestination(void*, const char* folder, const char* scriptPath) {
    CheckText(folder, kPathSize, "setDestination folder");
    CheckText(scriptPath, kPathSize, "setDestination scriptPath");
    ++gCalls;
}
bool RecordProgramFiles(char* out, int size) {
    CopyTextBounded(out, "C:\\Program Files", static_cast<size_t>(size));
    ++gCalls;
    return true;
}
void RecordSavedDestination(char* folder) {
    CheckText(folder, kPathSize, "loadSavedDestination");
    ++gCalls;
}
void RecordProgram(char* command, bool) {
    CheckText(command, kScriptLineLimit, "runProgram");
    ++gCalls;
}
void RecordShortcut(char (*fields)[kScriptLineLimit]) {
    CheckFields(fields, "shortcut");
    ++gCalls;
}
void RecordDelete(const char* value) {
    CheckText(value, kScriptLineLimit, "deleteFiles");
    ++gCalls;
}
void RecordTempMode(void*, const char* value, char (*fields)[kScriptLineLimit], int) {
    CheckText(value, kScriptLineLimit, "tempMode");
    CheckFields(fields, "tempMode");
    ++gCalls;
}
void RecordSavePath() { ++gCalls; }
// No environment: the value as it stands, cut to the room given.
void RecordExpand(const char* value, char* out, int size) {
    CheckText(value, kScriptLineLimit, "expandEnvironment");
    CopyTextBounded(out, value, static_cast<size_t>(size));
    ++gCalls;
}

void RunAllPhases(const char* text) {
    // The order of a run: prepare and start text while the dialog opens, the licence, after
    // it, then presetup, delete, shortcuts and setup around the extraction.
    static const int kOrder[] = {PhasePrepare,  PhaseStartText, PhaseLicense,   PhaseAfterLicense,
                                 PhasePresetup, PhaseDelete,    PhaseShortcuts, PhaseSetup};
    char window[64] = {};
    ScriptDecisions& decided = TestDecisions();
    for (int phase : kOrder) RunScriptPhase(window, text, phase, &decided);
    if (decided.startText != nullptr) CheckText(decided.startText, SIZE_MAX, "startText");
    if (decided.licenseText != nullptr) CheckText(decided.licenseText, SIZE_MAX, "licenseText");
}

ScratchTree& Tree() {
    static ScratchTree tree("script");
    return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gScriptHost =
        ScriptHost{RecordCaption,  RecordDestination, RecordProgramFiles, RecordSavedDestination,
                   RecordProgram,  RecordShortcut,    RecordDelete,       RecordTempMode,
                   RecordSavePath, RecordExpand};
    // The comment as the interpreter gets it: a heap text of exactly its length.
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = 0;
    ResetRunForInput();
    RunAllPhases(text);
    std::free(text);

    // The same bytes as a module file's tail: whatever end record the reader takes, its
    // comment comes back terminated and no longer than the file.
    std::string module = Tree().Spare("setup.exe");
    WriteFileOrAbort(module, data, size);
    char* comment = nullptr;
    uint64_t length = 0;
    bool whole = ReadArchiveComment(module.c_str(), nullptr, &comment, &length);
    if (!whole && comment != nullptr) Finding("comment taken from a cut-off file", "");
    if (comment != nullptr) {
        if (length > size || std::strlen(comment) > length)
            Finding("comment longer than the file", std::to_string(length));
        ResetRunForInput();
        RunAllPhases(comment);
        HeapRelease(comment);
    }
    ResetRunForInput();
    return 0;
}
