// inflate.cpp -- the Deflate and Deflate64 decoder: block headers, lookup tables and the code
// loops, with a fast loop for the bulk of a block and a byte-exact slow path near the ends.
#include "extract/inflate.h"

#include <cstring>

#include "archive/engine_state.h"
#include "archive/input.h"
#include "platform/heap.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"

namespace {

// A lookup table entry in 32 bits: bits 0-7 the number of input bits it consumes at its level,
// bits 8-15 its op, bits 16-31 its value.
//   op 0..16   a length or distance: value is the base, op the number of extra bits after it
//   op 31      end of block
//   op 32      a literal byte in value
//   op 32 + k  a link to a sub-table of 2^k entries that starts at entry index value
//   op 99      an invalid code
// A code's tables live in one heap block, the first-level table first.
using Entry = uint32_t;

constexpr uint32_t kOpEnd = 31;
constexpr uint32_t kOpLiteral = 32;
constexpr uint32_t kOpInvalid = 99;

inline Entry MakeEntry(uint32_t op, uint32_t bits, uint32_t value) {
    return bits | op << 8 | value << 16;
}
inline uint32_t EntryBits(Entry e) { return e & 0xFF; }
inline uint32_t EntryOp(Entry e) { return (e >> 8) & 0xFF; }
inline uint32_t EntryValue(Entry e) { return e >> 16; }
inline bool IsLink(uint32_t op) { return op > kOpLiteral && op != kOpInvalid; }

constexpr int kMaxCodeLength = 15;

// Symbols 257..287 of the literal/length alphabet. 286 and 287 are never valid; length code
// 285 means 258 in Deflate and base 3 with 16 extra bits (3..65538) in Deflate64.
const uint16_t kLengthBase[2][31] = {
    {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
     35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0},
    {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
     35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3,   0,  0},
};
const uint8_t kLengthExtra[2][31] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, 99, 99},
};
// Distance codes 30 and 31 exist only in Deflate64 (base 32769 and 49153, 14 extra bits each),
// which is how it reaches 65536 bytes back.
const uint16_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,
                                    17,   25,   33,   49,   65,   97,    129,   193,
                                    257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                    4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t kDistanceExtra[2][32] = {
    {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99},
    {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14},
};

// The order in which a dynamic header gives the code lengths of the code-length alphabet.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// First-level widths asked of the table builder.
constexpr int kCodeLengthWidth = 7;
constexpr int kLiteralWidth = 9;
constexpr int kDistanceWidth = 6;
constexpr int kFixedLiteralWidth = 7;
constexpr int kFixedDistanceWidth = 5;

struct Code {
    Entry* entries = nullptr;  // null when the code has no symbols
    int width = 0;             // first-level width, 0 when the code has no symbols
};

void ReleaseCode(Code& code) {
    HeapRelease(code.entries);
    code.entries = nullptr;
    code.width = 0;
}

