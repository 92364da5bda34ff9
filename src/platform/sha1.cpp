// sha1.cpp -- SHA-1 by the rounds of its definition, or by the SHA instructions four rounds at a
// time; HMAC with the pads' states kept; PBKDF2 on top.
#include "platform/sha1.h"

#include "platform/byte_order.h"
#include "platform/cpu.h"
#include "platform/strings.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELKOR_SHA_INSTRUCTIONS 1
#endif

namespace {

// Only a test turns the instructions off. The processor is asked at each use, not when this
// file's objects are made: the order in which files' objects are made before main is not set.
bool gAllowed = true;

inline bool Hardware() { return gAllowed && CpuHasSha(); }

inline uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void PlainBlocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        // The schedule kept as a ring of 16 words.
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = LoadBig32(data + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int i = 0; i < 80; ++i) {
            if (i >= 16) {
                w[i & 15] = Rotate(
                    w[(i - 3) & 15] ^ w[(i - 8) & 15] ^ w[(i - 14) & 15] ^ w[(i - 16) & 15], 1);
            }
            uint32_t f;
            uint32_t k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            uint32_t t = Rotate(a, 5) + f + e + k + w[i & 15];
            e = d;
            d = c;
            c = Rotate(b, 30);
            b = a;
            a = t;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#ifdef VELKOR_SHA_INSTRUCTIONS
#define VELKOR_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds of group g (0..19), whose function is g / 5: the next E from the state before
// the previous group, then the rounds.
template <int Function>
VELKOR_SHA_TARGET inline void Group(__m128i& abcd, __m128i& before, __m128i w) {
    __m128i e = _mm_sha1nexte_epu32(before, w);
    before = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, Function);
}

// The next four words of the schedule from the four groups before them.
VELKOR_SHA_TARGET inline __m128i Next(__m128i g4, __m128i g3, __m128i g2, __m128i g1) {
    return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(g4, g3), g2), g1);
}

VELKOR_SHA_TARGET void HardwareBlocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
    // The instructions keep A in the top lane and the first word of a group there too: each
    // block's bytes are reversed whole, which also makes its words big-endian.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd = _mm_set_epi32(static_cast<int>(state[0]), static_cast<int>(state[1]),
                                 static_cast<int>(state[2]), static_cast<int>(state[3]));
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i savedAbcd = abcd;
        const __m128i savedE = e0;
        __m128i w0 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), reverse);
        __m128i w1 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), reverse);
        __m128i w2 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), reverse);
        __m128i w3 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), reverse);
        __m128i before = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, w0), 0);
        Group<0>(abcd, before, w1);
        Group<0>(abcd, before, w2);
        Group<0>(abcd, before, w3);
        // Groups 4 to 19, the schedule in a ring of four.
        w0 = Next(w0, w1, w2, w3);
        Group<0>(abcd, before, w0);
        w1 = Next(w1, w2, w3, w0);
        Group<1>(abcd, before, w1);
        w2 = Next(w2, w3, w0, w1);
        Group<1>(abcd, before, w2);
        w3 = Next(w3, w0, w1, w2);
        Group<1>(abcd, before, w3);
        w0 = Next(w0, w1, w2, w3);
        Group<1>(abcd, before, w0);
        w1 = Next(w1, w2, w3, w0);
        Group<1>(abcd, before, w1);
        w2 = Next(w2, w3, w0, w1);
        Group<2>(abcd, before, w2);
        w3 = Next(w3, w0, w1, w2);
        Group<2>(abcd, before, w3);
        w0 = Next(w0, w1, w2, w3);
        Group<2>(abcd, before, w0);
        w1 = Next(w1, w2, w3, w0);
        Group<2>(abcd, before, w1);
        w2 = Next(w2, w3, w0, w1);
        Group<2>(abcd, before, w2);
        w3 = Next(w3, w0, w1, w2);
        Group<3>(abcd, before, w3);
        w0 = Next(w0, w1, w2, w3);
        Group<3>(abcd, before, w0);
        w1 = Next(w1, w2, w3, w0);
        Group<3>(abcd, before, w1);
        w2 = Next(w2, w3, w0, w1);
        Group<3>(abcd, before, w2);
        w3 = Next(w3, w0, w1, w2);
        Group<3>(abcd, before, w3);
        e0 = _mm_add_epi32(_mm_sha1nexte_epu32(before, _mm_setzero_si128()), savedE);
        abcd = _mm_add_epi32(abcd, savedAbcd);
    }
    state[0] = static_cast<uint32_t>(_mm_extract_epi32(abcd, 3));
    state[1] = static_cast<uint32_t>(_mm_extract_epi32(abcd, 2));
    state[2] = static_cast<uint32_t>(_mm_extract_epi32(abcd, 1));
    state[3] = static_cast<uint32_t>(_mm_extract_epi32(abcd, 0));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// One block for each of kLanes independent hashes, their steps side by side: each hash's
