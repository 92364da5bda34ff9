// aes.h -- AES encryption of single blocks (128, 192 and 256-bit keys) and the counter mode of
// AES-encrypted ZIP members: a 16-byte little-endian counter that starts at 1, whose encrypted
// blocks are XORed onto the data (the same step encrypts and decrypts). The AES instructions
// are used where the processor has them, a table form where not.
#pragma once

#include <cstddef>
#include <cstdint>

struct AesKey {
    // The round keys as bytes, 16 per round, in the order the rounds take them.
    alignas(16) uint8_t roundKeys[15 * 16];
    int rounds;  // 10, 12 or 14
};

// False for a key length other than 16, 24 or 32 bytes.
bool AesExpandKey(AesKey& key, const uint8_t* bytes, size_t length);
void AesEncryptBlock(const AesKey& key, const uint8_t in[16], uint8_t out[16]);

struct AesCounterMode {
    AesKey key;
    uint8_t counter[16];  // of the next block
    uint8_t stream[16];   // the current block's key stream
    uint32_t used;        // bytes of stream used; 16 when none is left
};

bool AesCounterStart(AesCounterMode& mode, const uint8_t* key, size_t keyLength);
// XORs the key stream onto count bytes in place, going on where the last call stopped.
void AesCounterApply(AesCounterMode& mode, uint8_t* data, size_t count);

// Whether the AES instructions are used; a test turns them off to check the table form.
bool AesUsesHardware();
void AesAllowHardware(bool allowed);