// Places the codes into a tree of tables. With out null it only counts the entries, so the
// builder can allocate the whole tree at once; both passes make the same decisions. count and
// sorted describe the code (sorted lists the symbols by length, then by value), eobLength is
// the end-of-block code's length (0 when no cut applies), m the first-level width.
uint32_t PlaceCodes(const int* count, const uint16_t* sorted, int shortest, int longest, int m,
                    int eobLength, int plain, const uint16_t* base, const uint8_t* extra,
                    Entry* out, int* firstWidth) {
    int covered[kMaxCodeLength + 2];  // bits decoded before the table of each level
    int width[kMaxCodeLength + 2];
    uint32_t start[kMaxCodeLength + 2];
    uint32_t prefix[kMaxCodeLength + 2];
    int level = -1;
    uint32_t total = 0;
    uint32_t code = 0;  // the current code with its first bit lowest, as it is read
    int next = 0;
    for (int length = shortest; length <= longest; ++length) {
        for (int left = count[length]; left > 0; --left) {
            // Leave the tables this code does not belong to.
            while (level > 0 && (code & ((1u << covered[level]) - 1)) != prefix[level]) --level;
            // Open tables until the code fits.
            while (level < 0 || length > covered[level] + width[level]) {
                const int w = level < 0 ? 0 : covered[level] + width[level];
                int j = length - w;
                const int limit = m < longest - w ? m : longest - w;
                if ((1 << j) > left) {
                    // Too few codes of this length to fill 2^j entries: widen while the codes
                    // of the following lengths still fill what is left.
                    int free = (1 << j) - left;
                    int l = length;
                    while (j < limit) {
                        ++j;
                        free <<= 1;
                        ++l;
                        if (free <= count[l]) break;
                        free -= count[l];
                    }
                }
                // End the table at the end-of-block code, so that decoding it never asks for
                // bits beyond the code.
                if (w < eobLength && w + j > eobLength) j = eobLength - w;
                ++level;
                covered[level] = w;
                width[level] = j;
                start[level] = total;
                prefix[level] = code & ((1u << w) - 1);
                if (out != nullptr) {
                    const Entry invalid = MakeEntry(kOpInvalid, j, 0);
                    for (uint32_t i = 0; i < (1u << j); ++i) out[total + i] = invalid;
                    if (level > 0) {
                        const uint32_t at = (code >> covered[level - 1]) &
                                            ((1u << width[level - 1]) - 1);
                        out[start[level - 1] + at] =
                            MakeEntry(kOpLiteral + j, width[level - 1], total);
                    }
                }
                total += 1u << j;
            }
            if (out != nullptr) {
                const uint32_t symbol = sorted[next];
                const uint32_t bits = length - covered[level];
                Entry e;
                if (static_cast<int>(symbol) < plain) {
                    e = MakeEntry(symbol < 256 ? kOpLiteral : kOpEnd, bits, symbol);
                } else {
                    const uint32_t k = symbol - plain;
                    e = MakeEntry(extra[k], bits, base[k]);
                }
                for (uint32_t i = code >> covered[level]; i < (1u << width[level]);
                     i += 1u << bits) {
                    out[start[level] + i] = e;
                }
            }
            ++next;
            // The next code: add 1 to the code read from its last bit backwards.
            uint32_t bit = 1u << (length - 1);
            while ((code & bit) != 0) bit >>= 1;
            code = bit != 0 ? (code & (bit - 1)) | bit : 0;
        }
    }
    if (firstWidth != nullptr) *firstWidth = width[0];
    return total;
}

// Builds the lookup tables of a code from n code lengths (each 0..15). The first plain symbols
// are literals (256 is the end of block); the others take op and value from extra and base.
// 0 complete; 1 incomplete (a code of one 1-bit symbol counts as complete); 2 over-subscribed;
// 3 no memory. A code without symbols gives result 0 and width 0.
int BuildCode(const uint8_t* lengths, int n, int plain, const uint16_t* base,
              const uint8_t* extra, int m, Code* result) {
    result->entries = nullptr;
    result->width = 0;
    int count[kMaxCodeLength + 2] = {};
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int shortest = 1;
    while (shortest <= kMaxCodeLength && count[shortest] == 0) ++shortest;
    if (shortest > kMaxCodeLength) return 0;
    int longest = kMaxCodeLength;
    while (count[longest] == 0) --longest;
    if (m < shortest) m = shortest;
    if (m > longest) m = longest;

    // One unit of code space at length 0 doubles at each length.
    int space = 1;
    for (int length = 1; length <= longest; ++length) {
        space = (space << 1) - count[length];
        if (space < 0) return 2;
    }

    int offset[kMaxCodeLength + 2];
    offset[1] = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        offset[length + 1] = offset[length] + count[length];
    }
    uint16_t sorted[288];
    for (int i = 0; i < n; ++i) {
        if (lengths[i] != 0) sorted[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    }

    const int eobLength = n > 256 ? lengths[256] : 0;
    const uint32_t total = PlaceCodes(count, sorted, shortest, longest, m, eobLength, plain,
                                      base, extra, nullptr, nullptr);
    Entry* entries = static_cast<Entry*>(HeapAllocate(total * sizeof(Entry)));
    if (entries == nullptr) return 3;
    PlaceCodes(count, sorted, shortest, longest, m, eobLength, plain, base, extra, entries,
               &result->width);
    result->entries = entries;
    return space > 0 && longest != 1 ? 1 : 0;
}

