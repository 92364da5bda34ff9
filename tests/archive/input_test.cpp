// input_test.cpp -- the archive reader: member limit, volume names, where the archive begins
// inside the module file, large module files and split installers.
#include "archive/input.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archive/engine_state.h"
#include "archive/zip_crypto.h"
#include "extract/driver.h"
#include "extract/open.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/strings.h"
#include "support/engine_run.h"
#include "support/test_engine.h"

namespace {

const char kCorrupt[] = "The archive is corrupt";

TEST(MemberLimit, HidesTheBytesPastTheMemberUntilReleased) {
    ResetEngine(TestEngine(), TestArchive());
    static uint8_t buffer[kInputBufferAlloc];
    for (uint32_t i = 0; i < kInputBufferSize; ++i) buffer[i] = static_cast<uint8_t>(i * 3);
    InputBuffer& in = TestEngine().input;
    in.buffer = buffer;
    in.current = buffer;
    in.available = kInputBufferSize;
    in.packedLeft = 10;

    LimitToMember(TestEngine());
    for (int i = 0; i < 10; ++i) {
        int b = --in.available >= 0 ? *in.current++ : ReadByte(TestEngine());
        EXPECT_EQ(b, buffer[i]) << i;
    }
    int past = --in.available >= 0 ? *in.current++ : ReadByte(TestEngine());
    EXPECT_EQ(past, -1);
    ReleaseMemberLimit(TestEngine());
    uint8_t next = 0;
    EXPECT_EQ(ReadBlock(TestEngine(), &next, 1), 1u);
    EXPECT_EQ(next, buffer[10]);
    EXPECT_EQ(in.available, static_cast<int64_t>(kInputBufferSize) - 11);
    ResetEngine(TestEngine(), TestArchive());
}

// A member decrypted ahead by another thread comes through a feed. When the feed runs dry
// before the member's end (a read of the other thread's failed), the reader goes on from the
// feed's position in the file itself, decrypting with the feed's keys; bytes past the member
// stay hidden as ever.
struct TestFeed {
    InputFeed feed;  // first
    int calls;
};

uint32_t GiveOnce(InputFeed* feed, uint8_t* destination, uint32_t count) {
    TestFeed& f = *reinterpret_cast<TestFeed*>(feed);
    if (f.calls++ > 0) return 0;
    const uint32_t n = count < 100 ? count : 100;
    std::memset(destination, 'f', n);
    f.feed.position += n;
    return n;
}

TEST(MemberFeed, RunningDryHandsTheRestToTheFileWithTheFeedsKeys) {
    ResetEngine(TestEngine(), TestArchive());
    TempDir dir;
    Bytes file(30000);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    const std::string path = dir.Join("archive.bin");
    ASSERT_TRUE(WriteWholeFile(path, file));
    static uint8_t buffer[kInputBufferAlloc];
    InputBuffer& in = TestEngine().input;
    in.buffer = buffer;
    in.current = buffer;
    in.available = 0;
    in.archiveFile = new File();
    ASSERT_TRUE(in.archiveFile->Open(path.c_str(), u"", false, false));
    CentralEntry entry = {};
    entry.entryFlags = kEntryEncrypted;
    in.currentEntry = &entry;
    // The member: 100 bytes from the feed, then 20,000 from position 5,000 of the file.
    const uint32_t feedKeys[3] = {0x11111111u, 0x22222222u, 0x33333333u};
    TestFeed feed = {};
    feed.feed.take = GiveOnce;
    feed.feed.position = 4900;
    std::memcpy(feed.feed.keys, feedKeys, sizeof feedKeys);
    in.feed = &feed.feed;
    in.packedLeft = 20100;
    TestEngine().keys[0] = TestEngine().keys[1] = TestEngine().keys[2] =
        0;  // stale: the feed's count

    Bytes want(100, 'f');
    Bytes rest(file.begin() + 5000, file.begin() + 25000);
    uint32_t keys[3];
    std::memcpy(keys, feedKeys, sizeof keys);
    DecryptWithKeys(keys, rest.data(), rest.size());
    want.insert(want.end(), rest.begin(), rest.end());

    LimitToMember(TestEngine());
    Bytes got;
    for (;;) {
        const int b = --in.available >= 0 ? *in.current++ : ReadByte(TestEngine());
        if (b < 0) break;
        got.push_back(static_cast<uint8_t>(b));
    }
    ReleaseMemberLimit(TestEngine());
    EXPECT_EQ(in.feed, nullptr);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    uint8_t next = 0;
    EXPECT_EQ(ReadBlock(TestEngine(), &next, 1), 1u);
    EXPECT_EQ(next, file[25000]);
    CloseArchiveFile(TestEngine());
    ResetEngine(TestEngine(), TestArchive());
}

TEST(VolumeName, NumbersTheDisksFromZ01) {
    struct Case {
        int disk;
        const char* name;
    };
    const Case cases[] = {{0, "setup.z01"},
                          {9, "setup.z10"},
                          {98, "setup.z99"},
                          {99, "setup.z100"},
                          {120, "setup.z121"}};
    ResetEngine(TestEngine(), TestArchive());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        CopyTextBounded(TestArchive().moduleName, "setup.exe", kPathSize);
        WideCopy(TestArchive().moduleNameWide, u"setup.exe");
        VolumeName(TestEngine(), c.disk);
        EXPECT_STREQ(TestEngine().volumeName, c.name);
        char wide[32];
        ASSERT_TRUE(AnsiFromWide(TestEngine().volumeNameWide, wide, sizeof(wide)));
        EXPECT_STREQ(wide, c.name);
    }
    ResetEngine(TestEngine(), TestArchive());
}

