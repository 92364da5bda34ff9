// lzma.cpp -- the LZMA decoder: the member's header, the range decoder, the adaptive bit
// models of literals, lengths and distances, and the dictionary window, which is handed on
// in pieces of at most 64 KiB so that progress and cancel come as often as with Deflate.
#include "extract/lzma.h"

#include "platform/heap.h"

namespace {

// ---- Input: the stream's pieces, one byte at a time ----

struct Input {
    explicit Input(InflateStream& stream)
        : s(stream), next(stream.next), end(stream.next + stream.available) {}
    InflateStream& s;
    const uint8_t* next;
    const uint8_t* end;
    uint64_t earlier = 0;  // bytes of the pieces before the present one
    bool ended = false;    // refill gave false: the missing bytes read as 0

    uint8_t Byte() {
        if (next != end) return *next++;
        return Refill();
    }
    uint8_t Refill() {
        earlier += static_cast<uint64_t>(next - s.next);
        s.next = next;
        s.available = 0;
        if (ended || s.refill == nullptr || !s.refill(s) || s.available == 0) {
            ended = true;
            s.available = 0;
            next = end = s.next;
            return 0;
        }
        next = s.next;
        end = next + s.available;
        return *next++;
    }
    uint64_t Consumed() const { return earlier + static_cast<uint64_t>(next - s.next); }
    // Leaves the stream describing exactly the bytes not taken.
    void GiveBack() {
        s.available = static_cast<size_t>(end - next);
        s.next = next;
    }
};

// What a member's header says: literal context and position bits, position bits, dictionary.
struct LzmaProperties {
    uint32_t lc = 0;
    uint32_t lp = 0;
    uint32_t pb = 0;
    uint32_t dictionary = 0;
};

// Reads the member's 9-byte header; Done or BadProperties, or DamagedData when the input ends
// inside it.
LzmaResult ReadHeader(Input& in, LzmaProperties& props) {
    uint8_t h[9];
    for (uint8_t& b : h) b = in.Byte();
    if (in.ended) return LzmaResult::DamagedData;
    // h[0], h[1]: the version of the writer's library, which says nothing about the data.
    const uint32_t propertySize = h[2] | static_cast<uint32_t>(h[3]) << 8;
    uint32_t d = h[4];
    props.lc = d % 9;
    d /= 9;
    props.lp = d % 5;
    props.pb = d / 5;
    props.dictionary = h[5] | static_cast<uint32_t>(h[6]) << 8 | static_cast<uint32_t>(h[7]) << 16 |
                       static_cast<uint32_t>(h[8]) << 24;
    if (propertySize != 5 || props.lc + props.lp > 4 || props.pb > 4 ||
        props.dictionary > kLzmaMaxDictionary) {
        return LzmaResult::BadProperties;
    }
    return LzmaResult::Done;
}

// ---- The probabilities ----

constexpr uint32_t kProbBits = 11;
constexpr uint16_t kProbHalf = 1u << (kProbBits - 1);
constexpr uint32_t kMoveBits = 5;
constexpr uint32_t kStates = 12;
constexpr uint32_t kMaxPosStates = 16;
constexpr uint32_t kLiteralProbs = 0x300;
constexpr uint32_t kMinMatch = 2;
constexpr uint32_t kEndMarker = 0xFFFFFFFFu;
// Distances of slots 4..13 are coded with bit models, those of the higher slots in direct bits
// and four aligned bits.
constexpr uint32_t kFirstModelSlot = 4;
constexpr uint32_t kEndModelSlot = 14;
constexpr uint32_t kModelledDistances = 1u << (kEndModelSlot / 2);
constexpr uint32_t kAlignBits = 4;

struct LengthProbs {
    uint16_t choice;
    uint16_t choice2;
    uint16_t low[kMaxPosStates][8];
    uint16_t mid[kMaxPosStates][8];
    uint16_t high[256];
};

// Every model but the literals', whose count depends on lc and lp; they follow in the block.
struct Probs {
    uint16_t isMatch[kStates][kMaxPosStates];
    uint16_t isRep[kStates];
    uint16_t isRepG0[kStates];
    uint16_t isRepG1[kStates];
    uint16_t isRepG2[kStates];
    uint16_t isRep0Long[kStates][kMaxPosStates];
    uint16_t slot[4][64];
    uint16_t special[1 + kModelledDistances - kEndModelSlot];
    uint16_t align[1u << kAlignBits];
    LengthProbs length;
    LengthProbs repLength;
};

// ---- The decoder ----

// How often the window is handed on, and progress and cancel asked.
constexpr uint32_t kHandOnSize = 65536;
// Below this the dictionary counts as this large, as every writer treats it.
constexpr uint32_t kMinDictionary = 4096;

struct Decoder {
    explicit Decoder(InflateStream& stream) : in(stream) {}
    Input in;
    LzmaProperties props;
    uint32_t range = 0xFFFFFFFFu;
    uint32_t code = 0;
    Probs* probs = nullptr;
    uint16_t* literals = nullptr;
    uint8_t* window = nullptr;
    uint32_t windowSize = 0;
    uint32_t pos = 0;     // where the next byte goes in the window
    uint32_t handed = 0;  // the window's bytes before this were handed on
    uint32_t stop = 0;    // where the window is handed on next
    uint64_t total = 0;   // bytes decoded
    bool full = false;    // the window wrapped: every position in it holds output

