// driver_test.cpp -- the extraction driver: batches, member paths, folders, existing files,
// passwords, the local-header recovery and how the run's result is condensed.
#include "extract/driver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/engine_state.h"
#include "platform/codepage.h"
#include "platform/fault.h"
#include "support/engine_run.h"

namespace {

// LocalHeadersFoundOnlyAtTheRawOffsets compares the whole error list with this text, so it has to
// match the driver's line character for character.
const char kCorrupt[] = "The archive is corrupt";

// Adds encrypted members to the engine fixture. gtest has already run SetUp when a test body
// starts; the tables that call it again per row count on it to give an empty destination and reset
// answers, so it must stay callable more than once within a test.
class DriverTest : public EngineTest {
  protected:
    static ZipMember Encrypted(const std::string& name, const std::string& text,
                               const std::string& password) {
        ZipMember m;
        m.name = name;
        m.plain.assign(text.begin(), text.end());
        // The CRC is taken over the plain text, before encryption, because ZIP checks a member
        // after decrypting it.
        uint32_t crc = ZipCrc32(m.plain);
        // Traditional ZIP encryption ends its header with one check byte, the top byte of the CRC:
        // 0xAABBCCDD gives 0xAA. A reader compares it after decrypting the header, which is how a
        // wrong password is noticed before any data is unpacked.
        m.data = EncryptTraditional(password, m.plain, static_cast<uint8_t>(crc >> 24));
        // Bit 0 marks the member as encrypted. Bit 3 stays clear; with it set, readers expect the
        // check byte to come from the file time instead of the CRC.
        m.flags = 0x0001;
        return m;
    }
};

// The 130 visible members make batches of 64, 64 and 2. Hidden ones are mixed in at i = 0, 10,
// ..., 120, 13 in all, so a batch counted by directory position would end at a different file:
// f63.txt is the 64th selected member but has 7 hidden ones before it.
TEST_F(DriverTest, ManyMembersInBatchesOf64) {
    ZipArchive a;
    for (int i = 0; i < 130; ++i) {
        a.members.push_back(StoredMember("f" + std::to_string(i) + ".txt", std::to_string(i)));
        // Members that are not selected do not count toward a batch.
        if (i % 10 == 0) a.members.push_back(StoredMember("__zeq_" + std::to_string(i), "x"));
    }
    EXPECT_EQ(Run(BuildZip(a)), EngineOk);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(ListTree(out.path()).size(), 130u);
    // These are the first and last members of the three batches: 0 and 63, 64 and 127, 128 and
    // 129. A slip at a batch boundary would lose one of them or give it another member's text.
    for (int i : {0, 63, 64, 127, 128, 129}) {
        EXPECT_EQ(ReadText(Out("f" + std::to_string(i) + ".txt")), std::to_string(i));
    }
    // One status line per extracted file; the 13 hidden members must add none.
    EXPECT_EQ(gTestAnswers.statusCalls, 130);
}

TEST_F(DriverTest, MemberPathsStayBelowTheDestination) {
    struct Case {
        const char* member;
        const char* written;  // null: never extracted
    };
    // Leading "..", drive and server/share parts are dropped, and a ".." inside the path cannot
    // climb above the destination. A colon after a single letter is a drive, so "a:b.txt" loses
    // "a:", while in "ab:c.txt" it is just a forbidden character and becomes "_". The hidden
    // prefix is matched on the last path part and in either case.
    const Case cases[] = {
        {"../../Windows/x.dll", "Windows/x.dll"},
        {"C:/x/y.txt", "x/y.txt"},
        {"//server/share/z.txt", "z.txt"},
        {"a/../../b", "b"},
        {"ab:c.txt", "ab_c.txt"},
        {"a:b.txt", "b.txt"},
        {"__zeq_hidden.txt", nullptr},
        {"sub/__ZEQ_X.txt", nullptr},
    };
    ZipArchive a;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // Each member holds its own archive name as text, so the check below shows which member
        // ended up under which path.
        a.members.push_back(StoredMember(c.member, c.member));
        if (c.written) expected.push_back(c.written);
    }
    // The lists are compared in order. std::sort goes by byte value, so "Windows/x.dll" comes
    // first, ahead of the lower-case names.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Run(BuildZip(a)), EngineOk);
    EXPECT_EQ(ListTree(out.path()), expected);
    for (const Case& c : cases) {
        if (c.written) {
            EXPECT_EQ(ReadText(Out(c.written)), c.member) << c.member;
        }
    }
}

TEST_F(DriverTest, OnlyHiddenMembersSelectNothing) {
    ZipArchive a;
    a.members.push_back(StoredMember("__zeq_a", "1"));
    a.members.push_back(StoredMember("dir/__zeq_b", "2"));
    // An archive with nothing to extract has a result of its own and is not reported as an error.
    EXPECT_EQ(Run(BuildZip(a)), EngineNothingSelected);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(ListTree(out.path()).empty());
}