// The fixed codes of each method, built at the first fixed block and kept until
// ReleaseFixedTables.
struct FixedCodes {
    Code literal;
    Code distance;
};
FixedCodes gFixed[2];

// The decoder's working state for one member.
struct Decoder {
    uint64_t hold;  // input bits, the next one lowest; zero above the valid bits on the slow path
    int bitCount;
    bool ended;        // the reader said -1; the missing bits read as 0
    uint32_t position; // bytes in the window not yet handed on
    int64_t consumed;  // packed bytes taken from this member
    bool deflate64;
    const uint16_t* lengthBase;
    const uint8_t* lengthExtra;
    const uint8_t* distanceExtra;
};
Decoder gState;

// ---- Slow path: one byte at a time, exactly as needed ----

inline void NeedBits(int n) {
    Decoder& d = gState;
    while (d.bitCount < n) {
        if (d.ended) return;
        InputBuffer& in = gEngine.input;
        int c;
        if (--in.available >= 0) {
            c = *in.current++;
        } else {
            c = ReadByte();
            if (c < 0) {
                d.ended = true;
                return;
            }
        }
        ++d.consumed;
        d.hold |= static_cast<uint64_t>(c) << d.bitCount;
        d.bitCount += 8;
    }
}

inline uint32_t PeekBits(int n) { return static_cast<uint32_t>(gState.hold) & ((1u << n) - 1); }

inline void DropBits(int n) {
    Decoder& d = gState;
    d.hold >>= n;
    d.bitCount = d.bitCount > n ? d.bitCount - n : 0;
}

inline uint32_t TakeBits(int n) {
    NeedBits(n);
    uint32_t v = PeekBits(n);
    DropBits(n);
    return v;
}

int HandOn() {
    gState.position = 0;
    return gEngine.outputStep(gEngine.outputWindow, kWindowSize);
}

inline int PutByte(uint8_t b) {
    gEngine.outputWindow[gState.position++] = b;
    return gState.position == kWindowSize ? HandOn() : 0;
}

// Copies length bytes from distance back, as single bytes in increasing order would: an
// overlap with its own output repeats the pattern, and a distance beyond the output so far
// reads what the window holds. Pieces end at the window's end on either side.
int CopyMatch(uint32_t length, uint32_t distance) {
    uint8_t* window = gEngine.outputWindow;
    uint32_t from = (gState.position - distance) & (kWindowSize - 1);
    while (length > 0) {
        uint32_t to = gState.position;
        uint32_t n = length;
        if (n > kWindowSize - to) n = kWindowSize - to;
        if (n > kWindowSize - from) n = kWindowSize - from;
        if (from < to && to - from < n) {
            for (uint32_t i = 0; i < n; ++i) window[to + i] = window[from + i];
        } else {
            // Either no overlap, or the source lies ahead, where a forward copy reads bytes
            // before they are overwritten: memmove gives the same bytes.
            std::memmove(window + to, window + from, n);
        }
        length -= n;
        from = (from + n) & (kWindowSize - 1);
        gState.position = to + n;
        if (gState.position == kWindowSize) {
            if (int r = HandOn(); r != 0) return r;
        }
    }
    return 0;
}

Entry DecodeSymbolSlow(const Code& code) {
    NeedBits(code.width);
    Entry e = code.entries[PeekBits(code.width)];
    DropBits(EntryBits(e));
    while (IsLink(EntryOp(e))) {
        const int k = EntryOp(e) - kOpLiteral;
        NeedBits(k);
        e = code.entries[EntryValue(e) + PeekBits(k)];
        DropBits(EntryBits(e));
    }
    return e;
}

// Decodes one literal or one length/distance pair. kContinue when the block goes on.
constexpr int kContinue = -1;

