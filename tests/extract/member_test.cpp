// member_test.cpp -- the member data pipeline: windows of output, CRC check, pre-sizing,
// times and attributes, and the replacement of existing files only by complete members.
#include "extract/member.h"

#include <gtest/gtest.h>

#include "archive/engine_state.h"
#include "platform/codepage.h"
#include "platform/fault.h"
#include "support/engine_run.h"

namespace {

class MemberTest : public EngineTest {};

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    return b;
}

TEST_F(MemberTest, StoredMembersAroundTheWindowSize) {
    struct Case {
        size_t size;
        int progressCalls;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {65535, 0}, {65536, 1}, {65537, 1}, {200000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SetUp();
        ZipArchive a;
        ZipMember m;
        m.name = "s.bin";
        m.data = Pattern(c.size);
        m.dosDate = DosDate(2010, 11, 12);
        m.dosTime = DosTime(13, 14, 16);
        a.members.push_back(m);
        EXPECT_EQ(Run(BuildZip(a)), EngineOk);
        Bytes got;
        ASSERT_TRUE(ReadWholeFile(Out("s.bin"), &got));
        EXPECT_TRUE(got == m.data);
        EXPECT_EQ(DosTimeOf(Out("s.bin")), DosValue(m.dosDate, m.dosTime));
        EXPECT_EQ(gTestAnswers.progressCalls, c.progressCalls);
    }
}

TEST_F(MemberTest, DeflatedAndDescribedMembers) {
    ZipArchive a;
    ZipMember deflated;
    deflated.name = "d.bin";
    deflated.plain = Pattern(70000);
    deflated.data = DeflateStoredBlocks(deflated.plain);
    deflated.method = 8;
    a.members.push_back(deflated);
    // Sizes and CRC only after the data: the directory's values are used.
    ZipMember described = StoredMember("desc.txt", "described later");
    described.flags = 0x0008;
    described.writeDescriptor = true;
    a.members.push_back(described);
    EXPECT_EQ(Run(BuildZip(a)), EngineOk);
    EXPECT_TRUE(Errors().empty());
    Bytes got;
    ASSERT_TRUE(ReadWholeFile(Out("d.bin"), &got));
    EXPECT_TRUE(got == deflated.plain);
    EXPECT_EQ(ReadText(Out("desc.txt")), "described later");
}

TEST_F(MemberTest, CrcMismatchRemovesTheFile) {
    ZipArchive a;
    ZipMember bad = StoredMember("bad.txt", "these bytes");
    bad.crc = 0x12345678;  // not the data's CRC
    a.members.push_back(bad);
    a.members.push_back(StoredMember("good.txt", "fine"));
    EXPECT_EQ(Run(BuildZip(a)), EngineDamagedData);
    EXPECT_EQ(Errors(), std::vector<std::string>{"CRC failed in bad.txt"});
    EXPECT_EQ(ListTree(out.path()), std::vector<std::string>{"good.txt"});
    EXPECT_EQ(gErrorState.code, CrcError);
}

// The file is pre-sized to the claimed 100 bytes and cut back to the 10 the data gave: no
// zeros beyond the data, however large the claim.
TEST_F(MemberTest, LargerSizeInTheLocalHeaderIsCutToTheData) {
    ZipArchive a;
    ZipMember m = StoredMember("sized.txt", "ten bytes!");
    m.localUnpackedSize = 100;
    a.members.push_back(m);
    EXPECT_EQ(Run(BuildZip(a)), EngineOk);
    EXPECT_EQ(ReadText(Out("sized.txt")), "ten bytes!");
}

TEST_F(MemberTest, ReadOnlyExistingFileIsReplaced) {
    std::string path = Out("ro.txt");
    ASSERT_TRUE(WriteWholeFile(path, std::string("old")));
    ASSERT_TRUE(SetAttributes(path.c_str(), nullptr, kAttrReadOnly));
    gTestAnswers.replaceReplies = "Y";  // replace the existing file
    ZipArchive a;
    ZipMember m = StoredMember("ro.txt", "new contents");
    m.externalAttributes = 0x20;
    a.members.push_back(m);
    EXPECT_EQ(Run(BuildZip(a)), EngineOk);
    EXPECT_EQ(ReadText(path), "new contents");
    EXPECT_EQ(GetAttributes(path.c_str(), nullptr) & kAttrReadOnly, 0u);
    EXPECT_EQ(ListTree(out.path()), std::vector<std::string>{"ro.txt"});
}

// An existing file is only replaced by a member that passed all its checks: after any
// failure the old file is there, untouched, and no temporary file is left behind.
TEST_F(MemberTest, FailedReplacementKeepsTheExistingFile) {
    struct Case {
        const char* what;
        int result;
        int32_t exitCode;
    };
    const Case cases[] = {
        {"CRC mismatch", EngineDamagedData, CrcError},
        {"damaged deflate data", EngineDamagedData, CrcError},
        {"unknown method at data time", EngineWarning, Warning},
        {"write failure", EngineWriteFailed, WriteError},
        {"cancel", -1, UserBreak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::string path = Out("keep.txt");
        ASSERT_TRUE(WriteWholeFile(path, std::string("precious")));
        gTestAnswers.replaceReplies = "Y";  // replace the existing file
        ZipMember m;
        m.name = "keep.txt";
        m.data = Pattern(150000);
        std::string what = c.what;
        if (what == "CRC mismatch") m.crc = 1;
        if (what == "damaged deflate data") {
            m.method = 8;
            m.plain = m.data;
            m.data = Bytes(100, 0xFF);  // block type 3
        }
        if (what == "unknown method at data time") {
            m.method = 1;
            m.plain = m.data;
        }
        if (what == "write failure") ArmFault(FaultWrite, 2);
        if (what == "cancel") gTestAnswers.cancelAtProgress = 2;
        ZipArchive a;
        a.members.push_back(m);
        int result = Run(BuildZip(a));
        if (c.result >= 0) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(ReadText(path), "precious");
        EXPECT_EQ(ListTree(out.path()), std::vector<std::string>{"keep.txt"});
        EXPECT_EQ(gErrorState.code, c.exitCode);
        DisarmAllFaults();
    }
}

// The temporary twin of a replaced file is "<name>.~<n>.tmp" in the same folder, however long
// the name's full path: the system calls take long paths.
TEST(TemporaryName, AppendsTheSerialToTheWholeName) {
    char out[kPathSize];
    WideChar wideOut[kPathSize];
    ASSERT_TRUE(TemporaryName("sub\\f.txt", nullptr, 7, out, wideOut));
    EXPECT_STREQ(out, "sub\\f.txt.~7.tmp");
    EXPECT_EQ(wideOut[0], 0);
    // The wide form gets the same suffix.
    WideChar wide[kPathSize];
    WideFromUtf8("d\\\xC3\xA9t\xC3\xA9.txt", wide, kPathSize);
    ASSERT_TRUE(TemporaryName("d\\?t?.txt", wide, 3, out, wideOut));
    EXPECT_STREQ(out, "d\\?t?.txt.~3.tmp");
    WideChar expected[kPathSize];
    WideFromUtf8("d\\\xC3\xA9t\xC3\xA9.txt.~3.tmp", expected, kPathSize);
    EXPECT_EQ(WideLength(wideOut), WideLength(expected));
    EXPECT_EQ(0, std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t*>(wideOut),
                                                     reinterpret_cast<const char16_t*>(expected),
                                                     WideLength(expected) + 1));
    // No room in a path buffer.
    const std::string huge(kPathSize - 3, 'h');
    EXPECT_FALSE(TemporaryName(huge.c_str(), nullptr, 1, out, wideOut));
}

}  // namespace
