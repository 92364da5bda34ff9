// inflate.cpp -- the Deflate and Deflate64 decoder: block headers, lookup tables and the code
// loops, with a fast loop for the bulk of a block and a careful byte-at-a-time path near the
// end of the input and of the window.
#include "extract/inflate.h"

#include <cstring>

#include "platform/cpu.h"

namespace {

// ---- Lookup tables ----
//
// A code is decoded by one look-up of the next root-width bits in its root table; a longer
// code finds there a link to a sub-table, indexed by the bits after the root's. An entry:
//   bits 0-7    the bits the entry takes in all: its code's (for a sub-table entry those after
//               the root) and the extra bits of a length or distance; a link's: the root width
//   bits 8-11   the code's bits alone, where the extra bits begin; a link's: the width of its
//               sub-table; an invalid entry's: the width of its table
//   bits 12-15  the kind
//   bits 16-31  a literal's byte, a length's or distance's base, a link's sub-table start
// So one shift takes a length with its extra bits, and a literal shows in one bit test.
using Entry = uint32_t;

constexpr Entry kEnd = 1u << 12;
constexpr Entry kLink = 1u << 13;
constexpr Entry kInvalid = 1u << 14;
constexpr Entry kLiteral = 1u << 15;
constexpr Entry kExceptional = kEnd | kLink | kInvalid;

constexpr Entry MakeEntry(Entry kind, uint32_t codeBits, uint32_t extraBits, uint32_t value) {
    return value << 16 | kind | codeBits << 8 | (codeBits + extraBits);
}
constexpr Entry MakeLink(uint32_t rootBits, uint32_t width, uint32_t start) {
    return start << 16 | kLink | width << 8 | rootBits;
}
constexpr Entry MakeInvalid(uint32_t width) { return kInvalid | width << 8 | width; }

inline uint32_t TotalBits(Entry e) { return e & 0xFF; }
inline uint32_t CodeBits(Entry e) { return (e >> 8) & 0xF; }
inline uint32_t EntryValue(Entry e) { return e >> 16; }
// The value of a length or distance entry whose code starts at the lowest bit of hold. (An
// entry takes at most 31 bits; written so, the mask is one instruction with BMI2.)
inline uint32_t LengthValue(uint64_t hold, Entry e) {
    const uint64_t bits = hold & ((uint64_t{1} << (e & 63)) - 1);
    return EntryValue(e) + static_cast<uint32_t>(bits >> CodeBits(e));
}

constexpr int kMaxCodeBits = 15;
constexpr int kLiteralRoot = 11;
constexpr int kDistanceRoot = 10;
constexpr int kLengthCodeRoot = 7;  // code-length codes have at most 7 bits: no sub-tables

// The most entries a code's tables can need, root and sub-tables together. A sub-table is as
// wide as the longest code below its root entry (for a complete code; for an incomplete one
// at most as wide as the longest code of all). A literal/length code is built only when
// complete (a code of one 1-bit code is too short for sub-tables), so the codes below a root
// entry form a full tree: a sub-table of width w takes at least w + 1 of the 288 symbols, and
// the widest, w = 15 - 11 = 4, give the most entries per symbol, 16 for 5. A distance code may
// be incomplete: each of its 32 symbols may have a sub-table of 2^(15 - 10) entries to itself.
// Deflate and Deflate64 have the same alphabets and length limit, so the bounds serve both.
constexpr uint32_t kLiteralEntries = (1u << kLiteralRoot) + (288 + 4) / 5 * 16;
constexpr uint32_t kDistanceEntries =
    (1u << kDistanceRoot) + 32 * (1u << (kMaxCodeBits - kDistanceRoot));
constexpr uint32_t kLengthCodeEntries = 1u << kLengthCodeRoot;

// Symbols 257..285 of the literal/length alphabet (286 and 287 are never valid); length code
// 285 means 258 in Deflate and base 3 with 16 extra bits (3..65538) in Deflate64.
const uint16_t kLengthBase[2][29] = {
    {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258},
    {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3},
};
const uint8_t kLengthExtra[2][29] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16},
};
// Distance codes 30 and 31 exist only in Deflate64 (base 32769 and 49153, 14 extra bits each),
// which is how it reaches 65536 bytes back.
const uint16_t kDistanceBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                    17,   25,   33,   49,    65,    97,    129,   193,
                                    257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                    4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// The order in which a dynamic header gives the code lengths of the code-length alphabet.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class Alphabet { CodeLength, Literal, Distance };

