// extract_fuzz.cpp -- libFuzzer target for a whole extraction run: the input is the module
// file (an archive, possibly behind other bytes), extracted into an empty destination with
// fixed answers to the replace and password questions. Afterwards nothing outside the
// destination may have changed: the sentinels beside it and above it keep their contents and
// no other file appeared in the scratch tree.
#include <cstdint>
#include <string>

#include "extract/run_extraction.h"
#include "fuzz_support.h"

namespace {

ScratchTree& Tree() {
    static ScratchTree tree("extract");
    return tree;
}

void Extract(void* modulePath) {
    RunExtraction(static_cast<const std::string*>(modulePath)->c_str(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScratchTree& tree = Tree();
    std::string module = tree.Spare("setup.exe");
    WriteFileOrAbort(module, data, size);
    ResetRunForInput();
    tree.EnterEmptyDestination();
    RunAsTheProgram(Extract, &module);
    tree.Leave();
    tree.CheckUntouched();
    return 0;
}
