// aes_member_test.cpp -- AES-encrypted members through the engine: 7-Zip's archives as they are
// and with one field or byte made wrong, one worker and several.
#include "archive/aes_member.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "archive/engine_state.h"
#include "extract/run_extraction.h"
#include "support/engine_run.h"
#include "support/fresh_run.h"
#include "support/test_front_end.h"

namespace {

constexpr char kPassword[] = "velkor-secret";

size_t Get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
void Set16(Bytes& b, size_t at, size_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Where the parts of a one-member archive lie.
struct Layout {
    size_t central = 0;     // the central header
    size_t localBlock = 0;  // the AES block's data in the local header
    size_t centralBlock = 0;
    size_t data = 0;  // the member's data: salt, verifier, encrypted bytes, code
    size_t packed = 0;
};

// The data of the AES block among the extra blocks from at on.
size_t AesBlock(const Bytes& zip, size_t at, size_t length) {
    const size_t end = std::min(at + length, zip.size());
    for (; at + 4 <= end; at += 4 + Get16(zip, at + 2)) {
        if (Get16(zip, at) == 0x9901) return at + 4;
    }
    return 0;
}

// The member whose local header is at at (the first by default), and its central header: the
// one of the same name.
Layout Find(const Bytes& zip, size_t at = 0) {
    Layout l;
    const size_t nameLength = Get16(zip, at + 26);
    const std::string name(zip.begin() + at + 30, zip.begin() + at + 30 + nameLength);
    l.localBlock = AesBlock(zip, at + 30 + nameLength, Get16(zip, at + 28));
    l.data = at + 30 + nameLength + Get16(zip, at + 28);
    l.packed = Get16(zip, at + 18) | Get16(zip, at + 20) << 16;
    for (size_t c = l.data + l.packed; c + 46 <= zip.size(); ++c) {
        if (zip[c] != 'P' || zip[c + 1] != 'K' || zip[c + 2] != 1 || zip[c + 3] != 2) continue;
        const size_t length = Get16(zip, c + 28);
        if (c + 46 + length > zip.size() ||
            std::string(zip.begin() + c + 46, zip.begin() + c + 46 + length) != name)
            continue;
        l.central = c;
        l.centralBlock = AesBlock(zip, c + 46 + length, Get16(zip, c + 30));
        break;
    }
    return l;
}

class AesMemberTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        gTestAnswers.typedPassword = kPassword;
        gTestAnswers.replaceReplies = "YYYYYYYY";
    }

    // Runs the archive behind a stand-in of the program with workers (0: one after another).
    int RunWith(const Bytes& zip, int workers) {
        UseCommandLine([&](CommandLineOptions& o) { o.workers = workers; });
        Bytes module = Prefix(1000);
        module.insert(module.end(), zip.begin(), zip.end());
        return Run(module);
    }
};

Bytes Fixture(const std::string& name) {
    Bytes zip;
    EXPECT_TRUE(ReadWholeFile(FixturePath("aes/" + name), &zip));
    return zip;
}

TEST_F(AesMemberTest, SevenZipsMembersOfEveryStrengthInstall) {
    const std::string plain = ReadText(FixturePath("aes/plain.txt"));
    for (const char* name : {"aes128.zip", "aes192.zip", "aes256.zip", "empty.zip"}) {
        for (int workers : {0, 4}) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(workers) + " workers");
            SetUp();
            EXPECT_EQ(RunWith(Fixture(name), workers), EngineOk);
            EXPECT_TRUE(Errors().empty()) << Errors()[0];
            EXPECT_EQ(ReadText(Out("plain.txt")), plain);
            EXPECT_EQ(gTestAnswers.passwordQuestions, 1);
        }
    }
    EXPECT_TRUE(PathExists(Out("empty")));
    EXPECT_EQ(ReadText(Out("empty")), "");
}

