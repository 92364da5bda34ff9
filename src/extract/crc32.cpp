// crc32.cpp -- the ZIP CRC-32 over any bytes, sixteen bytes per step on the aligned middle part.
#include "extract/crc32.h"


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

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
    EnsureCrcTable();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t(*t)[256] = gCrcTable;
    while (length != 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
        --length;
    }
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
