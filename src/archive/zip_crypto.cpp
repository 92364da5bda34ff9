// zip_crypto.cpp -- the traditional ZIP stream cipher, the password check against a member's
// 12-byte encryption header, and the per-member password step of an extraction run.
#include "archive/zip_crypto.h"

#include "archive/aes_member.h"
#include "archive/engine_state.h"
#include "archive/input.h"
#include "platform/codepage.h"
#include "platform/crc32.h"
#include "platform/heap.h"
#include "platform/strings.h"

namespace {

constexpr int kHeaderSize = 12;

// The three keys' starting values, fixed by the ZIP format.
constexpr uint32_t kKey0 = 0x12345678;
constexpr uint32_t kKey1 = 0x23456789;
constexpr uint32_t kKey2 = 0x34567890;

// The multiplier of the key1 linear congruential step.
constexpr uint32_t kKeyMultiplier = 134775813;

// The next byte of the member's data exactly as the reader hands it out: straight from the
// buffer while it lasts, else through ReadByte.
int NextMemberByte(EngineState& engine) {
    InputBuffer& in = engine.input;
    if (--in.available >= 0) return *in.current++;
    return ReadByte(engine);
}

}  // namespace

void InitKeys(uint32_t keys[3], const char* password) {
    keys[0] = kKey0;
    keys[1] = kKey1;
    keys[2] = kKey2;
    for (const char* p = password; *p != 0; ++p) UpdateKeys(keys, static_cast<uint8_t>(*p));
}

void UpdateKeys(uint32_t keys[3], uint8_t c) {
    uint32_t* k = keys;
    k[0] = Crc32Step(k[0], c);
    k[1] = (k[1] + (k[0] & 0xFF)) * kKeyMultiplier + 1;
    k[2] = Crc32Step(k[2], static_cast<uint8_t>(k[1] >> 24));
}