// rounds wait for the one before, and the processor runs the others' meanwhile.
constexpr int kLanes = 4;

VELKOR_SHA_TARGET void HardwareLanes(uint32_t (*state)[5], const uint8_t (*data)[64]) {
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd[kLanes], e0[kLanes], before[kLanes], w[kLanes][4];
    for (int k = 0; k < kLanes; ++k) {
        abcd[k] = _mm_set_epi32(static_cast<int>(state[k][0]), static_cast<int>(state[k][1]),
                                static_cast<int>(state[k][2]), static_cast<int>(state[k][3]));
        e0[k] = _mm_set_epi32(static_cast<int>(state[k][4]), 0, 0, 0);
        for (int i = 0; i < 4; ++i)
            w[k][i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data[k] + 16 * i)), reverse);
        before[k] = abcd[k];
        abcd[k] = _mm_sha1rnds4_epu32(abcd[k], _mm_add_epi32(e0[k], w[k][0]), 0);
    }
    for (int k = 0; k < kLanes; ++k) Group<0>(abcd[k], before[k], w[k][1]);
    for (int k = 0; k < kLanes; ++k) Group<0>(abcd[k], before[k], w[k][2]);
    for (int k = 0; k < kLanes; ++k) Group<0>(abcd[k], before[k], w[k][3]);
        // Groups 4 to 19: group g takes schedule word g % 4, its function g / 5.
#define VELKOR_LANES_GROUP(g)                                                                   \
    for (int k = 0; k < kLanes; ++k) {                                                          \
        w[k][(g) % 4] =                                                                         \
            Next(w[k][(g) % 4], w[k][((g) + 1) % 4], w[k][((g) + 2) % 4], w[k][((g) + 3) % 4]); \
        Group<(g) / 5>(abcd[k], before[k], w[k][(g) % 4]);                                      \
    }
    VELKOR_LANES_GROUP(4)
    VELKOR_LANES_GROUP(5)
    VELKOR_LANES_GROUP(6)
    VELKOR_LANES_GROUP(7)
    VELKOR_LANES_GROUP(8)
    VELKOR_LANES_GROUP(9)
    VELKOR_LANES_GROUP(10)
    VELKOR_LANES_GROUP(11)
    VELKOR_LANES_GROUP(12)
    VELKOR_LANES_GROUP(13)
    VELKOR_LANES_GROUP(14)
    VELKOR_LANES_GROUP(15)
    VELKOR_LANES_GROUP(16)
    VELKOR_LANES_GROUP(17)
    VELKOR_LANES_GROUP(18)
    VELKOR_LANES_GROUP(19)
#undef VELKOR_LANES_GROUP
    for (int k = 0; k < kLanes; ++k) {
        const __m128i e = _mm_add_epi32(_mm_sha1nexte_epu32(before[k], _mm_setzero_si128()),
                                        _mm_set_epi32(static_cast<int>(state[k][4]), 0, 0, 0));
        const __m128i sum = _mm_add_epi32(
            abcd[k], _mm_set_epi32(static_cast<int>(state[k][0]), static_cast<int>(state[k][1]),
                                   static_cast<int>(state[k][2]), static_cast<int>(state[k][3])));
        state[k][0] = static_cast<uint32_t>(_mm_extract_epi32(sum, 3));
        state[k][1] = static_cast<uint32_t>(_mm_extract_epi32(sum, 2));
        state[k][2] = static_cast<uint32_t>(_mm_extract_epi32(sum, 1));
        state[k][3] = static_cast<uint32_t>(_mm_extract_epi32(sum, 0));
        state[k][4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
    }
}
#endif

void Blocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
#ifdef VELKOR_SHA_INSTRUCTIONS
    if (Hardware()) {
        HardwareBlocks(state, data, blocks);
        return;
    }
#endif
    PlainBlocks(state, data, blocks);
}

}  // namespace

bool Sha1UsesHardware() { return Hardware(); }

void Sha1AllowHardware(bool allowed) { gAllowed = allowed; }

void Sha1Start(Sha1& s) {
    s.state[0] = 0x67452301u;
    s.state[1] = 0xEFCDAB89u;
    s.state[2] = 0x98BADCFEu;
    s.state[3] = 0x10325476u;
    s.state[4] = 0xC3D2E1F0u;
    s.length = 0;
    s.used = 0;
}

void Sha1Update(Sha1& s, const uint8_t* data, size_t count) {
    s.length += count;
    if (s.used > 0) {
        size_t take = count < 64 - s.used ? count : 64 - s.used;
        CopyBytes(s.block + s.used, data, take);
        s.used += take;
        data += take;
        count -= take;
        if (s.used < 64) return;
        Blocks(s.state, s.block, 1);
        s.used = 0;
    }
    if (count >= 64) {
        Blocks(s.state, data, count / 64);
        data += count & ~static_cast<size_t>(63);
        count &= 63;
    }
    CopyBytes(s.block, data, count);
    s.used = count;
}

