// archive_kinds_test.cpp -- whole extraction runs over module files made of a program stand-in
// and archives of every kind: real tools' archives checked against their source tree, and
// hand-built archives for what real tools never write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "extract/run_extraction.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "support/fresh_run.h"
#include "support/source_tree.h"
#include "support/test_files.h"
#include "support/test_front_end.h"
#include "support/zip_builder.h"

namespace {

std::vector<std::string> gErrorLines;

void CaptureLine(bool isError, const char* text) {
    if (isError) gErrorLines.push_back(text);
}

// Makes a folder the current directory for one run and goes back afterwards.
class InFolder {
  public:
    explicit InFolder(const std::string& folder) {
#ifdef _WIN32
        GetCurrentDirectoryA(sizeof saved_, saved_);
        ok_ = SetCurrentDirectoryA(folder.c_str()) != 0;
#else
        ok_ = getcwd(saved_, sizeof saved_) != nullptr && chdir(folder.c_str()) == 0;
#endif
    }
    ~InFolder() {
#ifdef _WIN32
        SetCurrentDirectoryA(saved_);
#else
        if (chdir(saved_) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
#endif
    }
    bool ok() const { return ok_; }

  private:
    char saved_[4096] = {};
    bool ok_ = false;
};

struct Outcome {
    int result = -1;
    int exitCode = -1;
};

// One installer run as the start dialog makes it, silently, with the output below folder, on
// the given number of threads.
Outcome ExtractOn(int workers, const std::string& moduleFile, const std::string& folder,
                  const char* password) {
    ResetErrors();
    ResetRunControl();
    TestDecisions().silentLevel = 1;
    TestDecisions().overwriteAll = false;
    TestDecisions().skipAllExisting = false;
    TestDecisions().updateNewer = false;
    TestDecisions().freshenExisting = false;
    UseCommandLine([&](CommandLineOptions& o) {
        std::snprintf(o.password, sizeof o.password, "%s", password ? password : "");
    });
    ResetTestAnswers();
    gTestAnswers.lineSink = CaptureLine;
    // A password question without a password on hand is answered with an empty field.
    gTestAnswers.typedPassword = "";
    gErrorLines.clear();
    UseCommandLine([&](CommandLineOptions& o) { o.workers = workers; });

    Outcome out;
    InFolder in(folder);
    EXPECT_TRUE(in.ok()) << folder;
    if (!in.ok()) return out;
    out.result = RunExtraction(moduleFile.c_str(), nullptr);
    out.exitCode = gErrorState.code;
    UseCommandLine([&](CommandLineOptions& o) { o.workers = 0; });
    ResetTestAnswers();
    return out;
}

// Every file below folder with its contents, "/"-separated.
std::vector<std::string> TreeWithContents(const std::string& folder) {
    std::vector<std::string> all;
    for (const std::string& f : ListTree(folder)) {
        Bytes b;
        if (!ReadWholeFile(folder + "/" + f, &b)) b.clear();
        all.push_back(f + " = " + std::string(b.begin(), b.end()));
    }
    return all;
}

// The run on eight threads into a folder of its own, then on one into folder: both must give
// the same result, exit code, error lines and files.
Outcome Extract(const std::string& moduleFile, const std::string& folder,
                const char* password = nullptr) {
    TempDir eightDir;
    const Outcome eight = ExtractOn(8, moduleFile, eightDir.path(), password);
    const std::vector<std::string> eightLines = gErrorLines;
    const Outcome one = ExtractOn(1, moduleFile, folder, password);
    EXPECT_EQ(one.result, eight.result) << "-j1 and -j8 ended apart";
    EXPECT_EQ(one.exitCode, eight.exitCode) << "-j1 and -j8 ended apart";
    EXPECT_EQ(gErrorLines, eightLines) << "-j1 and -j8 showed other lines";
    EXPECT_EQ(TreeWithContents(folder), TreeWithContents(eightDir.path()))
        << "-j1 and -j8 wrote other files";
    return one;
}

// Bytes standing in for the program in front of the archive; no "P", so no signature.
Bytes ProgramStandIn(size_t length) {
    Bytes b(length);
    uint32_t r = 12345;
    for (uint8_t& c : b) {
        r = r * 1103515245u + 12345u;
        c = static_cast<uint8_t>(r >> 16);
        if (c == 'P') c = 'Q';
    }
    return b;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::string WithSlashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::vector<std::string> ErrorLinesWithSlashes() {
    std::vector<std::string> out;
    for (const std::string& l : gErrorLines) out.push_back(WithSlashes(l));
    return out;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The files below folder, as "/"-separated relative names; names that are not ASCII are left
// out on Windows, where the listing goes through the ANSI code page (they are checked by
// their UTF-8 names instead).
std::vector<std::string> ListedFiles(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& f : ListTree(folder)) {
#ifdef _WIN32
        if (!IsAscii(f)) continue;
#endif
        out.push_back(f);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Archives made by the real tools.

// Which members a run leaves out, each with an error line.
enum Expect {
    kAll,               // none
    kPackedRefused,     // members packed with a method other than stored, Deflate, Deflate64, LZMA
    kEncryptedNoEntry,  // encrypted members
};

struct ToolCase {
    const char* archive;   // below the fixtures' tools folder
    const char* password;  // handed over as from the command line; null: none
    bool hasUtf8Name;      // the tool marks UTF-8 names, so the UTF-8-named file is in it
    Expect expect;
    const char* errorFormat;  // the line for each member left out
    int result;
    int exitCode;
};

const ToolCase kToolCases[] = {
    {"zip-stored.zip", nullptr, false, kAll, nullptr, 0, 0},
    {"zip-9.zip", nullptr, false, kAll, nullptr, 0, 0},
    {"zip-crypt.zip", "secret", false, kAll, nullptr, 0, 0},
    {"zip-fz.zip", nullptr, false, kAll, nullptr, 0, 0},
    {"zip-comment.zip", nullptr, false, kAll, nullptr, 0, 0},
    {"zip-pipe-out.zip", nullptr, false, kAll, nullptr, 0, 0},
    {"7z-deflate64.zip", nullptr, true, kAll, nullptr, 0, 0},
    {"7z-lzma.zip", nullptr, true, kAll, nullptr, 0, 0},
    {"7z-lzma-no-eos.zip", nullptr, true, kAll, nullptr, 0, 0},
    {"py-lzma.zip", nullptr, true, kAll, nullptr, 0, 0},
    {"7z-zipcrypto.zip", "secret", true, kAll, nullptr, 0, 0},
    {"7z-aes.zip", "secret", true, kAll, nullptr, 0, 0},
    {"7z-aes128-deflate64.zip", "secret", true, kAll, nullptr, 0, 0},
    {"7z-aes192-stored.zip", "secret", true, kAll, nullptr, 0, 0},
    {"bsdtar-aes.zip", "secret", true, kAll, nullptr, 0, 0},
    {"py.zip", nullptr, true, kAll, nullptr, 0, 0},
    {"py-stream.zip", nullptr, true, kAll, nullptr, 0, 0},
    // Some members could not be opened: a warning.
    {"zip-crypt.zip", nullptr, false, kEncryptedNoEntry, "Wrong password for %s", 1, 1},
    // Methods this program has no decoder for (AES included) are refused before any data is
    // read; the tools stored some members, and those are extracted.
    {"7z-bzip2.zip", nullptr, true, kPackedRefused, "Unknown method in %s", 81, 1},
};

std::string Format(const char* format, const std::string& name) {
    char line[2048];
    std::snprintf(line, sizeof line, format, name.c_str());
    return line;
}

// The tree paths of the members a run over the archive leaves out.
std::vector<std::string> LeftOut(const ToolCase& c) {
    std::vector<std::string> out;
    for (const ArchivedMember& m : ReadMemberList(c.archive)) {
        bool left = c.expect == kPackedRefused
                        ? (m.method != 0 && m.method != 8 && m.method != 9 && m.method != 14)
                    : c.expect == kEncryptedNoEntry ? (m.flags & 1) != 0
                                                    : false;
        if (left) out.push_back(m.name);
    }
    return out;
}

// Compares what a run left in folder with the source tree.
void CheckAgainstTree(const std::string& folder, const std::vector<TreeEntry>& tree,
                      bool hasUtf8Name, const std::vector<std::string>& leftOut) {
    std::vector<std::string> expectedFiles;
    for (const TreeEntry& e : tree) {
        if (!IsAscii(e.path) && !hasUtf8Name) continue;
        SCOPED_TRACE(e.path);
        const std::string target = folder + "/" + e.path;
        PathInfo info = InspectPath(NativeSeparators(target));
        if (Contains(leftOut, e.path)) {
            EXPECT_FALSE(info.exists);
            continue;
        }
        ASSERT_TRUE(info.exists);
        EXPECT_EQ(info.isFolder, e.isFolder);
        // MS-DOS times step by 2 seconds.
        EXPECT_LE(std::llabs(info.modified - e.modified), 2) << info.modified << " " << e.modified;
        EXPECT_FALSE(info.readOnly);
        if (e.isFolder) continue;
#ifdef _WIN32
        if (IsAscii(e.path)) expectedFiles.push_back(e.path);
#else
        expectedFiles.push_back(e.path);
#endif
        Bytes got, want;
        ASSERT_TRUE(ReadPathBytes(NativeSeparators(target), &got));
        ASSERT_TRUE(ReadPathBytes(SourceTreePath(e.path), &want));
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
    }
    EXPECT_EQ(ListedFiles(folder), expectedFiles);
}

TEST(ArchiveKinds, RealToolsArchivesBehindAProgram) {
    const std::vector<TreeEntry> tree = ReadTreeManifest();
    ASSERT_FALSE(tree.empty()) << "no fixtures in " << FixturePath("tools");
    const Bytes program = ProgramStandIn(5000);
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE(std::string(c.archive) + (c.password ? " with password" : ""));
        Bytes archive;
        ASSERT_TRUE(ReadWholeFile(FixturePath(std::string("tools/") + c.archive), &archive));
        TempDir moduleDir, outDir;
        const std::string module = moduleDir.Join("setup.exe");
        ASSERT_TRUE(WriteWholeFile(module, Concat(program, archive)));

        Outcome o = Extract(module, outDir.path(), c.password);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.exitCode, c.exitCode);
        const std::vector<std::string> leftOut = LeftOut(c);
        EXPECT_EQ(leftOut.empty(), c.expect == kAll);
        CheckAgainstTree(outDir.path(), tree, c.hasUtf8Name, leftOut);

        const std::vector<std::string> lines = ErrorLinesWithSlashes();
        EXPECT_EQ(lines.size(), leftOut.size()) << (lines.empty() ? "" : lines.front());
        for (const std::string& name : leftOut) {
            // Lines about a UTF-8 name carry it in a code page of the system's choosing.
            if (IsAscii(name)) {
                EXPECT_TRUE(Contains(lines, Format(c.errorFormat, name))) << name;
            }
        }
    }
}

// zip -A made the offsets count from the start of the file, prefix included.
TEST(ArchiveKinds, OffsetsAdjustedByZipA) {
    const std::vector<TreeEntry> tree = ReadTreeManifest();
    ASSERT_FALSE(tree.empty());
    Bytes module;
    ASSERT_TRUE(ReadWholeFile(FixturePath("tools/zip-adjusted.exe"), &module));
    TempDir moduleDir, outDir;
    ASSERT_TRUE(WriteWholeFile(moduleDir.Join("setup.exe"), module));
    Outcome o = Extract(moduleDir.Join("setup.exe"), outDir.path());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(gErrorLines.empty());
    CheckAgainstTree(outDir.path(), tree, false, {});
}

// A split installer: the program followed by the last part (which holds the directory), with
// the earlier parts beside it as setup.z01, setup.z02, ...
TEST(ArchiveKinds, SplitArchiveWithVolumesBesideTheModule) {
    const std::vector<TreeEntry> tree = ReadTreeManifest();
    ASSERT_FALSE(tree.empty());
    TempDir moduleDir, outDir;
    Bytes last;
    ASSERT_TRUE(ReadWholeFile(FixturePath("tools/split/setup.zip"), &last));
    ASSERT_TRUE(WriteWholeFile(moduleDir.Join("setup.exe"), Concat(ProgramStandIn(7000), last)));
    int volumes = 0;
    for (int disk = 1;; ++disk) {
        char name[32];
        std::snprintf(name, sizeof name, "setup.z%02d", disk);
        Bytes part;
        if (!ReadWholeFile(FixturePath(std::string("tools/split/") + name), &part)) break;
        ASSERT_TRUE(WriteWholeFile(moduleDir.Join(name), part));
        ++volumes;
    }
    ASSERT_GE(volumes, 2);

    Outcome o = Extract(moduleDir.Join("setup.exe"), outDir.path());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(gErrorLines.empty()) << (gErrorLines.empty() ? "" : gErrorLines.front());
    CheckAgainstTree(outDir.path(), tree, false, {});
}

// Extracts a fixture archive put behind the program's stand-in into outDir.
Outcome ExtractFixture(const char* fixture, const TempDir& outDir) {
    Bytes archive;
    EXPECT_TRUE(ReadWholeFile(FixturePath(fixture), &archive)) << fixture;
    TempDir moduleDir;
    EXPECT_TRUE(WriteWholeFile(moduleDir.Join("setup.exe"), Concat(ProgramStandIn(4096), archive)));
    return Extract(moduleDir.Join("setup.exe"), outDir.path());
}

// Puts a split archive of the split fixtures behind the program's stand-in as setup.exe, with
// its volumes setup.z01, ... beside it, leaving out the volume named in `without`.
void MakeSplitInstaller(const char* kind, const TempDir& moduleDir, const char* without = "") {
    const std::string from = FixturePath(std::string("split/") + kind + "/");
    Bytes last;
    ASSERT_TRUE(ReadWholeFile(from + "setup.zip", &last));
    ASSERT_TRUE(WriteWholeFile(moduleDir.Join("setup.exe"), Concat(ProgramStandIn(7000), last)));
    for (int disk = 1;; ++disk) {
        char name[32];
        std::snprintf(name, sizeof name, "setup.z%02d", disk);
        Bytes part;
        if (!ReadWholeFile(from + name, &part)) break;
        if (std::strcmp(name, without) != 0)
            ASSERT_TRUE(WriteWholeFile(moduleDir.Join(name), part));
    }
}

// zip -s over 2000 small files: the end record is on disk 6, the directory starts on disk 3
// and runs on through disks 4 and 5 into the module file.
TEST(ArchiveKinds, SplitDirectoryFromAnEarlierVolume) {
    TempDir moduleDir, outDir;
    MakeSplitInstaller("many-64k", moduleDir);
    Outcome o = Extract(moduleDir.Join("setup.exe"), outDir.path());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(gErrorLines.empty()) << (gErrorLines.empty() ? "" : gErrorLines.front());
    std::vector<std::string> files = ListTree(outDir.path());
    EXPECT_EQ(files.size(), 2000u);
    for (int i : {0, 1, 999, 1998, 1999}) {
        char name[32], text[64];
        std::snprintf(name, sizeof name, "f%04d.txt", i);
        std::string want;
        for (int k = 0; k < 3; ++k) {
            std::snprintf(text, sizeof text, "small file %d\n", i);
            want += text;
        }
        EXPECT_EQ(ReadText(outDir.Join(name)), want) << name;
    }
}

// A volume that is not there ends the run with a fatal error that names it, whatever the
// volume size and wherever the volume is needed: in the middle of a member, for a member's
// local header, for the directory. Nothing after it is extracted.
TEST(ArchiveKinds, MissingVolumeIsAFatalErrorNamingIt) {
    struct Case {
        const char* kind;
        const char* missing;
    };
    const Case cases[] = {
        {"big-64k", "setup.z02"},   // inside big.bin, at a multiple of 8 KiB
        {"big-70k", "setup.z02"},   // inside big.bin, elsewhere
        {"big-64k", "setup.z01"},   // the first member's local header
        {"many-64k", "setup.z03"},  // where the directory starts
        {"many-64k", "setup.z05"},  // where it runs on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " without " + c.missing);
        TempDir moduleDir, outDir;
        MakeSplitInstaller(c.kind, moduleDir, c.missing);
        // On eight threads as on one: the run stops with the line naming the volume, its last.
        const Outcome o = Extract(moduleDir.Join("setup.exe"), outDir.path());
        EXPECT_EQ(o.exitCode, FatalError);
        EXPECT_TRUE(gErrorState.stopped);
        ASSERT_FALSE(gErrorLines.empty());
        const std::string& last = gErrorLines.back();
        EXPECT_EQ(last.rfind("Cannot open ", 0), 0u) << last;
        EXPECT_NE(last.find(c.missing), std::string::npos) << last;
        EXPECT_FALSE(PathExists(outDir.Join("z.txt")));
    }
}

// 7-Zip cuts one archive into pieces (setup.zip.001, ...) that are not volumes: joined behind
// the module they are one archive and install; the last piece alone is a damaged archive,
// refused before anything is installed.
TEST(ArchiveKinds, SevenZipPieces) {
    const std::string from = FixturePath("split/7z-64k/");
    Bytes joined = ProgramStandIn(7000), piece;
    int pieces = 0;
    for (int i = 1;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "setup.zip.%03d", i);
        if (!ReadWholeFile(from + name, &piece)) break;
        joined = Concat(joined, piece);
        ++pieces;
    }
    ASSERT_GE(pieces, 3);
    {
        TempDir moduleDir, outDir;
        ASSERT_TRUE(WriteWholeFile(moduleDir.Join("setup.exe"), joined));
        Outcome o = Extract(moduleDir.Join("setup.exe"), outDir.path());
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_TRUE(gErrorLines.empty());
        for (const char* name : {"a.txt", "big.bin", "z.txt"}) {
            Bytes want, got;
            ASSERT_TRUE(ReadWholeFile(FixturePath(std::string("split/three/") + name), &want));
            ASSERT_TRUE(ReadWholeFile(outDir.Join(name), &got)) << name;
            EXPECT_TRUE(want == got) << name;
        }
    }
    {
        TempDir moduleDir, outDir;
        ASSERT_TRUE(
            WriteWholeFile(moduleDir.Join("setup.exe"), Concat(ProgramStandIn(7000), piece)));
        Outcome o = Extract(moduleDir.Join("setup.exe"), outDir.path());
        EXPECT_EQ(o.exitCode, CrcError);
        EXPECT_EQ(gErrorLines, std::vector<std::string>{"The archive is corrupt"});
        EXPECT_TRUE(ListTree(outDir.path()).empty());
    }
}

// Python's zipfile writes exactly 65535 members without a ZIP64 record: the count in the end
// record is the marker value, and it stands as it is.
TEST(ArchiveKinds, Exactly65535MembersWithoutZip64) {
#ifdef _WIN32
    // Wine creates files in one folder in time that grows with the folder (an hour for these);
    // the reading of the end record is the same code in both builds, and the hand-built marker
    // count of EndRecordTest runs in both.
    GTEST_SKIP() << "65535 files in one folder under Wine";
#endif
    TempDir outDir;
    Outcome o = ExtractFixture("split/py-65535.zip", outDir);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(gErrorLines.empty());
    EXPECT_EQ(ListTree(outDir.path()).size(), 65535u);
    EXPECT_TRUE(PathExists(outDir.Join(NativeSeparators("d/65534.txt"))));
}

// Info-ZIP zip reading a pipe writes one member named "-" and a ZIP64 end record before the
// ordinary one.
TEST(ArchiveKinds, MemberReadFromAPipe) {
    TempDir outDir;
    Outcome o = ExtractFixture("tools/zip-pipe-in.zip", outDir);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(gErrorLines.empty());
    EXPECT_EQ(ListTree(outDir.path()), std::vector<std::string>{"-"});
    Bytes got, want;
    ASSERT_TRUE(ReadWholeFile(outDir.Join("-"), &got));
    ASSERT_TRUE(ReadWholeFile(SourceTreePath("readme.txt"), &want));
    EXPECT_TRUE(got == want);
}

// ---------------------------------------------------------------------------------------
// Hand-built archives.

const uint16_t kDate = DosDate(2021, 7, 14);
const uint16_t kTime = DosTime(9, 41, 26);

ZipMember Member(const std::string& name, const std::string& text) {
    ZipMember m = StoredMember(name, text);
    m.dosDate = kDate;
    m.dosTime = kTime;
    return m;
}

ZipArchive ThreeMembers() {
    ZipArchive a;
    a.prefix = ProgramStandIn(5000);
    a.members = {Member("one.txt", "first member\n"), Member("dir/two.txt", "second member\n"),
                 Member("three.txt", "third member\n")};
    return a;
}

const std::vector<std::pair<std::string, std::string>> kThreeFiles = {
    {"dir/two.txt", "second member\n"},
    {"one.txt", "first member\n"},
    {"three.txt", "third member\n"}};

struct HandCase {
    const char* what;
    std::function<Bytes()> module;
    std::vector<std::pair<std::string, std::string>> files;  // sorted by name
    int result;
    int exitCode;
    const char* errorLine;  // every error line reads this; null: none at all
};

const HandCase kHandCases[] = {
    {"three members, offsets from the archive's start", [] { return BuildZip(ThreeMembers()); },
     kThreeFiles, 0, 0, nullptr},
    {"three members, offsets from the file's start",
     [] {
         ZipArchive a = ThreeMembers();
         a.offsetsFromFileStart = true;
         return BuildZip(a);
     },
     kThreeFiles, 0, 0, nullptr},
    {"wrong entry count in the end record",
     [] {
         ZipArchive a = ThreeMembers();
         a.totalEntries = 4;  // says 4, has 3
         return BuildZip(a);
     },
     kThreeFiles, 3, 3, "The archive is corrupt"},
    {"other bytes between directory and end record, offsets from the file's start",
     [] {
         ZipArchive a = ThreeMembers();
         a.offsetsFromFileStart = true;
         a.afterDirectory = Bytes(30, 0x11);  // 30 bytes no reader knows
         return BuildZip(a);
     },
     kThreeFiles, 2, 3, "The archive is corrupt"},
    {"directory offsets from the archive's start, local offsets from the file's start",
     [] {
         ZipArchive a = ThreeMembers();
         // Short, so that the doubly adjusted first offset still lies inside the file.
         a.prefix = ProgramStandIn(100);
         ZipLayout lay;
         BuildZip(a, &lay);
         for (size_t i = 0; i < a.members.size(); ++i) {
             // says the file's offset, while the directory counts from the archive's start
             a.members[i].localOffset = static_cast<uint32_t>(lay.localHeaders[i]);
         }
         Bytes out = BuildZip(a);
         EXPECT_NE(out[200], 'P');  // no local header where the first one is looked for
         return out;
     },
     kThreeFiles, 2, 3, "The archive is corrupt"},
    {"end signature across an 8 KiB boundary",
     [] {
         ZipArchive a = ThreeMembers();
         a.prefix.clear();
         ZipLayout lay;
         BuildZip(a, &lay);
         // "P" lands at 16383, "K" 5 6 at 16384 to 16386.
         a.prefix = ProgramStandIn(16383 - lay.endRecord);
         Bytes out = BuildZip(a, &lay);
         EXPECT_EQ(lay.endRecord, 16383u);
         return out;
     },
     kThreeFiles, 0, 0, nullptr},
    {"archive comment holding an end record of an empty archive",
     [] {
         ZipArchive a = ThreeMembers();
         // The copy nearest the end of the file is the one taken: it describes no members.
         a.comment = std::string("note ") + "PK\x05\x06" + std::string(18, '\0');
         return BuildZip(a);
     },
     {},
     1,
     1,
     nullptr},
    {"members whose names reach out of the destination",
     [] {
         ZipArchive a;
         a.prefix = ProgramStandIn(3000);
         a.members = {Member("..\\..\\Windows\\x.dll", "x"), Member("C:\\x\\y.txt", "y"),
                      Member("\\\\server\\share\\z.txt", "z"), Member("a\\..\\..\\b", "b"),
                      Member("ab:c.txt", "c")};
         return BuildZip(a);
     },
     {{"Windows/x.dll", "x"}, {"ab_c.txt", "c"}, {"b", "b"}, {"x/y.txt", "y"}, {"z.txt", "z"}},
     0,
     0,
     nullptr},
    {"members whose name part begins with __zeq_",
     [] {
         ZipArchive a;
         a.prefix = ProgramStandIn(3000);
         a.members = {Member("__zeq_setup.txt", "hidden"), Member("keep.txt", "kept"),
                      Member("sub/__ZEQ_X.txt", "hidden too")};
         return BuildZip(a);
     },
     {{"keep.txt", "kept"}},
     0,
     0,
     nullptr},
    {"nothing but __zeq_ members",
     [] {
         ZipArchive a;
         a.prefix = ProgramStandIn(3000);
         a.members = {Member("__zeq_a", "a"), Member("dir/__zeq_b.txt", "b")};
         return BuildZip(a);
     },
     {},
     11,
     1,
     nullptr},
    {"ZIP64 sizes, offsets and end record",
     [] {
         ZipArchive a = ThreeMembers();
         for (ZipMember& m : a.members) m.zip64 = true;
         a.zip64End = true;
         return BuildZip(a);
     },
     kThreeFiles, 0, 0, nullptr},
    {"a ZIP64 end record before an end record without marker values",
     [] {
         ZipArchive a = ThreeMembers();
         a.zip64End = true;
         a.zip64Markers = false;
         return BuildZip(a);
     },
     kThreeFiles, 0, 0, nullptr},
    {"Deflate data and a data descriptor",
     [] {
         ZipArchive a = ThreeMembers();
         ZipMember& m = a.members[1];
         m.plain = m.data;
         m.data = DeflateStoredBlocks(m.plain);
         m.method = 8;
         m.flags = 0x08;  // the local header says 0 for CRC and sizes
         m.writeDescriptor = true;
         return BuildZip(a);
     },
     kThreeFiles, 0, 0, nullptr},
    {"a member with a wrong CRC among good ones",
     [] {
         ZipArchive a = ThreeMembers();
         a.members[0].crc = 0x12345678;  // says 0x12345678, the data has another
         return BuildZip(a);
     },
     {{"dir/two.txt", "second member\n"}, {"three.txt", "third member\n"}},
     2,
     3,
     "CRC failed in one.txt"},
};

TEST(ArchiveKinds, HandBuiltArchives) {
    for (const HandCase& c : kHandCases) {
        SCOPED_TRACE(c.what);
        TempDir moduleDir, outDir;
        ASSERT_TRUE(WriteWholeFile(moduleDir.Join("setup.exe"), c.module()));
        Outcome o = Extract(moduleDir.Join("setup.exe"), outDir.path());
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.exitCode, c.exitCode);
        if (c.errorLine) {
            EXPECT_FALSE(gErrorLines.empty());
            for (const std::string& l : ErrorLinesWithSlashes()) EXPECT_EQ(l, c.errorLine);
        } else {
            EXPECT_TRUE(gErrorLines.empty()) << gErrorLines.front();
        }
        std::vector<std::string> names;
        for (const auto& f : c.files) names.push_back(f.first);
        EXPECT_EQ(ListTree(outDir.path()), names);
        for (const auto& f : c.files) {
            EXPECT_EQ(ReadText(outDir.Join(f.first)), f.second) << f.first;
        }
    }
}

// Traditional encryption: the check byte is the CRC's top byte, or the time's when a data
// descriptor follows the data. Four larger members behind them are decrypted by the helpers
// ahead of their workers with threads; damaged, the second of them has one byte of its data
// flipped halfway, which spoils everything the cipher gives after it.
Bytes LargePlain(int n) {
    Bytes b(300000 + static_cast<size_t>(n) * 4099);
    uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(n + 1);
    for (uint8_t& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(x >> 23);
    }
    return b;
}

ZipArchive EncryptedMembers(bool damaged = false) {
    ZipArchive a;
    a.prefix = ProgramStandIn(4000);
    ZipMember plainCheck = Member("crc-checked.txt", "");
    plainCheck.plain = {'o', 'n', 'e', '\n'};
    plainCheck.flags = 0x01;
    plainCheck.data =
        EncryptTraditional("secret", plainCheck.plain, ZipCrc32(plainCheck.plain) >> 24, 7);
    ZipMember timeCheck = Member("time-checked.txt", "");
    timeCheck.plain = Bytes(70000, 'w');
    timeCheck.method = 8;
    timeCheck.flags = 0x01 | 0x08;
    timeCheck.writeDescriptor = true;
    timeCheck.data = EncryptTraditional("secret", DeflateStoredBlocks(timeCheck.plain),
                                        static_cast<uint8_t>(timeCheck.dosTime >> 8), 9);
    a.members = {plainCheck, timeCheck};
    for (int i = 1; i <= 4; ++i) {
        ZipMember large = Member("large-" + std::to_string(i) + ".bin", "");
        large.plain = LargePlain(i);
        large.flags = 0x01;
        large.method = i == 4 ? 8 : 0;
        large.data =
            EncryptTraditional("secret", i == 4 ? DeflateStoredBlocks(large.plain) : large.plain,
                               ZipCrc32(large.plain) >> 24, static_cast<uint8_t>(i));
        if (damaged && i == 2) large.data[large.data.size() / 2] ^= 0x40;
        a.members.push_back(large);
    }
    return a;
}

TEST(ArchiveKinds, TraditionalEncryption) {
    struct Case {
        const char* password;
        bool damaged;
        int result;
        int exitCode;
        std::vector<std::string> files;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> all = {"crc-checked.txt", "large-1.bin", "large-2.bin",
                                          "large-3.bin",     "large-4.bin", "time-checked.txt"};
    const Case cases[] = {
        {"secret", false, 0, 0, all, {}},
        // Every member reached failed its password check.
        {"wrong",
         false,
         82,
         1,
         {},
         {"Wrong password for crc-checked.txt", "Wrong password for time-checked.txt",
          "Wrong password for large-1.bin", "Wrong password for large-2.bin",
          "Wrong password for large-3.bin", "Wrong password for large-4.bin"}},
        {"secret",
         true,
         2,
         3,
         {"crc-checked.txt", "large-1.bin", "large-3.bin", "large-4.bin", "time-checked.txt"},
         {"CRC failed in the encrypted file large-2.bin (wrong password ?)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + (c.damaged ? ", damaged" : ""));
        TempDir moduleDir, outDir;
        ASSERT_TRUE(
            WriteWholeFile(moduleDir.Join("setup.exe"), BuildZip(EncryptedMembers(c.damaged))));
        Outcome o = Extract(moduleDir.Join("setup.exe"), outDir.path(), c.password);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(gErrorLines, c.lines);
        EXPECT_EQ(ListTree(outDir.path()), c.files);
        for (const std::string& f : c.files) {
            Bytes got;
            ASSERT_TRUE(ReadWholeFile(outDir.Join(f), &got)) << f;
            if (f == "crc-checked.txt") EXPECT_EQ(ReadText(outDir.Join(f)), "one\n");
            if (f == "time-checked.txt") EXPECT_TRUE(got == Bytes(70000, 'w'));
            if (f[0] == 'l') EXPECT_TRUE(got == LargePlain(f[6] - '0')) << f;
        }
    }
}

// Folder members get their own times once every file is in them; MS-DOS attributes from a
// DOS host reach the files.
TEST(ArchiveKinds, FolderMembersTimesAndAttributes) {
    ZipArchive a;
    a.prefix = ProgramStandIn(2000);
    ZipMember dir = Member("dir/", "");
    dir.dosDate = DosDate(2019, 2, 3);
    dir.dosTime = DosTime(4, 5, 6);
    dir.externalAttributes = 0x10;
    // No trailing slash: the directory attribute from a DOS host makes it a folder.
    ZipMember bare = Member("bare", "");
    bare.dosDate = DosDate(2018, 12, 24);
    bare.dosTime = DosTime(18, 0, 0);
    bare.externalAttributes = 0x10;
    ZipMember inner = Member("dir/inner.txt", "inside\n");
    inner.dosDate = DosDate(2020, 5, 6);
    inner.dosTime = DosTime(7, 8, 10);
    ZipMember readOnly = Member("dir/ro.txt", "read only\n");
    readOnly.externalAttributes = 0x21;  // read-only and archive
    a.members = {dir, bare, inner, readOnly};

    TempDir moduleDir, outDir;
    ASSERT_TRUE(WriteWholeFile(moduleDir.Join("setup.exe"), BuildZip(a)));
    Outcome o = Extract(moduleDir.Join("setup.exe"), outDir.path());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(gErrorLines.empty());

    struct Want {
        const char* path;
        const ZipMember& member;
        bool folder;
        bool readOnly;
    };
    const Want wants[] = {{"dir", dir, true, false},
                          {"bare", bare, true, false},
                          {"dir/inner.txt", inner, false, false},
                          {"dir/ro.txt", readOnly, false, true}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.path);
        PathInfo info = InspectPath(outDir.Join(w.path));
        ASSERT_TRUE(info.exists);
        EXPECT_EQ(info.isFolder, w.folder);
        EXPECT_EQ(info.readOnly, w.readOnly);
        EXPECT_LE(
            std::llabs(info.modified - LocalDosTimeToUnix(w.member.dosDate, w.member.dosTime)), 2);
    }
    EXPECT_EQ(ReadText(outDir.Join("dir/inner.txt")), "inside\n");
}

}  // namespace