TEST_F(AesMemberTest, DamagedMembersAreReportedAndNothingIsLeft) {
    const std::string kCorrupt = "The file \"plain.txt\" header is corrupt";
    const std::string kCheck = "CRC failed in the encrypted file plain.txt (wrong password ?)";
    const std::string kWrong = "Wrong password for plain.txt";
    struct Case {
        const char* what;
        std::function<void(Bytes&, const Layout&)> change;
        int result;
        std::string error;
    };
    auto bothBlocks = [](size_t offset, size_t value) {
        return [=](Bytes& z, const Layout& l) {
            z[l.localBlock + offset] = static_cast<uint8_t>(value);
            z[l.centralBlock + offset] = static_cast<uint8_t>(value);
        };
    };
    auto packedSize = [](size_t size) {
        return [=](Bytes& z, const Layout& l) {
            Set16(z, 18, size);
            Set16(z, 20, 0);
            Set16(z, l.central + 20, size);
            Set16(z, l.central + 22, 0);
        };
    };
    const Case cases[] = {
        {"strength 0", bothBlocks(4, 0), EngineDamagedData, kCorrupt},
        {"strength 4", bothBlocks(4, 4), EngineDamagedData, kCorrupt},
        {"vendor AX", bothBlocks(3, 'X'), EngineDamagedData, kCorrupt},
        {"vendor version 3", bothBlocks(0, 3), EngineDamagedData, kCorrupt},
        {"no AES block",
         [](Bytes& z, const Layout& l) {
             z[l.localBlock - 3] = 0x98;
             z[l.centralBlock - 3] = 0x98;
         },
         EngineDamagedData, kCorrupt},
        {"local strength differs", [](Bytes& z, const Layout& l) { z[l.localBlock + 4] = 1; },
         EngineDamagedData, kCorrupt},
        {"no encryption flag",
         [](Bytes& z, const Layout& l) {
             z[6] &= 0xFE;
             z[l.central + 8] &= 0xFE;
         },
         EngineDamagedData, kCorrupt},
        {"salt cut by the member's end", packedSize(10), EngineDamagedData, kCorrupt},
        {"code cut by the member's end", packedSize(16 + 2 + 5), EngineDamagedData, kCorrupt},
        {"one encrypted byte flipped",
         [](Bytes& z, const Layout& l) { z[l.data + 18 + 100] ^= 0x01; }, EngineDamagedData,
         kCheck},
        {"one code byte flipped",
         [](Bytes& z, const Layout& l) { z[l.data + l.packed - 3] ^= 0x80; }, EngineDamagedData,
         kCheck},
        {"verifier differs", [](Bytes& z, const Layout& l) { z[l.data + 16] ^= 0x01; },
         EngineAllWrongPassword, kWrong},
        // The first version of the block keeps the CRC, which 7-Zip's second stores as 0.
        {"CRC of 0 under the first version", bothBlocks(0, 1), EngineDamagedData, kCheck},
    };
    for (const Case& c : cases) {
        for (int workers : {0, 4}) {
            SCOPED_TRACE(std::string(c.what) + " with " + std::to_string(workers) + " workers");
            SetUp();
            Bytes zip = Fixture("aes256.zip");
            const Layout l = Find(zip);
            ASSERT_EQ(Get16(zip, l.localBlock - 4), 0x9901u);
            ASSERT_EQ(Get16(zip, l.centralBlock - 4), 0x9901u);
            c.change(zip, l);
            // A file of the member's name is there before: it stays as it was.
            ASSERT_TRUE(WriteWholeFile(Out("plain.txt"), Bytes{'o', 'l', 'd'}));
            EXPECT_EQ(RunWith(zip, workers), c.result);
            ASSERT_FALSE(Errors().empty());
            EXPECT_EQ(Errors()[0], c.error);
            EXPECT_EQ(ReadText(Out("plain.txt")), "old");
            EXPECT_EQ(ListTree(out.path()), std::vector<std::string>{"plain.txt"});
        }
    }
}

TEST_F(AesMemberTest, FirstVersionChecksTheCrcItStores) {
    Bytes zip = Fixture("aes256.zip");
    const Layout l = Find(zip);
    ASSERT_NE(l.localBlock * l.centralBlock, 0u);
    zip[l.localBlock] = 1;
    zip[l.centralBlock] = 1;
    const uint32_t crc = ZipCrc32(Fixture("plain.txt"));
    for (size_t at : {size_t{14}, l.central + 16}) {
        Set16(zip, at, crc & 0xFFFF);
        Set16(zip, at + 2, crc >> 16);
    }
    EXPECT_EQ(RunWith(zip, 0), EngineOk);
    EXPECT_EQ(ReadText(Out("plain.txt")), ReadText(FixturePath("aes/plain.txt")));
}