uint8_t DecryptByte(const uint32_t keys[3]) {
    const uint32_t t = (keys[2] | 2) & 0xFFFF;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

// The cipher's tables, built once: the CRC byte table's low bytes L (a linear bijection of
// the bytes, as that table is linear), the inverse of L, L times the key 1 multiplier, and the
// CRC table's entries with their two low bits as w and w - 1 below need them.
struct CipherTables {
    uint8_t inverseLow[256];
    uint32_t lowTimesMultiplier[256];
    uint32_t entryAsW[256];
    uint32_t entryAsWLess1[256];
    bool built;
};

const CipherTables& TheCipherTables() {
    static CipherTables tables;
    if (!tables.built) {
        const uint32_t* const crc = Crc32ByteTable();
        for (uint32_t i = 0; i < 256; ++i) {
            const uint8_t low = static_cast<uint8_t>(crc[i]);
            tables.inverseLow[low] = static_cast<uint8_t>(i);
            tables.lowTimesMultiplier[i] = low * kKeyMultiplier;
            tables.entryAsW[i] = (crc[i] & ~3u) | 3;
            tables.entryAsWLess1[i] = (crc[i] & ~3u) | 2;
        }
        tables.built = true;
    }
    return tables;
}

// The steps of DecryptByte and UpdateKeys in one loop, the keys in locals and the tables (about
// 4 KiB, they stay in L1) behind local pointers. Each byte is one chain of dependent steps,
// from key 2 through the plain byte and key 1 back to key 2; the loop keeps on it two
// multiplications and two table loads, about 18 cycles, and does the rest beside it:
//  - t * (t ^ 1) with t = key2 | 2 is w * (w - 1) with w = key2 | 3 (t and t ^ 1 are the two
//    values w - 1 and w in some order), and only its low 16 bits count. Key 2 is a CRC table
//    entry XOR the old key 2 shifted, so w and w - 1 are two other tables' entries XOR that
//    shifted key with its two low bits cleared, ready as soon as key 2 is;
//  - key 1 takes key 0's new low byte, key 0's second byte XOR L(x) with x = (key0 ^ plain) &
//    0xFF. As L is linear and invertible that is L(x ^ L^-1(second byte)), and the index
//    (key0 ^ cipher ^ L^-1(second byte)) & 0xFF is known before the plain byte: only the key
//    byte is XORed in on the chain;
//  - (key1 + l) * M + 1 is key1 * M + 1, made a step ahead, plus l * M from a table.
// Key 0 itself follows from the CRC table beside the chain.
void DecryptWithKeys(uint32_t keys[3], uint8_t* data, size_t n) {
    const uint32_t* const crc = Crc32ByteTable();
    const CipherTables& tables = TheCipherTables();
    const uint8_t* const inverseLow = tables.inverseLow;
    const uint32_t* const lowTimesMultiplier = tables.lowTimesMultiplier;
    const uint32_t* const entryAsW = tables.entryAsW;
    const uint32_t* const entryAsWLess1 = tables.entryAsWLess1;
    uint32_t k0 = keys[0];
    uint32_t k1 = keys[1];
    uint32_t k2 = keys[2];
    uint32_t k1Next = k1 * kKeyMultiplier + 1;
    uint32_t w = k2 | 3;
    uint32_t wLess1 = w - 1;
    for (uint8_t* const end = data + n; data != end; ++data) {
        const uint32_t c = *data;
        const uint32_t ahead = (k0 ^ c) & 0xFF;
        // Shifted up to the key's byte in the product, which needs no shift of its own then.
        const uint32_t index = (ahead ^ inverseLow[(k0 >> 8) & 0xFF]) << 8;
        uint32_t low2 = k2 & 0xFF;
        // Opaque to the compiler, which would otherwise XOR all of key 2 in and mask the
        // index on the chain, one step more.
        __asm__("" : "+r"(low2));
        const uint32_t shifted = k2 >> 8;
        const uint32_t product = w * wLess1;
        const uint32_t key = (product >> 8) & 0xFF;
        *data = static_cast<uint8_t>(c ^ key);
        k0 = crc[ahead ^ key] ^ (k0 >> 8);
        k1 = k1Next + lowTimesMultiplier[((product ^ index) >> 8) & 0xFF];
        k1Next = k1 * kKeyMultiplier + 1;
        const uint32_t entry = low2 ^ (k1 >> 24);
        k2 = crc[entry] ^ shifted;
        w = entryAsW[entry] ^ (shifted & ~3u);
        wLess1 = entryAsWLess1[entry] ^ (shifted & ~3u);
    }
    keys[0] = k0;
    keys[1] = k1;
    keys[2] = k2;
}

void DecryptBuffer(EngineState& engine, uint8_t* data, size_t n) {
    if (engine.aesEntry) {
        AesDecryptBuffer(engine, data, n);
        return;
    }
    DecryptWithKeys(engine.keys, data, n);
}

size_t BufferedMemberBytes(EngineState& engine) {
    const InputBuffer& in = engine.input;
    int64_t n = in.available < in.packedLeft ? in.available : in.packedLeft;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

int CheckPassword(EngineState& engine, const uint8_t header[12], const char* password) {
    InitKeys(engine.keys, password);
    uint8_t last = 0;
    for (int i = 0; i < kHeaderSize; ++i) {
        last = header[i] ^ DecryptByte(engine.keys);
        UpdateKeys(engine.keys, last);
    }
    // With a data descriptor the CRC is not known when the header is written, so the check
    // byte is the high byte of the MS-DOS time instead.
    const bool descriptor = (engine.input.currentEntry->entryFlags & kEntryDataDescriptor) != 0;
    const uint8_t check = descriptor ? static_cast<uint8_t>(engine.local.dosTime >> 8)
                                     : static_cast<uint8_t>(engine.local.crc >> 24);
    if (last != check) return -1;

    // The bytes of the member already in the buffer were loaded before the keys existed; every
    // later refill is decrypted by the reader as it arrives.
    const size_t n = BufferedMemberBytes(engine);
    if (n > 0 && !engine.deferBufferedDecrypt) DecryptBuffer(engine, engine.input.current, n);
    return 0;
}

int TryPassword(EngineState& engine, const uint8_t header[12]) {
    const char* held = engine.heldPassword;
    if (CheckPassword(engine, header, held) == 0) return 0;
    // A password typed in one code page may have been stored by a program that used the other.
    char* copy = static_cast<char*>(HeapAllocate(kHeldPasswordSize));
    if (copy == nullptr) return -1;
    AnsiToOemText(held, copy, kHeldPasswordSize);
    int r = CheckPassword(engine, header, copy);
    if (r != 0) {
        OemToAnsiText(held, copy, kHeldPasswordSize);
        r = CheckPassword(engine, header, copy);
    }
    FillBytes(copy, 0, kHeldPasswordSize);
    HeapRelease(copy);
    return r;
}

namespace {

// Whether the held password opens the AES member. With workers, once it has fitted one member
// the keys of the others are left to the worker that takes each one (the derivation is the
// costly part); a worker that finds the verifier does not fit reports the member then.
bool AesPasswordFits(EngineState& engine) {
    if (engine.deferBufferedDecrypt && engine.aesPasswordFitted) return true;
    if (!StartAesMember(engine, engine.heldPassword)) return false;
    engine.aesPasswordFitted = true;
    const size_t n = BufferedMemberBytes(engine);
    if (n > 0 && !engine.deferBufferedDecrypt) DecryptBuffer(engine, engine.input.current, n);
    return true;
}

}  // namespace

PasswordStep PreparePassword(EngineState& engine) {
    CentralEntry* entry = engine.input.currentEntry;
    const bool aes = engine.aesEntry;
    uint8_t header[kHeaderSize] = {};
    if (aes) {
        if (!ReadAesHeader(engine)) return PasswordDamaged;
    } else {
        // The header bytes are taken as stored: the reader must not decrypt a refill with the
        // keys of an earlier member.
        entry->entryFlags &= ~kEntryEncrypted;
        LimitToMember(engine);
        for (int i = 0; i < kHeaderSize; ++i)
            header[i] = static_cast<uint8_t>(NextMemberByte(engine));
        ReleaseMemberLimit(engine);
        entry->entryFlags |= kEntryEncrypted;
    }
    auto fits = [&] { return aes ? AesPasswordFits(engine) : TryPassword(engine, header) == 0; };

    if (engine.heldPassword != nullptr) {
        if (fits()) return PasswordReady;
        if (engine.passwordFixed) return PasswordRefused;
    }

    if (engine.heldPassword == nullptr) {
        engine.heldPassword = static_cast<char*>(HeapAllocate(kHeldPasswordSize));
        if (engine.heldPassword == nullptr) return PasswordNoMemory;
        engine.heldPassword[0] = 0;
    }
    // The question is asked again while it gives other passwords than the one that just failed
    // (a person who mistyped); one that gives the same again has no other to give.
    char failed[kHeldPasswordSize];
    CopyTextBounded(failed, engine.heldPassword, sizeof failed);
    PasswordStep step = PasswordRefused;
    for (;;) {
        const bool given = engine.input.askPassword(engine, engine.heldPassword);
        if (!given)
            engine.heldPassword[0] = 0;
        else if (TextEquals(failed, engine.heldPassword) == 0)
            break;  // tried already
        engine.aesPasswordFitted = false;
        if (fits()) {
            step = PasswordReady;
            break;
        }
        // An empty or cancelled answer stands for the rest of the run: no further prompts.
        if (!given) {
            engine.passwordFixed = true;
            break;
        }
        CopyTextBounded(failed, engine.heldPassword, sizeof failed);
    }
    FillBytes(failed, 0, sizeof failed);
    return step;
}

void ReleasePassword(EngineState& engine) {
    if (engine.heldPassword == nullptr) return;
    FillBytes(engine.heldPassword, 0, kHeldPasswordSize);
    HeapRelease(engine.heldPassword);
    engine.heldPassword = nullptr;
}
