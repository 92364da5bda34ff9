// decrypt_ahead_test.cpp -- the helper that decrypts a member ahead of its reader, over a real
// file: what its feed gives against the cipher run in place, where and with which keys a reader
// goes on when the feed runs dry, and a stop in the middle of a member.
#include "extract/decrypt_ahead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/zip_crypto.h"
#include "support/test_files.h"

namespace {

constexpr uint32_t kKeys[3] = {0x12345678u, 0x9ABCDEF0u, 0x0FEDCBA9u};

Bytes Noise(size_t n) {
    Bytes b(n);
    uint32_t x = 2463534242u;
    for (uint8_t& c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<uint8_t>(x);
    }
    return b;
}

const WideChar kNoWideName[1] = {0};

// Everything the feed gives, taken in pieces of the sizes given in turn.
Bytes TakeAll(InputFeed* feed, const std::vector<uint32_t>& pieces) {
    Bytes out;
    for (size_t i = 0;; ++i) {
        const uint32_t want = pieces[i % pieces.size()];
        Bytes piece(want);
        const uint32_t got = feed->take(feed, piece.data(), want);
        if (got == 0) return out;
        EXPECT_LE(got, want);
        out.insert(out.end(), piece.begin(), piece.begin() + got);
    }
}

// The member's bytes at position of file, decrypted in place, and the keys after them.
Bytes Reference(const Bytes& file, size_t position, size_t count, uint32_t keys[3]) {
    std::memcpy(keys, kKeys, sizeof kKeys);
    Bytes b(file.begin() + static_cast<std::ptrdiff_t>(position),
            file.begin() + static_cast<std::ptrdiff_t>(position + count));
    DecryptWithKeys(keys, b.data(), b.size());
    return b;
}

TEST(DecryptAhead, FeedGivesTheDecryptedMemberAndWhereToGoOn) {
    struct Case {
        const char* what;
        size_t position;
        int64_t claimed;  // the member's data as the records give them
        std::vector<uint32_t> pieces;
    };
    const Bytes file = Noise(700000);
    const Case cases[] = {
        {"empty", 10, 0, {8192}},
        {"one byte", 10, 1, {8192}},
        {"one chunk less one", 3, 16383, {8192}},
        {"one chunk", 3, 16384, {8192}},
        {"one chunk and one", 3, 16385, {8192}},
        {"the whole ring", 0, 16 * 16384, {8192}},
        {"many times the ring, odd pieces", 77, 600000, {1, 777, 8192, 20000}},
        // The file ends before the member's claimed end: the feed stops where the data stop,
        // and a reader going on from there finds the end of the file itself.
        {"cut short by the end of the file", 650000, 100000, {8192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Join("archive.bin");
        ASSERT_TRUE(WriteWholeFile(path, file));
        DecryptAhead* ahead = NewDecryptAhead(path.c_str(), kNoWideName);
        ASSERT_NE(ahead, nullptr);
        ASSERT_TRUE(StartMemberAhead(ahead, static_cast<int64_t>(c.position), c.claimed, kKeys));
        // Busy with this member: a second one is left to its worker.
        EXPECT_FALSE(StartMemberAhead(ahead, 0, 100, kKeys));
        InputFeed* feed = FeedOf(ahead);
        const Bytes got = TakeAll(feed, c.pieces);
        const size_t real = std::min(static_cast<size_t>(c.claimed), file.size() - c.position);
        uint32_t keys[3];
        const Bytes want = Reference(file, c.position, real, keys);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        EXPECT_EQ(feed->position, static_cast<int64_t>(c.position + real));
        EXPECT_EQ(std::memcmp(feed->keys, keys, sizeof keys), 0);
        EndMemberAhead(ahead);
        FreeDecryptAhead(ahead);
    }
}

// A reader that stops in the middle of a large member (a failed write, a cancel) stops the
// helper with it, which then takes the next member from its start; and a helper left with a
// member nobody read goes with the pool.
TEST(DecryptAhead, StopsMidMemberAndTakesTheNext) {
    const Bytes file = Noise(3 << 20);
    TempDir dir;
    const std::string path = dir.Join("archive.bin");
    ASSERT_TRUE(WriteWholeFile(path, file));
    DecryptAhead* ahead = NewDecryptAhead(path.c_str(), kNoWideName);
    ASSERT_NE(ahead, nullptr);

    ASSERT_TRUE(StartMemberAhead(ahead, 0, 3 << 20, kKeys));
    Bytes first(20000);
    uint32_t n = 0;
    while (n < first.size()) {
        const uint32_t got = FeedOf(ahead)->take(FeedOf(ahead), first.data() + n,
                                                 static_cast<uint32_t>(first.size()) - n);
        ASSERT_GT(got, 0u);
        n += got;
    }
    uint32_t keys[3];
    EXPECT_TRUE(first == Reference(file, 0, first.size(), keys));
    EndMemberAhead(ahead);

    ASSERT_TRUE(StartMemberAhead(ahead, 1000, 50000, kKeys));
    const Bytes second = TakeAll(FeedOf(ahead), {4096});
    EXPECT_TRUE(second == Reference(file, 1000, 50000, keys));
    EndMemberAhead(ahead);

    ASSERT_TRUE(StartMemberAhead(ahead, 0, 3 << 20, kKeys));
    FreeDecryptAhead(ahead);
}

}  // namespace
