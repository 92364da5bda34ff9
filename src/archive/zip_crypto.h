// zip_crypto.h -- the traditional ZIP stream cipher and the per-member password step.
#pragma once

#include <cstddef>
#include <cstdint>

struct EngineState;

// The held password's buffer: up to 128 characters and the terminator.
constexpr size_t kHeldPasswordSize = 129;

// The cipher's three keys: set from a password, moved on by each plain byte, and the key byte
// the next cipher byte is combined with.
void InitKeys(uint32_t keys[3], const char* password);
void UpdateKeys(uint32_t keys[3], uint8_t c);
uint8_t DecryptByte(const uint32_t keys[3]);
// Decrypts n bytes in place with the engine's keys (an AES member's, authenticating them too),
// or with the given ones, moving them on.
void DecryptBuffer(EngineState& engine, uint8_t* data, size_t n);
void DecryptWithKeys(uint32_t keys[3], uint8_t* data, size_t n);
// The member's bytes in the reader's buffer from its current place on.
size_t BufferedMemberBytes(EngineState& engine);
int CheckPassword(EngineState& engine, const uint8_t header[12], const char* password);
int TryPassword(EngineState& engine, const uint8_t header[12]);
// The password step of an encrypted member.
enum PasswordStep : int {
    PasswordReady = 0,    // keys set, buffered data decrypted
    PasswordRefused = 1,  // wrong or missing password
    PasswordDamaged = 2,  // an AES member too short for its salt, verifier and code
    PasswordNoMemory = 5,
};
[[nodiscard]] PasswordStep PreparePassword(EngineState& engine);
// Releases the held password at engine shutdown.
void ReleasePassword(EngineState& engine);
