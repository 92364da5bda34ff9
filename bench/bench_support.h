// bench_support.h -- what the benchmarks share: the data they work on (files found on the
// machine, raw Deflate of them by zlib) and a reporter that keeps each benchmark's best speed
// and prints ratios of them at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/file_walk.h"

namespace bench {

using Bytes = std::vector<uint8_t>;

inline bool ReadFile(const std::string& path, Bytes* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        out->insert(out->end(), chunk, chunk + n);
    }
    std::fclose(f);
    return true;
}

// Regular files below folder, concatenated, until out holds limit bytes.
inline void Collect(const std::string& folder, Bytes* out, size_t limit) {
    AppendFilesBelow(folder, out, limit, 8 << 20);
}

// About 20 MB of files under /usr/share and /usr/lib: text, binaries and packed files.
inline Bytes MachineFiles() {
    constexpr size_t kSize = 20u << 20;
    Bytes plain;
    Collect("/usr/share", &plain, kSize / 2);
    Collect("/usr/lib", &plain, kSize);
    if (plain.size() > kSize) plain.resize(kSize);
    return plain;
}

// A raw Deflate stream of data made by zlib.
inline Bytes ZlibRaw(const Bytes& data, int level) {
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

// The console table as usual, and each benchmark's best bytes per second kept for the ratios:
// on a shared machine the best of several interleaved repetitions is the steadiest figure.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            double& best = speed_[run.run_name.function_name];
            if (rate->second.value > best) best = rate->second.value;
        }
    }

    // The best speed of a benchmark in bytes per second, 0 when it did not run.
    double Speed(const std::string& name) const {
        const auto it = speed_.find(name);
        return it == speed_.end() ? 0 : it->second;
    }

    // One line: what, and the speed of a over that of b.
    void PrintRatio(const char* what, const std::string& a, const std::string& b) const {
        const double x = Speed(a);
        const double y = Speed(b);
        if (x <= 0 || y <= 0) {
            std::printf("%-52s   (not measured)\n", what);
            return;
        }
        std::printf("%-52s %6.2f\n", what, x / y);
    }

  private:
    std::map<std::string, double> speed_;
};

// Runs the benchmarks asked for on the command line with the reporter.
inline int RunWith(RatioReporter& reporter, int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
