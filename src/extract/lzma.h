// lzma.h -- the LZMA decoder for one member's packed data (ZIP method 14): the member's own
// header (version, property size, the five property bytes), then the range-coded stream.
#pragma once

#include <cstdint>

#include "extract/inflate.h"

// The largest dictionary a member may name; a larger one is refused as damaged.
constexpr uint32_t kLzmaMaxDictionary = 256u << 20;

enum class LzmaResult {
    Done,           // every byte of the member decoded (and the end marker read when it has one)
    DamagedData,    // a bad range-coder start, a distance before the first byte, a stream that
                    // ends early, an end marker before the member's size or output beyond it
    BadProperties,  // a property size other than 5, lc + lp above 4, pb above 4, or a
                    // dictionary above kLzmaMaxDictionary
    Cancelled,      // blockDone gave false
    OutputFailed,   // write gave false
    NoMemory,       // the window could not be had
};

// Decodes one member whose packed data stream holds, header first. The stream is the Deflate
// decoder's (input through next, available and refill, output through write, blockDone after
// every 64 KiB of output with the packed bytes taken so far), except that its window is not
// used: the decoder takes one block for the dictionary window and its probabilities from the
// heap, no larger than the dictionary or the member, and releases it before it returns. The
// member ends after unpackedSize bytes, or with endMarker at the end marker, which must then
// come exactly there.
[[nodiscard]] LzmaResult DecodeLzma(InflateStream& stream, uint64_t unpackedSize, bool endMarker);
