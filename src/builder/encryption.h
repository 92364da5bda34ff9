// encryption.h -- the members' encryption in the installers the builder makes: AES-256 or
// AES-128 as 7-Zip writes it (the 0x9901 block's second version: no CRC stored, the
// authentication code checks the data), or the traditional cipher.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "builder/bytes.h"
#include "builder/members.h"
#include "platform/aes.h"
#include "platform/sha1.h"

enum class Encryption { None, Aes128, Aes256, ZipCrypto };

struct EncryptOptions {
    Encryption kind = Encryption::None;
    std::string password;
    // SOURCE_DATE_EPOCH is set: the salts and header bytes are not random but a keyed hash of
    // the member, so that the same sources and password give the same bytes.
    bool reproducible = false;
};

// "aes256", "aes128" or "zipcrypto"; false for anything else.
bool ParseEncryption(const std::string& text, Encryption* kind);

// One member's cipher: the bytes before its data, the data encrypted in place in any number of
// pieces, the bytes after them.
class MemberCipher {
  public:
    // crc is the member's CRC, which the traditional cipher's header checks; firstCrc that of
    // its first piece, which the reproducible salt is made from.
    static std::unique_ptr<MemberCipher> Start(const EncryptOptions& options, const Member& member,
                                               uint32_t crc, uint32_t firstCrc, std::string* error);
    const Bytes& Head() const { return head_; }
    void Apply(uint8_t* data, size_t count);
    // The authentication code of an AES member; nothing for the traditional cipher.
    Bytes Tail();
    // What the cipher adds to the packed size.
    uint64_t Overhead() const;

  private:
    Encryption kind_ = Encryption::None;
    Bytes head_;
    AesCounterMode aes_{};
    HmacSha1 mac_{};
    uint32_t keys_[3] = {};
};

// Builds the tables the ciphers build on first use, before threads share them.
void WarmCipherTables();

// The AES strength of the kind (1 AES-128, 3 AES-256), 0 for the others.
uint8_t AesStrengthOf(Encryption kind);
