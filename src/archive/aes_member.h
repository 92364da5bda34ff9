// aes_member.h -- members encrypted with AES (method 99 and the 0x9901 extra block): the salt
// and password verifier before the data, the keys from the password, the decryption in counter
// mode and the authentication code over the encrypted data after them.
#pragma once

#include <cstddef>
#include <cstdint>

struct EngineState;

constexpr uint32_t kAesVerifierSize = 2;
constexpr uint32_t kAesCodeSize = 10;
constexpr uint32_t kAesMaxSalt = 16;

// The key bytes of a strength of 1, 2 or 3 (AES-128, -192, -256); the salt has half as many.
constexpr uint32_t AesKeyLength(uint32_t strength) { return 8 + 8 * strength; }
constexpr uint32_t AesSaltLength(uint32_t strength) { return AesKeyLength(strength) / 2; }

// Reads the salt and the verifier at the start of the member's data as stored, and keeps the
// authentication code at their end out of the decoder's view. False when the member's data are
// too short to hold them.
bool ReadAesHeader(EngineState& engine);
// Derives the member's keys from password in the platform's form, then in the other form a
// producer may have used; true when one fits the verifier. The reader then decrypts and
// authenticates the member's data as they arrive.
bool StartAesMember(EngineState& engine, const char* password);
// The reader's step on a member's bytes as they arrive: authenticated, then decrypted.
void AesDecryptBuffer(EngineState& engine, uint8_t* data, size_t n);
// After the decoder: the member's encrypted bytes it left are authenticated too, the stored code
// is read and compared. False when it differs or is cut off by the end of the archive.
bool AesCodeMatches(EngineState& engine);