    // ---- The range decoder ----

    void Normalize() {
        if (range < (1u << 24)) {
            range <<= 8;
            code = code << 8 | in.Byte();
        }
    }
    uint32_t Bit(uint16_t& p) {
        const uint32_t bound = (range >> kProbBits) * p;
        uint32_t bit;
        if (code < bound) {
            range = bound;
            p = static_cast<uint16_t>(p + (((1u << kProbBits) - p) >> kMoveBits));
            bit = 0;
        } else {
            range -= bound;
            code -= bound;
            p = static_cast<uint16_t>(p - (p >> kMoveBits));
            bit = 1;
        }
        Normalize();
        return bit;
    }
    // A symbol of n bits, highest first, from a tree of 2^n models (index 1 upwards).
    uint32_t Tree(uint16_t* models, uint32_t n) {
        uint32_t m = 1;
        for (uint32_t i = 0; i < n; ++i) m = m << 1 | Bit(models[m]);
        return m - (1u << n);
    }
    // The same with the lowest bit first.
    uint32_t ReverseTree(uint16_t* models, uint32_t n) {
        uint32_t m = 1;
        uint32_t symbol = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t bit = Bit(models[m]);
            m = m << 1 | bit;
            symbol |= bit << i;
        }
        return symbol;
    }
    uint32_t Direct(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) {
            range >>= 1;
            const uint32_t bit = code >= range ? 1 : 0;
            code -= range & (0u - bit);
            v = v << 1 | bit;
            Normalize();
        }
        return v;
    }

    // ---- Symbols ----

    uint32_t Length(LengthProbs& l, uint32_t posState) {
        if (Bit(l.choice) == 0) return Tree(l.low[posState], 3);
        if (Bit(l.choice2) == 0) return 8 + Tree(l.mid[posState], 3);
        return 16 + Tree(l.high, 8);
    }
    // The distance less one of a match whose length less kMinMatch is len.
    uint32_t Distance(uint32_t len) {
        const uint32_t slot = Tree(probs->slot[len < 3 ? len : 3], 6);
        if (slot < kFirstModelSlot) return slot;
        const uint32_t bits = (slot >> 1) - 1;
        uint32_t distance = (2 | (slot & 1)) << bits;
        if (slot < kEndModelSlot) {
            return distance + ReverseTree(probs->special + distance - slot, bits);
        }
        distance += Direct(bits - kAlignBits) << kAlignBits;
        return distance + ReverseTree(probs->align, kAlignBits);
    }
    uint8_t Back(uint32_t distance) const {  // distance less one
        return window[pos > distance ? pos - distance - 1 : pos + windowSize - distance - 1];
    }
    uint8_t Literal(uint32_t state, uint32_t rep0) {
        const uint32_t previous = total > 0 ? Back(0) : 0;
        const uint32_t context =
            ((static_cast<uint32_t>(total) & ((1u << props.lp) - 1)) << props.lc) +
            (previous >> (8 - props.lc));
        uint16_t* models = literals + kLiteralProbs * context;
        uint32_t symbol = 1;
        if (state >= 7) {
            // After a match the byte at the last distance steers the models while its bits agree.
            uint32_t match = Back(rep0);
            do {
                const uint32_t matchBit = (match >> 7) & 1;
                match <<= 1;
                const uint32_t bit = Bit(models[0x100 + (matchBit << 8) + symbol]);
                symbol = symbol << 1 | bit;
                if (bit != matchBit) break;
            } while (symbol < 0x100);
        }
        while (symbol < 0x100) symbol = symbol << 1 | Bit(models[symbol]);
        return static_cast<uint8_t>(symbol);
    }

    // ---- The window ----

    // Hands on what the window holds since the last time, wraps it when full, and asks
    // whether to go on.
    LzmaResult HandOn() {
        if (pos > handed && !in.s.write(in.s, window + handed, pos - handed)) {
            return LzmaResult::OutputFailed;
        }
        if (pos == windowSize) {
            pos = 0;
            full = true;
        }
        handed = pos;
        stop = windowSize - pos > kHandOnSize ? pos + kHandOnSize : windowSize;
        if (in.s.blockDone != nullptr && !in.s.blockDone(in.s, in.Consumed())) {
            return LzmaResult::Cancelled;
        }
        return LzmaResult::Done;
    }
    LzmaResult Put(uint8_t b) {
        window[pos++] = b;
        ++total;
        return pos == stop ? HandOn() : LzmaResult::Done;
    }
    LzmaResult Copy(uint32_t distance, uint32_t len) {
        uint32_t from = pos > distance ? pos - distance - 1 : pos + windowSize - distance - 1;
        total += len;
        while (len > 0) {
            uint32_t n = len;
            if (n > stop - pos) n = stop - pos;
            if (n > windowSize - from) n = windowSize - from;
            // Byte by byte: a match may overlap the bytes it makes.
            for (uint32_t i = 0; i < n; ++i) window[pos + i] = window[from + i];
            pos += n;
            from += n;
            len -= n;
            if (from == windowSize) from = 0;
            if (pos == stop) {
                const LzmaResult r = HandOn();
                if (r != LzmaResult::Done) return r;
            }
        }
        return LzmaResult::Done;
    }

    LzmaResult Run(uint64_t unpacked, bool endMarker);
};

