// central_dir_test.cpp -- central and local headers: names, extra fields, the methods and
// versions a member may have, and the attributes it gets.
#include "archive/central_dir.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archive/engine_state.h"
#include "archive/input.h"
#include "extract/open.h"
#include "support/engine_run.h"
#include "support/test_engine.h"

namespace {

const char kUnknownMethod[] = "Unknown method in ";

// Puts bytes into the engine's reader as if they had just been read from the archive.
void LoadReader(const Bytes& bytes) {
    // Static because the engine keeps a pointer into it after this function returns. The copy has
    // no length check, so bytes must not be longer than kInputBufferAlloc.
    static uint8_t buffer[kInputBufferAlloc];
    // The reset comes first, so the reader fields below are set on a fresh engine; callers
    // likewise set their header fields only after LoadReader.
    ResetEngine(TestEngine(), TestArchive());
    std::memcpy(buffer, bytes.data(), bytes.size());
    TestEngine().input.buffer = buffer;
    TestEngine().input.current = buffer;
    TestEngine().input.available = static_cast<int64_t>(bytes.size());
}

TEST(NeedsOemConversion, OnlyWindowsHostsOfVersions21To27AreAnsi) {
    struct Case {
        uint32_t host, version;
        bool convert;
    };
    // Versions 20 and 28 lie just outside the range and 21 and 27 are its ends. Hosts 0, 3 and 14
    // convert even where the version is inside it.
    const Case cases[] = {{11, 20, true}, {11, 25, false}, {10, 21, false}, {10, 27, false},
                          {10, 28, true}, {3, 25, true},   {0, 20, true},   {14, 25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.host << "/" << c.version);
        EXPECT_EQ(NeedsOemConversion(c.host, c.version), c.convert);
    }
}

TEST(ReadEntryName, SeparatorsAndVolumeLabels) {
    struct Case {
        const char* stored;
        bool volumeLabel;
        const char* held;
    };
    // A volume label loses the dot only behind eight characters: DISKNAME.001 becomes DISKNAME001,
    // while SHORT.X, with its dot at index 5, keeps it.
    const Case cases[] = {
        {"dir/sub/file.txt", false, "dir\\sub\\file.txt"},
        {"DISKNAME.001", true, "DISKNAME001"},
        {"README.TXT", false, "README.TXT"},
        {"SHORT.X", true, "SHORT.X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Bytes name(c.stored, c.stored + std::strlen(c.stored));
        LoadReader(name);
        TestEngine().central.versionMadeBy = 20;
        TestEngine().input.currentEntry->hostSystem = 0;
        if (c.volumeLabel) TestEngine().input.currentEntry->entryFlags = kEntryVolumeLabel;
        // The UTF-8 flag keeps the code page out of this test.
        EXPECT_EQ(ReadEntryName(TestEngine(), static_cast<uint32_t>(name.size()), 0x800), 0);
        EXPECT_STREQ(TestEngine().nameBuffer, c.held);
        EXPECT_STREQ(TestEngine().displayName, c.held);
    }
    ResetEngine(TestEngine(), TestArchive());
}

TEST(ParseZip64Extra, TakesOnlyTheMarkedValuesThatFit) {
    ResetEngine(TestEngine(), TestArchive());
    // This reference is used again after the later resets, so it relies on TestEngine() returning
    // the same object each time.
    CentralHeader& c = TestEngine().central;
    c.unpackedSize = 0xFFFFFFFFu;
    c.packedSize = 0xFFFFFFFFu;
    c.localOffset = 0xFFFFFFFFu;
    Bytes values;
    Put64(values, 5000000000ull);  // uncompressed
    Put64(values, 4000000000ull);  // compressed
    // The block says 16 bytes although the marked offset would need 8 more.
    Bytes extra = ExtraBlock(0x0001, values);
    // An unrelated block goes in front, so the parser has to step over its 4-byte header and 5
    // data bytes to reach the ZIP64 block.
    Bytes other = ExtraBlock(0x5455, Bytes(5, 1));
    other.insert(other.end(), extra.begin(), extra.end());
    ParseZip64Extra(TestEngine(), other.data(), static_cast<uint32_t>(other.size()), true);
    EXPECT_EQ(c.unpackedSize, 5000000000ull);
    EXPECT_EQ(c.packedSize, 4000000000ull);
    // The two sizes use up the block's 16 bytes, so the offset keeps its marker instead of taking
    // bytes from behind the block.
    EXPECT_EQ(c.localOffset, 0xFFFFFFFFu);
    EXPECT_EQ(TestEngine().input.packedLeft, 4000000000ll);

    // Only the compressed size is marked: it is the first value of the block.
    ResetEngine(TestEngine(), TestArchive());
    // 1000 is no marker, so this field takes nothing from the block and 777 goes to the compressed
    // size.
    c.unpackedSize = 1000;
    c.packedSize = 0xFFFFFFFFu;
    Bytes one;
    Put64(one, 777);
    Bytes block = ExtraBlock(0x0001, one);
    ParseZip64Extra(TestEngine(), block.data(), static_cast<uint32_t>(block.size()), true);
    EXPECT_EQ(c.unpackedSize, 1000u);
    EXPECT_EQ(c.packedSize, 777u);

    // A block that runs past the field's end is not parsed.
    ResetEngine(TestEngine(), TestArchive());
    c.packedSize = 0xFFFFFFFFu;
    // The low byte of the block's length: it now claims 40 bytes where 8 follow. The 777 is still
    // there, so an unchanged marker shows that the block was refused as a whole.
    block[2] = 40;
    ParseZip64Extra(TestEngine(), block.data(), static_cast<uint32_t>(block.size()), true);
    EXPECT_EQ(c.packedSize, 0xFFFFFFFFu);
    ResetEngine(TestEngine(), TestArchive());
}

class CentralDirTest : public EngineTest {};

TEST_F(CentralDirTest, RefusedMethodsAndVersions) {
    struct Case {
        const char* what;
        uint16_t method;
        uint16_t versionNeeded;
        Bytes extra;
        int result;
    };
    // 0x22B has 43 in its low byte, which is version 4.3; the high byte is not part of the number.
    // That row uses method 0, so only the version can cause the refusal.
    const Case cases[] = {
        {"method 2", 2, 20, {}, EngineSomeRefused},
        {"method 5", 5, 20, {}, EngineSomeRefused},
        {"method 7", 7, 20, {}, EngineSomeRefused},
        {"method 12", 12, 20, {}, EngineSomeRefused},
        {"method 15", 15, 20, {}, EngineSomeRefused},
        {"version 4.3 needed", 0, 0x22B, {}, EngineSomeRefused},
        // Method 1 passes the directory and is refused when its data is reached.
        {"method 1", 1, 20, {}, EngineWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest calls SetUp once per test, not per row. Each row expects exactly one error
        // and an empty output folder, so it must start afresh.
        SetUp();
        ZipArchive a;
        ZipMember m = StoredMember("m.bin", "some bytes");
        m.method = c.method;
        m.versionNeeded = c.versionNeeded;
        m.plain = m.data;
        m.centralExtra = c.extra;
        m.localExtra = c.extra;
        a.members.push_back(m);
        EXPECT_EQ(Run(BuildZip(a)), c.result);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], std::string(kUnknownMethod) + "m.bin");
        EXPECT_TRUE(ListTree(out.path()).empty());
        EXPECT_EQ(gErrorState.code, Warning);
    }
}

TEST_F(CentralDirTest, AesBlockWithoutTheEncryptionFlagIsDamaged) {
    // The block names the real method, but a member that says it is not encrypted cannot be
    // AES-encrypted: it is damaged, and the members after it are still extracted.
    ZipArchive a;
    ZipMember m = StoredMember("aes.txt", "plain");
    // 99 is the ZIP method number that marks AES, and the 8 in the block stands for Deflate. Both
    // headers get the same block, so a difference between them cannot be what fails the member.
    m.method = 99;
    m.centralExtra = AesExtraBlock(1, 1, 8);
    m.localExtra = m.centralExtra;
    a.members.push_back(m);
    a.members.push_back(StoredMember("b.txt", "bee"));
    EXPECT_EQ(Run(BuildZip(a)), EngineDamagedData);
    EXPECT_EQ(ReadText(Out("b.txt")), "bee");
    EXPECT_FALSE(PathExists(Out("aes.txt")));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "The file \"aes.txt\" header is corrupt");
}

