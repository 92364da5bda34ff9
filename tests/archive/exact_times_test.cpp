// exact_times_test.cpp -- the NTFS and extended-timestamp extra fields: the exacter one wins,
// a cut or malformed field gives no time, so that the DOS time stays, and the DOS date tells a
// timestamp past 2038 written unsigned from one before 1970.
#include "archive/exact_times.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low size bytes of value, lowest first, the byte order of ZIP fields: 0x5455 in two
// bytes becomes 55 54.
void Put(Bytes& b, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The size written is that of data as passed, so a damaged field has to be cut or patched after
// this call.
Bytes Field(uint16_t id, const Bytes& data) {
    Bytes b;
    Put(b, id, 2);
    Put(b, data.size(), 2);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The NTFS field with tag 1 of size tagSize (24 when whole).
Bytes Ntfs(uint64_t modified, uint64_t accessed, uint64_t created, uint16_t tagSize = 24) {
    Bytes d(4, 0);
    Put(d, 1, 2);
    Put(d, tagSize, 2);
    Put(d, modified, 8);
    Put(d, accessed, 8);
    Put(d, created, 8);
    // A tagSize of 16 leaves 8 + 16 = 24 of the 32 bytes, dropping the creation time. Field then
    // writes the shortened size, so both sizes agree with the bytes present and only the tag is
    // too short.
    d.resize(8 + tagSize < d.size() ? 8 + tagSize : d.size());
    return Field(0x000A, d);
}

// One time is stored whatever flags says, so with flags 3 the access bit is set but has no time
// behind it.
Bytes Stamp(uint8_t flags, uint32_t seconds) {
    Bytes d{flags};
    Put(d, seconds, 4);
    return Field(0x5455, d);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

TEST(ExactTimes, ReadsTheExactestFieldAndRefusesDamagedOnes) {
    const uint32_t unix = 1700000001;
    const SystemTime fromUnix = SystemTimeFromUnix(unix);
    // The 1234567 ticks of 100 ns stay below one second, so a result taken from the timestamp
    // differs from the NTFS one. The 10 ticks either side show up times that are swapped.
    const SystemTime m = fromUnix + 1234567, a = m + 10, c = m - 10;
    Bytes zip64 = Field(0x0001, Bytes(16, 0xFF));
    Bytes cutStamp = Stamp(1, unix);
    cutStamp.resize(cutStamp.size() - 1);
    // The size goes from 5 to 4 to match the lost byte: the field ends within the data but holds
    // only three bytes of its time.
    cutStamp[2] = 4;
    Bytes beyond = Stamp(1, unix);
    beyond[2] = 40;  // its size runs past the extra data
    Bytes otherTag = Field(0x000A, Join({Bytes(4, 0), Bytes{2, 0, 4, 0, 9, 9, 9, 9}}));
    struct Case {
        const char* what;
        Bytes extra;
        uint8_t known;
        SystemTime modified;
        // 2023-11-14, the day of unix, packed as 43 << 9 | 11 << 5 | 14. Cases that give no date
        // of their own use it.
        uint16_t dosDate = (2023 - 1980) << 9 | 11 << 5 | 14;
    } cases[] = {
        {"none", {}, 0, 0},
        {"timestamp", Stamp(1, unix), kExactModified, fromUnix},
        {"timestamp after ZIP64", Join({zip64, Stamp(3, unix)}), kExactModified, fromUnix},
        {"timestamp without its modification bit", Stamp(2, unix), 0, 0},
        {"NTFS", Ntfs(m, a, c), kExactModified | kExactAccessed | kExactCreated, m},
        {"NTFS wins over the timestamp", Join({Stamp(1, unix), Ntfs(m, a, c)}), 7, m},
        {"NTFS without access and creation", Ntfs(m, 0, 0), kExactModified, m},
        {"NTFS with a zero modification time", Join({Ntfs(0, a, c), Stamp(1, unix)}),
         kExactModified, fromUnix},
        {"NTFS tag cut short", Join({Ntfs(m, a, c, 16), Stamp(1, unix)}), kExactModified, fromUnix},
        {"NTFS without tag 1", otherTag, 0, 0},
        {"timestamp cut short", cutStamp, 0, 0},
        {"field past the end", beyond, 0, 0},
        {"three bytes", Bytes{0x55, 0x54, 5}, 0, 0},
        // 2041-01-01 and 1960-01-01 (whose DOS date the writer puts at its first day, 1980).
        {"timestamp past 2038, unsigned", Stamp(1, 2240611200u), kExactModified,
         SystemTimeFromUnix(2240611200), (2041 - 1980) << 9 | 1 << 5 | 1},
        {"timestamp before 1970", Stamp(1, static_cast<uint32_t>(-315619200)), kExactModified,
         SystemTimeFromUnix(-315619200), 1 << 5 | 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const ExactTimes t =
            ParseExactTimes(k.extra.data(), static_cast<uint32_t>(k.extra.size()), k.dosDate);
        // Compares the whole mask, so a time reported without being expected fails too.
        EXPECT_EQ(t.known, k.known);
        if ((k.known & kExactModified) != 0) EXPECT_EQ(t.modified, k.modified);
        if ((k.known & kExactAccessed) != 0) EXPECT_EQ(t.accessed, a);
        if ((k.known & kExactCreated) != 0) EXPECT_EQ(t.created, c);
    }
    // The length of 9 is deliberately not zero: the null pointer alone must lead to no times.
    EXPECT_EQ(ParseExactTimes(nullptr, 9, 0).known, 0);
    // One tick short of the next second still gives unix, so the conversion rounds down.
    EXPECT_EQ(UnixFromSystemTime(fromUnix + 9999999), unix);
    // 1970-01-01 as a system time.
    EXPECT_EQ(SystemTimeFromUnix(0), 116444736000000000ull);
}

}  // namespace
