// inflate.h -- the Deflate and Deflate64 decoder for one member's packed data.
#pragma once

#include <cstddef>
#include <cstdint>

// Both methods decode into a window of this size: Deflate64 reaches 64 KiB back.
constexpr uint32_t kInflateWindowSize = 65536;

// Everything the decoder works with: where the packed bytes come from, the window, and where
// the output and the news of each finished block go. The decoder keeps nothing of its own
// from one call to the next.
struct InflateStream {
    // The next packed byte and how many follow it. When they are used up the decoder calls
    // refill, which points them at the next piece (at least one byte) and gives true, or gives
    // false at the end of the member's data; the missing bits then read as 0 and refill is not
    // called again. Without refill the first piece is all there is. On return next and
    // available describe exactly the bytes the decoder did not take.
    const uint8_t* next = nullptr;
    size_t available = 0;
    bool (*refill)(InflateStream& stream) = nullptr;
    // kInflateWindowSize bytes. Each full window goes to write, and at the end what is left
    // (also when that is nothing); false from write stops decoding.
    uint8_t* window = nullptr;
    bool (*write)(InflateStream& stream, const uint8_t* data, uint32_t count) = nullptr;
    // Called after every block with the packed bytes taken so far; false cancels. May be null.
    bool (*blockDone)(InflateStream& stream, uint64_t consumed) = nullptr;
    void* context = nullptr;  // the callbacks' own
};

enum class InflateResult {
    Done,          // decoded; also when the input ended inside the final block
    DamagedData,   // an invalid code or length field, an incomplete code, a distance that
                   // reaches back before the member's first byte
    BadBlock,      // block type 3, a block header cut by the end of input, an over-subscribed
                   // code
    Cancelled,     // blockDone gave false
    OutputFailed,  // write gave false
};

[[nodiscard]] InflateResult Inflate(InflateStream& stream, bool deflate64);
