// inflate_fuzz.cpp -- libFuzzer target for the Deflate and Deflate64 decoder: bit 0 of the
// first byte picks the method, the other seven a piece size, the rest is the packed data.
// The data decoded in one piece and in pieces of that size must give the same result and
// output, and when decoded the same unread rest; Deflate input that zlib's raw inflate decodes
// completely must decode to the same bytes here.
// zlib is the oracle where the build has it (native builds); the Windows replay runs the
// decoder alone.
#ifdef VELKOR_FUZZ_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extract/inflate.h"
#include "piece_feed.h"

namespace {

// Output beyond this is cut off on both sides (a few bytes of Deflate64 can ask for 64 KiB).
constexpr size_t kOutputLimit = 16u << 20;

uint8_t gWindow[kInflateWindowSize];

struct Run {
    Run(const uint8_t* d, size_t n, size_t piece) : feed(d, n, piece) {}
    PieceFeed feed;
    std::vector<uint8_t> output;
    bool tooMuch = false;
    InflateResult result = InflateResult::Done;
    size_t unread = 0;
};

bool NextPiece(InflateStream& stream) {
    return static_cast<Run*>(stream.context)->feed.Next(stream);
}

bool Capture(InflateStream& stream, const uint8_t* data, uint32_t count) {
    Run& run = *static_cast<Run*>(stream.context);
    if (run.output.size() + count > kOutputLimit) {
        run.tooMuch = true;
        return false;
    }
    run.output.insert(run.output.end(), data, data + count);
    return true;
}

void Decode(Run& run, bool deflate64) {
    InflateStream stream;
    stream.refill = NextPiece;
    stream.window = gWindow;
    stream.write = Capture;
    stream.context = &run;
    run.result = Inflate(stream, deflate64);
    if (stream.available > run.feed.size) std::abort();
    run.unread = stream.available + (run.feed.size - run.feed.given);
}

#ifdef VELKOR_FUZZ_ZLIB
// zlib's raw inflate; true when it reached the end of the final block within the limit.
bool ZlibDecodes(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    static uint8_t* const space = static_cast<uint8_t*>(std::malloc(kOutputLimit));
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) return false;
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = static_cast<uInt>(size);
    s.next_out = space;
    s.avail_out = static_cast<uInt>(kOutputLimit);
    const int r = inflate(&s, Z_FINISH);
    out->assign(space, space + s.total_out);
    inflateEnd(&s);
    return r == Z_STREAM_END;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool deflate64 = (data[0] & 1) != 0;
    const size_t pieceSize = 1 + (data[0] >> 1);

    Run whole{data + 1, size - 1, 0};
    Decode(whole, deflate64);
    Run pieces{data + 1, size - 1, pieceSize};
    Decode(pieces, deflate64);
    // Where damaged data stops the reading may differ (the fast loop gives back whole bytes,
    // the careful path reads as far as the code it could not find); a decoded member's end
    // may not.
    if (!whole.tooMuch &&
        (pieces.result != whole.result || pieces.output != whole.output ||
         (whole.result == InflateResult::Done && pieces.unread != whole.unread))) {
        std::abort();
    }

#ifdef VELKOR_FUZZ_ZLIB
    if (!deflate64 && !whole.tooMuch) {
        std::vector<uint8_t> expected;
        if (ZlibDecodes(data + 1, size - 1, &expected)) {
            const std::vector<uint8_t>& got = whole.output;
            if (whole.result == InflateResult::Done) {
                if (got != expected) std::abort();
            } else {
                // The one stream zlib takes and this decoder refuses by design: a dynamic block
                // with literal/length codes beyond 256 but no distance code. What was handed on
                // before it must still agree.
                if (whole.result != InflateResult::DamagedData || got.size() > expected.size() ||
                    !std::equal(got.begin(), got.end(), expected.begin())) {
                    std::abort();
                }
            }
        }
    }
#endif
    return 0;
}
