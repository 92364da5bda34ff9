// crypto_test.cpp -- AES, SHA-1, HMAC-SHA1 and PBKDF2 against their published vectors, in the
// processor's instructions and in the plain code alike; then the whole chain of an AES member
// as 7-Zip writes it: keys and verifier from the password and salt, the counter mode, the
// authentication code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/aes.h"
#include "platform/sha1.h"
#include "support/test_files.h"

namespace {

// Takes the digits two at a time, so "00ff" gives the bytes 0 and 255. An odd last digit is
// dropped, and std::stoi throws when a pair does not begin with a hex digit.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    // Adding 1 to i, instead of taking 1 from size(), keeps the unsigned arithmetic from wrapping
    // on an empty string.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes the high half of each byte first and in lower case, because the results are compared as
// text with lower-case literals: 0x0B becomes "0b".
std::string ToHex(const uint8_t* data, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Runs a check with the processor's instructions (where it has them) and with the plain code.
class BothForms : public ::testing::TestWithParam<bool> {
  protected:
    // The switches belong to no object, so they are set before the test body expands a key or
    // starts a hash.
    void SetUp() override {
        AesAllowHardware(GetParam());
        Sha1AllowHardware(GetParam());
    }
    // Allows the instructions again after either form, so that the plain-code run does not carry
    // over into tests outside this fixture.
    void TearDown() override {
        AesAllowHardware(true);
        Sha1AllowHardware(true);
    }
};

TEST_P(BothForms, AesBlocksOfTheStandard) {
    // FIPS-197, appendix C.
    const std::pair<const char*, const char*> cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const std::vector<uint8_t> plain = FromHex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<uint8_t> key = FromHex(c.first);
        AesKey expanded;
        ASSERT_TRUE(AesExpandKey(expanded, key.data(), key.size()));
        uint8_t out[16];
        AesEncryptBlock(expanded, plain.data(), out);
        EXPECT_EQ(ToHex(out, 16), c.second);
    }
    // A length of 15 is no AES key size and must be refused. The buffer holds 16 bytes, so the
    // pointer is good for the length given.
    AesKey bad;
    EXPECT_FALSE(AesExpandKey(bad, plain.data(), 15));
}

TEST_P(BothForms, Sha1AndHmacOfTheStandards) {
    const std::pair<std::string, const char*> hashes[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : hashes) {
        // Cut to 40 characters, or a failure in the last case would print a million letters.
        SCOPED_TRACE(c.first.substr(0, 40));
        uint8_t digest[kSha1Size];
        // Whole, and in pieces that straddle the blocks.
        for (size_t piece : {c.first.size() + 1, size_t{7}, size_t{64}, size_t{100}}) {
            Sha1 s;
            Sha1Start(s);
            // The first piece size exceeds the message, so everything goes in one call. With 100,
            // the second call starts 36 bytes into the second 64-byte block. The empty message
            // gets no update at all and checks a finish straight after the start.
            for (size_t at = 0; at < c.first.size(); at += piece) {
                size_t n = std::min(piece, c.first.size() - at);
                Sha1Update(s, reinterpret_cast<const uint8_t*>(c.first.data()) + at, n);
            }
            Sha1Finish(s, digest);
            EXPECT_EQ(ToHex(digest, kSha1Size), c.second) << "pieces of " << piece;
        }
    }
    // RFC 2202, cases 1, 2, 3 and 6 (a key longer than a block).
    struct Mac {
        std::vector<uint8_t> key;
        std::vector<uint8_t> data;
        const char* mac;
    };
    // The keys are 20, 4, 20 and 80 bytes long. HMAC pads those up to the 64-byte block with
    // zeros, but first replaces the 80-byte one with its SHA-1 digest.
    const Mac macs[] = {
        {std::vector<uint8_t>(20, 0x0B), Bytes("Hi There"),
         "b617318655057264e28bc0b6fb378c8ef146be00"},
        {Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::vector<uint8_t>(20, 0xAA), std::vector<uint8_t>(50, 0xDD),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {std::vector<uint8_t>(80, 0xAA),
         Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const Mac& c : macs) {
        HmacSha1 h;
        HmacSha1Start(h, c.key.data(), c.key.size());
        HmacSha1Update(h, c.data.data(), c.data.size());
        uint8_t mac[kSha1Size];
        HmacSha1Finish(h, mac);
        EXPECT_EQ(ToHex(mac, kSha1Size), c.mac);
    }
}

TEST_P(BothForms, Pbkdf2OfTheStandard) {
    // RFC 6070.
    struct Case {
        // Strings with their own length, not C strings, because the last case has a zero byte
        // inside both password and salt.
        std::string password;
        std::string salt;
        uint32_t iterations;
        const char* key;
    };
    const Case cases[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
         "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        // Two digits make one byte, so the expected text sets how much is derived: 20, 25 or 16
        // bytes. PBKDF2 yields 20 bytes per SHA-1 block, so 25 needs a second block cut to 5, and
        // 16 cuts the first one short.
        std::vector<uint8_t> out(std::string(c.key).size() / 2);
        Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size(),
                       reinterpret_cast<const uint8_t*>(c.salt.data()), c.salt.size(), c.iterations,
                       out.data(), out.size());
        EXPECT_EQ(ToHex(out.data(), out.size()), c.key);
    }
}

TEST_P(BothForms, CounterModeGoesOnAcrossCalls) {
    // The key stream of one call over everything equals that of many calls of odd sizes, and
    // the first block is the counter 1 encrypted.
    const std::vector<uint8_t> key =
        FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    // Counter mode XORs the key stream into the data, so applying it to zeros leaves the key
    // stream itself to compare.
    std::vector<uint8_t> whole(1000, 0);
    AesCounterMode mode;
    ASSERT_TRUE(AesCounterStart(mode, key.data(), key.size()));
    AesCounterApply(mode, whole.data(), whole.size());
    AesKey expanded;
    ASSERT_TRUE(AesExpandKey(expanded, key.data(), key.size()));
    // The counter's lowest byte comes first: a 1 followed by fifteen zeros.
    uint8_t one[16] = {1};
    uint8_t first[16];
    AesEncryptBlock(expanded, one, first);
    EXPECT_EQ(ToHex(whole.data(), 16), ToHex(first, 16));
    // Offset 64 is the fifth 16-byte block, and counting from 1 its counter is 5.
    uint8_t five[16] = {5};
    AesEncryptBlock(expanded, five, first);
    EXPECT_EQ(ToHex(whole.data() + 64, 16), ToHex(first, 16));
    std::vector<uint8_t> pieces(1000, 0);
    // Starting again takes the counter back to 1; otherwise the pieces would go on from where the
    // 1000 bytes ended.
    ASSERT_TRUE(AesCounterStart(mode, key.data(), key.size()));
    // The steps run 1, 4, 13, 40, 24, 73 and so on, so calls begin at 0, 1, 5, 18, 58, 82, often
    // in the middle of a block. The remainder plus 1 keeps a step between 1 and 97, so the loop
    // always advances, and std::min trims the last piece.
    for (size_t at = 0, step = 1; at < pieces.size(); at += step, step = step * 3 % 97 + 1)
        AesCounterApply(mode, pieces.data() + at, std::min(step, pieces.size() - at));
    EXPECT_EQ(pieces, whole);
}

INSTANTIATE_TEST_SUITE_P(Crypto, BothForms, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Instructions") : std::string("Plain");
                         });

// A stored member that 7-Zip encrypted with each key size: the verifier fits, the data
// decrypt to the file packed, and the authentication code over the encrypted data matches.
TEST(AesMember, SevenZipsMembersDecrypt) {
    const std::string plain = ReadText(FixturePath("aes/plain.txt"));
    // An empty text would let the final comparison pass without any data decrypted.
    ASSERT_FALSE(plain.empty());
    const std::string password = "velkor-secret";
    for (int bits : {128, 192, 256}) {
        SCOPED_TRACE(bits);
        std::string zip = ReadText(FixturePath("aes/aes" + std::to_string(bits) + ".zip"));
        // The fixed part of a local file header is 30 bytes, which covers the fixed offsets read
        // below.
        ASSERT_GT(zip.size(), 30u);
        const auto* p = reinterpret_cast<const uint8_t*>(zip.data());
        // ZIP numbers are little-endian and may be unaligned, so they are put together from single
        // bytes: 0x63 0x00 reads as 99.
        auto get16 = [&](size_t at) { return static_cast<unsigned>(p[at] | p[at + 1] << 8); };
        auto get32 = [&](size_t at) { return get16(at) | get16(at + 2) << 16; };
        // Method 99 marks an AES member; the real compression method stands in the extra field.
        ASSERT_EQ(get16(8), 99u);
        const size_t nameLength = get16(26), extraLength = get16(28);
        const size_t packed = get32(18);
        // The extra field: 0x9901, its size, the vendor version, "AE", the strength, the method.
        size_t extra = 30 + nameLength;
        // The AES record is expected first in the extra field. Its 4-byte head and 7 bytes of
        // content make the 11 required next.
        ASSERT_EQ(get16(extra), 0x9901u);
        ASSERT_GE(extraLength, 11u);
        ASSERT_EQ(zip.substr(extra + 6, 2), "AE");
        const int strength = p[extra + 8];
        // 128, 192 and 256 bits give strengths 1, 2 and 3.
        ASSERT_EQ(strength, bits / 64 - 1);
        EXPECT_EQ(get16(extra + 9), 0u);  // stored
        const size_t keyLength = static_cast<size_t>(bits) / 8;
        const size_t saltLength = keyLength / 2;  // 8, 12 or 16
        // From here the member holds the salt, a 2-byte verifier, the encrypted data and a 10-byte
        // authentication code, all counted in the packed size.
        const uint8_t* data = p + 30 + nameLength + extraLength;
        // One derivation gives the encryption key, the authentication key and the verifier, in
        // that order: 32 + 32 + 2 = 66 bytes for AES-256.
        std::vector<uint8_t> derived(2 * keyLength + 2);
        Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password.data()), password.size(), data,
                       saltLength, 1000, derived.data(), derived.size());
        EXPECT_EQ(derived[2 * keyLength], data[saltLength]);
        EXPECT_EQ(derived[2 * keyLength + 1], data[saltLength + 1]);
        const size_t cipherLength = packed - saltLength - 2 - 10;
        // A copy, because the counter mode later decrypts it in place.
        std::vector<uint8_t> body(data + saltLength + 2, data + saltLength + 2 + cipherLength);
        HmacSha1 h;
        HmacSha1Start(h, derived.data() + keyLength, keyLength);
        // Has to run before the decryption below, since the code covers the encrypted bytes.
        HmacSha1Update(h, body.data(), body.size());
        uint8_t mac[kSha1Size];
        HmacSha1Finish(h, mac);
        // The format keeps only the first 10 of the 20 HMAC bytes.
        EXPECT_EQ(ToHex(mac, 10), ToHex(data + saltLength + 2 + cipherLength, 10));
        AesCounterMode mode;
        ASSERT_TRUE(AesCounterStart(mode, derived.data(), keyLength));
        AesCounterApply(mode, body.data(), body.size());
        EXPECT_EQ(std::string(body.begin(), body.end()), plain);
    }
}

}  // namespace