LzmaResult Decoder::Run(uint64_t unpacked, bool endMarker) {
    // The range coder's first byte is always 0; a code at or above the range is no stream.
    if (in.Byte() != 0) return LzmaResult::DamagedData;
    for (int i = 0; i < 4; ++i) code = code << 8 | in.Byte();
    if (code == range || in.ended) return LzmaResult::DamagedData;

    const uint32_t pbMask = (1u << props.pb) - 1;
    uint32_t state = 0;
    uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
    for (;;) {
        if (total == unpacked && !endMarker) return LzmaResult::Done;
        const uint32_t posState = static_cast<uint32_t>(total) & pbMask;
        if (Bit(probs->isMatch[state][posState]) == 0) {
            const uint8_t b = Literal(state, rep0);
            if (in.ended || total == unpacked) return LzmaResult::DamagedData;
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            const LzmaResult r = Put(b);
            if (r != LzmaResult::Done) return r;
            continue;
        }
        uint32_t len;
        if (Bit(probs->isRep[state]) == 0) {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            len = Length(probs->length, posState);
            state = state < 7 ? 7 : 10;
            rep0 = Distance(len);
            if (rep0 == kEndMarker) {
                return !in.ended && total == unpacked ? LzmaResult::Done : LzmaResult::DamagedData;
            }
        } else {
            if (total == 0) return LzmaResult::DamagedData;
            if (Bit(probs->isRepG0[state]) == 0) {
                if (Bit(probs->isRep0Long[state][posState]) == 0) {
                    // One byte from the last distance.
                    state = state < 7 ? 9 : 11;
                    if (total == unpacked || in.ended) return LzmaResult::DamagedData;
                    const LzmaResult r = Put(Back(rep0));
                    if (r != LzmaResult::Done) return r;
                    continue;
                }
            } else {
                uint32_t distance;
                if (Bit(probs->isRepG1[state]) == 0) {
                    distance = rep1;
                } else {
                    if (Bit(probs->isRepG2[state]) == 0) {
                        distance = rep2;
                    } else {
                        distance = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = distance;
            }
            len = Length(probs->repLength, posState);
            state = state < 7 ? 8 : 11;
        }
        len += kMinMatch;
        if (in.ended || (!full && rep0 >= pos) || rep0 >= windowSize || len > unpacked - total) {
            return LzmaResult::DamagedData;
        }
        const LzmaResult r = Copy(rep0, len);
        if (r != LzmaResult::Done) return r;
    }
}

}  // namespace

LzmaResult DecodeLzma(InflateStream& stream, uint64_t unpackedSize, bool endMarker) {
    Decoder d(stream);
    LzmaResult r = ReadHeader(d.in, d.props);
    const LzmaProperties& props = d.props;
    if (r != LzmaResult::Done || (unpackedSize == 0 && !endMarker)) {
        d.in.GiveBack();
        return r;
    }

    uint64_t size = props.dictionary < kMinDictionary ? kMinDictionary : props.dictionary;
    if (unpackedSize < size) size = unpackedSize != 0 ? unpackedSize : 1;
    d.windowSize = static_cast<uint32_t>(size);
    const uint32_t literalCount = kLiteralProbs << (props.lc + props.lp);
    const size_t modelBytes = sizeof(Probs) + literalCount * sizeof(uint16_t);
    void* block = HeapAllocate(modelBytes + d.windowSize);
    if (block == nullptr) {
        d.in.GiveBack();
        return LzmaResult::NoMemory;
    }
    d.probs = static_cast<Probs*>(block);
    d.literals = reinterpret_cast<uint16_t*>(d.probs + 1);
    d.window = static_cast<uint8_t*>(block) + modelBytes;
    uint16_t* models = reinterpret_cast<uint16_t*>(block);
    for (size_t i = 0; i < modelBytes / sizeof(uint16_t); ++i) models[i] = kProbHalf;

    d.stop = d.windowSize > kHandOnSize ? kHandOnSize : d.windowSize;
    r = d.Run(unpackedSize, endMarker);
    if (r == LzmaResult::Done && d.pos > d.handed &&
        !stream.write(stream, d.window + d.handed, d.pos - d.handed)) {
        r = LzmaResult::OutputFailed;
    }
    d.in.GiveBack();
    HeapRelease(block);
    return r;
}