class InputTest : public EngineTest {};

// Where the records say the directory is, against where it really is.
TEST_F(InputTest, FindsTheArchiveBehindThePrefix) {
    struct Case {
        const char* what;
        bool fromFileStart;
        size_t afterDirectory;
        bool directoryAtZero;  // the end record says offset 0 for a directory behind the prefix
        int result;
        bool corrupt;
    };
    const Case cases[] = {
        {"offsets from the archive's start", false, 0, false, 0, false},
        {"offsets from the file's start", true, 0, false, 0, false},
        {"30 bytes between directory and end record", true, 30, false, 2, true},
        {"directory offset 0 behind a prefix", false, 0, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ZipArchive a;
        a.prefix = Prefix(1000);
        a.offsetsFromFileStart = c.fromFileStart;
        a.afterDirectory = Bytes(c.afterDirectory, 0x33);
        a.members.push_back(StoredMember("a.txt", "alpha"));
        ZipLayout layout;
        BuildZip(a, &layout);
        if (c.directoryAtZero) {
            // Local offsets then count from the file's start, as the directory now does.
            a.offsetsFromFileStart = true;
            a.centralOffset = 0;
        }
        EXPECT_EQ(Run(BuildZip(a)), c.result);
        EXPECT_EQ(HasError(kCorrupt), c.corrupt);
        EXPECT_EQ(ReadText(Out("a.txt")), "alpha");
    }
}

TEST_F(InputTest, DirectoryClaimingMoreThanThePrefixHolds) {
    ZipArchive a;
    a.prefix = Prefix(100);
    a.members.push_back(StoredMember("a.txt", "alpha"));
    a.centralSize = 5000;  // more than all that precedes the end record
    EXPECT_EQ(Run(BuildZip(a)), EngineDamagedArchive);
    EXPECT_TRUE(HasError(kCorrupt));
    EXPECT_EQ(gErrorState.code, CrcError);
}

TEST_F(InputTest, ArchiveWithoutMembers) {
    ZipArchive a;
    a.prefix = Prefix(300);
    EXPECT_EQ(Run(BuildZip(a)), EngineWarning);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(ListTree(out.path()).empty());
}

TEST_F(InputTest, MissingArchiveAndFolder) {
    EXPECT_EQ(RunPath(moduleDir.Join("absent.exe")), EngineCannotOpen);
    EXPECT_EQ(gErrorState.code, OpenError);
    ASSERT_FALSE(Errors().empty());
    EXPECT_NE(Errors()[0].find("Cannot open"), std::string::npos);

    SetUp();
    // A folder is reported, but the run itself counts as done.
    EXPECT_EQ(RunPath(moduleDir.path()), EngineOk);
    EXPECT_FALSE(Errors().empty());
}

// Module files past 2 GiB and 4 GiB: the archive's offsets count from its own start, far
// behind a sparse stretch of program bytes.
TEST_F(InputTest, FindsTheArchiveInAModuleBeyond4GiB) {
    const int64_t starts[] = {(int64_t{1} << 31) + 12345, (int64_t{1} << 32) + 777};
    for (int64_t start : starts) {
        SCOPED_TRACE(start);
        SetUp();
        ZipArchive a;
        a.members.push_back(StoredMember("far/away.txt", "beyond the limit"));
        a.members.push_back(StoredMember("second.txt", "two"));
        Bytes zip = BuildZip(a);
        modulePath = moduleDir.Join("big.exe");
        RawFile* f = RawOpen(modulePath.c_str(), nullptr, "wb", false);
        ASSERT_NE(f, nullptr);
        Bytes head = Prefix(4096);
        EXPECT_EQ(RawWrite(head.data(), 1, static_cast<uint32_t>(head.size()), f), head.size());
        ASSERT_TRUE(RawSeek64(f, start, SeekBegin));
        EXPECT_EQ(RawWrite(zip.data(), 1, static_cast<uint32_t>(zip.size()), f), zip.size());
        RawClose(f);

        EXPECT_EQ(RunPath(modulePath), EngineOk);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(ReadText(Out("far/away.txt")), "beyond the limit");
        EXPECT_EQ(ReadText(Out("second.txt")), "two");
        DeleteFileByName(modulePath.c_str(), nullptr);
    }
}

// A split installer: the module followed by the last part (with the directory), and the
// earlier parts beside it as setup.z01, setup.z02, ...
TEST_F(InputTest, SplitInstallerReadsItsVolumesAndItsOwnLastDisk) {
    Bytes last;
    ASSERT_TRUE(ReadWholeFile(FixturePath("tools/split/setup.zip"), &last));
    Bytes prefix;
    ASSERT_TRUE(ReadWholeFile(FixturePath("tools/prefix.bin"), &prefix));
    for (int disk = 1; disk < 100; ++disk) {
        char name[32];
        snprintf(name, sizeof(name), "setup.z%02d", disk);
        Bytes part;
        if (!ReadWholeFile(FixturePath(std::string("tools/split/") + name), &part)) break;
        ASSERT_TRUE(WriteWholeFile(moduleDir.Join(name), part));
    }
    Bytes module = prefix;
    module.insert(module.end(), last.begin(), last.end());

    EXPECT_EQ(Run(module), EngineOk);
    EXPECT_TRUE(Errors().empty());
    for (const char* name :
         {"readme.txt", "data.bin", "big.bin", "b65537.bin", "folder/sub/deep.txt", "empty.txt"}) {
        SCOPED_TRACE(name);
        Bytes want, got;
        ASSERT_TRUE(ReadWholeFile(FixturePath(std::string("tools/tree/") + name), &want));
        ASSERT_TRUE(ReadWholeFile(Out(name), &got));
        EXPECT_TRUE(want == got);
    }
    EXPECT_EQ(gErrorState.code, Success);
}

// A member whose data run from setup.z01 into the last disk continue where the archive
// begins inside the module file.
TEST_F(InputTest, MemberRunsFromAVolumeIntoTheModuleFile) {
    Bytes plain(20000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
    ZipArchive a;
    ZipMember m;
    m.name = "spans.bin";
    m.data = plain;
    a.members.push_back(m);
    a.thisDisk = 1;
    a.centralDisk = 1;
    ZipLayout layout;
    Bytes whole = BuildZip(a, &layout);
    const size_t cut = 9000;  // inside the member's data
    // The directory's offset counts from the start of the disk that holds it.
    a.centralOffset = static_cast<uint32_t>(layout.centralDirectory - cut);
    whole = BuildZip(a);
    ASSERT_TRUE(
        WriteWholeFile(moduleDir.Join("setup.z01"), Bytes(whole.begin(), whole.begin() + cut)));
    Bytes module = Prefix(777);
    module.insert(module.end(), whole.begin() + cut, whole.end());

    EXPECT_EQ(Run(module), EngineOk);
    EXPECT_TRUE(Errors().empty());
    Bytes got;
    ASSERT_TRUE(ReadWholeFile(Out("spans.bin"), &got));
    EXPECT_TRUE(got == plain);
}

TEST_F(InputTest, MissingVolumeIsNamed) {
    Bytes last;
    ASSERT_TRUE(ReadWholeFile(FixturePath("tools/split/setup.zip"), &last));
    // Only the directory's part is there: the first member's volume cannot be opened, which
    // stops the run with a line that names it.
    Bytes module = Prefix(500);
    module.insert(module.end(), last.begin(), last.end());
    modulePath = moduleDir.Join("setup.exe");
    ASSERT_TRUE(WriteWholeFile(modulePath, module));
    RunPath(modulePath);
    EXPECT_TRUE(gErrorState.stopped);
    EXPECT_EQ(gErrorState.code, FatalError);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("Cannot open ", 0), 0u) << Errors()[0];
    EXPECT_NE(Errors()[0].find("setup.z01"), std::string::npos) << Errors()[0];
}

}  // namespace