// The entry of a symbol whose code (beyond the root, in a sub-table) has codeBits bits.
Entry SymbolEntry(Alphabet alphabet, bool deflate64, uint32_t symbol, uint32_t codeBits) {
    switch (alphabet) {
        case Alphabet::CodeLength:
            return MakeEntry(kLiteral, codeBits, 0, symbol);
        case Alphabet::Literal:
            if (symbol < 256) return MakeEntry(kLiteral, codeBits, 0, symbol);
            if (symbol == 256) return MakeEntry(kEnd, codeBits, 0, 0);
            if (symbol < 286) {
                const int m = deflate64 ? 1 : 0;
                return MakeEntry(0, codeBits, kLengthExtra[m][symbol - 257],
                                 kLengthBase[m][symbol - 257]);
            }
            break;
        case Alphabet::Distance:
            if (symbol < (deflate64 ? 32u : 30u)) {
                return MakeEntry(0, codeBits, kDistanceExtra[symbol], kDistanceBase[symbol]);
            }
            break;
    }
    return MakeInvalid(codeBits);
}

// Each byte with its bits in reverse order.
struct ReversedBytes {
    uint8_t of[256];
    constexpr ReversedBytes() : of() {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
            of[i] = static_cast<uint8_t>(r);
        }
    }
};
constexpr ReversedBytes kReversed;

// A code of up to 16 bits, its first bit (the highest) made the lowest, as it is read.
inline uint32_t Reverse(uint32_t code, int bits) {
    const uint32_t r =
        static_cast<uint32_t>(kReversed.of[code & 0xFF]) << 8 | kReversed.of[code >> 8];
    return r >> (16 - bits);
}

enum class Shape { Complete, Incomplete, OverSubscribed, Empty };

