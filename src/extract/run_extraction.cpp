// run_extraction.cpp -- fills the extraction request for an installer run, runs the engine
// and records the outcome.
#include "extract/run_extraction.h"

#include "archive/engine_state.h"
#include "archive/input.h"
#include "extract/open.h"
#include "extract/driver.h"
#include "platform/codepage.h"
#include "platform/heap.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/run_state.h"

EngineResult RunExtraction(const char* archiveName, const WideChar* archiveNameWide) {
    ResetErrors();
    ExtractSettings& settings = gExtractSettings;
    CopyTextBounded(settings.command, "X", sizeof(settings.command));
    AddNarrowName(*settings.includeMasks, "*");
    CopyTextBounded(settings.archiveName, archiveName, kPathSize);
    settings.archiveNameWide[0] = 0;
    if (archiveNameWide != nullptr) {
        WideCopyN(settings.archiveNameWide, archiveNameWide, kPathSize - 1);
        settings.archiveNameWide[kPathSize - 1] = 0;
    }
    settings.freshenExisting = gRunState.freshenExisting;
    settings.updateNewer = gRunState.updateNewer;

    ResetEngine();
    EngineResult result = RunArchive();
    HeapRelease(gEngine.input.extraBuffer);
    gEngine.input.extraBuffer = nullptr;
    RecordEngineResult(result);
    return result;
}
