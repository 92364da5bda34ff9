// replay_main.cpp -- runs a fuzz target over saved inputs without libFuzzer: every file of the
// folders (and every file) named on the command line, in name order, one call each. A crash
// or abort in the target fails the run as it would fail the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

// CMake hands over Linux paths; a Windows binary under Wine reaches them through drive Z:.
std::string HostForm(const char* argument) {
    std::string path(argument);
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') {
        std::replace(path.begin(), path.end(), '/', '\\');
        path = "Z:" + path;
    }
#endif
    return path;
}

bool ReadInput(const fs::path& path, std::vector<uint8_t>* data) {
    FILE* f = std::fopen(path.string().c_str(), "rb");
    if (f == nullptr) return false;
    data->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data->insert(data->end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        fs::path path(HostForm(argv[i]));
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->is_regular_file(ec)) files.push_back(it->path());
            }
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(path, ec)) {
            inputs.push_back(path);
        } else {
            std::fprintf(stderr, "replay: no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    std::vector<uint8_t> data;
    for (const fs::path& path : inputs) {
        if (!ReadInput(path, &data)) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.string().c_str());
            return 2;
        }
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.filename().string().c_str(),
                     data.size());
        std::fflush(stderr);
        // A block of exactly the input's size, so that a read past its end is caught where a
        // sanitizer watches.
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(data.empty() ? 1 : data.size()));
        if (!data.empty()) std::memcpy(copy, data.data(), data.size());
        LLVMFuzzerTestOneInput(copy, data.size());
        std::free(copy);
    }
    std::fprintf(stderr, "replay: %zu inputs, no finding\n", inputs.size());
    return 0;
}