// Builds the tables of the code given by n code lengths (each 0..15) with a root of rootBits.
// Builds nothing for an over-subscribed code, nor for an incomplete one unless
// incompleteUsable; an empty code gets a root table of invalid entries. A code of a single
// 1-bit code counts as complete (its other half is invalid).
Shape BuildTable(const uint8_t* lengths, int n, Alphabet alphabet, bool deflate64, int rootBits,
                 bool incompleteUsable, Entry* table, uint32_t capacity) {
    const uint32_t rootSize = 1u << rootBits;
    int count[kMaxCodeBits + 1] = {};
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int longest = kMaxCodeBits;
    while (longest > 0 && count[longest] == 0) --longest;
    if (longest == 0) {
        for (uint32_t i = 0; i < rootSize; ++i) table[i] = MakeInvalid(rootBits);
        return Shape::Empty;
    }
    // One unit of code space at length 0 doubles at each length.
    int space = 1;
    for (int length = 1; length <= longest; ++length) {
        space = 2 * space - count[length];
        if (space < 0) return Shape::OverSubscribed;
    }
    const Shape shape = space == 0 || longest == 1 ? Shape::Complete : Shape::Incomplete;
    if (shape == Shape::Incomplete && !incompleteUsable) return shape;

    // The symbols by code length, then by value: the order of their canonical codes.
    int offset[kMaxCodeBits + 2];
    offset[1] = 0;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
        offset[length + 1] = offset[length] + count[length];
    }
    uint16_t sorted[288];
    for (int i = 0; i < n; ++i) {
        if (lengths[i] != 0) sorted[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    }

    // The root table is built at the width of the current code length and doubled as the
    // length grows (the copy gives each shorter code its entries in the new half), so every
    // entry is written about once. What no code claims keeps the first entry's invalid mark.
    int built = 0;
    table[0] = MakeInvalid(rootBits);
    auto widenTo = [&](int bits) {
        for (; built < bits; ++built) {
            std::memcpy(table + (1u << built), table, sizeof(Entry) << built);
        }
    };
    int left[kMaxCodeBits + 1];  // codes of each length not placed yet
    std::memcpy(left, count, sizeof left);
    uint32_t used = rootSize;
    uint32_t prefix = rootSize;  // the root entry of the open sub-table; none yet
    uint32_t subStart = 0;
    uint32_t subSize = 0;
    uint32_t code = 0;  // the canonical code, its first bit highest
    int next = 0;
    for (int length = 1; length <= longest; ++length, code <<= 1) {
        widenTo(length < rootBits ? length : rootBits);
        for (int k = 0; k < count[length]; ++k, ++code, ++next) {
            const uint32_t reversed = Reverse(code, length);
            const uint32_t symbol = sorted[next];
            if (length <= rootBits) {
                table[reversed] = SymbolEntry(alphabet, deflate64, symbol, length);
                --left[length];
                continue;
            }
            const uint32_t low = reversed & (rootSize - 1);
            if (low != prefix) {
                // The codes below one root entry follow one another in canonical order; the
                // sub-table grows until they fill it, or to the longest code.
                prefix = low;
                int width = length - rootBits;
                int room = (1 << width) - left[length];
                for (int l = length; room > 0 && l < longest;) {
                    ++l;
                    ++width;
                    room = 2 * room - left[l];
                }
                // Never true within the bounds above; kept so that a table cannot overflow.
                if (used + (1u << width) > capacity) return Shape::OverSubscribed;
                subStart = used;
                subSize = 1u << width;
                used += subSize;
                if (space != 0) {
                    for (uint32_t i = 0; i < subSize; ++i) table[subStart + i] = MakeInvalid(width);
                }
                table[low] = MakeLink(rootBits, width, subStart);
            }
            const uint32_t bits = length - rootBits;
            const Entry e = SymbolEntry(alphabet, deflate64, symbol, bits);
            for (uint32_t i = reversed >> rootBits; i < subSize; i += 1u << bits) {
                table[subStart + i] = e;
            }
            --left[length];
        }
    }
    widenTo(rootBits);
    return shape;
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// A result that is none of InflateResult's: the block goes on.
constexpr InflateResult kGoOn = static_cast<InflateResult>(-1);

// ---- The decoder's working state for one member ----

struct Decoder {
    explicit Decoder(InflateStream& stream, bool d64) : s(stream), deflate64(d64) {}

    InflateStream& s;
    const bool deflate64;
    uint64_t hold = 0;         // input bits, the next one lowest; zero above the valid ones
                               // outside the fast loop
    uint32_t bitCount = 0;     // the valid ones
    bool ended = false;        // refill gave false: the missing bits read as 0
    uint32_t position = 0;     // bytes in the window not yet handed on
    bool wrapped = false;      // a window was handed on: every distance reaches member output
    uint64_t consumed = 0;     // packed bytes taken
    bool fixedLoaded = false;  // the tables hold the fixed codes
    // The literal/length tables, then the distance tables: the fast loop reaches both from
    // one register.
    Entry tables[kLiteralEntries + kDistanceEntries];
    Entry* const literal = tables;
    Entry* const distance = tables + kLiteralEntries;
    Entry lengthCode[kLengthCodeEntries];

    // ---- Careful path: input one byte at a time, exactly as far as needed ----

    bool LoadByte() {
        while (s.available == 0) {
            if (ended || s.refill == nullptr || !s.refill(s)) {
                ended = true;
                return false;
            }
        }
        hold |= static_cast<uint64_t>(*s.next++) << bitCount;
        --s.available;
        bitCount += 8;
        ++consumed;
        return true;
    }

    void NeedBits(uint32_t n) {
        while (bitCount < n && LoadByte()) {
        }
    }

    uint32_t PeekBits(uint32_t n) const { return static_cast<uint32_t>(hold) & ((1u << n) - 1); }

    void DropBits(uint32_t n) {
        hold >>= n;
        bitCount = bitCount > n ? bitCount - n : 0;
    }

    uint32_t TakeBits(uint32_t n) {
        NeedBits(n);
        const uint32_t v = PeekBits(n);
        DropBits(n);
        return v;
    }

    // The entry of the next code in table, with the input taken only as far as that code
    // reaches; the code's bits (the extra bits not counted) are dropped.
    Entry DecodeSymbol(const Entry* table, uint32_t rootBits) {
        for (;;) {
            Entry e = table[hold & ((1u << rootBits) - 1)];
            uint32_t bits = CodeBits(e);
            if ((e & kLink) != 0) {
                e = table[EntryValue(e) + ((hold >> rootBits) & ((1u << bits) - 1))];
                bits = rootBits + CodeBits(e);
            }
            if (bits <= bitCount || !LoadByte()) {
                DropBits(bits);
                return e;
            }
        }
    }

    bool HandOn() {
        position = 0;
        wrapped = true;
        return s.write(s, s.window, kInflateWindowSize);
    }

    bool PutByte(uint8_t b) {
        s.window[position++] = b;
        return position != kInflateWindowSize || HandOn();
    }

    // Copies length bytes from distance back, as single bytes in increasing order would: an
    // overlap with its own output repeats the pattern. Pieces end at the window's end on
    // either side. A distance before the member's first byte is damaged data.
    InflateResult CopyMatch(uint32_t length, uint32_t dist) {
        if (!wrapped && dist > position) return InflateResult::DamagedData;
        uint8_t* const window = s.window;
        uint32_t from = (position - dist) & (kInflateWindowSize - 1);
        while (length > 0) {
            const uint32_t to = position;
            uint32_t n = length;
            if (n > kInflateWindowSize - to) n = kInflateWindowSize - to;
            if (n > kInflateWindowSize - from) n = kInflateWindowSize - from;
            if (from < to && to - from < n) {
                for (uint32_t i = 0; i < n; ++i) window[to + i] = window[from + i];
            } else {
                // Either no overlap, or the source lies ahead, where a forward copy reads bytes
                // before they are overwritten: memmove gives the same bytes.
                std::memmove(window + to, window + from, n);
            }
            length -= n;
            from = (from + n) & (kInflateWindowSize - 1);
            position = to + n;
            if (position == kInflateWindowSize && !HandOn()) return InflateResult::OutputFailed;
        }
        return kGoOn;
    }

    // One literal or one length/distance pair; Done at the end of the block, also when the
    // input ended (the symbol read with its missing bits as 0 still counts).
    InflateResult DecodeOneCareful() {
        Entry e = DecodeSymbol(literal, kLiteralRoot);
        if ((e & kLiteral) != 0) {
            if (!PutByte(static_cast<uint8_t>(EntryValue(e)))) return InflateResult::OutputFailed;
            return ended ? InflateResult::Done : kGoOn;
        }
        if ((e & kEnd) != 0) return InflateResult::Done;
        if ((e & kInvalid) != 0) return InflateResult::DamagedData;
        const uint32_t length = EntryValue(e) + TakeBits(TotalBits(e) - CodeBits(e));
        e = DecodeSymbol(distance, kDistanceRoot);
        if ((e & kInvalid) != 0) return InflateResult::DamagedData;
        const uint32_t dist = EntryValue(e) + TakeBits(TotalBits(e) - CodeBits(e));
        const InflateResult r = CopyMatch(length, dist);
        if (r != kGoOn) return r;
        return ended ? InflateResult::Done : kGoOn;
    }

    InflateResult DecodeCodes();
    InflateResult StoredBlock();
    InflateResult FixedBlock();
    InflateResult DynamicBlock();
    InflateResult Run();
};

// ---- Fast path ----
//
// Runs while at least kFastInput bytes are in the piece and the window has room for what one
// round writes, so neither the end of input nor a hand-over falls inside a round. The bit
// buffer is refilled with a word load, whole bytes up to at least 56 bits, without a branch;
// the bits above the valid ones are the next input bits, which the following refill ORs in
// again. A round decodes up to four literals or one length/distance pair; the entry of
// the next code is looked up before the current symbol's work is done. On leaving,
// the whole bytes still in the bit buffer go back to the piece: the careful path then holds
// what it would have held had it decoded everything itself.
//
// Bits: after a refill the count is at least 56, and all 64 bits of hold are input bits: a
// look-up may reach past the count into them. A round starts with a refill. Root literals
// have at most 11 bits, so four of them take 44 and leave 20 for the next look-up. A match
// starts a round: its length takes at most 11 + 4 + 5 bits and its distance 15 + 14, 49 of
// the 56, and the next look-up reaches 60 of the 64. Only Deflate64's length with 16 extra
// bits takes more; the buffer is refilled after it.
//
// Only the low 8 bits of the bit count matter: it loses whole entries (whose low 8 bits are
// the bits they take) without masking, and is masked where it counts.

constexpr size_t kFastInput = 32;
// A match copy writes whole words, up to kOverrun bytes past its end (Deflate64: 16).
constexpr uint32_t kOverrun = 40;
// Four literals, or a Deflate match with its overrun. Longer Deflate64 matches check
// their own room.
constexpr uint32_t kFastRoom = 4 + 258 + kOverrun;
// For a distance d below 8, the smallest multiple of d that is at least 8.
const uint8_t kPeriodStep[8] = {0, 8, 8, 9, 8, 10, 12, 14};

template <bool kDeflate64>
__attribute__((always_inline)) inline InflateResult FastLoop(Decoder& d) {
    InflateStream& s = d.s;
    const uint8_t* next = s.next;
    const uint8_t* const inLimit = next + s.available - kFastInput;
    uint8_t* const window = s.window;
    uint8_t* out = window + d.position;
    uint8_t* const outLimit = window + (kInflateWindowSize - kFastRoom);
    uint64_t hold = d.hold;
    uint32_t bits = d.bitCount;
    bool wrapped = d.wrapped;
    const Entry* const lt = d.tables;
    const Entry* const dt = d.tables + kLiteralEntries;
    constexpr uint64_t kLiteralMask = (1u << kLiteralRoot) - 1;
    constexpr uint64_t kDistanceMask = (1u << kDistanceRoot) - 1;
    InflateResult result = kGoOn;

    auto refill = [&] {
        hold |= Load64(next) << (bits & 63);
        next += 7 - ((bits >> 3) & 7);
        bits |= 56;
    };
    // The shift count of x86 and ARM64 is taken modulo 64 already: e & 63 costs nothing.
    auto drop = [&](Entry e) {
        hold >>= e & 63;
        bits -= e;
    };

    refill();
    Entry e = lt[hold & kLiteralMask];
    for (;;) {
        // Here the bit count is at least 56 and e is the entry of the next code.
        if ((e & kLiteral) != 0) {
            // Written out four times: a lambda over e costs about a tenth of the loop's speed.
            drop(e);
            *out++ = static_cast<uint8_t>(EntryValue(e));
            e = lt[hold & kLiteralMask];
            if ((e & kLiteral) != 0) {
                drop(e);
                *out++ = static_cast<uint8_t>(EntryValue(e));
                e = lt[hold & kLiteralMask];
                if ((e & kLiteral) != 0) {
                    drop(e);
                    *out++ = static_cast<uint8_t>(EntryValue(e));
                    e = lt[hold & kLiteralMask];
                    if ((e & kLiteral) != 0) {
                        drop(e);
                        *out++ = static_cast<uint8_t>(EntryValue(e));
                        e = lt[hold & kLiteralMask];
                    }
                }
            }
            if (next > inLimit || out > outLimit) break;
            refill();
            continue;
        }
        if ((e & kExceptional) != 0) {
            if ((e & kLink) != 0) {
                const Entry link = e;
                drop(link);
                e = lt[EntryValue(link) + (hold & ((1u << CodeBits(link)) - 1))];
                if ((e & kLiteral) != 0) {
                    drop(e);
                    *out++ = static_cast<uint8_t>(EntryValue(e));
                    e = lt[hold & kLiteralMask];
                    if (next > inLimit || out > outLimit) break;
                    refill();
                    continue;
                }
            }
            if ((e & kEnd) != 0) {
                drop(e);
                result = InflateResult::Done;
                break;
            }
            if ((e & kInvalid) != 0) {
                result = InflateResult::DamagedData;
                break;
            }
        }
        // A length and a distance take at most 20 + 29 bits of the 56, but for Deflate64's
        // length with 16 extra bits (31 in all), which refills first.
        const uint32_t length = LengthValue(hold, e);
        const bool longLength = kDeflate64 && TotalBits(e) - CodeBits(e) > 5;
        drop(e);
        if (__builtin_expect(longLength, 0)) refill();
        e = dt[hold & kDistanceMask];
        if ((e & kExceptional) != 0) {
            if ((e & kLink) != 0) {
                const Entry link = e;
                drop(link);
                e = dt[EntryValue(link) + (hold & ((1u << CodeBits(link)) - 1))];
            }
            if ((e & kInvalid) != 0) {
                result = InflateResult::DamagedData;
                break;
            }
        }
        const uint32_t dist = LengthValue(hold, e);
        drop(e);
        // The refill put 64 input bits in hold, of which the match took at most 49: 11 remain
        // for this look-up even where the count says fewer.
        e = lt[hold & kLiteralMask];

        const uint32_t put = static_cast<uint32_t>(out - window);
        uint32_t source = put - dist;
        // A Deflate match always fits the room the loop keeps; a Deflate64 one may not.
        bool fast = !kDeflate64 || length <= kInflateWindowSize - kOverrun - put;
        bool apart = dist >= 8;
        if (__builtin_expect(dist > put, 0)) {
            // The source lies in the previous window, ahead of the copy: a forward copy reads
            // each word before anything overwrites it. Or it lies before the member.
            source += kInflateWindowSize;
            fast = fast && wrapped && source + length <= kInflateWindowSize - kOverrun;
            apart = true;
        }
        if (fast) {
            const uint8_t* from = window + source;
            uint8_t* const stop = out + length;
            // In Deflate nothing past the copy's end can still be read: it lies more than
            // 32 KiB back. A Deflate64 distance reaches it once a window was handed on, so
            // its bytes are put back.
            uint64_t after[2] = {};
            if constexpr (kDeflate64) {
                after[0] = Load64(stop);
                after[1] = Load64(stop + 8);
            }
            if (apart && !kDeflate64) {
                // Five words cover most matches without a branch.
                Store64(out, Load64(from));
                Store64(out + 8, Load64(from + 8));
                Store64(out + 16, Load64(from + 16));
                Store64(out + 24, Load64(from + 24));
                Store64(out + 32, Load64(from + 32));
                out += 40;
                from += 40;
                while (out < stop) {
                    Store64(out, Load64(from));
                    out += 8;
                    from += 8;
                }
            } else if (apart) {
                Store64(out, Load64(from));
                Store64(out + 8, Load64(from + 8));
                while (out + 16 < stop) {
                    out += 16;
                    from += 16;
                    Store64(out, Load64(from));
                    Store64(out + 8, Load64(from + 8));
                }
            } else if (dist == 1) {
                const uint64_t v = 0x0101010101010101ull * *from;
                Store64(out, v);
                Store64(out + 8, v);
                while (out + 16 < stop) {
                    out += 16;
                    Store64(out, v);
                    Store64(out + 8, v);
                }
            } else {
                // A short period: its first 8 bytes one by one, then words from a multiple of
                // the period back.
                for (int i = 0; i < 8; ++i) out[i] = from[i];
                out += 8;
                from = out - kPeriodStep[dist];
                while (out < stop) {
                    Store64(out, Load64(from));
                    out += 8;
                    from += 8;
                }
            }
            if constexpr (kDeflate64) {
                Store64(stop, after[0]);
                Store64(stop + 8, after[1]);
            }
            out = stop;
        } else {
            // Across the window's end, or before the member's start (refused there).
            d.position = put;
            const InflateResult r = d.CopyMatch(length, dist);
            out = window + d.position;
            wrapped = d.wrapped;
            if (r != kGoOn) {
                result = r;
                break;
            }
        }
        if (next > inLimit || out > outLimit) break;
        refill();
    }

    // Give back the whole bytes still in the bit buffer.
    bits &= 0xFF;
    const uint32_t back = bits >> 3;
    next -= back;
    bits -= back * 8;
    d.hold = hold & ((uint64_t{1} << bits) - 1);
    d.bitCount = bits;
    d.position = static_cast<uint32_t>(out - window);
    d.consumed += static_cast<uint64_t>(next - s.next);
    s.available -= static_cast<size_t>(next - s.next);
    s.next = next;
    return result;
}

template <bool kDeflate64>
InflateResult DecodeFast(Decoder& d) {
    return FastLoop<kDeflate64>(d);
}

#if defined(__x86_64__) || defined(__i386__)
// The same loop with the shifts and masks of BMI2, which take their counts from any register
// and need no copies to do so: some 6 % faster where the processor has them.
template <bool kDeflate64>
__attribute__((target("bmi2"))) InflateResult DecodeFastBmi2(Decoder& d) {
    return FastLoop<kDeflate64>(d);
}

bool HasBmi2() { return CpuHasBmi2(); }
#endif

InflateResult Decoder::DecodeCodes() {
    for (;;) {
        if (!ended && s.available >= kFastInput && position <= kInflateWindowSize - kFastRoom) {
            InflateResult r;
#if defined(__x86_64__) || defined(__i386__)
            if (HasBmi2()) {
                r = deflate64 ? DecodeFastBmi2<true>(*this) : DecodeFastBmi2<false>(*this);
            } else
#endif
            {
                r = deflate64 ? DecodeFast<true>(*this) : DecodeFast<false>(*this);
            }
            if (r != kGoOn) return r;
        }
        const InflateResult r = DecodeOneCareful();
        if (r != kGoOn) return r;
    }
}

// ---- Blocks ----

InflateResult Decoder::StoredBlock() {
    DropBits(bitCount & 7);
    const uint32_t length = TakeBits(16);
    NeedBits(16);
    if (PeekBits(16) != (~length & 0xFFFF)) return InflateResult::DamagedData;
    DropBits(16);
    uint32_t left = length;
    while (left > 0 && !ended) {
        if (bitCount >= 8 || s.available == 0) {
            NeedBits(8);
            if (!PutByte(static_cast<uint8_t>(PeekBits(8)))) return InflateResult::OutputFailed;
            DropBits(8);
            --left;
            continue;
        }
        // The bit buffer is empty here: copy straight from the piece.
        uint32_t n = left;
        if (n > s.available) n = static_cast<uint32_t>(s.available);
        if (n > kInflateWindowSize - position) n = kInflateWindowSize - position;
        std::memcpy(s.window + position, s.next, n);
        s.next += n;
        s.available -= n;
        consumed += n;
        position += n;
        left -= n;
        if (position == kInflateWindowSize && !HandOn()) return InflateResult::OutputFailed;
    }
    return InflateResult::Done;
}

InflateResult Decoder::FixedBlock() {
    if (!fixedLoaded) {
        uint8_t lengths[288];
        for (int i = 0; i < 144; ++i) lengths[i] = 8;
        for (int i = 144; i < 256; ++i) lengths[i] = 9;
        for (int i = 256; i < 280; ++i) lengths[i] = 7;
        for (int i = 280; i < 288; ++i) lengths[i] = 8;
        static_cast<void>(BuildTable(lengths, 288, Alphabet::Literal, deflate64, kLiteralRoot,
                                     false, literal, kLiteralEntries));
        for (int i = 0; i < 32; ++i) lengths[i] = 5;
        static_cast<void>(BuildTable(lengths, 32, Alphabet::Distance, deflate64, kDistanceRoot,
                                     false, distance, kDistanceEntries));
        fixedLoaded = true;
    }
    return DecodeCodes();
}

InflateResult Decoder::DynamicBlock() {
    fixedLoaded = false;
    const int literalCount = 257 + static_cast<int>(TakeBits(5));
    const int distanceCount = 1 + static_cast<int>(TakeBits(5));
    const int lengthCodeCount = 4 + static_cast<int>(TakeBits(4));

    uint8_t lengths[288 + 32] = {};
    for (int i = 0; i < lengthCodeCount && !ended; ++i) {
        lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(TakeBits(3));
    }
    Shape shape = BuildTable(lengths, 19, Alphabet::CodeLength, deflate64, kLengthCodeRoot, false,
                             lengthCode, kLengthCodeEntries);
    if (shape == Shape::OverSubscribed) return InflateResult::BadBlock;
    if (shape != Shape::Complete) return InflateResult::DamagedData;

    const int total = literalCount + distanceCount;
    for (int i = 0; i < 19; ++i) lengths[i] = 0;
    int filled = 0;
    uint8_t previous = 0;
    while (filled < total && !ended) {
        const Entry e = DecodeSymbol(lengthCode, kLengthCodeRoot);
        if ((e & kLiteral) == 0) return InflateResult::DamagedData;
        const uint32_t symbol = EntryValue(e);
        if (symbol < 16) {
            lengths[filled++] = static_cast<uint8_t>(symbol);
            previous = static_cast<uint8_t>(symbol);
            continue;
        }
        int repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            repeat = 3 + static_cast<int>(TakeBits(2));
            value = previous;
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(TakeBits(3));
            previous = 0;
        } else {
            repeat = 11 + static_cast<int>(TakeBits(7));
            previous = 0;
        }
        if (filled + repeat > total) return InflateResult::DamagedData;
        while (repeat-- > 0) lengths[filled++] = value;
    }

    shape = BuildTable(lengths, literalCount, Alphabet::Literal, deflate64, kLiteralRoot, false,
                       literal, kLiteralEntries);
    if (shape == Shape::OverSubscribed) return InflateResult::BadBlock;
    if (shape != Shape::Complete) return InflateResult::DamagedData;
    // An incomplete distance code is accepted; no distance code at all only when the
    // literal/length code has no lengths either.
    shape = BuildTable(lengths + literalCount, distanceCount, Alphabet::Distance, deflate64,
                       kDistanceRoot, true, distance, kDistanceEntries);
    if (shape == Shape::OverSubscribed) return InflateResult::BadBlock;
    if (shape == Shape::Empty && literalCount != 257) return InflateResult::DamagedData;
    return DecodeCodes();
}

InflateResult Decoder::Run() {
    for (;;) {
        const uint32_t final = TakeBits(1);
        NeedBits(2);
        if (ended) return InflateResult::BadBlock;
        const uint32_t type = PeekBits(2);
        DropBits(2);
        InflateResult r;
        switch (type) {
            case 0:
                r = StoredBlock();
                break;
            case 1:
                r = FixedBlock();
                break;
            case 2:
                r = DynamicBlock();
                break;
            default:
                return InflateResult::BadBlock;
        }
        if (r != InflateResult::Done) return r;
        if (s.blockDone != nullptr && !s.blockDone(s, consumed)) return InflateResult::Cancelled;
        if (final != 0) break;
    }
    return s.write(s, s.window, position) ? InflateResult::Done : InflateResult::OutputFailed;
}

}  // namespace

InflateResult Inflate(InflateStream& stream, bool deflate64) {
    Decoder decoder(stream, deflate64);
    return decoder.Run();
}
