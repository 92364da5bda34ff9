// archive_comment_test.cpp -- the script read from the tail of the module file: archives made
// by zip, hand-built end records, and modules larger than 4 GiB.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "script/script.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

namespace {

struct Comment {
    bool whole;
    bool found;
    std::string text;
    uint64_t length;
    bool notUtf8;
};

Comment ReadComment(const std::string& path) {
    char* text = reinterpret_cast<char*>(1);
    Comment c{};
    c.whole = ReadArchiveComment(path.c_str(), nullptr, &text, &c.length, nullptr, &c.notUtf8);
    c.found = text != nullptr;
    if (text != nullptr) c.text = text;
    HeapRelease(text);
    return c;
}

Bytes Module(const ZipArchive& archive) {
    ZipArchive a = archive;
    if (a.prefix.empty()) a.prefix = Bytes(3000, 0xCC);  // stands in for the program
    if (a.members.empty()) a.members = {StoredMember("a.txt", "alpha\n")};
    return BuildZip(a);
}

// An end record with nothing around it: signature, the counts, sizes and offset all 0, and
// the comment length.
Bytes BareEndRecord(uint16_t commentLength) {
    Bytes r;
    Put32(r, 0x06054B50);
    for (int i = 0; i < 4; ++i) Put16(r, 0);
    Put32(r, 0);
    Put32(r, 0);
    Put16(r, commentLength);
    return r;
}

TEST(ReadArchiveComment, FindsTheLastEndRecordWithAComment) {
    ZipArchive withComment;
    withComment.comment = "Silent=1\r\nPath=C:\\App";

    ZipArchive cutShort;
    cutShort.comment = "Title=x";
    cutShort.commentLength = 500;  // says 500 bytes, has 7

    // A later end record whose comment length is 0, then one that does not fit in the bytes
    // left: both are passed over.
    ZipArchive decoys;
    decoys.comment = "Text=behind";
    decoys.trailer = BareEndRecord(0);
    Bytes tooShort = BareEndRecord(4);
    tooShort.resize(20);
    decoys.trailer.insert(decoys.trailer.end(), tooShort.begin(), tooShort.end());

    // More than 32 KiB in front of the record; the comment still lies in the last 32 KiB.
    ZipArchive big;
    big.prefix = Bytes(200000, 0x55);
    big.comment = std::string(30000, 'c');

    ZipArchive none;

    Bytes atStart = BareEndRecord(3);
    PutText(atStart, "abc");

    struct Case {
        const char* what;
        Bytes module;
        bool found;
        std::string text;
        bool cut = false;  // the comment runs past the end of the file
    };
    const Case cases[] = {
        {"comment", Module(withComment), true, "Silent=1\r\nPath=C:\\App"},
        {"comment length beyond the end of the file", Module(cutShort), false, "", true},
        {"records without a comment passed over", Module(decoys), true, "Text=behind"},
        {"large module", Module(big), true, std::string(30000, 'c')},
        {"no comment", Module(none), false, ""},
        {"not an archive", Bytes(100, 'x'), false, ""},
        {"empty file", Bytes(), false, ""},
        // Offset 0 is never examined.
        {"record at the very start", atStart, false, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.Join("module.exe");
        ASSERT_TRUE(WriteWholeFile(path, c.module));
        Comment got = ReadComment(path);
        EXPECT_EQ(got.whole, !c.cut);
        EXPECT_EQ(got.found, c.found);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.length, c.text.size());
    }
    Comment missing = ReadComment(dir.Join("no-such-module.exe"));
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.length, 0u);
}

// A script that starts with the UTF-8 byte-order mark is read as UTF-8 and handed on in the
// ANSI code page; without the mark the same bytes stay as they are. One malformed byte makes
// the whole script ANSI text, the mark dropped: every line of it is kept.
TEST(ReadArchiveComment, ByteOrderMarkMakesTheScriptUtf8) {
    char ansi[64];
    ASSERT_TRUE(AnsiFromWide(u"Title=Gr\u00FC\u00DFe\r\nPath=C:\\Caf\u00E9", ansi, sizeof ansi));
    const std::string utf8 =
        "Title=Gr\xC3\xBC\xC3\x9F"
        "e\r\nPath=C:\\Caf\xC3\xA9";
    const std::string latin =
        "Title=Gr\xFC\xDF"
        "e\r\nSetup=run.exe";
    struct Case {
        const char* what;
        std::string comment;
        std::string text;
        bool notUtf8;
    };
    const Case cases[] = {
        {"with the mark", "\xEF\xBB\xBF" + utf8, ansi, false},
        {"without it", utf8, utf8, false},
        {"the mark alone", "\xEF\xBB\xBF", "", false},
        {"the mark and a Latin-1 byte", "\xEF\xBB\xBF" + latin, latin, true},
        {"the mark and a cut sequence at the end",
         "\xEF\xBB\xBF"
         "Title=x\xC3",
         "Title=x\xC3", true},
        {"the mark and an over-long form",
         "\xEF\xBB\xBF"
         "A=\xC0\xAF\r\nB",
         "A=\xC0\xAF\r\nB", true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipArchive a;
        a.comment = c.comment;
        std::string path = dir.Join("module.exe");
        ASSERT_TRUE(WriteWholeFile(path, Module(a)));
        Comment got = ReadComment(path);
        EXPECT_TRUE(got.whole);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.length, c.text.size());
        EXPECT_EQ(got.notUtf8, c.notUtf8);
    }
}

// Writes a module of a few bytes, a hole up to offset, and an archive with a comment; the
// hole takes no disk space.
bool WriteSparseModule(const std::string& path, int64_t offset, const Bytes& archive) {
    RawFile* file = RawOpenNarrow(path.c_str(), "wb");
    if (file == nullptr) return false;
    const char head[] = "MZ";
    bool ok =
        RawWrite(head, 1, 2, file) == 2 && RawSeek64(file, offset, SeekBegin) &&
        RawWrite(archive.data(), 1, static_cast<uint32_t>(archive.size()), file) == archive.size();
    return RawClose(file) == 0 && ok;
}

TEST(ReadArchiveComment, ModulesOf2And4GiBAndMore) {
    ZipArchive a;
    a.members = {StoredMember("a.txt", "alpha\n")};
    a.comment = "Title=far away";
    const Bytes archive = BuildZip(a);
    const int64_t kGiB = int64_t(1) << 30;
    const int64_t offsets[] = {2 * kGiB + 12345, 4 * kGiB + 777};
    for (int64_t offset : offsets) {
        SCOPED_TRACE(offset);
        TempDir dir;
        std::string path = dir.Join("huge.exe");
        ASSERT_TRUE(WriteSparseModule(path, offset, archive));
        Comment got = ReadComment(path);
        EXPECT_TRUE(got.found);
        EXPECT_EQ(got.text, "Title=far away");
    }
}

}  // namespace
