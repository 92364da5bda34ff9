// lzma_bench.cpp -- decoding speed of our LZMA decoder beside liblzma's raw LZMA1 decoder on
// the same member in memory, on one core, in bytes of output per second; then `xz -d` and
// Python's lzma module decoding the same stream (timed once each, the best of five runs, their
// start-up left out for Python and in for xz), and at the end the ratios of ours to each.
//
// Native only; the decoder alone is compiled in (bench/CMakeLists.txt). Build and run with
// `sh bench/run.sh`, or: cmake --build --preset linux --target lzma_bench, then
// build/linux/bench/lzma_bench. The input is about 20 MB of files found under /usr/share and
// /usr/lib, packed by liblzma at preset 6 (an 8 MiB dictionary), with the end marker, as
// velkor-build --method lzma and Python's zipfile write it.
#include <lzma.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "extract/lzma.h"

namespace {

using bench::Bytes;

struct Corpus {
    Bytes plain = bench::MachineFiles();
    lzma_options_lzma options{};
    Bytes stream;  // the raw LZMA1 stream
    Bytes member;  // the member data: header and stream

    Corpus() {
        lzma_lzma_preset(&options, 6);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        stream.resize(plain.size() + plain.size() / 2 + 4096);
        size_t n = 0;
        if (lzma_raw_buffer_encode(filters, nullptr, plain.data(), plain.size(), stream.data(), &n,
                                   stream.size()) != LZMA_OK) {
            n = 0;
        }
        stream.resize(n);
        uint8_t properties[5];
        lzma_properties_encode(filters, properties);
        member = {5, 4, 5, 0};
        member.insert(member.end(), properties, properties + 5);
        member.insert(member.end(), stream.begin(), stream.end());
    }
};

const Corpus& TheCorpus() {
    static const Corpus corpus;
    return corpus;
}

bool CountOutput(InflateStream& stream, const uint8_t*, uint32_t count) {
    *static_cast<uint64_t*>(stream.context) += count;
    return true;
}

void BM_LzmaOurs(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    for (auto _ : state) {
        uint64_t produced = 0;
        InflateStream stream;
        stream.next = c.member.data();
        stream.available = c.member.size();
        stream.write = CountOutput;
        stream.context = &produced;
        if (DecodeLzma(stream, c.plain.size(), true) != LzmaResult::Done ||
            produced != c.plain.size()) {
            state.SkipWithError("decoding failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

// liblzma as xz and Python's lzma module run it: the output in pieces of 64 KiB, as ours.
void BM_LzmaLiblzma(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    Bytes out(65536);
    for (auto _ : state) {
        lzma_options_lzma options = c.options;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream s = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&s, filters) != LZMA_OK) {
            state.SkipWithError("liblzma failed");
            break;
        }
        s.next_in = c.stream.data();
        s.avail_in = c.stream.size();
        lzma_ret r = LZMA_OK;
        while (r == LZMA_OK) {
            s.next_out = out.data();
            s.avail_out = out.size();
            r = lzma_code(&s, LZMA_FINISH);
        }
        const uint64_t produced = s.total_out;
        lzma_end(&s);
        if (r != LZMA_STREAM_END || produced != c.plain.size()) {
            state.SkipWithError("liblzma failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

BENCHMARK(BM_LzmaOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaLiblzma)->Unit(benchmark::kMillisecond);

// ---- The programs ----

double Seconds(const std::chrono::steady_clock::duration& d) {
    return std::chrono::duration<double>(d).count();
}

// The best of five runs of a shell command, in seconds; 0 when it failed.
double BestOf(const std::string& command) {
    double best = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        const double s = Seconds(std::chrono::steady_clock::now() - start);
        if (best == 0 || s < best) best = s;
    }
    return best;
}

// xz -d and Python's lzma module on the stream written as an .lzma file; MB/s of output.
void PrintPrograms(double ours) {
    const Corpus& c = TheCorpus();
    char folder[] = "/tmp/lzma-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    const std::string dir = folder;
    // The .lzma file: the properties, the dictionary, an unknown size, then the stream.
    Bytes file(c.member.begin() + 4, c.member.begin() + 9);
    for (int i = 0; i < 8; ++i) file.push_back(0xFF);
    file.insert(file.end(), c.stream.begin(), c.stream.end());
    FILE* f = std::fopen((dir + "/data.lzma").c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    const double mb = static_cast<double>(c.plain.size()) / 1e6;
    const double xz = BestOf("xz -d -c '" + dir + "/data.lzma' >/dev/null");
    // Python times its own decoding, the interpreter's start left out.
    const std::string python =
        "python3 -c \"import lzma, sys, time\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "best = min((lambda t: (lzma.decompress(data, format=lzma.FORMAT_ALONE), "
        "time.perf_counter() - t)[1])(time.perf_counter()) for _ in range(5))\n"
        "print(best)\" '" +
        dir + "/data.lzma'";
    double py = 0;
    if (FILE* p = popen(python.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &py) != 1) py = 0;
        pclose(p);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    std::printf("\n%-52s %8.1f MB/s\n", "ours (best run above)", ours / 1e6);
    if (xz > 0)
        std::printf("%-52s %8.1f MB/s\n", "xz -d, best of 5 (process start included)", mb / xz);
    if (py > 0) std::printf("%-52s %8.1f MB/s\n", "Python's lzma.decompress, best of 5", mb / py);
    std::printf("\nspeed ratios (above 1.00: ours is faster)\n");
    if (xz > 0) std::printf("%-52s %6.2f\n", "ours / xz -d", ours / (mb * 1e6 / xz));
    if (py > 0) std::printf("%-52s %6.2f\n", "ours / Python's lzma", ours / (mb * 1e6 / py));
}

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    if (TheCorpus().stream.empty()) {
        std::fprintf(stderr, "liblzma could not pack the corpus\n");
        return 1;
    }
    std::printf("corpus: %zu bytes, %zu packed (preset 6)\n", TheCorpus().plain.size(),
                TheCorpus().member.size());
    if (bench::RunWith(reporter, argc, argv) != 0) return 1;
    PrintPrograms(reporter.Speed("BM_LzmaOurs"));
    reporter.PrintRatio("ours / liblzma in process", "BM_LzmaOurs", "BM_LzmaLiblzma");
    return 0;
}
