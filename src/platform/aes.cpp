// aes.cpp -- AES from its definition: the S-box made from the field's inverses when the program
// starts, the key schedule on bytes, rounds by four combined tables or by the AES instructions;
// the counter mode of ZIP members on top, eight blocks at a time with the instructions.
#include "platform/aes.h"

#include "platform/byte_order.h"
#include "platform/cpu.h"
#include "platform/strings.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELKOR_AES_INSTRUCTIONS 1
#endif

namespace {

uint8_t Times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0)); }

struct Tables {
    uint8_t sbox[256];
    // SubBytes, ShiftRows' byte and MixColumns' column in one word per byte value.
    uint32_t round[256];

    Tables() {
        // Powers of 3 generate the field's multiplicative group: x's inverse is 3^(255 - log x).
        uint8_t power[255];
        uint8_t log[256] = {};
        uint8_t x = 1;
        for (int i = 0; i < 255; ++i) {
            power[i] = x;
            log[x] = static_cast<uint8_t>(i);
            x = static_cast<uint8_t>(x ^ Times2(x));
        }
        for (int v = 0; v < 256; ++v) {
            uint8_t inverse = v == 0 ? 0 : power[(255 - log[v]) % 255];
            // The affine step: the byte XORed with itself rotated by 1, 2, 3 and 4, and 0x63.
            uint8_t s = inverse;
            for (int r = 1; r <= 4; ++r)
                s ^= static_cast<uint8_t>((inverse << r) | (inverse >> (8 - r)));
            sbox[v] = static_cast<uint8_t>(s ^ 0x63);
            uint8_t two = Times2(sbox[v]);
            uint8_t three = static_cast<uint8_t>(two ^ sbox[v]);
            round[v] = static_cast<uint32_t>(two) << 24 | static_cast<uint32_t>(sbox[v]) << 16 |
                       static_cast<uint32_t>(sbox[v]) << 8 | three;
        }
    }
};

const Tables gTables;

// Only a test turns the instructions off. The processor is asked at each use, not when this
// file's objects are made: the order in which files' objects are made before main is not set.
bool gAllowed = true;

inline bool Hardware() { return gAllowed && CpuHasAes(); }

inline uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t Mixed(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t* t = gTables.round;
    return t[a >> 24] ^ RotateRight(t[(b >> 16) & 0xFF], 8) ^ RotateRight(t[(c >> 8) & 0xFF], 16) ^
           RotateRight(t[d & 0xFF], 24);
}

inline uint32_t Substituted(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint8_t* s = gTables.sbox;
    return static_cast<uint32_t>(s[a >> 24]) << 24 |
           static_cast<uint32_t>(s[(b >> 16) & 0xFF]) << 16 |
           static_cast<uint32_t>(s[(c >> 8) & 0xFF]) << 8 | s[d & 0xFF];
}

void TableEncrypt(const AesKey& key, const uint8_t in[16], uint8_t out[16]) {
    const uint8_t* rk = key.roundKeys;
    uint32_t s0 = LoadBig32(in) ^ LoadBig32(rk);
    uint32_t s1 = LoadBig32(in + 4) ^ LoadBig32(rk + 4);
    uint32_t s2 = LoadBig32(in + 8) ^ LoadBig32(rk + 8);
    uint32_t s3 = LoadBig32(in + 12) ^ LoadBig32(rk + 12);
    for (int r = 1; r < key.rounds; ++r) {
        rk += 16;
        uint32_t t0 = Mixed(s0, s1, s2, s3) ^ LoadBig32(rk);
        uint32_t t1 = Mixed(s1, s2, s3, s0) ^ LoadBig32(rk + 4);
        uint32_t t2 = Mixed(s2, s3, s0, s1) ^ LoadBig32(rk + 8);
        uint32_t t3 = Mixed(s3, s0, s1, s2) ^ LoadBig32(rk + 12);
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 16;
    StoreBig32(out, Substituted(s0, s1, s2, s3) ^ LoadBig32(rk));
    StoreBig32(out + 4, Substituted(s1, s2, s3, s0) ^ LoadBig32(rk + 4));
    StoreBig32(out + 8, Substituted(s2, s3, s0, s1) ^ LoadBig32(rk + 8));
    StoreBig32(out + 12, Substituted(s3, s0, s1, s2) ^ LoadBig32(rk + 12));
}

#ifdef VELKOR_AES_INSTRUCTIONS
#define VELKOR_AES_TARGET __attribute__((target("aes,sse4.1")))

VELKOR_AES_TARGET void HardwareEncrypt(const AesKey& key, const uint8_t in[16], uint8_t out[16]) {
    const __m128i* rk = reinterpret_cast<const __m128i*>(key.roundKeys);
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), rk[0]);
    for (int r = 1; r < key.rounds; ++r) x = _mm_aesenc_si128(x, rk[r]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesenclast_si128(x, rk[key.rounds]));
}

