// aes_member.cpp -- the steps of an AES-encrypted member around its decoding: the stored salt
// and verifier, key derivation with PBKDF2-HMAC-SHA1, the counter-mode decryption of every
// refill the reader makes, and the check of the authentication code at the end.
#include "archive/aes_member.h"

#include "archive/engine_state.h"
#include "archive/input.h"
#include "platform/codepage.h"
#include "platform/sha1.h"
#include "platform/strings.h"

namespace {

constexpr uint32_t kIterations = 1000;
// A password of 128 characters in its other form: up to three bytes each.
constexpr size_t kOtherFormSize = 3 * 128 + 1;

// Reads count bytes of the member's data exactly as stored (the reader must not decrypt a
// refill on the way); false when the member's data end first.
bool ReadStored(EngineState& engine, uint8_t* out, uint32_t count) {
    CentralEntry& entry = *engine.input.currentEntry;
    const uint32_t flags = entry.entryFlags;
    entry.entryFlags &= ~kEntryEncrypted;
    LimitToMember(engine);
    uint32_t got = 0;
    InputBuffer& in = engine.input;
    for (; got < count; ++got) {
        int b = --in.available >= 0 ? *in.current++ : ReadByte(engine);
        if (b < 0) break;
        out[got] = static_cast<uint8_t>(b);
    }
    ReleaseMemberLimit(engine);
    entry.entryFlags = flags;
    return got == count;
}

bool Derive(EngineState& engine, const char* password) {
    AesMemberKeys& aes = engine.aes;
    const uint32_t keyLength = AesKeyLength(engine.aesStrength);
    uint8_t derived[2 * 32 + kAesVerifierSize];
    const size_t length = 2 * keyLength + kAesVerifierSize;
    Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password), TextLength(password),
                   aes.header.salt, AesSaltLength(engine.aesStrength), kIterations, derived,
                   length);
    const bool fits = derived[2 * keyLength] == aes.header.verifier[0] &&
                      derived[2 * keyLength + 1] == aes.header.verifier[1];
    if (fits) {
        static_cast<void>(AesCounterStart(aes.cipher, derived, keyLength));
        HmacSha1Start(aes.mac, derived + keyLength, keyLength);
        aes.active = true;
    }
    FillBytes(derived, 0, sizeof derived);
    return fits;
}

// Every byte is compared, whichever differs first.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    uint8_t difference = 0;
    for (size_t i = 0; i < n; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

bool ReadAesHeader(EngineState& engine) {
    AesMemberKeys& aes = engine.aes;
    aes.active = false;
    const uint32_t salt = AesSaltLength(engine.aesStrength);
    if (!ReadStored(engine, aes.header.salt, salt) ||
        !ReadStored(engine, aes.header.verifier, kAesVerifierSize))
        return false;
    InputBuffer& in = engine.input;
    if (in.packedLeft < static_cast<int64_t>(kAesCodeSize)) return false;
    in.packedLeft -= kAesCodeSize;
    return true;
}

bool StartAesMember(EngineState& engine, const char* password) {
    engine.aes.active = false;
    if (Derive(engine, password)) return true;
    char other[kOtherFormSize];
    const bool fits = OtherPasswordForm(password, other, sizeof other) && Derive(engine, other);
    FillBytes(other, 0, sizeof other);
    return fits;
}

void AesDecryptBuffer(EngineState& engine, uint8_t* data, size_t n) {
    AesMemberKeys& aes = engine.aes;
    if (!aes.active) return;
    HmacSha1Update(aes.mac, data, n);
    AesCounterApply(aes.cipher, data, n);
}

bool AesCodeMatches(EngineState& engine) {
    InputBuffer& in = engine.input;
    // Every encrypted byte counts, also those after the end of the compressed stream: the
    // rest of the loaded block was authenticated when it came, each refill is as it comes.
    while (in.packedLeft > 0) {
        in.available = 0;
        if (ReadByte(engine) < 0) break;
    }
    // The reader's step past the end leaves the count below 0; a short archive leaves it above.
    const bool complete = in.packedLeft <= 0;
    in.available = 0;
    ReleaseMemberLimit(engine);
    uint8_t mac[kSha1Size];
    HmacSha1Finish(engine.aes.mac, mac);
    engine.aes.active = false;
    uint8_t stored[kAesCodeSize];
    in.packedLeft = kAesCodeSize;
    const bool read = ReadStored(engine, stored, kAesCodeSize);
    // The caller releases the member's limit once more: nothing of the member is left then.
    in.packedLeft = 0;
    LimitToMember(engine);
    return complete && read && SameBytes(mac, stored, kAesCodeSize);
}
