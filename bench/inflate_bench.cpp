// inflate_bench.cpp -- decoding speed of our Deflate and Deflate64 decoder beside zlib's
// inflate and libdeflate, and Crc32Update beside zlib's crc32, in bytes of output per second.
//
// Native only. Build (from the repository root, after a native build in build/linux):
//   g++ -O2 -std=c++17 -Isrc bench/inflate_bench.cpp -Wl,--start-group \
//       build/linux/libvelkor_ui_console.a build/linux/libvelkor_core.a \
//       build/linux/libvelkor_platform.a -Wl,--end-group \
//       -lbenchmark -lpthread -lz -ldeflate -o build/inflate_bench
// Run: build/inflate_bench. The Deflate input is about 20 MB of files found under /usr/share
// and /usr/lib, compressed by zlib at level 6; the Deflate64 input is the same data packed by
// `7z a -tzip -mm=Deflate64` in a temporary folder (skipped when 7z is missing).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/engine_state.h"
#include "archive/input.h"
#include "extract/open.h"
#include "platform/crc32.h"
#include "extract/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kCorpusSize = 20u << 20;

bool ReadFile(const std::string& path, Bytes* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

void Collect(const std::string& folder, Bytes* out, size_t limit) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir)) {
        if (out->size() >= limit) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            Collect(path, out, limit);
        } else if (S_ISREG(st.st_mode) && st.st_size < (8 << 20)) {
            ReadFile(path, out);
        }
    }
    closedir(dir);
}

Bytes ZlibRaw(const Bytes& data, int level) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&s, data.size()));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// The packed data of the only member of a ZIP archive with a plain local header.
Bytes OnlyMembersData(const Bytes& zip) {
    if (zip.size() < 30) return {};
    auto u16 = [&](size_t at) { return static_cast<size_t>(zip[at] | zip[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t start = 30 + u16(26) + u16(28);
    const size_t packed = u32(18);
    if (start + packed > zip.size()) return {};
    return Bytes(zip.begin() + start, zip.begin() + start + packed);
}

Bytes SevenZipDeflate64(const Bytes& data) {
    char folder[] = "/tmp/inflate-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return {};
    const std::string dir = folder;
    FILE* f = std::fopen((dir + "/data.bin").c_str(), "wb");
    if (f == nullptr) return {};
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    const std::string command =
        "cd '" + dir + "' && 7z a -tzip -mm=Deflate64 data.zip data.bin >/dev/null 2>&1";
    Bytes zip;
    if (std::system(command.c_str()) == 0) ReadFile(dir + "/data.zip", &zip);
    std::system(("rm -rf '" + dir + "'").c_str());
    return OnlyMembersData(zip);
}

struct Corpus {
    Bytes plain;
    Bytes deflate;
    Bytes deflate64;
    Corpus() {
        Collect("/usr/share", &plain, kCorpusSize / 2);
        Collect("/usr/lib", &plain, kCorpusSize);
        if (plain.size() > kCorpusSize) plain.resize(kCorpusSize);
        deflate = ZlibRaw(plain, 6);
        deflate64 = SevenZipDeflate64(plain);
    }
};

const Corpus& TheCorpus() {
    static const Corpus corpus;
    return corpus;
}

uint64_t gSinkBytes;
int Sink(const uint8_t*, uint32_t count) {
    gSinkBytes += count;
    return 0;
}

void RunOurs(benchmark::State& state, const Bytes& packed, bool deflate64) {
    const Corpus& c = TheCorpus();
    if (packed.empty()) {
        state.SkipWithError("no input (is 7z installed?)");
        return;
    }
    Bytes input = packed;
    for (auto _ : state) {
        ResetEngine();
        InputBuffer& in = gEngine.input;
        in.buffer = in.current = input.data();
        in.available = static_cast<int64_t>(input.size());
        in.packedLeft = 0;
        in.archiveSize = static_cast<int64_t>(input.size());
        gEngine.outputStep = Sink;
        gSinkBytes = 0;
        const int r = Inflate(deflate64);
        if (r != 0 || gSinkBytes != c.plain.size()) {
            state.SkipWithError("decoding failed");
            break;
        }
    }
    ReleaseFixedTables();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

void BM_DeflateOurs(benchmark::State& state) { RunOurs(state, TheCorpus().deflate, false); }

void BM_DeflateZlib(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    Bytes out(c.plain.size());
    for (auto _ : state) {
        z_stream s{};
        inflateInit2(&s, -15);
        s.next_in = const_cast<Bytef*>(c.deflate.data());
        s.avail_in = static_cast<uInt>(c.deflate.size());
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&s, Z_FINISH);
        inflateEnd(&s);
        if (r != Z_STREAM_END) {
            state.SkipWithError("zlib failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

void BM_DeflateLibdeflate(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    Bytes out(c.plain.size());
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t n = 0;
        if (libdeflate_deflate_decompress(d, c.deflate.data(), c.deflate.size(), out.data(),
                                          out.size(), &n) != LIBDEFLATE_SUCCESS) {
            state.SkipWithError("libdeflate failed");
            break;
        }
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

void BM_Deflate64Ours(benchmark::State& state) { RunOurs(state, TheCorpus().deflate64, true); }

void BM_Crc32Ours(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    BuildCrcTable();
    uint32_t crc = 0;
    for (auto _ : state) {
        crc = Crc32Update(0xFFFFFFFF, c.plain.data(), c.plain.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

void BM_Crc32Zlib(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    uLong crc = 0;
    for (auto _ : state) {
        crc = crc32(0, c.plain.data(), static_cast<uInt>(c.plain.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

BENCHMARK(BM_DeflateOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateLibdeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate64Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
