// inflate_fuzz.cpp -- libFuzzer target for the Deflate and Deflate64 decoder: the first byte
// picks the method, the rest is the packed data. Deflate input that zlib's raw inflate decodes
// completely must decode to the same bytes here.
// zlib is the oracle where the build has it (native builds); the Windows replay runs the
// decoder alone.
#ifdef VELKOR_FUZZ_ZLIB
#include <zlib.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/engine_state.h"
#include "archive/input.h"
#include "extract/open.h"
#include "extract/inflate.h"

namespace {

// Output beyond this is cut off on both sides (a few bytes of Deflate64 can ask for 64 KiB).
constexpr size_t kOutputLimit = 16u << 20;
constexpr int kTooMuchOutput = 77;

std::vector<uint8_t> gOutput;

int Capture(const uint8_t* data, uint32_t count) {
    if (gOutput.size() + count > kOutputLimit) return kTooMuchOutput;
    gOutput.insert(gOutput.end(), data, data + count);
    return 0;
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
    // A block of exactly the input's size, so that the sanitizer sees any read past its end.
    const size_t n = size - 1;
    uint8_t* input = static_cast<uint8_t*>(std::malloc(n != 0 ? n : 1));
    if (n != 0) std::memcpy(input, data + 1, n);

    ResetEngine();
    InputBuffer& in = gEngine.input;
    in.buffer = input;
    in.current = input;
    in.available = static_cast<int64_t>(n);
    in.packedLeft = 0;
    in.archiveSize = static_cast<int64_t>(n);
    gEngine.outputStep = Capture;
    gOutput.clear();
    const int result = Inflate(deflate64);
    if (in.available < 0 || in.available > static_cast<int64_t>(n)) std::abort();
    ReleaseFixedTables();
    std::free(input);
    static_cast<void>(result);  // only the oracle looks at it

#ifdef VELKOR_FUZZ_ZLIB
    if (!deflate64 && result != kTooMuchOutput) {
        std::vector<uint8_t> expected;
        if (ZlibDecodes(data + 1, n, &expected)) {
            if (result == 0) {
                if (gOutput != expected) std::abort();
            } else {
                // The one stream zlib takes and this decoder refuses by design: a dynamic block
                // with literal/length codes beyond 256 but no distance code (result 1). What
                // was handed on before it must still agree.
                if (result != 1 || gOutput.size() > expected.size() ||
                    std::memcmp(gOutput.data(), expected.data(), gOutput.size()) != 0) {
                    std::abort();
                }
            }
        }
    }
#endif
    return 0;
}
