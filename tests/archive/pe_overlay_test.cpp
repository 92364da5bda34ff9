// pe_overlay_test.cpp -- a signed installer: the certificate table of its signature follows the
// archive, often larger than the end-record search reaches, and may hold bytes that look like
// an end record. The engine and the script reader search before it.
#include <gtest/gtest.h>

#include <string>

#include "archive/engine_state.h"
#include "platform/heap.h"
#include "script/script.h"
#include "support/engine_run.h"

namespace {

constexpr size_t kPeAt = 0x40;
constexpr size_t kOptionalAt = kPeAt + 24;
// PE32+: the data directories start 112 bytes into the optional header; the security one is
// the fifth.
constexpr size_t kSecurityAt = kOptionalAt + 112 + 4 * 8;
constexpr size_t kHeaderSize = 1024;

void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The headers of a PE32+ image with no sections, its security directory still empty.
Bytes PeHeaders() {
    Bytes h(kHeaderSize, 0);
    h[0] = 'M';
    h[1] = 'Z';
    Set32(h, 0x3C, kPeAt);
    h[kPeAt] = 'P';
    h[kPeAt + 1] = 'E';
    h[kPeAt + 4] = 0x64;  // AMD64
    h[kPeAt + 5] = 0x86;
    h[kPeAt + 20] = 240;  // optional header size
    h[kOptionalAt] = 0x0B;
    h[kOptionalAt + 1] = 0x02;
    Set32(h, kOptionalAt + 108, 16);  // data directories
    return h;
}

// An end record that points nowhere useful: what the backward search must never take.
Bytes DecoyEndRecord() {
    Bytes d = {'P', 'K', 5, 6, 0, 0, 0, 0, 1, 0, 1, 0};
    Put32(d, 46);
    Put32(d, 12);
    Put16(d, 0);
    return d;
}

// The installer: headers, archive, then a certificate table of tableSize bytes that the
// security directory names (when named), with decoys in it.
Bytes SignedInstaller(size_t tableSize, bool named, const std::string& comment = "") {
    ZipArchive a;
    a.prefix = PeHeaders();
    a.members.push_back(StoredMember("a.txt", "alpha"));
    a.members.push_back(StoredMember("sub/b.txt", "beta"));
    a.comment = comment;
    Bytes file = BuildZip(a);
    while (file.size() % 8 != 0) file.push_back(0);
    size_t tableAt = file.size();
    Bytes table(tableSize, 0);
    uint32_t seed = 12345;
    for (uint8_t& b : table) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    Bytes decoy = DecoyEndRecord();
    for (size_t at = 100; at + decoy.size() < table.size(); at += 30000)
        std::copy(decoy.begin(), decoy.end(), table.begin() + static_cast<long>(at));
    std::copy(decoy.begin(), decoy.end(), table.end() - static_cast<long>(decoy.size()) - 8);
    file.insert(file.end(), table.begin(), table.end());
    if (named) {
        Set32(file, kSecurityAt, static_cast<uint32_t>(tableAt));
        Set32(file, kSecurityAt + 4, static_cast<uint32_t>(tableSize));
    }
    return file;
}

class SignedModuleTest : public EngineTest {};

TEST_F(SignedModuleTest, TheArchiveIsFoundBeforeTheCertificateTable) {
    struct Case {
        const char* what;
        size_t tableSize;
    } cases[] = {
        {"a table of 6 KiB", 6 * 1024},
        {"a table larger than the search window", 100 * 1024},
        {"a table past the largest comment and a block", 65535 + 8192 + 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        EXPECT_EQ(Run(SignedInstaller(c.tableSize, true)), EngineOk);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(ReadText(Out("a.txt")), "alpha");
        EXPECT_EQ(ReadText(Out("sub/b.txt")), "beta");
    }
}

TEST_F(SignedModuleTest, ATableThatDoesNotEndTheFileIsNotTrusted) {
    // The directory names a table, but more bytes follow it: the whole file is searched as
    // before, and the decoy at its end is taken, which names no archive.
    Bytes file = SignedInstaller(4096, true);
    file.push_back(0);
    Run(file);
    EXPECT_FALSE(Errors().empty());
    EXPECT_FALSE(PathExists(Out("a.txt")));
}

TEST(SignedModuleScript, TheScriptIsReadBeforeTheCertificateTable) {
    TempDir dir;
    std::string path = dir.Join("setup.exe");
    ASSERT_TRUE(
        WriteWholeFile(path, SignedInstaller(40 * 1024, true, "Title=Signed\r\nSilent=1\r\n")));
    char* text = nullptr;
    uint64_t length = 0;
    ASSERT_TRUE(ReadArchiveComment(path.c_str(), nullptr, &text, &length));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), "Title=Signed\r\nSilent=1\r\n");
    HeapRelease(text);
}

}  // namespace
