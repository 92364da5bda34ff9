// inflate_bench.cpp -- decoding speed of our Deflate and Deflate64 decoder beside zlib's
// inflate and libdeflate on the same member in memory, in bytes of output per second, and at
// the end the ratios: ours against each peer, and Deflate64 against Deflate.
//
// Native only; the decoder alone is compiled in (bench/CMakeLists.txt). Build and run with
// `sh bench/run.sh`, or: cmake --build --preset linux --target inflate_bench, then
// build/linux/bench/inflate_bench. The Deflate input is about 20 MB of files found under
// /usr/share and /usr/lib, compressed by zlib at level 6; the Deflate64 input is the same data
// packed by `7z a -tzip -mm=Deflate64` in a temporary folder (skipped when 7z is missing).
#include <libdeflate.h>
#include <unistd.h>

#include <cstdlib>

#include "bench_support.h"
#include "extract/inflate.h"

namespace {

using bench::Bytes;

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
    if (std::system(command.c_str()) == 0) bench::ReadFile(dir + "/data.zip", &zip);
    std::system(("rm -rf '" + dir + "'").c_str());
    return OnlyMembersData(zip);
}

struct Corpus {
    Bytes plain = bench::MachineFiles();
    Bytes deflate = bench::ZlibRaw(plain, 6);
    Bytes deflate64 = SevenZipDeflate64(plain);
};

const Corpus& TheCorpus() {
    static const Corpus corpus;
    return corpus;
}

// Our decoder hands each 64 KiB window to the member pipeline; here the sink only counts.
uint8_t gWindow[kInflateWindowSize];

bool CountOutput(InflateStream& stream, const uint8_t*, uint32_t count) {
    *static_cast<uint64_t*>(stream.context) += count;
    return true;
}

void RunOurs(benchmark::State& state, const Bytes& packed, bool deflate64) {
    const Corpus& c = TheCorpus();
    if (packed.empty()) {
        state.SkipWithError("no input (is 7z installed?)");
        return;
    }
    for (auto _ : state) {
        uint64_t produced = 0;
        InflateStream stream;
        stream.next = packed.data();
        stream.available = packed.size();
        stream.window = gWindow;
        stream.write = CountOutput;
        stream.context = &produced;
        if (Inflate(stream, deflate64) != InflateResult::Done || produced != c.plain.size()) {
            state.SkipWithError("decoding failed");
            break;
        }
    }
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

BENCHMARK(BM_DeflateOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateLibdeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate64Ours)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    if (bench::RunWith(reporter, argc, argv) != 0) return 1;
    std::printf(
        "\nspeed ratios, best runs (output bytes per second; above 1.00: the first is "
        "faster)\n");
    reporter.PrintRatio("ours / zlib, Deflate", "BM_DeflateOurs", "BM_DeflateZlib");
    reporter.PrintRatio("ours / libdeflate, Deflate", "BM_DeflateOurs", "BM_DeflateLibdeflate");
    reporter.PrintRatio("ours: Deflate64 / Deflate, same data", "BM_Deflate64Ours",
                        "BM_DeflateOurs");
    return 0;
}
