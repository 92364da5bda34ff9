// sha1.h -- SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1: the hash and key derivation of AES-encrypted
// ZIP members. The SHA instructions are used where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSha1Size = 20;

struct Sha1 {
    uint32_t state[5];
    uint64_t length;  // bytes hashed so far
    uint8_t block[64];
    size_t used;  // bytes waiting in block
};

void Sha1Start(Sha1& s);
void Sha1Update(Sha1& s, const uint8_t* data, size_t count);
void Sha1Finish(Sha1& s, uint8_t digest[kSha1Size]);

// An HMAC-SHA1 whose key's pads have been hashed once: each message costs only its own blocks.
struct HmacSha1 {
    Sha1 inner;
    Sha1 outer;
};

void HmacSha1Start(HmacSha1& h, const uint8_t* key, size_t keyLength);
void HmacSha1Update(HmacSha1& h, const uint8_t* data, size_t count);
void HmacSha1Finish(HmacSha1& h, uint8_t mac[kSha1Size]);

// outLength bytes of PBKDF2 with HMAC-SHA1 over password and salt.
void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                    size_t saltLength, uint32_t iterations, uint8_t* out, size_t outLength);

// Whether the SHA instructions are used; a test turns them off to check the plain code.
bool Sha1UsesHardware();
void Sha1AllowHardware(bool allowed);
