// cipher_bench.cpp -- the traditional ZIP cipher alone (DecryptWithKeys, and the byte steps it
// replaces), the decoding of one member with and without it, and Crc32Update beside zlib's
// crc32; at the end the cipher's MB/s and the ratios.
//
// Native only. Build and run with `sh bench/run.sh`, or: cmake --build --preset linux
// --target cipher_bench, then build/linux/bench/cipher_bench. The data is about 20 MB of files
// found under /usr/share and /usr/lib, as the decoder's benchmark uses; the member is that data
// compressed by zlib at level 6, fed to the decoder in the reader's 8 KiB pieces, each piece
// decrypted as the reader decrypts it.
#include <cstring>

#include "archive/zip_crypto.h"
#include "bench_support.h"
#include "extract/inflate.h"
#include "platform/crc32.h"

namespace {

using bench::Bytes;

constexpr const char* kPassword = "bench-secret";
// The reader's buffer size (kInputBufferSize).
constexpr size_t kPiece = 8192;

// The traditional cipher's encryption, from the byte steps: the plain byte updates the keys.
Bytes Encrypt(const Bytes& plain) {
    uint32_t keys[3];
    InitKeys(keys, kPassword);
    Bytes out(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        out[i] = plain[i] ^ DecryptByte(keys);
        UpdateKeys(keys, plain[i]);
    }
    return out;
}

struct Corpus {
    Bytes plain = bench::MachineFiles();
    Bytes packed = bench::ZlibRaw(plain, 6);
    Bytes encrypted = Encrypt(packed);
};

const Corpus& TheCorpus() {
    static const Corpus corpus;
    return corpus;
}

void BM_DecryptWithKeys(benchmark::State& state) {
    Bytes data = TheCorpus().encrypted;
    uint32_t keys[3];
    for (auto _ : state) {
        InitKeys(keys, kPassword);
        DecryptWithKeys(keys, data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// What DecryptWithKeys does, a call per step.
void BM_DecryptByteSteps(benchmark::State& state) {
    Bytes data = TheCorpus().encrypted;
    uint32_t keys[3];
    for (auto _ : state) {
        InitKeys(keys, kPassword);
        for (uint8_t& b : data) {
            b ^= DecryptByte(keys);
            UpdateKeys(keys, b);
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// ---- One member through the decoder, in the reader's pieces ----

struct Member {
    const Bytes* packed;
    bool encrypted;
    uint32_t keys[3];
    size_t given = 0;
    uint8_t piece[kPiece];
    uint64_t produced = 0;
};

bool NextPiece(InflateStream& stream) {
    Member& m = *static_cast<Member*>(stream.context);
    const size_t n = std::min(kPiece, m.packed->size() - m.given);
    if (n == 0) return false;
    std::memcpy(m.piece, m.packed->data() + m.given, n);
    m.given += n;
    if (m.encrypted) DecryptWithKeys(m.keys, m.piece, n);
    stream.next = m.piece;
    stream.available = n;
    return true;
}

bool CountOutput(InflateStream& stream, const uint8_t*, uint32_t count) {
    static_cast<Member*>(stream.context)->produced += count;
    return true;
}

void DecodeMember(benchmark::State& state, bool encrypted) {
    const Corpus& c = TheCorpus();
    static Member member;
    static uint8_t window[kInflateWindowSize];
    for (auto _ : state) {
        member.packed = encrypted ? &c.encrypted : &c.packed;
        member.encrypted = encrypted;
        member.given = 0;
        member.produced = 0;
        InitKeys(member.keys, kPassword);
        InflateStream stream;
        stream.refill = NextPiece;
        stream.window = window;
        stream.write = CountOutput;
        stream.context = &member;
        if (Inflate(stream, false) != InflateResult::Done || member.produced != c.plain.size()) {
            state.SkipWithError("decoding failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

void BM_MemberPlain(benchmark::State& state) { DecodeMember(state, false); }
void BM_MemberEncrypted(benchmark::State& state) { DecodeMember(state, true); }

void BM_Crc32Ours(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    for (auto _ : state) {
        const uint32_t crc = Crc32Update(0xFFFFFFFF, c.plain.data(), c.plain.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

void BM_Crc32Zlib(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    for (auto _ : state) {
        const uLong crc = crc32(0, c.plain.data(), static_cast<uInt>(c.plain.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
}

BENCHMARK(BM_DecryptWithKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptByteSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberEncrypted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    if (bench::RunWith(reporter, argc, argv) != 0) return 1;
    std::printf("\ncipher alone, best run: %.0f MB/s (DecryptWithKeys)\n",
                reporter.Speed("BM_DecryptWithKeys") / 1e6);
    std::printf("speed ratios, best runs (bytes per second; above 1.00: the first is faster)\n");
    reporter.PrintRatio("DecryptWithKeys / the byte steps", "BM_DecryptWithKeys",
                        "BM_DecryptByteSteps");
    // Time is the inverse of speed: plain over encrypted speed is encrypted over plain time.
    reporter.PrintRatio("member decoding time, encrypted / unencrypted", "BM_MemberPlain",
                        "BM_MemberEncrypted");
    reporter.PrintRatio("CRC-32 ours / zlib", "BM_Crc32Ours", "BM_Crc32Zlib");
    return 0;
}
