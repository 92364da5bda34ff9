// records_test.cpp -- the archive's records as the builder writes them: MS-DOS times, ZIP64
// fields only where values need them, excludes, volume names, and split volumes whose records
// stay whole.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builder/members.h"
#include "builder/volumes.h"
#include "builder/zip_writer.h"

namespace {

// The expected DOS times are written as UTC clock fields, so the zone is pinned before each test;
// on a machine in another zone they would differ. There is no teardown, so later tests in the same
// process keep UTC.
class UtcTime : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        // setenv alone changes only the environment; tzset makes the C library take up the new
        // zone.
        tzset();
    }
};

// The date fills the upper 16 bits as years since 1980, month and day, and the time the lower 16
// as hour, minute and seconds halved. For 2023-11-14 22:13:20 that gives year 43 and seconds 10.
// Times outside the range are held at its ends, the last being 2107-12-31 23:59:58, stored as 29.
TEST_F(UtcTime, DosTimesRoundUpToEvenSecondsWithin1980To2107) {
    struct Case {
        int64_t seconds;
        uint32_t expected;
    } cases[] = {
        {315532800, (0u << 9 | 1 << 5 | 1) << 16},      // 1980-01-01 00:00:00
        {315532801, (0u << 9 | 1 << 5 | 1) << 16 | 1},  // rounded up to :02
        {0, (0u << 9 | 1 << 5 | 1) << 16},              // before 1980: held
        {1700000000,
         (43u << 9 | 11 << 5 | 14) << 16 | (22 << 11 | 13 << 5 | 10)},  // 2023-11-14 22:13:20
        {4354819200, (127u << 9 | 12 << 5 | 31) << 16 | (23 << 11 | 59 << 5 | 29)},  // 2108: held
    };
    for (const Case& c : cases) EXPECT_EQ(DosDateTime(c.seconds), c.expected) << c.seconds;
}

// All ones in a 32-bit field, or in the 16-bit disk field, is the mark that sends a reader to the
// ZIP64 block. So 0xFFFFFFFE still fits its field, while 0xFFFFFFFF needs the block although 32
// bits could hold it. With all four values moved the block takes 4 + 3 * 8 + 4 = 32 bytes.
TEST(CentralHeader, Zip64FieldsOnlyForTheValuesThatNeedThem) {
    struct Case {
        uint64_t unpacked, packed, offset;
        uint32_t disk;
        uint16_t extraLength;  // the ZIP64 block with its 4-byte head, 0 for none; the 9-byte
                               // extended timestamp follows it
    } cases[] = {
        {100, 50, 0, 0, 0},
        {0xFFFFFFFEull, 0xFFFFFFFEull, 0xFFFFFFFEull, 0xFFFE, 0},
        {0xFFFFFFFFull, 10, 0, 0, 12},
        {5ull << 30, 6ull << 30, 0, 0, 20},
        {10, 10, 7ull << 30, 0, 12},
        {10, 10, 0, 0x10000, 8},
        {5ull << 30, 6ull << 30, 7ull << 30, 0x10000, 32},
    };
    for (const Case& c : cases) {
        WrittenMember m;
        m.name = "a";
        m.unpacked = c.unpacked;
        m.packed = c.packed;
        m.offset = c.offset;
        m.disk = c.disk;
        Bytes h = CentralHeader(m);
        SCOPED_TRACE(c.extraLength);
        // Stops the case here, because the reads further down rely on the block having this
        // length.
        ASSERT_EQ(Get16(&h[30]), c.extraLength + 9);
        EXPECT_EQ(Get16(&h[6]), c.extraLength != 0 ? 45 : 10);  // version needed
        EXPECT_EQ(Get32(&h[24]), c.unpacked >= 0xFFFFFFFFu ? 0xFFFFFFFFu : c.unpacked);
        EXPECT_EQ(Get32(&h[20]), c.packed >= 0xFFFFFFFFu ? 0xFFFFFFFFu : c.packed);
        EXPECT_EQ(Get32(&h[42]), c.offset >= 0xFFFFFFFFu ? 0xFFFFFFFFu : c.offset);
        EXPECT_EQ(Get16(&h[34]), c.disk >= 0xFFFF ? 0xFFFFu : c.disk);
        // The fixed part is 46 bytes, the name "a" one and the block's head four, so the first
        // value would start at 51. Without a block that place belongs to the timestamp.
        if (c.extraLength == 0) continue;
        // The values follow in order: original size, packed size, offset, disk.
        const uint8_t* p = &h[46 + 1 + 4];
        // Only the values whose fields are marked take a slot, with no gaps for the others: an
        // offset of 7 GiB beside small sizes stands first.
        std::vector<uint64_t> values;
        for (const uint64_t v : {c.unpacked, c.packed, c.offset}) {
            if (v >= 0xFFFFFFFFu) values.push_back(v);
        }
        for (uint64_t v : values) {
            EXPECT_EQ(Get64(p), v);
            p += 8;
        }
        // The disk number takes four bytes, not eight, and p already stands behind the last 64-bit
        // value.
        if (c.disk >= 0xFFFF) EXPECT_EQ(Get32(p), c.disk);
    }
}

