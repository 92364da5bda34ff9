// aes_bench.cpp -- the AES members' crypto on one core: AES-256 in counter mode, HMAC-SHA1,
// both over the same data as a member's decryption does them, and the key derivation of one
// member; then OpenSSL's own figures for AES-256-CTR and SHA-1 on this machine (openssl speed),
// and the ratios. Prints MB/s (10^6 bytes); higher is better.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/aes.h"
#include "platform/sha1.h"

namespace {

// The best of several runs of work over size bytes, in MB/s.
template <typename Work>
double Speed(size_t size, Work work) {
    double best = 0;
    for (int run = 0; run < 7; ++run) {
        auto start = std::chrono::steady_clock::now();
        int rounds = 0;
        double seconds = 0;
        do {
            work();
            ++rounds;
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } while (seconds < 0.15);
        double speed = static_cast<double>(size) * rounds / seconds / 1e6;
        if (speed > best) best = speed;
    }
    return best;
}

// OpenSSL's figure for 16 KiB blocks, in MB/s, or 0 when openssl cannot be run.
double OpensslSpeed(const char* arguments) {
    std::string command = std::string("openssl speed -bytes 16384 -seconds 1 ") + arguments +
                          " 2>/dev/null | tail -1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    char line[512] = {};
    if (fgets(line, sizeof line, pipe) == nullptr) line[0] = 0;
    pclose(pipe);
    // "<name> ... <n>k": thousands of bytes per second for the one block size asked for.
    const char* last = strrchr(line, ' ');
    if (last == nullptr) return 0;
    return atof(last + 1) / 1000.0;
}

}  // namespace

int main() {
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    uint8_t key[32];
    for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 7);
    uint8_t mac[kSha1Size];

    AesCounterMode mode;
    double ctr = Speed(data.size(), [&] {
        AesCounterStart(mode, key, 32);
        AesCounterApply(mode, data.data(), data.size());
    });
    double hmac = Speed(data.size(), [&] {
        HmacSha1 h;
        HmacSha1Start(h, key, 32);
        HmacSha1Update(h, data.data(), data.size());
        HmacSha1Finish(h, mac);
    });
    // A member's decryption: the code over each piece as it was read, then the piece decrypted.
    double both = Speed(data.size(), [&] {
        HmacSha1 h;
        HmacSha1Start(h, key, 32);
        AesCounterStart(mode, key, 32);
        for (size_t at = 0; at < data.size(); at += 8192) {
            HmacSha1Update(h, data.data() + at, 8192);
            AesCounterApply(mode, data.data() + at, 8192);
        }
        HmacSha1Finish(h, mac);
    });
    uint8_t derived[66];
    const uint8_t salt[16] = {1, 2, 3};
    auto start = std::chrono::steady_clock::now();
    const int members = 200;
    for (int i = 0; i < members; ++i)
        Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>("a password"), 10, salt, 16, 1000, derived,
                       sizeof derived);
    double perMember =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000 /
        members;

    printf("AES instructions: %s; SHA instructions: %s\n", AesUsesHardware() ? "yes" : "no",
           Sha1UsesHardware() ? "yes" : "no");
    double opensslCtr = OpensslSpeed("-evp aes-256-ctr");
    double opensslSha = OpensslSpeed("sha1");
    printf("%-34s %9.0f MB/s", "AES-256-CTR", ctr);
    if (opensslCtr > 0) printf("   openssl %7.0f MB/s   ratio %.2f", opensslCtr, ctr / opensslCtr);
    printf("\n%-34s %9.0f MB/s", "HMAC-SHA1", hmac);
    if (opensslSha > 0) printf("   openssl %7.0f MB/s   ratio %.2f", opensslSha, hmac / opensslSha);
    printf("\n%-34s %9.0f MB/s", "AES-256-CTR and HMAC-SHA1 together", both);
    if (opensslCtr > 0 && opensslSha > 0) {
        double combined = 1 / (1 / opensslCtr + 1 / opensslSha);
        printf("   openssl %7.0f MB/s   ratio %.2f", combined, both / combined);
    }
    printf("\n%-34s %9.3f ms per member (PBKDF2-HMAC-SHA1, 1000 iterations, 66 bytes)\n",
           "key derivation, AES-256", perMember);
    return 0;
}