TEST_F(CentralDirTest, OverlongNameIsCutAndTheNextFieldsStillRead) {
    std::string longName;
    while (longName.size() < 1500) longName += "abcdefghi/";
    // 150 rounds give 1500 characters; cut to 1496 and with .txt added, the name is 1500 long
    // again and its last part is abcdef.txt.
    longName.resize(1496);
    longName += ".txt";
    ZipArchive a;
    ZipMember first = StoredMember(longName, "long");
    // The comment lies behind the name in the central header, so the next header is found only if
    // the cut part of the name and the comment are both passed over.
    first.comment = "a comment after the name";
    a.members.push_back(first);
    a.members.push_back(StoredMember("next.txt", "after the long one"));
    int result = Run(BuildZip(a));
    // The exact code is left open: anything from EngineWarning up will do, except running out of
    // data.
    EXPECT_GE(result, EngineWarning);
    EXPECT_NE(result, EngineEndOfData);
    EXPECT_EQ(ReadText(Out("next.txt")), "after the long one");
}

TEST_F(CentralDirTest, AttributesFollowTheHost) {
    struct Case {
        const char* name;
        uint8_t host;
        uint32_t external;
        bool readOnly;
        bool folder;
    };
    // 0x21 has the read-only bit 0x01 and 0xA0 does not. For host 3 the upper half is a Unix mode:
    // 0x81A4 is octal 100644, a writable file, and 0x41ED is 040755, a directory. The name dosdir
    // has no slash, so only its attribute 0x10 makes it a folder.
    const Case cases[] = {
        {"dos-ro.txt", 0, 0x21, true, false},       {"high-bits.txt", 0, 0xA0, false, false},
        {"unix.txt", 3, 0x81A40000u, false, false}, {"unixdir/", 3, 0x41ED0010u, false, true},
        {"dosdir", 0, 0x10, false, true},
    };
    ZipArchive a;
    for (const Case& c : cases) {
        ZipMember m = StoredMember(c.name, c.folder ? "" : "x");
        m.hostSystem = c.host;
        m.externalAttributes = c.external;
        a.members.push_back(m);
    }
    EXPECT_EQ(Run(BuildZip(a)), EngineOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only unixdir/ carries a trailing slash to cut off; dosdir is used whole.
        std::string path = Out(
            c.folder ? std::string(c.name).substr(0, std::strlen(c.name) - (c.host == 3 ? 1 : 0))
                     : c.name);
        EXPECT_EQ(IsDirectoryPath(path), c.folder);
        if (c.folder) continue;
        uint32_t attributes = GetAttributes(path.c_str(), nullptr);
        EXPECT_EQ((attributes & kAttrReadOnly) != 0, c.readOnly);
        // Windows does not delete a read-only file, so the attribute is taken off again before the
        // output folder is cleared.
        if (c.readOnly) ClearAttributes(path.c_str(), nullptr);
    }
}

}  // namespace
