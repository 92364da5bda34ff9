// crc32.cpp -- the ZIP CRC-32 over any bytes: carry-less multiplication where the processor has
// it, else sixteen table steps at a time on the aligned middle part.
#include "platform/crc32.h"

#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELKOR_CRC_CLMUL 1
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;
constexpr int kSlices = 16;

// gCrcTable[0] is the plain byte table. gCrcTable[k][n] is the register after the byte n has
// been followed by k zero bytes, so sixteen table lookups advance the register by sixteen
// bytes at once and give exactly what sixteen single steps give.
uint32_t gCrcTable[kSlices][256];

// The table counts as empty while its entry 1 is 0 (that entry is never 0 once built).
inline void EnsureCrcTable() {
    if (gCrcTable[0][1] == 0) BuildCrcTable();
}

inline uint32_t Load32(const uint8_t* p) {
    // Assembled byte by byte so that the value is the little-endian word on every host; the
    // compilers turn this into one load on little-endian machines.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

#ifdef VELKOR_CRC_CLMUL

// Folding with carry-less multiplication: four 128-bit lanes are multiplied forward by
// x^(512+32) and x^(512-32) modulo the polynomial and added to the next 64 bytes; at the end the
// lanes fold into one, which a Barrett reduction turns into the 32-bit register. The constants
// are those powers of x modulo the (bit-reflected) polynomial 0x1DB710641, and mu = x^64 / P.
constexpr long long kFold4Low = 0x154442bd4;   // x^(4*128+32) mod P
constexpr long long kFold4High = 0x1c6e41596;  // x^(4*128-32) mod P
constexpr long long kFold1Low = 0x1751997d0;   // x^(128+32) mod P
constexpr long long kFold1High = 0x0ccaa009e;  // x^(128-32) mod P
constexpr long long kFold64 = 0x163cd6124;     // x^64 mod P
constexpr long long kPoly = 0x1DB710641;
constexpr long long kMu = 0x1F7011641;

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load128(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// length at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t CrcFolded(uint32_t crc, const uint8_t* p,
                                                            size_t length) {
    __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load128(p + 16);
    __m128i x2 = Load128(p + 32);
    __m128i x3 = Load128(p + 48);
    p += 64;
    length -= 64;
    const __m128i k4 = _mm_set_epi64x(kFold4High, kFold4Low);
    while (length >= 64) {
        x0 = Fold(x0, k4, Load128(p));
        x1 = Fold(x1, k4, Load128(p + 16));
        x2 = Fold(x2, k4, Load128(p + 32));
        x3 = Fold(x3, k4, Load128(p + 48));
        p += 64;
        length -= 64;
    }
    const __m128i k1 = _mm_set_epi64x(kFold1High, kFold1Low);
    x1 = Fold(x0, k1, x1);
    x2 = Fold(x1, k1, x2);
    x3 = Fold(x2, k1, x3);
    while (length >= 16) {
        x3 = Fold(x3, k1, Load128(p));
        p += 16;
        length -= 16;
    }
    // 128 bits to 64, then to 32 plus 64, then the Barrett reduction.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i t = _mm_clmulepi64_si128(x3, k1, 0x10);
    x3 = _mm_xor_si128(_mm_srli_si128(x3, 8), t);
    t = _mm_and_si128(x3, mask32);
    x3 = _mm_srli_si128(x3, 4);
    x3 = _mm_xor_si128(x3, _mm_clmulepi64_si128(t, _mm_set_epi64x(0, kFold64), 0x00));
    const __m128i poly = _mm_set_epi64x(kMu, kPoly);
    t = _mm_and_si128(x3, mask32);
    t = _mm_clmulepi64_si128(t, poly, 0x10);
    t = _mm_and_si128(t, mask32);
    t = _mm_clmulepi64_si128(t, poly, 0x00);
    x3 = _mm_xor_si128(x3, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x3, 1));
}

bool HasClmul() { return CpuHasClmul(); }

#endif

}  // namespace

void BuildCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
        gCrcTable[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = gCrcTable[0][n];
        for (int k = 1; k < kSlices; ++k) {
            c = gCrcTable[0][c & 0xFF] ^ (c >> 8);
            gCrcTable[k][n] = c;
        }
    }
}

uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
    EnsureCrcTable();
    return gCrcTable[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

const uint32_t* Crc32ByteTable() {
    EnsureCrcTable();
    return gCrcTable[0];
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
    EnsureCrcTable();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t(*t)[256] = gCrcTable;
    while (length != 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
        --length;
    }
#ifdef VELKOR_CRC_CLMUL
    if (length >= 64 && HasClmul()) {
        const size_t folded = length & ~size_t{15};
        crc = CrcFolded(crc, p, folded);
        p += folded;
        length -= folded;
    }
#endif
    while (length >= 16) {
        uint32_t a = Load32(p) ^ crc;
        uint32_t b = Load32(p + 4);
        uint32_t c = Load32(p + 8);
        uint32_t d = Load32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += 16;
        length -= 16;
    }
    while (length != 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
        --length;
    }
    return crc;
}
