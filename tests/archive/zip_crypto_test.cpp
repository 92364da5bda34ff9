// zip_crypto_test.cpp -- the traditional cipher (its buffer loop against the byte steps), the
// check byte, the code-page retries and the per-member password step over members held in
// memory; natively also members encrypted by Info-ZIP zip and 7-Zip.
#include "archive/zip_crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/engine_state.h"
#include "archive/input.h"
#include "extract/inflate.h"
#include "extract/open.h"
#include "platform/codepage.h"
#include "platform/fault.h"
#include "support/test_engine.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

#ifndef _WIN32
#include <cstdlib>
#endif

namespace {

// ---- The password hook ----

const char* gAnswer = nullptr;  // null: the user cancels
int gAsked = 0;

// Answers given before gAnswer, first to last.
std::vector<const char*> gFirstAnswers;

bool AnswerPassword(EngineState&, char* buffer) {
    ++gAsked;
    const char* answer = gAnswer;
    if (!gFirstAnswers.empty()) {
        answer = gFirstAnswers.front();
        gFirstAnswers.erase(gFirstAnswers.begin());
    }
    if (answer == nullptr || answer[0] == 0) {
        buffer[0] = 0;
        return false;
    }
    std::strncpy(buffer, answer, 128);
    buffer[128] = 0;
    return true;
}

// ---- One member in memory ----

constexpr uint16_t kTime = 0x9C41;      // its high byte 0x9C checks members with a descriptor
constexpr uint32_t kCrc = 0x5A00F00Du;  // its high byte 0x5A checks the others

struct Member {
    Bytes bytes;  // encryption header, encrypted data, then what follows the member
    size_t packed = 0;
};

Member MakeMember(const std::string& password, const Bytes& plain, bool descriptor) {
    Member m;
    m.bytes = EncryptTraditional(password, plain, descriptor ? kTime >> 8 : kCrc >> 24);
    m.packed = m.bytes.size();
    const std::string next = "PK next record";
    m.bytes.insert(m.bytes.end(), next.begin(), next.end());
    return m;
}

// Starts a run (cleared TestEngine(), no password held) ...
void StartRun() {
    ResetEngine(TestEngine(), TestArchive());
    TestEngine().input.askPassword = AnswerPassword;
    gAsked = 0;
    gFirstAnswers.clear();
}

// ... and positions the reader at a member's data, as the local header read leaves it.
void AtMember(Member& m, bool descriptor) {
    InputBuffer& in = TestEngine().input;
    in.buffer = in.current = m.bytes.data();
    in.available = static_cast<int64_t>(m.bytes.size());
    in.packedLeft = static_cast<int64_t>(m.packed);
    TestEngine().placeholderEntry.entryFlags =
        kEntryEncrypted | (descriptor ? kEntryDataDescriptor : 0);
    in.currentEntry = &TestEngine().placeholderEntry;
    TestEngine().local.dosTime = kTime;
    TestEngine().local.crc = kCrc;
    TestEngine().aesEntry = false;
}

Bytes Visible(size_t n) {
    const InputBuffer& in = TestEngine().input;
    return Bytes(in.current, in.current + n);
}

const Bytes kPlain = {'s', 'e', 'c', 'r', 'e', 't', ' ', 'd', 'a', 't', 'a', 0, 0xFF, 7};

TEST(ZipCrypto, DecryptsWhatTheCipherEncrypted) {
    const Bytes encrypted = EncryptTraditional("pass word", kPlain, 0xC3, 99);
    InitKeys(TestEngine().keys, "pass word");
    Bytes data = encrypted;
    DecryptBuffer(TestEngine(), data.data(), data.size());
    EXPECT_EQ(data[11], 0xC3);
    EXPECT_EQ(Bytes(data.begin() + 12, data.end()), kPlain);
}

TEST(ZipCrypto, DecryptBufferGivesWhatTheByteStepsGive) {
    // A megabyte of random bytes, decrypted in one call and in pieces of odd sizes (the keys
    // go on from call to call), against DecryptByte and UpdateKeys a byte at a time.
    Bytes data(1 << 20);
    uint32_t x = 12345;
    for (uint8_t& b : data) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    InitKeys(TestEngine().keys, "pass word");
    Bytes expected = data;
    for (uint8_t& b : expected) {
        b ^= DecryptByte(TestEngine().keys);
        UpdateKeys(TestEngine().keys, b);
    }
    const uint32_t keys[3] = {TestEngine().keys[0], TestEngine().keys[1], TestEngine().keys[2]};
    for (size_t piece : {data.size(), size_t{1}, size_t{7}, size_t{8192}, size_t{65537}}) {
        SCOPED_TRACE(piece);
        InitKeys(TestEngine().keys, "pass word");
        Bytes got = data;
        for (size_t at = 0; at < got.size(); at += piece) {
            DecryptBuffer(TestEngine(), got.data() + at, std::min(piece, got.size() - at));
        }
        EXPECT_TRUE(got == expected);
        EXPECT_EQ(TestEngine().keys[0], keys[0]);
        EXPECT_EQ(TestEngine().keys[1], keys[1]);
        EXPECT_EQ(TestEngine().keys[2], keys[2]);
    }
}

TEST(ZipCrypto, PreparePasswordChecksTheRightByte) {
    struct Case {
        const char* what;
        const char* password;  // the member's
        const char* answer;    // typed
        bool descriptor;       // member written with a data descriptor
        bool checkDescriptor;  // the entry's flag at extraction
        int result;
    };
    const Case cases[] = {
        {"right password, CRC byte", "secret", "secret", false, false, 0},
        {"right password, time byte with a data descriptor", "secret", "secret", true, true, 0},
        {"time byte checked without the descriptor flag", "secret", "secret", true, false, 1},
        {"CRC byte checked with the descriptor flag", "secret", "secret", false, true, 1},
        {"wrong password", "secret", "Secret", false, false, 1},
        {"empty password confirmed with an empty field", "", "", false, false, 0},
        {"empty field for a real password", "secret", "", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRun();
        Member m = MakeMember(c.password, kPlain, c.descriptor);
        AtMember(m, c.checkDescriptor);
        gAnswer = c.answer;
        EXPECT_EQ(PreparePassword(TestEngine()), c.result);
        // A wrong answer is asked for again; the same answer then ends the question.
        EXPECT_EQ(gAsked, c.result == 1 && c.answer[0] != 0 ? 2 : 1);
        // The header is consumed and the Encrypted flag restored either way.
        EXPECT_EQ(TestEngine().input.available, static_cast<int64_t>(m.bytes.size() - 12));
        EXPECT_NE(TestEngine().placeholderEntry.entryFlags & kEntryEncrypted, 0u);
        if (c.result == 0) {
            // The buffered data is decrypted, and not a byte beyond the member.
            EXPECT_EQ(Visible(kPlain.size() + 14), [&] {
                Bytes b = kPlain;
                const std::string next = "PK next record";
                b.insert(b.end(), next.begin(), next.end());
                return b;
            }());
        }
        ReleasePassword(TestEngine());
    }
}

TEST(ZipCrypto, HeldPasswordOpensLaterMembersWithoutAsking) {
    StartRun();
    gAnswer = "secret";
    Member one = MakeMember("secret", kPlain, false);
    Member two = MakeMember("secret", kPlain, true);
    AtMember(one, false);
    EXPECT_EQ(PreparePassword(TestEngine()), 0);
    AtMember(two, true);
    EXPECT_EQ(PreparePassword(TestEngine()), 0);
    EXPECT_EQ(gAsked, 1);
    EXPECT_EQ(Visible(kPlain.size()), kPlain);

    // A member with another password asks again; the new answer is then held.
    Member other = MakeMember("other", kPlain, false);
    AtMember(other, false);
    gAnswer = "other";
    EXPECT_EQ(PreparePassword(TestEngine()), 0);
    EXPECT_EQ(gAsked, 2);
    ReleasePassword(TestEngine());
    EXPECT_EQ(TestEngine().heldPassword, nullptr);
}

TEST(ZipCrypto, EmptyAnswerFailsTheRestOfTheRunWithoutAsking) {
    StartRun();
    gAnswer = nullptr;  // the user cancels
    Member one = MakeMember("secret", kPlain, false);
    Member two = MakeMember("secret", kPlain, false);
    AtMember(one, false);
    EXPECT_EQ(PreparePassword(TestEngine()), 1);
    EXPECT_TRUE(TestEngine().passwordFixed);
    AtMember(two, false);
    gAnswer = "secret";
    EXPECT_EQ(PreparePassword(TestEngine()), 1);
    EXPECT_EQ(gAsked, 1);
    ReleasePassword(TestEngine());

    // A wrong password is no reason to stop asking: the question comes again for the same
    // member until it gives the same password twice (one from -p, or a person who gives up).
    StartRun();
    gAnswer = "wrong";
    AtMember(one, false);
    EXPECT_EQ(PreparePassword(TestEngine()), 1);
    EXPECT_EQ(gAsked, 2);
    EXPECT_FALSE(TestEngine().passwordFixed);
    AtMember(two, false);
    gAnswer = "secret";
    EXPECT_EQ(PreparePassword(TestEngine()), 0);
    EXPECT_EQ(gAsked, 3);
    ReleasePassword(TestEngine());

    // Mistyped twice, then right: the first member opens.
    StartRun();
    gFirstAnswers = {"wrong", "worse"};
    gAnswer = "secret";
    AtMember(one, false);
    EXPECT_EQ(PreparePassword(TestEngine()), 0);
    EXPECT_EQ(gAsked, 3);
    EXPECT_EQ(Visible(kPlain.size()), kPlain);
    AtMember(two, false);
    EXPECT_EQ(PreparePassword(TestEngine()), 0);
    EXPECT_EQ(gAsked, 3);
    ReleasePassword(TestEngine());
}

TEST(ZipCrypto, PasswordFromTheOtherCodePageMatches) {
    // "é" exists in both code pages with different bytes.
    char ansi[8];
    char oem[8];
    std::strcpy(ansi, "caf\xC3\xA9");  // UTF-8, the ANSI code page of the Linux build
#ifdef _WIN32
    std::strcpy(ansi, "caf\xE9");  // Windows-1252
#endif
    AnsiToOemText(ansi, oem, sizeof oem);
    ASSERT_STRNE(oem, ansi);
    struct Case {
        const char* what;
        const char* stored;  // the bytes the archive's password had
        const char* typed;
    };
    const Case cases[] = {
        {"typed in ANSI, stored in OEM", oem, ansi},
        {"typed in OEM, stored in ANSI", ansi, oem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRun();
        Member m = MakeMember(c.stored, kPlain, false);
        AtMember(m, false);
        gAnswer = c.typed;
        EXPECT_EQ(PreparePassword(TestEngine()), 0);
        EXPECT_EQ(Visible(kPlain.size()), kPlain);
        ReleasePassword(TestEngine());
    }

    // Without memory for the converted copy only the password as typed is tried.
    StartRun();
    Member m = MakeMember(oem, kPlain, false);
    AtMember(m, false);
    gAnswer = ansi;
    ArmFault(FaultAlloc, 2);  // 1: the held password, 2: the converted copy
    EXPECT_EQ(PreparePassword(TestEngine()), 1);
    DisarmAllFaults();
    ReleasePassword(TestEngine());
}

TEST(ZipCrypto, NoMemoryForThePasswordGivesFive) {
    StartRun();
    Member m = MakeMember("secret", kPlain, false);
    AtMember(m, false);
    gAnswer = "secret";
    ArmFault(FaultAlloc, 1);
    EXPECT_EQ(PreparePassword(TestEngine()), EngineNoPasswordMemory);
    DisarmAllFaults();
    EXPECT_EQ(gAsked, 0);
}

#ifndef _WIN32

// Members encrypted by real tools: the password step, then the decoder over the decrypted
// bytes, give the file back.
TEST(ZipCrypto, OpensMembersOfZipAndSevenZip) {
    TempDir dir;
    Bytes plain;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 1000) + " of the text\n";
        plain.insert(plain.end(), line.begin(), line.end());
    }
    ASSERT_TRUE(WriteWholeFile(dir.Join("text.txt"), plain));
    const char* commands[] = {
        "zip -q -e -P secret a.zip text.txt",
        "7z a -tzip -mem=ZipCrypto -psecret a.zip text.txt >/dev/null",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        std::remove(dir.Join("a.zip").c_str());
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + command).c_str()), 0);
        Bytes zip;
        ASSERT_TRUE(ReadWholeFile(dir.Join("a.zip"), &zip));
        auto u16 = [&](size_t at) { return static_cast<uint32_t>(zip[at] | zip[at + 1] << 8); };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        // The central header has the CRC also when the local one leaves it to a descriptor.
        size_t central = 0;
        while (central + 4 < zip.size() && !(zip[central] == 'P' && zip[central + 1] == 'K' &&
                                             zip[central + 2] == 1 && zip[central + 3] == 2)) {
            ++central;
        }
        ASSERT_LT(central + 46, zip.size());
        const uint16_t flags = static_cast<uint16_t>(u16(6));
        ASSERT_EQ(u16(8), 8u);  // Deflate
        const size_t start = 30 + u16(26) + u16(28);
        Member m;
        m.bytes.assign(zip.begin() + start, zip.end());
        m.packed = u32(central + 20);

        StartRun();
        AtMember(m, (flags & 8) != 0);
        TestEngine().local.dosTime = static_cast<uint16_t>(u16(10));
        TestEngine().local.crc = u32(central + 16);
        gAnswer = "secret";
        ASSERT_EQ(PreparePassword(TestEngine()), 0);

        // The member's bytes are all in the buffer: the decoder needs no refill.
        Bytes out;
        LimitToMember(TestEngine());
        InflateStream stream;
        stream.next = TestEngine().input.current;
        stream.available = static_cast<size_t>(TestEngine().input.available);
        stream.window = TestEngine().outputWindow;
        stream.context = &out;
        stream.write = [](InflateStream& s, const uint8_t* data, uint32_t count) {
            Bytes& sink = *static_cast<Bytes*>(s.context);
            sink.insert(sink.end(), data, data + count);
            return true;
        };
        EXPECT_EQ(Inflate(stream, false), InflateResult::Done);
        ReleaseMemberLimit(TestEngine());
        EXPECT_TRUE(out == plain);
        ReleasePassword(TestEngine());
    }
}

#endif

}  // namespace