TEST(CentralHeader, UnixModesAndTheUtf8Flag) {
    WrittenMember file;
    file.name = "bin/run.sh";
    file.mode = S_IFREG | 0755;
    Bytes h = CentralHeader(file);
    EXPECT_EQ(h[5], 3);  // made on Unix
    // The upper half of the external attributes holds the Unix mode with its file type bits; the
    // low byte, checked for the folder below, holds the MS-DOS attributes.
    EXPECT_EQ(Get32(&h[38]) >> 16, static_cast<uint32_t>(S_IFREG | 0755));
    EXPECT_EQ(Get16(&h[8]) & 0x800, 0);
    WrittenMember folder;
    folder.name = "Dokumente f\xC3\xBCr Sie/";
    folder.isFolder = true;
    folder.mode = S_IFDIR | 0555;
    h = CentralHeader(folder);
    EXPECT_EQ(Get32(&h[38]) & 0xFF, 0x11u);  // folder, read-only
    // The two bytes of the u umlaut set the flag for UTF-8 names, which the plain ASCII name above
    // leaves clear.
    EXPECT_EQ(Get16(&h[8]) & 0x800, 0x800);
    Bytes local = LocalHeader(folder);
    EXPECT_EQ(Get16(&local[6]) & 0x800, 0x800);
    // The extended timestamp alone, with the modification time, in both headers.
    folder.modified = 1700000001;
    for (const Bytes& header : {LocalHeader(folder), CentralHeader(folder)}) {
        // Neither header has anything after its extra fields here, so the nine bytes of the
        // timestamp are the last ones: id, length 5, a flag byte for the modification time alone,
        // and the 32-bit time.
        const size_t at = header.size() - 9;
        EXPECT_EQ(Get16(&header[at]), 0x5455);
        EXPECT_EQ(Get16(&header[at + 2]), 5);
        EXPECT_EQ(header[at + 4], 1);
        EXPECT_EQ(Get32(&header[at + 5]), 1700000001u);
    }
    // This header was made before the time was set, so a member with its default time carries the
    // field as well.
    EXPECT_EQ(Get16(&local[28]), 9);
    // A time the field cannot hold leaves it out.
    folder.modified = int64_t{1} << 33;
    EXPECT_EQ(Get16(&LocalHeader(folder)[28]), 0);
}

