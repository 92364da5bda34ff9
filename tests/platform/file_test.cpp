// file_test.cpp -- the File object's open, seek, close and read policies, the open-file table,
// the position keeper and the raw files, on real files in a temporary folder.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/fault.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override { BuildLeadByteTable(gLeadByteTable); }
    void TearDown() override { DisarmAllFaults(); }

    // A file of n bytes, byte i holding i mod 251 so that a position can be read back.
    std::string MakeFile(const char* name, size_t n) {
        Bytes data(n);
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i % 251);
        std::string path = dir_.Join(name);
        EXPECT_TRUE(WriteWholeFile(path, data));
        return path;
    }

    TempDir dir_;
};

TEST_F(FileTest, OpenOfAMissingFileLeavesTheObjectClosed) {
    File f;
    std::string missing = dir_.Join("missing.bin");
    EXPECT_FALSE(f.Open(missing.c_str(), nullptr, false, false));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.created);
    // The name stays, so that whatever later fails on the object names its file.
    EXPECT_STREQ(f.name, missing.c_str());
    EXPECT_TRUE(f.TrySeek(10, SeekBegin));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(f.closeCount, 1u);
}

// A failed open or create is recorded with its call, its name and the system's error, which
// the system can put in words; the thread's last error survives the recording.
TEST_F(FileTest, FailedCallsAreRecordedWithTheirReason) {
    struct Case {
        bool create;
        std::string name;
        const char* call;
        uint32_t error;
    };
    const Case cases[] = {
        {false, dir_.Join("missing.bin"), "open", kErrorFileNotFound},
        {true, dir_.Join("no-such-folder/new.bin"), "create", kErrorPathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File f;
        bool ok = c.create ? f.Create(c.name.c_str(), nullptr, false)
                           : f.Open(c.name.c_str(), nullptr, false, false);
        ASSERT_FALSE(ok);
        uint32_t last = LastSystemError();
        const SystemFailure& failure = LastSystemFailure();
        EXPECT_STREQ(failure.call, c.call);
        EXPECT_EQ(std::string(failure.name), c.name);
        // POSIX gives one errno for a missing file and a missing folder on the way.
        if (c.error == kErrorFileNotFound) EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(last, failure.error);
        char text[256];
        SystemErrorText(failure.error, text, sizeof text);
        EXPECT_GT(std::string(text).size(), 3u);
        EXPECT_NE(text[std::string(text).size() - 1], '.');
    }
}

TEST_F(FileTest, OpenStoresTheNamesItWasGiven) {
    std::string path = MakeFile("named.bin", 10);
    WideChar wide[kPathSize];
    ASSERT_TRUE(WideFromAnsi(path.c_str(), wide, kPathSize));

    File narrowOnly;
    ASSERT_TRUE(narrowOnly.Open(path.c_str(), nullptr, false, false));
    EXPECT_STREQ(narrowOnly.name, path.c_str());
    EXPECT_EQ(narrowOnly.wideName[0], 0);

    // Without a narrow name the narrow field is the wide name converted.
    File wideOnly;
    ASSERT_TRUE(wideOnly.Open(nullptr, wide, false, false));
    EXPECT_STREQ(wideOnly.name, path.c_str());
    EXPECT_EQ(std::u16string(wideOnly.wideName), std::u16string(wide));
}

TEST_F(FileTest, NegativeSeeksFromTheEndOrTheCurrentPositionLandAbsolutely) {
    std::string path = MakeFile("hundred.bin", 100);
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
    struct SeekCase {
        int64_t startAt;
        int64_t offset;
        int origin;
        int64_t landsAt;
    };
    const SeekCase cases[] = {
        {0, -10, SeekEnd, 90},
        {50, -10, SeekCurrent, 40},
        {50, 10, SeekCurrent, 60},
        {0, 0, SeekEnd, 100},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startAt << " " << c.offset << " " << c.origin);
        f.Seek(c.startAt, SeekBegin);
        f.Seek(c.offset, c.origin);
        EXPECT_EQ(f.Tell(), c.landsAt);
        uint8_t byte = 0;
        if (c.landsAt < 100) {
            ASSERT_EQ(f.Read(&byte, 1), 1);
            EXPECT_EQ(byte, c.landsAt % 251);
        }
    }
    // Before the start there is nothing to reach.
    f.reportErrors = false;
    EXPECT_FALSE(f.TrySeek(-200, SeekEnd));
}

TEST_F(FileTest, LengthKeepsThePosition) {
    std::string path = MakeFile("long.bin", 5000);
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
    f.Seek(1234, SeekBegin);
    EXPECT_EQ(f.Length(), 5000);
    EXPECT_EQ(f.Tell(), 1234);
    EXPECT_FALSE(f.IsDevice());
}