int DecodeOneSlow(const Code& literal, const Code& distance) {
    Entry e = DecodeSymbolSlow(literal);
    uint32_t op = EntryOp(e);
    if (op == kOpLiteral) {
        if (int r = PutByte(static_cast<uint8_t>(EntryValue(e))); r != 0) return r;
        return gState.ended ? 0 : kContinue;
    }
    if (op == kOpEnd) return 0;
    if (op == kOpInvalid) return 1;
    const uint32_t length = EntryValue(e) + TakeBits(op);
    if (distance.entries == nullptr) return 1;
    e = DecodeSymbolSlow(distance);
    op = EntryOp(e);
    if (op == kOpInvalid) return 1;
    const uint32_t dist = EntryValue(e) + TakeBits(op);
    if (int r = CopyMatch(length, dist); r != 0) return r;
    return gState.ended ? 0 : kContinue;
}

// ---- Fast path ----
//
// Runs while at least kFastInput bytes are in the reader's buffer and the window has room for
// a whole Deflate match, so neither the end of input nor a window hand-over can fall inside a
// symbol's ordinary steps. The bit buffer is refilled eight bytes at a time; lead tracks how
// far ahead of the bits consumed the slow path would have taken input (the largest "need"
// seen), so that on leaving, the bytes it would not yet have taken go back to the reader.

constexpr int64_t kFastInput = 16;
constexpr uint32_t kFastRoom = 258 + 8;

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

int DecodeFast(const Code& literal, const Code& distance) {
    InputBuffer& in = gEngine.input;
    uint8_t* const window = gEngine.outputWindow;
    const uint8_t* next = in.current;
    const uint8_t* const inStart = next;
    const uint8_t* const inEnd = next + in.available;
    uint64_t hold = gState.hold;
    int bits = gState.bitCount;
    int lead = bits;
    uint32_t put = gState.position;
    const Entry* const lt = literal.entries;
    const Entry* const dt = distance.entries;
    const int lw = literal.width;
    const int dw = distance.width;
    const uint32_t lmask = (1u << lw) - 1;
    const uint32_t dmask = (1u << dw) - 1;
    int result = kContinue;

    while (inEnd - next >= kFastInput && put <= kWindowSize - kFastRoom) {
        hold |= Load64(next) << bits;
        next += (63 - bits) >> 3;
        bits |= 56;

        if (lead < lw) lead = lw;
        Entry e = lt[hold & lmask];
        uint32_t op = EntryOp(e);
        while (IsLink(op)) {
            const uint32_t b = EntryBits(e);
            hold >>= b;
            bits -= b;
            lead -= b;
            const int k = op - kOpLiteral;
            if (lead < k) lead = k;
            e = lt[EntryValue(e) + (hold & ((1u << k) - 1))];
            op = EntryOp(e);
        }
        {
            const uint32_t b = EntryBits(e);
            hold >>= b;
            bits -= b;
            lead -= b;
        }
        if (op == kOpLiteral) {
            window[put++] = static_cast<uint8_t>(EntryValue(e));
            continue;
        }
        if (op >= kOpEnd) {
            result = op == kOpEnd ? 0 : 1;
            break;
        }
        if (lead < static_cast<int>(op)) lead = op;
        uint32_t length = EntryValue(e) + static_cast<uint32_t>(hold & ((1u << op) - 1));
        hold >>= op;
        bits -= op;
        lead -= op;

        if (dt == nullptr) {
            result = 1;
            break;
        }
        hold |= Load64(next) << bits;
        next += (63 - bits) >> 3;
        bits |= 56;

        if (lead < dw) lead = dw;
        e = dt[hold & dmask];
        op = EntryOp(e);
        while (IsLink(op)) {
            const uint32_t b = EntryBits(e);
            hold >>= b;
            bits -= b;
            lead -= b;
            const int k = op - kOpLiteral;
            if (lead < k) lead = k;
            e = dt[EntryValue(e) + (hold & ((1u << k) - 1))];
            op = EntryOp(e);
        }
        {
            const uint32_t b = EntryBits(e);
            hold >>= b;
            bits -= b;
            lead -= b;
        }
        if (op == kOpInvalid) {
            result = 1;
            break;
        }
        if (lead < static_cast<int>(op)) lead = op;
        const uint32_t dist = EntryValue(e) + static_cast<uint32_t>(hold & ((1u << op) - 1));
        hold >>= op;
        bits -= op;
        lead -= op;

        if (dist <= put && put + length <= kWindowSize - 8) {
            uint8_t* to = window + put;
            const uint8_t* from = to - dist;
            uint8_t* const end = to + length;
            // Whole words may run up to 7 bytes past the end; those bytes are put back, since
            // a later distance (in this member or, beyond the output so far, in the next one)
            // may still read the window's old contents there.
            const uint64_t after = Load64(end);
            if (dist >= 8) {
                do {
                    Store64(to, Load64(from));
                    to += 8;
                    from += 8;
                } while (to < end);
            } else if (dist == 1) {
                std::memset(to, *from, length);
            } else {
                for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
            }
            Store64(end, after);
            put += length;
        } else {
            gState.position = put;
            const int r = CopyMatch(length, dist);
            put = gState.position;
            if (r != 0) {
                result = r;
                break;
            }
        }
    }

    // Give back the whole bytes the slow path would not have taken yet.
    const int keep = lead > 0 ? lead : 0;
    const int back = (bits - keep) >> 3;
    next -= back;
    bits -= back * 8;
    hold &= bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    gState.hold = hold;
    gState.bitCount = bits;
    gState.position = put;
    gState.consumed += next - inStart;
    in.current = const_cast<uint8_t*>(next);
    in.available = inEnd - next;
    return result;
}

