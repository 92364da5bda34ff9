// zip_crypto.h -- the traditional ZIP stream cipher and the per-member password step.
#pragma once

#include <cstddef>
#include <cstdint>

void InitKeys(const char* password);
void UpdateKeys(uint8_t c);
uint8_t DecryptByte();
void DecryptBuffer(uint8_t* data, size_t n);
int CheckPassword(const uint8_t header[12], const char* password);
int TryPassword(const uint8_t header[12]);
// 0 go ahead (keys set, buffered data decrypted); 1 wrong or missing password; 5 no memory.
int PreparePassword();
// Releases the held password at engine shutdown.
void ReleasePassword();