TEST_F(FileTest, ReadReturnsCountsAndZeroAtTheEnd) {
    std::string path = MakeFile("read.bin", 300);
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
    uint8_t buffer[256];
    EXPECT_EQ(f.Read(buffer, 256), 256);
    EXPECT_EQ(buffer[255], 255 % 251);
    EXPECT_EQ(f.Read(buffer, 256), 44);
    EXPECT_EQ(f.Read(buffer, 256), 0);
}

TEST_F(FileTest, ACreatedFileVanishesWhenDestroyedOpenAndStaysWhenClosedFirst) {
    struct Case {
        bool closeFirst;
        bool stays;
    };
    const Case cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeFirst ? "closed first" : "left open");
        std::string path = dir_.Join(c.closeFirst ? "kept.tmp" : "probe.tmp");
        {
            File f;
            ASSERT_TRUE(f.Create(path.c_str(), nullptr, false));
            EXPECT_TRUE(f.created);
            EXPECT_TRUE(PathExists(path));
            if (c.closeFirst) EXPECT_TRUE(f.Close());
        }
        EXPECT_EQ(PathExists(path), c.stays);
    }
}

TEST_F(FileTest, CreateInAMissingFolderFailsButKeepsTheNames) {
    std::string path = dir_.Join("no-such-folder/x.bin");
    File f;
    EXPECT_FALSE(f.Create(path.c_str(), nullptr, true));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(f.created);
    EXPECT_STREQ(f.name, path.c_str());
}

TEST_F(FileTest, WithErrorReportsOffFailuresShowOnlyInTheResults) {
    std::string path = MakeFile("faults.bin", 100);
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
    f.reportErrors = false;
    uint8_t buffer[64];

    ArmFault(FaultRead, 1);
    EXPECT_EQ(f.Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 64);

    ArmFault(FaultSeek, 1);
    EXPECT_FALSE(f.TrySeek(10, SeekBegin));
    // A failed seek leaves the position to be asked of the system, whose failure shows too.
    ArmFault(FaultSeek, 1);
    f.Seek(10, SeekBegin);
    ArmFault(FaultSeek, 1);
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(f.Tell(), 64);
    f.Seek(90, SeekBegin);
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 10);
    EXPECT_EQ(f.Tell(), 100);

    ArmFault(FaultClose, 1);
    EXPECT_FALSE(f.Close());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.closeCount, 1u);
}

TEST_F(FileTest, AFailedReadOfADiskFileIsNotRetried) {
    std::string path = MakeFile("disk.bin", 70000);
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
    std::vector<uint8_t> buffer(65536);
    // The hook fails one call only: a retry would have succeeded.
    ArmFault(FaultRead, 1);
    EXPECT_EQ(f.TryRead(buffer.data(), 65536), -1);
    EXPECT_EQ(f.TryRead(buffer.data(), 65536), 65536);
}

// A pipe with 30000 bytes waiting, read through a File: a failed large read on a device is
// tried once more with 20000 bytes.
TEST_F(FileTest, AFailedLargeReadOfAPipeIsRetriedWithTwentyThousandBytes) {
    std::vector<uint8_t> data(30000, 0x5A);
    File f;
#ifdef _WIN32
    const char* name = "\\\\.\\pipe\\velkor-file-test";
    HANDLE server = CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                     65536, 65536, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(f.Open(name, nullptr, false, false));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(server, data.data(), 30000, &written, nullptr));
    ASSERT_EQ(written, 30000u);
#else
    std::string name = dir_.Join("fifo");
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    // Opened for reading and writing, the far end exists before the File opens it.
    int writer = open(name.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, data.data(), 30000), 30000);
    ASSERT_TRUE(f.Open(name.c_str(), nullptr, false, false));
#endif
    EXPECT_TRUE(f.IsDevice());
    std::vector<uint8_t> buffer(65536);
    ArmFault(FaultRead, 1);
    EXPECT_EQ(f.TryRead(buffer.data(), 65536), 20000);
    EXPECT_EQ(buffer[19999], 0x5A);
    f.Close();
#ifdef _WIN32
    CloseHandle(server);
#else
    close(writer);
#endif
}

TEST_F(FileTest, PositionKeeperRestoresUnlessTheFileWasClosedMeanwhile) {
    std::string path = MakeFile("keeper.bin", 100);
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
    f.Seek(30, SeekBegin);
    {
        PositionKeeper keeper(f);
        f.Seek(70, SeekBegin);
    }
    EXPECT_EQ(f.Tell(), 30);
    {
        PositionKeeper keeper(f);
        f.Close();
        ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
        f.Seek(5, SeekBegin);
    }
    EXPECT_EQ(f.Tell(), 5);
}

