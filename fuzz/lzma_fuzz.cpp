// lzma_fuzz.cpp -- libFuzzer target for the LZMA decoder: bit 0 of the first byte says whether
// the member has an end marker, the other seven give a piece size; the next two bytes are the
// member's size (little-endian), the rest its packed data, header first. The data decoded in
// one piece and in pieces of that size must give the same result and output, never more than
// the member's size; where liblzma decodes the same member completely, this decoder must too,
// to the same bytes. liblzma is the oracle where the build has it (native builds); the
// Windows replay runs the decoder alone.
#ifdef VELKOR_FUZZ_LIBLZMA
#include <lzma.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extract/lzma.h"
#include "piece_feed.h"

namespace {

struct Run {
    Run(const uint8_t* d, size_t n, size_t piece) : feed(d, n, piece) {}
    PieceFeed feed;
    std::vector<uint8_t> output;
    LzmaResult result = LzmaResult::Done;
};

bool NextPiece(InflateStream& stream) {
    return static_cast<Run*>(stream.context)->feed.Next(stream);
}

bool Capture(InflateStream& stream, const uint8_t* data, uint32_t count) {
    Run& run = *static_cast<Run*>(stream.context);
    run.output.insert(run.output.end(), data, data + count);
    return true;
}

void Decode(Run& run, uint64_t unpacked, bool marker) {
    InflateStream stream;
    stream.refill = NextPiece;
    stream.write = Capture;
    stream.context = &run;
    run.result = DecodeLzma(stream, unpacked, marker);
    if (stream.available > run.feed.size) std::abort();
}

#ifdef VELKOR_FUZZ_LIBLZMA
// liblzma's raw LZMA1 decoder over the same member; true when it decoded the whole member:
// exactly its size, ending at the marker when there is one.
bool LiblzmaDecodes(const uint8_t* data, size_t size, uint64_t unpacked, bool marker,
                    std::vector<uint8_t>* out) {
    if (size < 9 || data[2] != 5 || data[3] != 0) return false;
    lzma_options_lzma options{};
    uint32_t d = data[4];
    options.lc = d % 9;
    options.lp = d / 9 % 5;
    options.pb = d / 45;
    std::memcpy(&options.dict_size, data + 5, 4);
    if (d >= 225 || options.lc + options.lp > 4 || options.dict_size > kLzmaMaxDictionary) {
        return false;
    }
    if (options.dict_size < 4096) options.dict_size = 4096;
    const uint64_t known = marker ? UINT64_MAX : unpacked;
    options.ext_size_low = static_cast<uint32_t>(known);
    options.ext_size_high = static_cast<uint32_t>(known >> 32);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) return false;
    out->assign(unpacked + 1, 0);
    s.next_in = data + 9;
    s.avail_in = size - 9;
    s.next_out = out->data();
    s.avail_out = out->size();
    const lzma_ret r = lzma_code(&s, LZMA_FINISH);
    out->resize(out->size() - s.avail_out);
    lzma_end(&s);
    return r == LZMA_STREAM_END && out->size() == unpacked;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool marker = (data[0] & 1) != 0;
    const size_t pieceSize = 1 + (data[0] >> 1);
    const uint64_t unpacked = data[1] | static_cast<uint64_t>(data[2]) << 8;

    Run whole{data + 3, size - 3, 0};
    Decode(whole, unpacked, marker);
    Run pieces{data + 3, size - 3, pieceSize};
    Decode(pieces, unpacked, marker);
    if (pieces.result != whole.result || pieces.output != whole.output ||
        whole.output.size() > unpacked ||
        (whole.result == LzmaResult::Done && whole.output.size() != unpacked)) {
        std::abort();
    }

#ifdef VELKOR_FUZZ_LIBLZMA
    std::vector<uint8_t> expected;
    if (LiblzmaDecodes(data + 3, size - 3, unpacked, marker, &expected)) {
        if (whole.result != LzmaResult::Done || whole.output != expected) std::abort();
    }
#endif
    return 0;
}
