// end_record_test.cpp -- the backward search for the end records in the module file's tail.
#include <gtest/gtest.h>

#include "archive/engine_state.h"
#include "support/engine_run.h"

namespace {

const char kUnknownFormat[] = "The archive is either in unknown format or damaged";

class EndRecordTest : public EngineTest {
  protected:
    // A one-member archive whose end record begins at module offset `endAt`.
    static Bytes PlaceEndRecord(size_t endAt, const std::string& comment = "",
                                const Bytes& trailer = {}) {
        ZipArchive a;
        a.members.push_back(StoredMember("a.txt", "alpha"));
        a.comment = comment;
        a.trailer = trailer;
        ZipLayout layout;
        BuildZip(a, &layout);
        a.prefix = Prefix(endAt - layout.endRecord);
        return BuildZip(a);
    }
};

TEST_F(EndRecordTest, FindsTheRecordWhereverTheBlocksFall) {
    // The record is 22 bytes; blocks end at multiples of 8192 from the file's start.
    struct Case {
        const char* what;
        Bytes module;
        bool found;
    };
    const Case cases[] = {
        {"module of exactly 8192 bytes", PlaceEndRecord(8192 - 22), true},
        {"module of 8193 bytes: one-byte tail", PlaceEndRecord(8193 - 22), true},
        {"tail of 19 bytes", PlaceEndRecord(3 * 8192 - 3), true},
        {"signature straddling a block end", PlaceEndRecord(16383), true},
        {"signature one byte before a block end", PlaceEndRecord(16384 - 2), true},
        {"largest comment", PlaceEndRecord(9000, std::string(65535, 'c')), true},
        {"record 80000 bytes before the end", PlaceEndRecord(9000, "", Bytes(80000 - 22, 0)),
         false},
        {"module shorter than a record", Bytes(21, 0x11), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        int result = Run(c.module);
        if (c.found) {
            EXPECT_EQ(result, EngineOk);
            EXPECT_TRUE(Errors().empty());
            EXPECT_EQ(ReadText(Out("a.txt")), "alpha");
        } else {
            EXPECT_EQ(result, EngineCannotOpen);
            EXPECT_TRUE(HasError(kUnknownFormat));
            EXPECT_EQ(gErrorState.code, OpenError);
        }
    }
}

TEST_F(EndRecordTest, Zip64Records) {
    struct Case {
        const char* what;
        bool markers;
    };
    // Unmarked: an end record with true values after a ZIP64 record and its locator, as some
    // producers write for every archive. The directory ends where the ZIP64 record begins.
    const Case cases[] = {{"marked end record", true}, {"unmarked end record", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ZipArchive a;
        a.prefix = Prefix(5000);
        a.zip64End = true;
        a.zip64Markers = c.markers;
        a.members.push_back(StoredMember("a.txt", "alpha"));
        a.members.push_back(StoredMember("b.txt", "beta"));
        EXPECT_EQ(Run(BuildZip(a)), EngineOk);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(ReadText(Out("a.txt")), "alpha");
        EXPECT_EQ(ReadText(Out("b.txt")), "beta");
    }
}

TEST_F(EndRecordTest, PipedInputToInfoZip) {
    // zip writes a ZIP64 record and locator before an unmarked end record for input from a
    // pipe; its one member is named "-".
    Bytes module, zip;
    ASSERT_TRUE(ReadWholeFile(FixturePath("tools/prefix.bin"), &module));
    ASSERT_TRUE(ReadWholeFile(FixturePath("tools/zip-pipe-in.zip"), &zip));
    module.insert(module.end(), zip.begin(), zip.end());
    EXPECT_EQ(Run(module), EngineOk);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(ReadText(Out("-")), ReadText(FixturePath("tools/tree/readme.txt")));
    EXPECT_EQ(gErrorState.code, Success);
}

// Without a ZIP64 locator the marker values are taken as they stand: 65535 is a count like
// any other, and the directory is read to its end.
TEST_F(EndRecordTest, MarkerCountWithoutZip64RecordStandsAsItIs) {
    ZipArchive a;
    a.members.push_back(StoredMember("a.txt", "alpha"));
    a.totalEntries = 0xFFFF;
    EXPECT_EQ(Run(BuildZip(a)), EngineOk);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(ReadText(Out("a.txt")), "alpha");
}

}  // namespace