TEST_F(FileTest, CloseAllFilesClosesOpenedFilesAndDeletesCreatedOnes) {
    std::string opened = MakeFile("opened.bin", 10);
    std::string creating = dir_.Join("creating.bin");
    File reader, writer;
    ASSERT_TRUE(reader.Open(opened.c_str(), nullptr, false, false));
    ASSERT_TRUE(writer.Create(creating.c_str(), nullptr, false));
    EXPECT_TRUE(CloseAllFiles());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(reader.reportErrors);
    EXPECT_TRUE(PathExists(opened));
    EXPECT_FALSE(PathExists(creating));
}

TEST_F(FileTest, CloseAllFilesStaysSilentOnAFailingCloseAndKeepsTheSlot) {
    std::string path = MakeFile("stuck.bin", 10);
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
    ArmFault(FaultClose, 1);
    EXPECT_FALSE(CloseAllFiles());  // a stopped run's end goes on past it
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.closeCount, 1u);
    // Still registered: the next round closes it once more and only then lets it go.
    EXPECT_TRUE(CloseAllFiles());
    EXPECT_EQ(f.closeCount, 2u);
    EXPECT_TRUE(CloseAllFiles());
    EXPECT_EQ(f.closeCount, 2u);
}

TEST_F(FileTest, TheTwoHundredFiftySeventhOpenFileIsNotRegistered) {
    std::string path = MakeFile("many.bin", 10);
    std::vector<std::unique_ptr<File>> files;
    for (int i = 0; i < 257; ++i) {
        files.push_back(std::make_unique<File>());
        ASSERT_TRUE(files.back()->Open(path.c_str(), nullptr, false, false)) << i;
    }
    EXPECT_TRUE(CloseAllFiles());
    for (int i = 0; i < 256; ++i) EXPECT_FALSE(files[i]->IsOpen()) << i;
    EXPECT_TRUE(files[256]->IsOpen());
    // Closing one frees a slot for the next file opened.
    files[256]->Close();
    ASSERT_TRUE(files[0]->Open(path.c_str(), nullptr, false, false));
    EXPECT_TRUE(CloseAllFiles());
    EXPECT_FALSE(files[0]->IsOpen());
}

TEST_F(FileTest, RawFilesWriteReadPositionAndCut) {
    std::string path = dir_.Join("raw.bin");
    RawFile* out = RawOpen(path.c_str(), nullptr, "wb", false);
    ASSERT_NE(out, nullptr);
    const char text[] = "0123456789abcdefghij";
    EXPECT_EQ(RawWrite(text, 4, 5, out), 5u);
    EXPECT_EQ(RawSeek(out, 0, SeekEnd), 0);
    EXPECT_EQ(RawTell(out), 20u);
    // Pre-size and cut back, as the output of a member does.
    EXPECT_TRUE(RawSeek64(out, 100, SeekBegin));
    EXPECT_TRUE(RawSetEndOfFile(out));
    EXPECT_EQ(RawTell64(out), 100);
    EXPECT_TRUE(RawSeek64(out, 12, SeekBegin));
    EXPECT_TRUE(RawSetEndOfFile(out));
    EXPECT_EQ(RawClose(out), 0);

    RawFile* in = RawOpenNarrow(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(RawSeek(in, 0, SeekEnd), 0);
    EXPECT_EQ(RawTell(in), 12u);
    EXPECT_EQ(RawSeek(in, -5, SeekCurrent), 0);
    char buffer[8] = {};
    EXPECT_EQ(RawRead(buffer, 2, 4, in), 2u);  // 5 bytes left: two whole items of 2
    EXPECT_EQ(std::string(buffer, 4), "789a");
    EXPECT_NE(RawSeek(in, -100, SeekBegin), 0);
    EXPECT_EQ(RawClose(in), 0);
}

TEST_F(FileTest, RawFileFailuresShowInTheResults) {
    EXPECT_EQ(RawClose(nullptr), -1);
    EXPECT_EQ(RawOpen(dir_.Join("missing.bin").c_str(), nullptr, "rb", false), nullptr);
    RawFile* out = RawOpen(dir_.Join("w.bin").c_str(), nullptr, "wb", false);
    ASSERT_NE(out, nullptr);
    ArmFault(FaultWrite, 1);
    EXPECT_EQ(RawWrite("abc", 1, 3, out), 0u);
    EXPECT_EQ(RawWrite("abc", 1, 3, out), 3u);
    ArmFault(FaultClose, 1);
    EXPECT_EQ(RawClose(out), -1);
    EXPECT_EQ(ReadText(dir_.Join("w.bin")), "abc");
}

}  // namespace