int DecodeCodes(const Code& literal, const Code& distance) {
    for (;;) {
        if (!gState.ended && gEngine.input.available >= kFastInput &&
            gState.position <= kWindowSize - kFastRoom) {
            const int r = DecodeFast(literal, distance);
            if (r != kContinue) return r;
        }
        const int r = DecodeOneSlow(literal, distance);
        if (r != kContinue) return r;
    }
}

// ---- Blocks ----

int StoredBlock() {
    DropBits(gState.bitCount & 7);
    const uint32_t length = TakeBits(16);
    NeedBits(16);
    if (PeekBits(16) != (~length & 0xFFFF)) return 1;
    DropBits(16);
    uint32_t left = length;
    InputBuffer& in = gEngine.input;
    while (left > 0 && !gState.ended) {
        if (gState.bitCount >= 8 || in.available <= 0) {
            NeedBits(8);
            if (int r = PutByte(static_cast<uint8_t>(PeekBits(8))); r != 0) return r;
            DropBits(8);
            --left;
            continue;
        }
        // The bit buffer is empty here: copy straight from the reader's buffer.
        uint32_t n = left;
        if (n > in.available) n = static_cast<uint32_t>(in.available);
        if (n > kWindowSize - gState.position) n = kWindowSize - gState.position;
        std::memcpy(gEngine.outputWindow + gState.position, in.current, n);
        in.current += n;
        in.available -= n;
        gState.consumed += n;
        gState.position += n;
        left -= n;
        if (gState.position == kWindowSize) {
            if (int r = HandOn(); r != 0) return r;
        }
    }
    return 0;
}

int FixedBlock() {
    FixedCodes& fixed = gFixed[gState.deflate64 ? 1 : 0];
    if (fixed.literal.entries == nullptr) {
        uint8_t lengths[288];
        for (int i = 0; i < 144; ++i) lengths[i] = 8;
        for (int i = 144; i < 256; ++i) lengths[i] = 9;
        for (int i = 256; i < 280; ++i) lengths[i] = 7;
        for (int i = 280; i < 288; ++i) lengths[i] = 8;
        int r = BuildCode(lengths, 288, 257, gState.lengthBase, gState.lengthExtra,
                          kFixedLiteralWidth, &fixed.literal);
        if (r != 0) {
            ReleaseCode(fixed.literal);
            return r;
        }
        for (int i = 0; i < 32; ++i) lengths[i] = 5;
        r = BuildCode(lengths, 32, 0, kDistanceBase, gState.distanceExtra, kFixedDistanceWidth,
                      &fixed.distance);
        if (r > 1) {
            ReleaseCode(fixed.distance);
            ReleaseCode(fixed.literal);
            return r;
        }
    }
    return DecodeCodes(fixed.literal, fixed.distance);
}