TEST_F(AesMemberTest, WrongAnswerIsAskedAgainAndTheVerifierDecides) {
    // The first answer does not fit: the question comes again at once for the same member, as
    // for the traditional cipher; the same answer again fails it. The answer given after its
    // line opens the members after it without another question.
    gTestAnswers.typedPassword = "not-it";
    gTestAnswers.lineSink = [](bool, const char* text) {
        if (std::string(text).rfind("Wrong password", 0) == 0)
            gTestAnswers.typedPassword = kPassword;
    };
    EXPECT_EQ(RunWith(Fixture("empty.zip"), 4), EngineWarning);
    EXPECT_EQ(gTestAnswers.passwordQuestions, 3);
    EXPECT_FALSE(PathExists(Out("empty")));
    EXPECT_EQ(ReadText(Out("plain.txt")), ReadText(FixturePath("aes/plain.txt")));
}

// What a listing or a test told of each member.
std::vector<MemberReport> gReports;
std::vector<std::string> gReportNames;
void Collect(const MemberReport& m) {
    gReports.push_back(m);
    gReportNames.push_back(m.name);
    gReports.back().name = nullptr;
}

TEST_F(AesMemberTest, MixedArchiveInstallsListsAndTests) {
    // 7-Zip's archive of three members: AES-256, the traditional cipher, none; one answer
    // opens both encrypted ones.
    const std::string plain = ReadText(FixturePath("aes/plain.txt"));
    const Bytes mixed = Fixture("mixed.zip");
    for (int workers : {0, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        SetUp();
        EXPECT_EQ(RunWith(mixed, workers), EngineOk);
        for (const char* name : {"plain.txt", "traditional.txt", "open.txt"})
            EXPECT_EQ(ReadText(Out(name)), plain) << name;
        EXPECT_EQ(gTestAnswers.passwordQuestions, 1);
    }
    gReports.clear();
    gReportNames.clear();
    EXPECT_EQ(RunListing(modulePath.c_str(), nullptr, Collect), EngineOk);
    ASSERT_EQ(gReports.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const bool aes = gReportNames[i] == "plain.txt";
        const bool open = gReportNames[i] == "open.txt";
        EXPECT_EQ(gReports[i].encrypted, !open) << gReportNames[i];
        EXPECT_EQ(gReports[i].aesStrength, aes ? 3 : 0) << gReportNames[i];
    }
    // The test checks the authentication code: one flipped byte of the AES member's data
    // fails it alone.
    Bytes damaged = mixed;
    const std::string text(mixed.begin(), mixed.end());
    // The local header's name comes first in the file, 30 bytes behind its signature.
    ASSERT_NE(text.find("plain.txt"), std::string::npos);
    const Layout l = Find(damaged, text.find("plain.txt") - 30);
    ASSERT_EQ(Get16(damaged, l.localBlock - 4), 0x9901u);
    damaged[l.data + 20] ^= 0x40;
    for (int round = 0; round < 2; ++round) {
        const Bytes& zip = round == 0 ? mixed : damaged;
        SetUp();
        gReports.clear();
        gReportNames.clear();
        Bytes module = Prefix(1000);
        module.insert(module.end(), zip.begin(), zip.end());
        ASSERT_TRUE(WriteWholeFile(modulePath, module));
        const int result = ::RunTest(modulePath.c_str(), nullptr, Collect);
        ASSERT_EQ(gReports.size(), 3u);
        const bool sound = round == 0;
        EXPECT_EQ(result, sound ? EngineOk : EngineDamagedData);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(gReports[i].passed, sound || gReportNames[i] != "plain.txt")
                << gReportNames[i];
        EXPECT_TRUE(ListTree(out.path()).empty());
    }
}

}  // namespace