TEST(Excludes, GlobsMatchPartsOrWholeNames) {
    struct Case {
        const char* name;
        const char* glob;
        bool excluded;
    } cases[] = {
        {"a/b/x.tmp", "*.tmp", true},
        {"a/.git/", ".git", true},
        {"a/.gitignore", ".git", false},
        {"docs/a.txt", "docs/*", true},
        {"src/docs/a.txt", "docs/*", false},
        {"docs/", "docs/*", false},
        {"docs/", "docs", true},
        {"x/y/z.o", "x/*.o", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsExcluded(c.name, {c.glob}), c.excluded) << c.name << " " << c.glob;
}

// The index counts from zero and the name from one, with at least two digits, so 99 gives z100.
// The dot in "out.d" belongs to a folder and is not taken for an extension.
TEST(VolumeNames, AsTheInstallerLooksForThem) {
    EXPECT_EQ(VolumeName("out/setup.exe", 0), "out/setup.z01");
    EXPECT_EQ(VolumeName("out/setup.exe", 98), "out/setup.z99");
    EXPECT_EQ(VolumeName("out/setup.exe", 99), "out/setup.z100");
    EXPECT_EQ(VolumeName("out.d/setup", 1), "out.d/setup.z02");
}

// Twelve stored members of shrinking size and growing name length put the headers at ever
// different places in the 64 KiB volumes. The volumes are then read back from disk.
TEST(SplitVolumes, RecordsStayWholeAndTheLastVolumeFollowsThePrefix) {
    // An array rather than a pointer to a literal, because mkdtemp writes the final name over the
    // X's.
    char folder[] = "/tmp/velkor-split-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string installer = std::string(folder) + "/setup.exe";
    VolumeWriter out;
    std::string error;
    Bytes prefix(5000, 'M');
    const uint64_t volume = 65536;
    ASSERT_TRUE(out.Open(installer, prefix, volume, &error)) << error;
    ZipWriter zip(out);
    // Members whose headers land near the ends of volumes.
    Bytes data(40000, 0x5A);
    for (int i = 0; i < 12; ++i) {
        Member m;
        m.name = "member-" + std::to_string(i) + std::string(static_cast<size_t>(i * 37), 'n');
        m.size = data.size() - static_cast<uint64_t>(i * 1111);
        ASSERT_TRUE(zip.BeginMember(m, kMethodStored, 0, m.size, true, false));
        ASSERT_TRUE(zip.WriteData(data.data(), static_cast<size_t>(m.size)));
        ASSERT_TRUE(zip.EndMember(0, m.size));
    }
    // The zip's closing records go through the volume writer, so the zip has to finish before the
    // volumes do.
    ASSERT_TRUE(zip.Finish(Bytes{'T', 'i', 't', 'l', 'e', '=', 'x'}));
    ASSERT_TRUE(out.Finish());
    for (const WrittenMember& m : zip.Members()) {
        // Offsets count from the start of the member's own volume. The 30 fixed bytes of the local
        // header and the name must end inside it.
        EXPECT_LE(m.offset + 30 + m.name.size(), volume) << m.name;
    }
    std::vector<std::string> files = out.Files();
    // The data alone comes to 406674 bytes, more than six full volumes.
    ASSERT_GT(files.size(), 5u);
    // The last file is the installer itself, which carries the prefix and is checked separately
    // below.
    for (size_t d = 0; d + 1 < files.size(); ++d) {
        Bytes v;
        ASSERT_TRUE(ReadFileBytes(files[d], &v, &error)) << error;
        EXPECT_LE(v.size(), volume);
        if (d == 0) EXPECT_EQ(Get32(v.data()), 0x08074B50u);  // the split signature
    }
    Bytes last;
    ASSERT_TRUE(ReadFileBytes(installer, &last, &error));
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), last.begin()));
    // The limit applies to the archive's part of the last file; the prefix is not counted.
    EXPECT_LE(last.size() - prefix.size(), volume);
    // The end record names the last disk, and the comment ends the file.
    size_t end = last.size() - 22 - 7;
    ASSERT_EQ(Get32(&last[end]), kEndSignature);
    // Disks are numbered from zero, so the last one is the file count less one.
    EXPECT_EQ(Get16(&last[end + 4]), files.size() - 1);
    EXPECT_EQ(Get16(&last[end + 10]), 12);
    // rmdir removes only an empty folder, so the volumes go first. A failed ASSERT above returns
    // early and leaves them all in place.
    for (const std::string& f : files) unlink(f.c_str());
    rmdir(folder);
}

}  // namespace
