// encryption.cpp -- salts from the system's random source or, for reproducible builds, from
// HMAC-SHA1 keyed with the password over the member's name, size, time and first CRC; keys by
// PBKDF2-HMAC-SHA1 (1000 rounds); AES in counter mode with the code over the encrypted data; the
// traditional cipher's 12-byte header ending in the CRC's high byte.
#include "builder/encryption.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "archive/zip_crypto.h"

namespace {

constexpr uint32_t kIterations = 1000;
constexpr size_t kCodeSize = 10;
constexpr size_t kTraditionalHeader = 12;

bool RandomBytes(uint8_t* out, size_t count, std::string* error) {
    while (count > 0) {
        ssize_t n = getrandom(out, count, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = std::string("no random bytes from the system: ") + strerror(errno);
            return false;
        }
        out += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The bytes a reproducible build uses in place of random ones: a hash keyed with the password,
// so that nothing about the member can be told from them without it.
void MemberHash(const EncryptOptions& options, const Member& member, uint32_t firstCrc,
                uint8_t* out, size_t count) {
    Bytes message;
    AppendText(message, member.name);
    message.push_back(0);
    Append64(message, member.size);
    Append64(message, static_cast<uint64_t>(member.modified));
    Append32(message, firstCrc);
    HmacSha1 h;
    HmacSha1Start(h, reinterpret_cast<const uint8_t*>(options.password.data()),
                  options.password.size());
    HmacSha1Update(h, message.data(), message.size());
    uint8_t digest[kSha1Size];
    HmacSha1Finish(h, digest);
    memcpy(out, digest, count);
}

}  // namespace

bool ParseEncryption(const std::string& text, Encryption* kind) {
    if (text == "aes256") {
        *kind = Encryption::Aes256;
    } else if (text == "aes128") {
        *kind = Encryption::Aes128;
    } else if (text == "zipcrypto") {
        *kind = Encryption::ZipCrypto;
    } else {
        return false;
    }
    return true;
}

void WarmCipherTables() {
    uint32_t keys[3];
    InitKeys(keys, "");
    UpdateKeys(keys, 0);
}

uint8_t AesStrengthOf(Encryption kind) {
    return kind == Encryption::Aes256 ? 3 : kind == Encryption::Aes128 ? 1 : 0;
}

std::unique_ptr<MemberCipher> MemberCipher::Start(const EncryptOptions& options,
                                                  const Member& member, uint32_t crc,
                                                  uint32_t firstCrc, std::string* error) {
    std::unique_ptr<MemberCipher> c(new MemberCipher());
    c->kind_ = options.kind;
    const auto* password = reinterpret_cast<const uint8_t*>(options.password.data());
    if (options.kind == Encryption::ZipCrypto) {
        uint8_t header[kTraditionalHeader];
        if (options.reproducible) {
            MemberHash(options, member, firstCrc, header, kTraditionalHeader - 1);
        } else if (!RandomBytes(header, kTraditionalHeader - 1, error)) {
            return nullptr;
        }
        header[kTraditionalHeader - 1] = static_cast<uint8_t>(crc >> 24);
        InitKeys(c->keys_, options.password.c_str());
        c->Apply(header, kTraditionalHeader);
        c->head_.assign(header, header + kTraditionalHeader);
        return c;
    }
    const size_t keyLength = options.kind == Encryption::Aes256 ? 32 : 16;
    const size_t saltLength = keyLength / 2;
    uint8_t salt[16];
    if (options.reproducible) {
        MemberHash(options, member, firstCrc, salt, saltLength);
    } else if (!RandomBytes(salt, saltLength, error)) {
        return nullptr;
    }
    uint8_t derived[2 * 32 + 2];
    Pbkdf2HmacSha1(password, options.password.size(), salt, saltLength, kIterations, derived,
                   2 * keyLength + 2);
    AesCounterStart(c->aes_, derived, keyLength);
    HmacSha1Start(c->mac_, derived + keyLength, keyLength);
    c->head_.assign(salt, salt + saltLength);
    c->head_.push_back(derived[2 * keyLength]);
    c->head_.push_back(derived[2 * keyLength + 1]);
    memset(derived, 0, sizeof derived);
    return c;
}

void MemberCipher::Apply(uint8_t* data, size_t count) {
    if (kind_ == Encryption::ZipCrypto) {
        // Each byte moves the keys on by its plain value.
        for (size_t i = 0; i < count; ++i) {
            const uint8_t plain = data[i];
            data[i] = static_cast<uint8_t>(plain ^ DecryptByte(keys_));
            UpdateKeys(keys_, plain);
        }
        return;
    }
    AesCounterApply(aes_, data, count);
    HmacSha1Update(mac_, data, count);
}

Bytes MemberCipher::Tail() {
    if (kind_ == Encryption::ZipCrypto) return {};
    uint8_t mac[kSha1Size];
    HmacSha1Finish(mac_, mac);
    return Bytes(mac, mac + kCodeSize);
}

uint64_t MemberCipher::Overhead() const {
    return head_.size() + (kind_ == Encryption::ZipCrypto ? 0 : kCodeSize);
}
