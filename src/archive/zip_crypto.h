// zip_crypto.h -- the traditional ZIP stream cipher and the per-member password step.
#pragma once

#include <cstddef>
#include <cstdint>

void InitKeys(const char* password);
void UpdateKeys(uint8_t c);
uint8_t DecryptByte();
// Decrypts n bytes in place with the engine's keys, or with the given ones, moving them on.
void DecryptBuffer(uint8_t* data, size_t n);
void DecryptWithKeys(uint32_t keys[3], uint8_t* data, size_t n);
// The member's bytes in the reader's buffer from its current place on.
size_t BufferedMemberBytes();
int CheckPassword(const uint8_t header[12], const char* password);
int TryPassword(const uint8_t header[12]);
// The password step of an encrypted member.
enum PasswordStep : int {
    PasswordReady = 0,    // keys set, buffered data decrypted
    PasswordRefused = 1,  // wrong or missing password
    PasswordNoMemory = 5,
};
[[nodiscard]] PasswordStep PreparePassword();
// Releases the held password at engine shutdown.
void ReleasePassword();
