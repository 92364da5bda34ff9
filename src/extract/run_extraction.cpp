// run_extraction.cpp -- fills the extraction request for an installer run, runs the engine
// and records the outcome.
#include "extract/run_extraction.h"

#include "archive/engine_state.h"
#include "archive/input.h"
#include "extract/driver.h"
#include "extract/open.h"
#include "platform/codepage.h"
#include "platform/heap.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"

namespace {

// The engine state the runs read the archive with on the main thread (each extraction worker
// has one of its own). One archive is processed at a time.
EngineState gRunEngine;
ArchiveFacts gRunArchive;

// Fills the request for the whole archive and runs the engine once.
EngineResult RunEngine(const char* archiveName, const WideChar* archiveNameWide, bool testOnly,
                       void (*report)(const MemberReport& member)) {
    ResetErrors();
    ExtractSettings& settings = gExtractSettings;
    CopyTextBounded(settings.command, testOnly ? "T" : (report != nullptr ? "L" : "X"),
                    sizeof(settings.command));
    if (settings.includeMasks->nameCount == 0 && !AddNarrowName(*settings.includeMasks, "*"))
        return EngineNoBufferMemory;
    CopyTextBounded(settings.archiveName, archiveName, kPathSize);
    settings.archiveNameWide[0] = 0;
    if (archiveNameWide != nullptr) {
        WideCopyN(settings.archiveNameWide, archiveNameWide, kPathSize - 1);
        settings.archiveNameWide[kPathSize - 1] = 0;
    }
    settings.freshenExisting = ScriptDecided().freshenExisting;
    settings.updateNewer = ScriptDecided().updateNewer;
    settings.testOnly = testOnly;
    settings.workers = TheCommandLine().workers == kWorkersOfMachine ? 0
                       : TheCommandLine().workers == 0               ? 1
                                                                     : TheCommandLine().workers;
    settings.reportMember = report;

    EngineState& engine = gRunEngine;
    ResetEngine(engine, gRunArchive);
    EngineResult result = RunArchive(engine, gRunArchive);
    // Whatever comes next (a program run, the Close mode) comes after every line of the run.
    FlushLines();
    HeapRelease(engine.input.extraBuffer);
    engine.input.extraBuffer = nullptr;
    settings.testOnly = false;
    settings.reportMember = nullptr;
    // However far each thread had got, a stopped run ends as one.
    return gErrorState.stopped ? EngineStopped : result;
}

}  // namespace

EngineResult RunExtraction(const char* archiveName, const WideChar* archiveNameWide) {
    EngineResult result = RunEngine(archiveName, archiveNameWide, false, nullptr);
    RecordEngineResult(result);
    return result;
}

EngineResult RunTest(const char* archiveName, const WideChar* archiveNameWide,
                     void (*report)(const MemberReport& member)) {
    EngineResult result = RunEngine(archiveName, archiveNameWide, true, report);
    RecordEngineResult(result);
    return result;
}

EngineResult RunListing(const char* archiveName, const WideChar* archiveNameWide,
                        void (*report)(const MemberReport& member)) {
    EngineResult result = RunEngine(archiveName, archiveNameWide, false, report);
    // Nothing is ever selected in a listing; that is no fault of the archive.
    if (result == EngineNothingSelected || result == EngineSomeRefused) result = EngineOk;
    RecordEngineResult(result);
    return result;
}