void Sha1Finish(Sha1& s, uint8_t digest[kSha1Size]) {
    const uint64_t bits = s.length * 8;
    // 0x80, zeros up to 56 bytes of the last block, the length in bits big-endian.
    uint8_t pad[72];
    size_t padLength = (s.used < 56 ? 56 : 120) - s.used;
    FillBytes(pad, 0, sizeof pad);
    pad[0] = 0x80;
    for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    const uint64_t length = s.length;
    Sha1Update(s, pad, padLength + 8);
    s.length = length;
    for (int i = 0; i < 5; ++i) StoreBig32(digest + 4 * i, s.state[i]);
}

void HmacSha1Start(HmacSha1& h, const uint8_t* key, size_t keyLength) {
    uint8_t block[64];
    FillBytes(block, 0, sizeof block);
    if (keyLength > 64) {
        Sha1 k;
        Sha1Start(k);
        Sha1Update(k, key, keyLength);
        Sha1Finish(k, block);
    } else {
        CopyBytes(block, key, keyLength);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = static_cast<uint8_t>(block[i] ^ 0x36);
    Sha1Start(h.inner);
    Sha1Update(h.inner, pad, 64);
    for (int i = 0; i < 64; ++i) pad[i] = static_cast<uint8_t>(block[i] ^ 0x5C);
    Sha1Start(h.outer);
    Sha1Update(h.outer, pad, 64);
}

void HmacSha1Update(HmacSha1& h, const uint8_t* data, size_t count) {
    Sha1Update(h.inner, data, count);
}

void HmacSha1Finish(HmacSha1& h, uint8_t mac[kSha1Size]) {
    uint8_t inner[kSha1Size];
    Sha1Finish(h.inner, inner);
    Sha1Update(h.outer, inner, kSha1Size);
    Sha1Finish(h.outer, mac);
}

void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                    size_t saltLength, uint32_t iterations, uint8_t* out, size_t outLength) {
    HmacSha1 keyed;
    HmacSha1Start(keyed, password, passwordLength);
    // Every later round is the HMAC of a 20-byte digest: one block for the inner hash and one
    // for the outer, each the digest, 0x80, zeros and the length of pad and digest in bits
    // (672). Only the first 20 bytes change, so each round is its two compressions. The output
    // blocks (four for an AES-256 member's 66 bytes) are independent and go side by side.
    constexpr int kGroup = 4;
    uint8_t blocks[kGroup][64];
    FillBytes(blocks, 0, sizeof blocks);
    for (int k = 0; k < kGroup; ++k) {
        blocks[k][kSha1Size] = 0x80;
        blocks[k][62] = (64 + kSha1Size) * 8 >> 8;
        blocks[k][63] = static_cast<uint8_t>((64 + kSha1Size) * 8);
    }
    for (uint32_t first = 1; outLength > 0; first += kGroup) {
        const size_t groupBytes = outLength < kGroup * kSha1Size ? outLength : kGroup * kSha1Size;
        const int lanes = static_cast<int>((groupBytes + kSha1Size - 1) / kSha1Size);
        uint32_t t[kGroup][5];
        for (int k = 0; k < lanes; ++k) {
            uint8_t index[4];
            StoreBig32(index, first + static_cast<uint32_t>(k));
            HmacSha1 h = keyed;
            HmacSha1Update(h, salt, saltLength);
            HmacSha1Update(h, index, 4);
            HmacSha1Finish(h, blocks[k]);
            for (int j = 0; j < 5; ++j) t[k][j] = LoadBig32(blocks[k] + 4 * j);
        }
        for (uint32_t i = 1; i < iterations; ++i) {
            uint32_t state[kGroup][5];
            for (int pass = 0; pass < 2; ++pass) {
                const uint32_t* start = pass == 0 ? keyed.inner.state : keyed.outer.state;
                for (int k = 0; k < kGroup; ++k) CopyBytes(state[k], start, sizeof state[k]);
#ifdef VELKOR_SHA_INSTRUCTIONS
                if (Hardware()) {
                    HardwareLanes(state, blocks);
                } else
#endif
                {
                    for (int k = 0; k < lanes; ++k) PlainBlocks(state[k], blocks[k], 1);
                }
                for (int k = 0; k < lanes; ++k)
                    for (int j = 0; j < 5; ++j) StoreBig32(blocks[k] + 4 * j, state[k][j]);
            }
            for (int k = 0; k < lanes; ++k)
                for (int j = 0; j < 5; ++j) t[k][j] ^= state[k][j];
        }
        for (int k = 0; k < lanes; ++k) {
            uint8_t bytes[kSha1Size];
            for (int j = 0; j < 5; ++j) StoreBig32(bytes + 4 * j, t[k][j]);
            size_t take = outLength < kSha1Size ? outLength : kSha1Size;
            CopyBytes(out, bytes, take);
            out += take;
            outLength -= take;
        }
    }
}