// Eight blocks of key stream at a time, XORed onto groups of 128 bytes: the rounds of the eight
// interleave, so that each instruction's latency is hidden behind the others'.
VELKOR_AES_TARGET void HardwareCounter8(const AesKey& key, uint64_t counter, uint64_t high,
                                        uint8_t* data, size_t groups) {
    const __m128i* rk = reinterpret_cast<const __m128i*>(key.roundKeys);
    const __m128i first = rk[0];
    const __m128i last = rk[key.rounds];
    for (; groups > 0; --groups, counter += 8, data += 128) {
        __m128i b[8];
        for (int i = 0; i < 8; ++i) {
            b[i] = _mm_xor_si128(
                _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(counter + i)),
                first);
        }
        for (int r = 1; r < key.rounds; ++r) {
            const __m128i k = rk[r];
            for (int i = 0; i < 8; ++i) b[i] = _mm_aesenc_si128(b[i], k);
        }
        for (int i = 0; i < 8; ++i) {
            __m128i* at = reinterpret_cast<__m128i*>(data + 16 * i);
            _mm_storeu_si128(at,
                             _mm_xor_si128(_mm_loadu_si128(at), _mm_aesenclast_si128(b[i], last)));
        }
    }
}
#endif

uint64_t LoadLittle64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void StoreLittle64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool AesUsesHardware() { return Hardware(); }

void AesAllowHardware(bool allowed) { gAllowed = allowed; }

bool AesExpandKey(AesKey& key, const uint8_t* bytes, size_t length) {
    if (length != 16 && length != 24 && length != 32) return false;
    const int nk = static_cast<int>(length / 4);
    key.rounds = nk + 6;
    uint8_t* w = key.roundKeys;
    CopyBytes(w, bytes, length);
    uint8_t rcon = 1;
    for (int i = nk; i < 4 * (key.rounds + 1); ++i) {
        uint8_t t[4] = {w[4 * i - 4], w[4 * i - 3], w[4 * i - 2], w[4 * i - 1]};
        if (i % nk == 0) {
            const uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(gTables.sbox[t[1]] ^ rcon);
            t[1] = gTables.sbox[t[2]];
            t[2] = gTables.sbox[t[3]];
            t[3] = gTables.sbox[first];
            rcon = Times2(rcon);
        } else if (nk > 6 && i % nk == 4) {
            for (uint8_t& b : t) b = gTables.sbox[b];
        }
        for (int j = 0; j < 4; ++j) w[4 * i + j] = static_cast<uint8_t>(w[4 * (i - nk) + j] ^ t[j]);
    }
    return true;
}

void AesEncryptBlock(const AesKey& key, const uint8_t in[16], uint8_t out[16]) {
#ifdef VELKOR_AES_INSTRUCTIONS
    if (Hardware()) {
        HardwareEncrypt(key, in, out);
        return;
    }
#endif
    TableEncrypt(key, in, out);
}

bool AesCounterStart(AesCounterMode& mode, const uint8_t* key, size_t keyLength) {
    if (!AesExpandKey(mode.key, key, keyLength)) return false;
    FillBytes(mode.counter, 0, sizeof mode.counter);
    mode.counter[0] = 1;
    mode.used = 16;
    return true;
}

void AesCounterApply(AesCounterMode& mode, uint8_t* data, size_t count) {
    while (count > 0) {
        if (mode.used < 16) {
            size_t take = count < 16 - mode.used ? count : 16 - mode.used;
            for (size_t i = 0; i < take; ++i) data[i] ^= mode.stream[mode.used + i];
            mode.used += static_cast<uint32_t>(take);
            data += take;
            count -= take;
            continue;
        }
        // The counter's low eight bytes count the blocks; the high eight stay as they are.
        uint64_t counter = LoadLittle64(mode.counter);
#ifdef VELKOR_AES_INSTRUCTIONS
        if (Hardware() && count >= 128) {
            const size_t groups = count / 128;
            HardwareCounter8(mode.key, counter, LoadLittle64(mode.counter + 8), data, groups);
            StoreLittle64(mode.counter, counter + 8 * groups);
            data += 128 * groups;
            count -= 128 * groups;
            continue;
        }
#endif
        AesEncryptBlock(mode.key, mode.counter, mode.stream);
        StoreLittle64(mode.counter, counter + 1);
        mode.used = 0;
    }
}