TEST_F(DriverTest, FoldersKeepTheirTimesAfterTheirFilesAreWritten) {
    ZipArchive a;
    ZipMember dir = StoredMember("dir/", "");
    dir.dosDate = DosDate(2001, 2, 3);
    // DOS times count seconds in steps of two. The even values 6 and 12 survive the round trip; an
    // odd second would come back changed and fail the comparison.
    dir.dosTime = DosTime(4, 5, 6);
    ZipMember file = StoredMember("dir/inner/file.txt", "inside");
    file.dosDate = DosDate(2019, 7, 8);
    file.dosTime = DosTime(9, 10, 12);
    // The folder comes before its file on purpose. Creating "inner" inside "dir" changes the
    // folder's modification time, so a time set as soon as the folder member is met would be lost.
    // "dir/inner" has no member of its own and must be created for the file.
    a.members = {dir, file};
    EXPECT_EQ(Run(BuildZip(a)), EngineOk);
    EXPECT_TRUE(IsDirectoryPath(Out("dir")));
    EXPECT_EQ(DosTimeOf(Out("dir")), DosValue(dir.dosDate, dir.dosTime));
    EXPECT_EQ(DosTimeOf(Out("dir/inner/file.txt")), DosValue(file.dosDate, file.dosTime));
}

TEST_F(DriverTest, ExistingFiles) {
    struct Case {
        const char* what;
        const char* replies;
        bool updateNewer;
        bool freshen;
        bool existingIsNewer;
        const char* oldText;  // what old.txt holds afterwards
        int questions;
    };
    const Case cases[] = {
        {"replace", "Y", false, false, false, "new", 1},
        {"keep", "N", false, false, false, "old", 1},
        {"newer kept without asking", "", true, false, true, "old", 0},
        {"older asked about", "Y", true, false, false, "new", 1},
        {"freshen replaces", "Y", false, true, false, "new", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh destination the freshening row would fail: earlier rows have extracted
        // fresh.txt, and that row expects it to be absent.
        SetUp();
        gTestAnswers.replaceReplies = c.replies;
        TestDecisions().updateNewer = c.updateNewer;
        TestDecisions().freshenExisting = c.freshen;
        ASSERT_TRUE(WriteWholeFile(Out("old.txt"), std::string("old")));
        ZipArchive a;
        ZipMember m = StoredMember("old.txt", "new");
        // The existing file was written now; the member is older or far newer than that.
        m.dosDate = c.existingIsNewer ? DosDate(1999, 1, 1) : DosDate(2099, 1, 1);
        a.members.push_back(m);
        // Freshening creates no file that is not there yet.
        a.members.push_back(StoredMember("fresh.txt", "f"));
        // Keeping the existing file, by answer or by age, is a normal outcome, so the run still
        // ends with EngineOk.
        EXPECT_EQ(Run(BuildZip(a)), EngineOk);
        EXPECT_EQ(ReadText(Out("old.txt")), c.oldText);
        EXPECT_EQ(PathExists(Out("fresh.txt")), !c.freshen);
        EXPECT_EQ(gTestAnswers.replaceQuestions, c.questions);
    }
    // These settings are global, and the last row leaves freshening on. A later test that
    // inherited it would extract no file that is not there yet.
    TestDecisions().updateNewer = false;
    TestDecisions().freshenExisting = false;
    gExtractSettings.updateNewer = false;
    gExtractSettings.freshenExisting = false;
}

TEST_F(DriverTest, RenameExtractsUnderTheNewName) {
    struct Case {
        const char* what;
        const char* replies;
        const char* renameTo;
        int questions;
        bool extracted;  // new.txt holds the member afterwards
    };
    // Each question uses up one letter of the replies. With "RN", R renames a.txt to taken.txt,
    // and N then answers the question about taken.txt, so two questions are asked and both old
    // files stay.
    const Case cases[] = {
        {"free new name", "R", "new.txt", 1, true},
        // The new name exists too: the question comes again, for it.
        {"taken new name", "RN", "taken.txt", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ASSERT_TRUE(WriteWholeFile(Out("a.txt"), std::string("old a")));
        ASSERT_TRUE(WriteWholeFile(Out("taken.txt"), std::string("old taken")));
        gTestAnswers.replaceReplies = c.replies;
        gTestAnswers.renameTo = c.renameTo;
        ZipArchive a;
        a.members.push_back(StoredMember("a.txt", "member a"));
        EXPECT_EQ(Run(BuildZip(a)), EngineOk);
        EXPECT_EQ(ReadText(Out("a.txt")), "old a");
        EXPECT_EQ(ReadText(Out("taken.txt")), "old taken");
        EXPECT_EQ(PathExists(Out("new.txt")), c.extracted);
        if (c.extracted) {
            EXPECT_EQ(ReadText(Out("new.txt")), "member a");
        }
        EXPECT_EQ(gTestAnswers.replaceQuestions, c.questions);
    }
}

// A member whose name has the UTF-8 flag, renamed in the box, which gives ANSI text: the file
// gets exactly the typed name, and the lines show the names as the user reads them.
TEST_F(DriverTest, RenameOfAUtf8MemberToAnAnsiName) {
    // Expected names go through the same wide-to-ANSI conversion instead of being spelled as
    // bytes, so the test does not fix one code page. A name the code page cannot express fails
    // here rather than in a confusing file comparison.
    auto ansi = [](const WideChar* wide) {
        char out[256];
        EXPECT_TRUE(AnsiFromWide(wide, out, sizeof out));
        return std::string(out);
    };
    struct Case {
        const char* memberUtf8;
        const WideChar* member;
        const WideChar* renameTo;
    };
    // The first literal is split because "b" and "e" are hex digits: written together, "\x9Cbe"
    // would be read as one escape that is too large for a char.
    const Case cases[] = {{"\xC3\x9C"
                           "ber.txt",
                           u"\u00DCber.txt", u"\u00DCbersicht-alt.txt"},
                          {"Neu.txt", u"Neu.txt", u"Neu-\u00E9.txt"}};
    for (const Case& c : cases) {
        SetUp();
        const std::string existing = ansi(c.member), renamed = ansi(c.renameTo);
        SCOPED_TRACE(renamed);
        ASSERT_TRUE(WriteWholeFile(Out(existing), std::string("old")));
        ZipArchive a;
        ZipMember m = StoredMember(c.memberUtf8, "member");
        // Bit 11 says that the name is UTF-8. The second row sets it on a plain ASCII name, so the
        // typed non-ASCII name must not be taken for UTF-8 either.
        m.flags |= 0x800;
        a.members.push_back(m);
        gTestAnswers.replaceReplies = "R";
        // The typed text ends in a line break, yet the file is looked up without it, so the driver
        // has to strip it. The named string keeps the characters valid throughout Run.
        std::string typed = renamed + "\n";
        gTestAnswers.renameTo = typed.c_str();
        EXPECT_EQ(Run(BuildZip(a)), EngineOk);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(ReadText(Out(existing)), "old");
        EXPECT_EQ(ReadText(Out(renamed)), "member");
        EXPECT_EQ(gErrorState.code, Success);
        std::vector<std::string> lines;
        for (const ShownLine& l : ShownLines()) lines.push_back(l.text);
        // The status line follows the question, under the name the member is written to.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Extracting " + renamed), lines.end());
    }
}

TEST_F(DriverTest, Passwords) {
    struct Case {
        const char* what;
        const char* typed;
        int result;
        int wrongMessages;
        int32_t exitCode;
    };
    // With the wrong password both members fail, giving two messages and the result for a run in
    // which no password fitted. The exit code is still only a warning.
    const Case cases[] = {
        {"right password", "secret", EngineOk, 0, Success},
        {"wrong password for every member", "other", EngineAllWrongPassword, 2, Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        gTestAnswers.typedPassword = c.typed;
        ZipArchive a;
        a.members.push_back(Encrypted("one.txt", "first secret text", "secret"));
        a.members.push_back(Encrypted("two.txt", "second secret text", "secret"));
        EXPECT_EQ(Run(BuildZip(a)), c.result);
        std::vector<std::string> errors = Errors();
        int wrong =
            static_cast<int>(std::count_if(errors.begin(), errors.end(), [](const std::string& e) {
                // rfind from position 0 can match only at the start, so this tests for a prefix
                // and leaves the member name that follows open.
                return e.rfind("Wrong password for ", 0) == 0;
            }));
        EXPECT_EQ(wrong, c.wrongMessages);
        EXPECT_EQ(gErrorState.code, c.exitCode);
        if (c.result == EngineOk) {
            EXPECT_EQ(ReadText(Out("one.txt")), "first secret text");
            EXPECT_EQ(ReadText(Out("two.txt")), "second secret text");
        } else {
            EXPECT_TRUE(ListTree(out.path()).empty());
        }
    }
}

TEST_F(DriverTest, LocalHeadersFoundOnlyAtTheRawOffsets) {
    // The directory is where the end record says, but the local offsets count from the file's
    // start: the first member finds its header without the adjustment, and every later one
    // is read that way without further messages.
    ZipArchive a;
    a.prefix = Prefix(3000);
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) a.members.push_back(StoredMember(n, n));
    ZipLayout layout;
    // This first build serves only to learn where the headers lie. Writing the positions back
    // moves nothing, since an offset field has a fixed size, so they still hold for the archive
    // built for Run. With 3000 bytes in front, a.txt gets 3000 where an offset counted from the
    // archive's own start would be 0.
    BuildZip(a, &layout);
    for (size_t i = 0; i < a.members.size(); ++i) {
        a.members[i].localOffset = static_cast<uint32_t>(layout.localHeaders[i]);
    }
    // The result reports damage although the three files come out whole, and the exact list below
    // proves that the message appears once, not once per member.
    EXPECT_EQ(Run(BuildZip(a)), EngineDamagedData);
    EXPECT_EQ(Errors(), std::vector<std::string>{kCorrupt});
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(ReadText(Out(n)), n);
}

TEST_F(DriverTest, DirectoryCountAndTermination) {
    struct Case {
        const char* what;
        std::optional<uint16_t> totalEntries;
        Bytes afterDirectory;
        int result;
    };
    // The first row's end record claims 5 entries where the directory has 1. In the second the
    // count is right, but 40 bytes of 0x44 follow the directory; ZIP signatures begin with 0x50,
    // so none of them can pass for a record.
    const Case cases[] = {
        {"entry count wrong", uint16_t{5}, {}, EngineDamagedArchive},
        {"directory followed by other bytes", std::nullopt, Bytes(40, 0x44), EngineWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ZipArchive a;
        a.members.push_back(StoredMember("a.txt", "alpha"));
        a.totalEntries = c.totalEntries;
        a.afterDirectory = c.afterDirectory;
        // Offsets from the file's start keep the directory where the records say it is,
        // whatever follows it.
        a.offsetsFromFileStart = true;
        a.prefix = Prefix(c.afterDirectory.size());
        int result = Run(BuildZip(a));
        // The row gives the least severe result allowed; a higher code passes too.
        EXPECT_GE(result, c.result);
        EXPECT_TRUE(HasError(kCorrupt));
    }
}

TEST_F(DriverTest, WriteFailureEndsTheRun) {
    ZipArchive a;
    for (int i = 0; i < 10; ++i) {
        a.members.push_back(
            StoredMember("m" + std::to_string(i) + ".txt", "data " + std::to_string(i)));
    }
    // Each member here is small enough for a single write, so the third write belongs to m2.txt.
    // Its partial file must go, m0.txt and m1.txt stay, and m3.txt onwards are never started.
    ArmFault(FaultWrite, 3);
    EXPECT_EQ(Run(BuildZip(a)), EngineWriteFailed);
    // One line per failure, not one from the write and another from the member's end.
    std::vector<std::string> expected(1,
                                      "Write error in the file m2.txt. Probably the disk is full");
    EXPECT_EQ(Errors(), expected);
    EXPECT_EQ(ListTree(out.path()), (std::vector<std::string>{"m0.txt", "m1.txt"}));
    EXPECT_EQ(gErrorState.code, WriteError);
}

TEST_F(DriverTest, CancelDuringAMemberRemovesItAndEndsTheRun) {
    ZipArchive a;
    // 196613 bytes, enough for progress to be reported while the member is still being written, so
    // the cancel leaves a partial file to remove.
    std::string big(3 * 65536 + 5, 'z');
    a.members.push_back(StoredMember("big.bin", big));
    a.members.push_back(StoredMember("after.txt", "never"));
    gTestAnswers.cancelAtProgress = 1;
    Run(BuildZip(a));
    EXPECT_TRUE(ListTree(out.path()).empty());
    EXPECT_EQ(gErrorState.code, UserBreak);
}

// The new file is made before its status line: a run cancelled at that line leaves no empty
// file behind, and what was there before stays.
TEST_F(DriverTest, CancelAtAStatusLineLeavesNoFileOfThatMember) {
    ZipArchive a;
    a.members.push_back(StoredMember("first.txt", "first"));
    a.members.push_back(StoredMember("second.txt", "second"));
    a.members.push_back(StoredMember("third.txt", "third"));
    const std::pair<int, std::vector<std::string>> cases[] = {
        {2, {"first.txt", "third.txt"}},
        // The existing file, asked about and to be replaced: nothing made beside it yet.
        {3, {"first.txt", "second.txt", "third.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SetUp();
        ASSERT_TRUE(WriteWholeFile(Out("third.txt"), std::string("kept")));
        gTestAnswers.cancelAtStatus = c.first;
        gTestAnswers.replaceReplies = "Y";
        Run(BuildZip(a));
        EXPECT_EQ(ListTree(out.path()), c.second);
        EXPECT_EQ(ReadText(Out("third.txt")), "kept");
        EXPECT_EQ(gErrorState.code, UserBreak);
    }
}

}  // namespace
