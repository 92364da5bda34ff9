// engine_state.cpp -- the extraction request.
#include "archive/engine_state.h"

#include "platform/heap.h"
#include "platform/strings.h"
#include "run/error_state.h"

// Builds the one global request before main runs: empty names, three separate heap-allocated mask
// lists, every switch off and a single worker. A failed list allocation goes to ExitOnMemoryError,
// so the pointers are never left null for later code.
ExtractSettings gExtractSettings;

namespace {

NameList* NewNameList() {
    NameList* list = static_cast<NameList*>(HeapAllocate(sizeof(NameList)));
    if (list == nullptr) {
        ExitOnMemoryError();
    }
    FillBytes(list, 0, sizeof(NameList));
    InitNames(*list);
    return list;
}

}  // namespace

ExtractSettings::ExtractSettings() {
    command[0] = 0;
    archiveName[0] = 0;
    archiveNameWide[0] = 0;
    includeMasks = NewNameList();
    excludeMasks = NewNameList();
    onlyMasks = NewNameList();
    freshenExisting = false;
    updateNewer = false;
    testOnly = false;
    workers = 1;
    reportMember = nullptr;
}
