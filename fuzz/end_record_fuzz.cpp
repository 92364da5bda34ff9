// end_record_fuzz.cpp -- libFuzzer target for the end-record search and the open sequence. The
// first two bytes of the input give a count of filler bytes put in front of the rest, so that
// records land anywhere across the 8192-byte blocks of the backward search and beyond its
// window. The search runs first on its own, with its results checked against the file, then
// the whole run over the same module file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/end_record.h"
#include "archive/engine_state.h"
#include "archive/input.h"
#include "extract/driver.h"
#include "extract/open.h"
#include "extract/run_extraction.h"
#include "fuzz_support.h"
#include "platform/heap.h"
#include "platform/strings.h"

namespace {

ScratchTree& Tree() {
    static ScratchTree tree("endrec");
    return tree;
}

// The search's own engine state, apart from the one the whole run uses.
EngineState gSearchEngine;
ArchiveFacts gSearchArchive;

// The search with the engine set up as the open sequence leaves it: buffer, open file, size.
void SearchOnly(void* moduleSize) {
    const int64_t size = *static_cast<const int64_t*>(moduleSize);
    EngineState& engine = gSearchEngine;
    ArchiveFacts& archive = gSearchArchive;
    ResetEngine(engine, archive);
    InputBuffer& in = engine.input;
    in.buffer = static_cast<uint8_t*>(HeapAllocate(kInputBufferAlloc));
    FillBytes(in.buffer, 0, kInputBufferAlloc);
    const uint8_t end[4] = {'P', 'K', 5, 6};
    CopyBytes(archive.endSignature, end, 4);
    archive.archiveSize = size;
    if (OpenArchiveFile(engine) != 0) Finding("cannot open the module file", "");
    in.current = in.buffer;
    in.bufferPosition = 0;
    const int r = static_cast<int>(FindEndRecord(engine, archive, size < 66000 ? size : 66000));
    if (r != 0 && r != 2 && r != 51)
        Finding("FindEndRecord gave an unknown result", std::to_string(r));
    const int64_t loaded = in.current - in.buffer;
    if (loaded < 0 || loaded > kInputBufferSize || in.available > kInputBufferSize - loaded)
        Finding("the reader left its buffer", std::to_string(loaded));
    if (r == 0) {
        // The record read last lies wholly inside the file.
        const EndRecord& e = archive.end;
        if (e.endRecordPosition < 0 || e.endRecordPosition + 22 > size)
            Finding("end record outside the file", std::to_string(e.endRecordPosition));
    }
    CloseArchiveFile(engine);
    HeapRelease(in.buffer);
    in.buffer = nullptr;
}

void WholeRun(void* modulePath) {
    RunExtraction(static_cast<const std::string*>(modulePath)->c_str(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Up to 81920 filler bytes: ten search blocks.
    const size_t filler =
        (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % 81921;
    std::vector<uint8_t> module(filler, 0x11);
    module.insert(module.end(), data + 2, data + size);

    ScratchTree& tree = Tree();
    std::string path = tree.Spare("setup.exe");
    WriteFileOrAbort(path, module.data(), module.size());
    ResetRunForInput();
    CopyTextBounded(gExtractSettings.archiveName, path.c_str(), kPathSize);
    gExtractSettings.archiveNameWide[0] = 0;
    int64_t moduleSize = static_cast<int64_t>(module.size());
    RunAsTheProgram(SearchOnly, &moduleSize);

    ResetRunForInput();
    tree.EnterEmptyDestination();
    RunAsTheProgram(WholeRun, &path);
    tree.Leave();
    tree.CheckUntouched();
    return 0;
}