int DynamicBlock() {
    const int literalCount = 257 + static_cast<int>(TakeBits(5));
    const int distanceCount = 1 + static_cast<int>(TakeBits(5));
    const int lengthCodeCount = 4 + static_cast<int>(TakeBits(4));

    uint8_t lengths[288 + 32] = {};
    for (int i = 0; i < lengthCodeCount && !gState.ended; ++i) {
        lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(TakeBits(3));
    }
    Code lengthCode;
    int r = BuildCode(lengths, 19, 19, nullptr, nullptr, kCodeLengthWidth, &lengthCode);
    if (r == 0 && lengthCode.width == 0) r = 1;
    if (r != 0) {
        ReleaseCode(lengthCode);
        return r;
    }

    const int total = literalCount + distanceCount;
    for (int i = 0; i < 19; ++i) lengths[i] = 0;
    int filled = 0;
    uint8_t previous = 0;
    while (filled < total && !gState.ended) {
        const Entry e = DecodeSymbolSlow(lengthCode);
        if (EntryOp(e) != kOpLiteral) {
            ReleaseCode(lengthCode);
            return 1;
        }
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
        if (filled + repeat > total) {
            ReleaseCode(lengthCode);
            return 1;
        }
        while (repeat-- > 0) lengths[filled++] = value;
    }
    ReleaseCode(lengthCode);

    Code literal;
    r = BuildCode(lengths, literalCount, 257, gState.lengthBase, gState.lengthExtra,
                  kLiteralWidth, &literal);
    if (r == 0 && literal.width == 0) r = 1;
    if (r != 0) {
        ReleaseCode(literal);
        return r;
    }
    Code distance;
    r = BuildCode(lengths + literalCount, distanceCount, 0, kDistanceBase, gState.distanceExtra,
                  kDistanceWidth, &distance);
    // An incomplete distance code is accepted; no distance code at all only when the
    // literal/length code has no lengths either.
    if (r == 1) r = 0;
    if (r == 0 && distance.width == 0 && literalCount != 257) r = 1;
    if (r != 0) {
        ReleaseCode(distance);
        ReleaseCode(literal);
        return r;
    }
    r = DecodeCodes(literal, distance);
    ReleaseCode(distance);
    ReleaseCode(literal);
    return r;
}

}  // namespace

int Inflate(bool deflate64) {
    Decoder& d = gState;
    d.hold = 0;
    d.bitCount = 0;
    d.ended = false;
    d.position = 0;
    d.consumed = 0;
    d.deflate64 = deflate64;
    const int method = deflate64 ? 1 : 0;
    d.lengthBase = kLengthBase[method];
    d.lengthExtra = kLengthExtra[method];
    d.distanceExtra = kDistanceExtra[method];

    for (;;) {
        const uint32_t final = TakeBits(1);
        NeedBits(2);
        if (d.ended) return 2;
        const uint32_t type = PeekBits(2);
        DropBits(2);
        int r;
        switch (type) {
            case 0: r = StoredBlock(); break;
            case 1: r = FixedBlock(); break;
            case 2: r = DynamicBlock(); break;
            default: return 2;
        }
        if (r != 0) return r;
        if (gRunState.cancelState != CancelNone) return 1;
        const InputBuffer& in = gEngine.input;
        ShowProgress(static_cast<uint64_t>(in.currentEntry->localOffset + d.consumed),
                     static_cast<uint64_t>(in.archiveSize));
        if (final != 0) break;
    }
    return gEngine.outputStep(gEngine.outputWindow, d.position);
}

void ReleaseFixedTables() {
    for (FixedCodes& fixed : gFixed) {
        ReleaseCode(fixed.literal);
        ReleaseCode(fixed.distance);
    }
}
