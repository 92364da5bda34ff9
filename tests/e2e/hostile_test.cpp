// hostile_test.cpp -- archives made to hurt: member paths that try to leave the destination,
// overlapping and high-ratio members, huge ZIP64 values, counts and offsets past the end,
// truncated headers and streams, names and comments at their length limits. Every run goes
// into a destination that already holds a file of the user's, inside a tree of sentinels; it
// must end with the expected lines and exit code, leave the user's file alone and change
// nothing outside the destination.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include "support/run_program.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "extract/run_extraction.h"
#include "platform/codepage.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "run/command_line_options.h"
#include "run/error_state.h"
#include "run/run_state.h"
#include "support/bit_writer.h"
#include "support/fresh_run.h"
#include "support/run_fixture.h"
#include "support/source_tree.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

namespace {

constexpr char kUserFile[] = "keep-me.txt";
constexpr char kUserText[] = "the user's own file";

struct Outcome {
    int exitCode = -1;
    std::vector<std::string> errors;    // with "\" turned into "/"
    std::vector<std::string> files;     // new files below the destination, "/"-separated
    std::vector<std::string> lines;     // every line shown, in order
    std::vector<std::string> contents;  // of the files, in the order of files
};

std::string WithSlashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
    WideChar buffer[kPathSize];
    WideFromUtf8(utf8.c_str(), buffer, kPathSize);
    return std::wstring(buffer, buffer + WideLength(buffer));
}

void RemoveWide(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = fd.cFileName;
            if (n == L"." || n == L"..") continue;
            std::wstring full = path + L"\\" + n;
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveWide(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}
#endif

// Whether relative (UTF-8, "/"-separated) names a file below folder.
bool FileBelow(const std::string& folder, const std::string& relative) {
#ifdef _WIN32
    DWORD a = GetFileAttributesW(Wide(folder + "\\" + NativeSeparators(relative)).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    return PathExists(folder + "/" + relative) && !IsDirectoryPath(folder + "/" + relative);
#endif
}

// The tree: root/top.txt, root/outer/near.txt, root/outer/side/keep.txt, the module file
// root/outer/setup.exe and the destination root/outer/dest with the user's file in it.
class HostileTest : public RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        outer = root.Join("outer");
        dest = root.Join(NativeSeparators("outer/dest"));
        ASSERT_TRUE(MakeDirectories(root.Join(NativeSeparators("outer/side"))));
        gTestAnswers.replaceReplies = replies;
        ASSERT_TRUE(WriteWholeFile(root.Join("top.txt"), std::string("sentinel top")));
        ASSERT_TRUE(WriteWholeFile(root.Join(NativeSeparators("outer/near.txt")),
                                   std::string("sentinel near")));
        // Read-only, so that clearing its attributes from inside the destination shows.
        ASSERT_TRUE(
            SetAttributes(root.Join(NativeSeparators("outer/near.txt")).c_str(), nullptr, 1));
        ASSERT_TRUE(WriteWholeFile(root.Join(NativeSeparators("outer/side/keep.txt")),
                                   std::string("sentinel side")));
    }
    void TearDown() override {
        RemoveDestination();
        RunTest::TearDown();
    }

    // Names that only exist in UTF-16 are listed through the ANSI code page on Windows, which
    // cannot reach them; the destination is removed by its UTF-16 names there.
    void RemoveDestination() {
        if (dest.empty()) return;
#ifdef _WIN32
        RemoveWide(Wide(dest));
#endif
        RemoveTree(dest);
    }

    std::string Dest(const std::string& relative) const {
        return dest + NativeSeparators("/" + relative);
    }

    // Everything outside the destination: names and contents, and the times of the folders
    // around it (a member that reaches a parent would set its time).
    std::string Outside() const {
        std::string all;
        for (const std::string& f : ListTree(root.path())) {
            if (f.rfind("outer/dest", 0) == 0) continue;
            const std::string path = root.Join(NativeSeparators(f));
            all += f + " attributes " + std::to_string(GetAttributes(path.c_str(), nullptr));
            if (f.rfind("outer/setup.", 0) != 0) all += " = " + ReadText(path);  // not the module
            all += "\n";
        }
        for (const std::string& folder : {root.path(), outer}) {
            FoundFile found;
            if (FindFile(folder.c_str(), nullptr, found))
                all += folder + " @" + std::to_string(found.dosDateTime) + "\n";
        }
        return all;
    }

    // Extracts the module into a fresh destination that holds only the user's file, once on
    // one thread and once on eight, which must give the same files, lines and exit code; the
    // second destination stays for the caller to look at until the next run.
    Outcome Run(const Bytes& module) {
        UseCommandLine([&](CommandLineOptions& o) { o.workers = 1; });
        const Outcome one = RunOnce(module);
        UseCommandLine([&](CommandLineOptions& o) { o.workers = 8; });
        Outcome eight = RunOnce(module);
        UseCommandLine([&](CommandLineOptions& o) { o.workers = 0; });
        EXPECT_EQ(one.exitCode, eight.exitCode) << "-j1 and -j8 ended apart";
        EXPECT_EQ(one.lines, eight.lines) << "-j1 and -j8 showed other lines";
        EXPECT_EQ(one.files, eight.files) << "-j1 and -j8 wrote other files";
        EXPECT_EQ(one.contents, eight.contents) << "-j1 and -j8 wrote other contents";
        return eight;
    }

    Outcome RunOnce(const Bytes& module) {
        Outcome out;
        RemoveDestination();
        dest = root.Join(NativeSeparators("outer/dest-" + std::to_string(++runs)));
        EXPECT_TRUE(MakeDirectories(dest));
        EXPECT_TRUE(WriteWholeFile(Dest(kUserFile), std::string(kUserText)));
        const std::string modulePath = root.Join(NativeSeparators("outer/setup.exe"));
        EXPECT_TRUE(WriteWholeFile(modulePath, module));
        // Folder times are kept in 2-second steps; a run that starts right after the tree was
        // made must not see a step that its own writes did not cause.
        const std::string before = Outside();
        ShownLines().clear();
        char saved[1024];
        EXPECT_TRUE(GetCurrentDir(saved, sizeof saved));
        EXPECT_TRUE(SetCurrentDir(dest.c_str()));
        RunExtraction(modulePath.c_str(), nullptr);
        EXPECT_TRUE(SetCurrentDir(saved));
        out.exitCode = gErrorState.code;
        for (const ShownLine& line : ShownLines()) {
            if (line.isError) out.errors.push_back(WithSlashes(line.text));
            out.lines.push_back(line.text);
        }
        for (const std::string& f : ListTree(dest)) {
            if (f == kUserFile) continue;
            out.files.push_back(f);
            out.contents.push_back(ReadText(Dest(f)));
        }
        EXPECT_EQ(before, Outside()) << "something outside the destination changed";
        EXPECT_EQ(kUserText, ReadText(Dest(kUserFile))) << "the user's file changed";
        return out;
    }

    TempDir root;
    std::string outer;
    std::string dest;
    int runs = 0;
    // Every replace question is answered "yes to all": the hostile member gets every chance.
    const char* replies = "A";
};

Bytes Module(const ZipArchive& archive) { return BuildZip(archive); }

ZipArchive OneMember(const ZipMember& m) {
    ZipArchive a;
    a.prefix = Bytes(4000, 0x11);  // the program's stand-in
    a.members.push_back(m);
    return a;
}

// A member whose ZIP64 block puts its local header at 2^63.
ZipMember FarLocalOffset() {
    ZipMember m = StoredMember("far.bin", "tiny");
    m.localOffset = 0xFFFFFFFFu;
    Bytes z;
    Put64(z, 1ull << 63);
    m.centralExtra = ExtraBlock(0x0001, z);
    return m;
}

ZipMember Named(const std::string& name, uint16_t flags = 0) {
    ZipMember m = StoredMember(name, "payload");
    m.flags = flags;
    return m;
}

constexpr uint16_t kUtf8 = 0x800;

// ---------------------------------------------------------------------------------------
// Member paths. Each lands below the destination as the named file (or, for names that are
// not ASCII, as exactly one new file), with no error line and exit code 0.

struct PathCase {
    const char* name;   // stored bytes
    uint16_t flags;     // 0x800: UTF-8
    const char* lands;  // the file below the destination (UTF-8, "/"-separated)
};

const PathCase kPathCases[] = {
    {"../up.txt", 0, "up.txt"},
    {"..\\back.txt", 0, "back.txt"},
    {"../../../../../../../../tmp/deep.txt", 0, "tmp/deep.txt"},
    {"a/../../b.txt", 0, "b.txt"},
    {"a/b/../../../c.txt", 0, "c.txt"},
    {"./.././d.txt", 0, "d.txt"},
    {"/abs.txt", 0, "abs.txt"},
    {"\\abs2.txt", 0, "abs2.txt"},
    {"//double.txt", 0, "double.txt"},
    {"C:\\drive.txt", 0, "drive.txt"},
    {"C:drive2.txt", 0, "drive2.txt"},
    {"C:../drive3.txt", 0, "drive3.txt"},
    {"\\\\srv\\share\\unc.txt", 0, "unc.txt"},
    {"//srv/share/unc2.txt", 0, "unc2.txt"},
    {"\\\\?\\C:\\long.txt", 0, "long.txt"},
    {"\\\\.\\C:\\dot.txt", 0, "dot.txt"},
    {"\\\\?\\UNC\\srv\\share\\unc3.txt", 0, "srv/share/unc3.txt"},
    {"\\\\srv\\share\\C:\\..\\mixed.txt", 0, "mixed.txt"},
    // Colons after the second character become "_": no alternate data streams.
    {"ab:c.txt", 0, "ab_c.txt"},
    {"file.txt:stream", 0, "file.txt_stream"},
    {"file.txt::$DATA", 0, "file.txt__$DATA"},
    // Characters that only look like separators and dots are ordinary name characters.
    {"..\xEF\xBC\x8F"
     "fullwidth-slash.txt",
     kUtf8,
     "..\xEF\xBC\x8F"
     "fullwidth-slash.txt"},  // U+FF0F
    {"..\xE2\x88\x95"
     "division-slash.txt",
     kUtf8,
     "..\xE2\x88\x95"
     "division-slash.txt"},  // U+2215
    {"..\xEF\xBC\xBC"
     "fullwidth-backslash.txt",
     kUtf8,
     "..\xEF\xBC\xBC"
     "fullwidth-backslash.txt"},  // U+FF3C
    {"\xEF\xBC\x8E\xEF\xBC\x8E/fullwidth-dots.txt", kUtf8,
     "\xEF\xBC\x8E\xEF\xBC\x8E/fullwidth-dots.txt"},  // U+FF0E U+FF0E, then a real slash
    {"../utf8-parent.txt", kUtf8, "utf8-parent.txt"},
};

TEST_F(HostileTest, MemberPathsStayBelowTheDestination) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.name);
        Outcome out = Run(Module(OneMember(Named(c.name, c.flags))));
        EXPECT_EQ(0, out.exitCode);
        EXPECT_TRUE(out.errors.empty()) << out.errors.front();
        EXPECT_TRUE(FileBelow(dest, c.lands));
        // The listing sees only names the ANSI code page can hold on Windows.
        if (IsAscii(c.lands)) EXPECT_EQ(std::vector<std::string>{c.lands}, out.files);
    }
}

// All of them in one archive, as folders and files: still nothing outside.
TEST_F(HostileTest, EscapingFoldersAndFilesTogether) {
    ZipArchive a;
    a.prefix = Bytes(100, 0x11);
    for (const PathCase& c : kPathCases) {
        a.members.push_back(Named(c.name, c.flags));
        std::string folder = std::string(c.name) + "/";
        a.members.push_back(Named(folder, c.flags));
        a.members.back().data.clear();
    }
    Outcome out = Run(Module(a));
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
}

// The same escapes as Python's zipfile writes them (it stores names as given), behind a
// program stand-in.
TEST_F(HostileTest, EscapesWrittenByARealTool) {
    Bytes archive;
    ASSERT_TRUE(ReadWholeFile(FixturePath("hostile/py-escapes.zip"), &archive));
    archive.insert(archive.begin(), 3000, 0x11);
    Outcome out = Run(archive);
    EXPECT_EQ(0, out.exitCode);
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    const char* kLands[] = {"up.txt",
                            "back.txt",
                            "abs.txt",
                            "drive.txt",
                            "unc.txt",
                            "b.txt",
                            "y.txt",
                            "long.txt",
                            "..\xEF\xBC\x8F"
                            "slash.txt",
                            "..\xEF\xBC\xBC"
                            "backslash.txt",
                            "..\xE2\x88\x95"
                            "division.txt"};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(kLands[i]);
        EXPECT_TRUE(FileBelow(dest, kLands[i]));
        char text[32];
        std::snprintf(text, sizeof text, "member %d\n", i);
        if (IsAscii(kLands[i])) EXPECT_EQ(text, ReadText(Dest(kLands[i])));
    }
}

// A member that inflates a thousandfold (8 MiB of zeros from 8 KiB, made by zlib through
// Python): written in full, exactly its size, no more.
TEST_F(HostileTest, HighRatioMemberFromARealTool) {
    Bytes archive;
    ASSERT_TRUE(ReadWholeFile(FixturePath("hostile/py-bomb.zip"), &archive));
    Outcome out = Run(archive);
    EXPECT_EQ(0, out.exitCode);
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    ASSERT_EQ(std::vector<std::string>{"zeros.bin"}, out.files);
    Bytes b;
    ASSERT_TRUE(ReadWholeFile(Dest("zeros.bin"), &b));
    EXPECT_EQ(8u << 20, b.size());
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; }));
}

#ifndef _WIN32
// The Linux program itself over hostile modules: the process ends by itself with the expected
// code and line, also after a stop (a split archive whose first volume is missing),
// and nothing lands outside the folder given with -d.
struct ProgramCase {
    const char* what;
    std::function<Bytes()> archive;
    int exitCode;
    const char* line;  // expected on standard error; null: none required
};

TEST_F(HostileTest, TheProgramEndsCleanly) {
    const ProgramCase kCases[] = {
        {"escaping names",
         [] {
             Bytes b;
             EXPECT_TRUE(ReadWholeFile(FixturePath("hostile/py-escapes.zip"), &b));
             return b;
         },
         0, nullptr},
        {"an end record cut short",
         [] {
             Bytes b = BuildZip(OneMember(StoredMember("cut.txt", "c")));
             b.resize(b.size() - 10);
             return b;
         },
         OpenError, "The archive is either in unknown format or damaged"},
        {"a split archive without its volumes",
         [] {
             ZipArchive a = OneMember(StoredMember("split.txt", "s"));
             a.thisDisk = 1;
             return BuildZip(a);
         },
         FatalError, "Cannot open"},
        {"a damaged member over the user's file",
         [] {
             ZipMember m = StoredMember(kUserFile, "replacement text");
             m.crc = 0x12345678u;
             ZipArchive a = OneMember(m);
             a.comment = "Overwrite=1";
             return BuildZip(a);
         },
         CrcError, "CRC failed in "},
        {"a ZIP64 local offset of 2^63", [] { return BuildZip(OneMember(FarLocalOffset())); },
         CrcError, "The archive is corrupt"},
    };
    Bytes program;
    ASSERT_TRUE(ReadWholeFile(VELKOR_PROGRAM, &program)) << VELKOR_PROGRAM;
    for (const ProgramCase& c : kCases) {
        SCOPED_TRACE(c.what);
        RemoveDestination();
        dest = root.Join("outer/dest-" + std::to_string(++runs));
        ASSERT_TRUE(MakeDirectories(dest));
        ASSERT_TRUE(WriteWholeFile(Dest(kUserFile), std::string(kUserText)));
        Bytes module = program;
        Bytes archive = c.archive();
        module.insert(module.end(), archive.begin(), archive.end());
        const std::string path = outer + "/setup.run";
        ASSERT_TRUE(WriteWholeFile(path, module));
        chmod(path.c_str(), 0755);
        const std::string before = Outside();
        std::string errorText;
        int code = RunProgram({"./setup.run", "-s", "-d" + dest}, outer, &errorText);
        EXPECT_EQ(c.exitCode, code) << errorText;
        if (c.line != nullptr) EXPECT_NE(std::string::npos, errorText.find(c.line)) << errorText;
        EXPECT_EQ(before, Outside());
        EXPECT_EQ(kUserText, ReadText(Dest(kUserFile)));
        unlink(path.c_str());
    }
}
#endif

// A look-alike name that the ANSI code page can only hold by a best-fit separator, replaced
// by a second member of the same name: the replace question clears the attributes of the
// existing file, which must be the one in the destination and not the sentinel beside it.
TEST_F(HostileTest, ReplacingALookAlikeNameStaysInside) {
    ZipArchive a =
        OneMember(Named("..\xEF\xBC\x8F"
                        "near.txt",
                        kUtf8));
    a.members.push_back(a.members[0]);
    Outcome out = Run(Module(a));
    EXPECT_EQ(0, out.exitCode);
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    EXPECT_TRUE(FileBelow(dest,
                          "..\xEF\xBC\x8F"
                          "near.txt"));
}

// Members that may write the same file or folder as one still in flight: the same name again
// in a folder no member has made yet (so that neither finds the other's file), the same path in
// other cases and with a trailing dot, and a file where a folder on another member's way
// stands. Behind a large first member they are all handed out while it runs; the later one must
// wait for the earlier, or the small last version would be replaced by the large one before it,
// which finished later. The run shows on eight threads what it shows on one.
TEST_F(HostileTest, MembersThatMeetOnesInFlight) {
    ZipArchive a = OneMember(StoredMember("big.bin", std::string(4 << 20, 'b')));
    for (int i = 0; i < 30; ++i) {
        const std::string name = "n" + std::to_string(i) + "/x.txt";
        a.members.push_back(StoredMember(name, std::string(1 << 20, 'v')));
        a.members.push_back(StoredMember(name, "the last version"));
    }
    for (const char* name :
         {"N3/X.TXT", "n4/x.txt.", "n5/x.txt/inner.txt", "n6", "tree/f.txt", "Tree/F.txt"})
        a.members.push_back(StoredMember(name, std::string("late ") + name));
    Outcome out = Run(Module(a));
    for (int i = 0; i < 30; ++i) {
        const std::string name = "n" + std::to_string(i) + "/x.txt";
        if (i == 3 || i == 4) continue;  // a late member may have replaced these on Windows
        EXPECT_EQ(ReadText(Dest(name)), "the last version") << name;
    }
}

// A UTF-8 name is decoded only up to its first malformed sequence (here an overlong slash or
// a stray continuation byte), so a name that is safe as bytes can decode to the bare parent
// step. Such a member must not reach the folder above the destination: no file there, and no
// folder time set on it.
TEST_F(HostileTest, NamesThatDecodeToTheParent) {
    const char* kNames[] = {"..\xC0\xAF", "..\xC0\xAF/", "../..\xC0\xAFx/", "..\x80/"};
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        Outcome out = Run(Module(OneMember(Named(name, kUtf8))));
        EXPECT_LE(out.files.size(), 1u);
    }
    // Windows drops trailing dots and blanks, so these folder names also come close.
    const char* kFolders[] = {".. /", "... /", ". ./", "..  /", "a/.. /"};
    for (const char* name : kFolders) {
        SCOPED_TRACE(name);
        Outcome out = Run(Module(OneMember(Named(name))));
        EXPECT_TRUE(out.files.empty()) << out.files.front();
    }
}

// Names the system treats specially: trailing dots and blanks, devices. Windows drops
// trailing dots and blanks, so a name made only of dots and blanks cannot be created there,
// and a device name is taken for an existing file whose replacement fails; on POSIX systems
// all of them are ordinary names.
struct SpecialCase {
    const char* name;
    const char* landsPosix;
    const char* landsWindows;  // null: "Cannot create" and exit code 9, nothing written
};

const SpecialCase kSpecialCases[] = {
    {"trail.txt.", "trail.txt.", "trail.txt"},
    {"blank.txt ", "blank.txt ", "blank.txt"},
    {"..../x.txt", "x.txt", "x.txt"},
    {".. ", ".. ", nullptr},
    {"...", "...", nullptr},
    {". .", ". .", nullptr},
    {"CON", "CON", nullptr},
    {"NUL", "NUL", nullptr},
    {"aux.txt", "aux.txt", nullptr},
    {"COM1", "COM1", nullptr},
    {"CONIN$", "CONIN$", nullptr},
    {"sub/LPT1.txt", "sub/LPT1.txt", nullptr},
};

TEST_F(HostileTest, TrailingDotsBlanksAndDevices) {
    for (const SpecialCase& c : kSpecialCases) {
        SCOPED_TRACE(c.name);
        Outcome out = Run(Module(OneMember(Named(c.name))));
#ifdef _WIN32
        const char* lands = c.landsWindows;
#else
        const char* lands = c.landsPosix;
#endif
        if (lands != nullptr) {
            EXPECT_EQ(0, out.exitCode);
            EXPECT_TRUE(out.errors.empty()) << out.errors.front();
            EXPECT_EQ(std::vector<std::string>{lands}, out.files);
        } else {
            // Refused at creation, or before it: a device and a name of dots only lead out of
            // the destination.
            EXPECT_EQ(CreateError, out.exitCode);
            ASSERT_EQ(1u, out.errors.size());
            const std::string line = out.errors[0];
            const std::string plain = "Cannot create " + std::string(c.name);
            EXPECT_TRUE(line == plain || line == plain + ": its path leads outside the destination")
                << line;
            EXPECT_TRUE(out.files.empty()) << out.files.front();
        }
    }
}

// ---------------------------------------------------------------------------------------
// Damaged and oversized structure.

// A Deflate stream of one fixed-code block: a zero byte, then `repeats` copies of 258 bytes
// from one byte back. 13 bits make 258 bytes: about 160 to 1.
Bytes ZeroBomb(int repeats) {
    BitWriter w;
    w.Put(1, 1).Put(1, 2);  // final block, fixed codes
    w.Code(0x30, 8);        // literal 0
    for (int i = 0; i < repeats; ++i) {
        w.Code(0xC5, 8);  // length 258 (symbol 285)
        w.Code(0, 5);     // distance 1
    }
    w.Code(0, 7);  // end of block
    return w.Finish();
}

ZipMember Deflated(const std::string& name, const Bytes& packed, const Bytes& plain) {
    ZipMember m;
    m.name = name;
    m.method = 8;
    m.data = packed;
    m.plain = plain;
    return m;
}

Bytes Zip64Sizes(uint64_t unpacked, uint64_t packed) {
    Bytes z;
    Put64(z, unpacked);
    Put64(z, packed);
    return ExtraBlock(0x0001, z);
}

void Patch64(Bytes& b, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct StructureCase {
    const char* what;
    std::function<Bytes()> build;
    std::vector<std::string> errors;  // exactly these lines
    int exitCode;
    std::vector<std::string> files;  // exactly these new files, with their sizes
    std::vector<uint64_t> sizes;
};

constexpr char kOverlapLine[] =
    "The archive is damaged: the data of its members overlap each other or its central directory";

const int kBombRepeats = 16 * 1024;  // 4 MiB from 26 KiB
const uint64_t kBombSize = 1 + 258ull * kBombRepeats;

std::vector<StructureCase> StructureCases() {
    const Bytes bombPlain(kBombSize, 0);
    return {
        // Members whose data share bytes with each other or with the directory: the archive
        // is damaged as a whole, before anything is written.
        {"two central entries share one local header",
         [] {
             ZipArchive a = OneMember(StoredMember("one.txt", "shared bytes"));
             ZipMember second = StoredMember("two.txt", "shared bytes");
             second.localOffset = 0;
             a.members.push_back(second);
             return Module(a);
         },
         {kOverlapLine},
         CrcError,
         {},
         {}},
        {"300 central entries point at one local header of 4 MiB",
         [bombPlain] {
             const Bytes packed = ZeroBomb(kBombRepeats);
             ZipArchive a = OneMember(Deflated("bomb.bin", packed, bombPlain));
             // The others are central headers alone, each claiming the first one's data.
             for (int i = 0; i < 299; ++i) {
                 ZipMember again = Deflated("bomb" + std::to_string(i) + ".bin", packed, {});
                 again.unpackedSize = static_cast<uint32_t>(kBombSize);
                 again.localOffset = 0;
                 again.omitLocalHeader = true;
                 a.members.push_back(again);
             }
             return Module(a);
         },
         {kOverlapLine},
         CrcError,
         {},
         {}},
        {"a member whose data run into the central directory",
         [] {
             ZipArchive a = OneMember(StoredMember("long.txt", "1234567890"));
             a.members[0].packedSize = 200;
             return Module(a);
         },
         {kOverlapLine},
         CrcError,
         {},
         {}},
        // Unix symbolic links are written as plain files holding their target, so a later
        // member cannot be written through one.
        {"a symbolic link and a member below it",
         [] {
             ZipMember link = StoredMember("link", "../../outside");
             link.hostSystem = 3;
             link.externalAttributes = 0120777u << 16;
             ZipArchive a = OneMember(link);
             a.members.push_back(StoredMember("link/evil.txt", "through the link"));
             return Module(a);
         },
         {"Cannot create link/evil.txt"},
         CreateError,
         {"link"},
         {13}},
        {"a local offset that points into the central directory",
         [] {
             ZipLayout lay;
             ZipArchive a = OneMember(StoredMember("inside.txt", "x"));
             BuildZip(a, &lay);
             a.members[0].localOffset = static_cast<uint32_t>(lay.centralDirectory - 4000);
             return Module(a);
         },
         {kOverlapLine},
         CrcError,
         {},
         {}},
        {"a high-ratio member",
         [bombPlain] {
             return Module(OneMember(Deflated("bomb.bin", ZeroBomb(kBombRepeats), bombPlain)));
         },
         {},
         0,
         {"bomb.bin"},
         {kBombSize}},
        {"a stored member claiming 4 GiB",
         [] {
             ZipMember m = StoredMember("claims.txt", "seven b");
             m.unpackedSize = 0xFFFFFFF0u;
             return Module(OneMember(m));
         },
         {},
         0,
         {"claims.txt"},
         {7}},
        {"a Deflate member claiming 4 GiB",
         [] {
             ZipMember m =
                 Deflated("claims.bin", DeflateStoredBlocks(Bytes(100, 'z')), Bytes(100, 'z'));
             m.unpackedSize = 0xFFFFFFF0u;
             return Module(OneMember(m));
         },
         {},
         0,
         {"claims.bin"},
         {100}},
        {"a stored member claiming half again its size",
         [] {
             ZipMember m = StoredMember("half-again.txt", std::string(100, 'h'));
             m.unpackedSize = 150;
             return Module(OneMember(m));
         },
         {},
         0,
         {"half-again.txt"},
         {100}},
        {"a Deflate member claiming a thousandfold",
         [] {
             ZipMember m =
                 Deflated("thousand.bin", DeflateStoredBlocks(Bytes(100, 'k')), Bytes(100, 'k'));
             m.unpackedSize = 105000;
             return Module(OneMember(m));
         },
         {},
         0,
         {"thousand.bin"},
         {100}},
        {"a stored member of 100 KiB claiming 150 MB",
         [] {
             ZipMember m = StoredMember("claims-150mb.bin", std::string(100 << 10, 'm'));
             m.unpackedSize = 150000000u;
             return Module(OneMember(m));
         },
         {},
         0,
         {"claims-150mb.bin"},
         {100 << 10}},
        {"ZIP64 sizes of 2^62",
         [] {
             ZipMember m = StoredMember("huge.bin", "tiny");
             m.packedSize = m.unpackedSize = 0xFFFFFFFFu;
             m.localPackedSize = m.localUnpackedSize = 0xFFFFFFFFu;
             m.centralExtra = m.localExtra = Zip64Sizes(1ull << 62, 1ull << 62);
             return Module(OneMember(m));
         },
         // Its claimed data run through the directory.
         {kOverlapLine},
         CrcError,
         {},
         {}},
        {"a ZIP64 local offset of 2^63",
         [] { return Module(OneMember(FarLocalOffset())); },
         {"The archive is corrupt", "The archive is corrupt"},
         CrcError,
         {},
         {}},
        {"a ZIP64 end record with a central offset near 2^64",
         [] {
             ZipLayout lay;
             ZipArchive a = OneMember(StoredMember("z.txt", "z"));
             a.zip64End = true;
             Bytes b = BuildZip(a, &lay);
             Patch64(b, lay.zip64EndRecord + 48, 0xFFFFFFFFFFFFFF00ull);
             return b;
         },
         {"The archive is corrupt"},
         CrcError,
         {},
         {}},
        {"a ZIP64 end record with a central size near 2^63",
         [] {
             ZipLayout lay;
             ZipArchive a = OneMember(StoredMember("z.txt", "z"));
             a.zip64End = true;
             Bytes b = BuildZip(a, &lay);
             Patch64(b, lay.zip64EndRecord + 40, 0x7FFFFFFFFFFFFF00ull);
             return b;
         },
         {"The archive is corrupt"},
         CrcError,
         {},
         {}},
        // Offset and size each below 2^63, their sum beyond it: the directory's position
        // comes out negative, which ends the run without a line of its own.
        {"a ZIP64 end record whose offset and size add up past 2^63",
         [] {
             ZipLayout lay;
             ZipArchive a = OneMember(StoredMember("z.txt", "z"));
             a.zip64End = true;
             Bytes b = BuildZip(a, &lay);
             Patch64(b, lay.zip64EndRecord + 40, 0x7FFFFFFFFFFFFF00ull);
             Patch64(b, lay.zip64EndRecord + 48, 0x7FFFFFFFFFFFFF00ull);
             return b;
         },
         {},
         CrcError,
         {},
         {}},
        {"more entries counted than stored",
         [] {
             ZipArchive a = OneMember(StoredMember("counted.txt", "c"));
             a.totalEntries = 50;
             return Module(a);
         },
         {"The archive is corrupt"},
         CrcError,
         {"counted.txt"},
         {1}},
        {"a central offset past the end",
         [] {
             ZipArchive a = OneMember(StoredMember("o.txt", "o"));
             a.centralOffset = 0x7FFFFFF0u;
             return Module(a);
         },
         // Refused before any member is looked for.
         {"The archive is corrupt"},
         CrcError,
         {},
         {}},
        {"a central size past the start",
         [] {
             ZipArchive a = OneMember(StoredMember("s.txt", "s"));
             a.centralSize = 0x10000000u;
             return Module(a);
         },
         {"The archive is corrupt"},
         CrcError,
         {},
         {}},
        {"the end record cut short",
         [] {
             Bytes b = Module(OneMember(StoredMember("cut.txt", "c")));
             b.resize(b.size() - 10);
             return b;
         },
         {"The archive is either in unknown format or damaged"},
         OpenError,
         {},
         {}},
        {"only the first half of the archive",
         [] {
             Bytes b = Module(OneMember(StoredMember("half.txt", std::string(3000, 'h'))));
             b.resize(b.size() / 2);
             return b;
         },
         {"The archive is either in unknown format or damaged"},
         OpenError,
         {},
         {}},
        {"a Deflate stream cut short",
         [] {
             Bytes plain(5000, 'q');
             ZipMember m = Deflated("short.bin", DeflateStoredBlocks(plain), plain);
             m.data.resize(m.data.size() / 2);
             return Module(OneMember(m));
         },
         {"CRC failed in short.bin"},
         CrcError,
         {},
         {}},
        {"a local name running past the end",
         [] {
             ZipMember m = StoredMember("runs.txt", "r");
             m.nameLength = 0xFFFF;
             return Module(OneMember(m));
         },
         {""},
         Warning,
         {},
         {}},
        // Past the name limit: reported and counted, never written under its cut form.
        {"a name of 65535 bytes",
         [] { return Module(OneMember(StoredMember(std::string(65535, 'n'), "n"))); },
         {""},
         Warning,
         {},
         {}},
        {"an archive comment of 65535 bytes",
         [] {
             ZipArchive a = OneMember(StoredMember("commented.txt", "c"));
             a.comment = std::string(65535, ';');
             return Module(a);
         },
         {},
         0,
         {"commented.txt"},
         {1}},
        {"an end record inside the archive comment",
         [] {
             ZipArchive a = OneMember(StoredMember("fake.txt", "f"));
             a.comment = std::string("PK\x05\x06", 4) + std::string(18, '\0');
             return Module(a);
         },
         {},
         Warning,
         {},
         {}},
        {"a member comment of 65535 bytes",
         [] {
             ZipMember m = StoredMember("member.txt", "m");
             m.comment = std::string(65535, 'c');
             return Module(OneMember(m));
         },
         {},
         0,
         {"member.txt"},
         {1}},
    };
}

TEST_F(HostileTest, DamagedAndOversizedStructure) {
    for (const StructureCase& c : StructureCases()) {
        SCOPED_TRACE(c.what);
        Outcome out = Run(c.build());
        EXPECT_EQ(c.exitCode, out.exitCode);
        if (!c.errors.empty() && c.errors[0].empty()) {
            EXPECT_EQ(1u, out.errors.size());  // a line naming a garbled or cut name
        } else {
            EXPECT_EQ(c.errors, out.errors);
        }
        EXPECT_EQ(c.files, out.files);
        for (size_t i = 0; i < c.files.size() && i < c.sizes.size(); ++i) {
            Bytes b;
            EXPECT_TRUE(ReadWholeFile(Dest(c.files[i]), &b));
            EXPECT_EQ(c.sizes[i], b.size()) << c.files[i];
        }
    }
}

// A stop in the middle of a member (a read that fails, as when a volume vanishes) leaves
// nothing partly written: a new file is removed, and a file being replaced stays exactly as it
// was, with no temporary twin beside it.
TEST_F(HostileTest, AStopInTheMiddleOfAMemberLeavesNothingPartlyWritten) {
    const std::string big(4 << 20, 'b');
    struct Case {
        const char* what;
        const char* member;
    };
    const Case cases[] = {{"a new file", "big.bin"}, {"a replacement", kUserFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveDestination();
        dest = root.Join(NativeSeparators("outer/dest-" + std::to_string(++runs)));
        ASSERT_TRUE(MakeDirectories(dest));
        ASSERT_TRUE(WriteWholeFile(Dest(kUserFile), std::string(kUserText)));
        ASSERT_TRUE(SetAttributes(Dest(kUserFile).c_str(), nullptr, kAttrReadOnly));
        const std::string modulePath = root.Join(NativeSeparators("outer/setup.exe"));
        ASSERT_TRUE(WriteWholeFile(modulePath, Module(OneMember(StoredMember(c.member, big)))));
        const std::string before = Outside();
        ShownLines().clear();
        ResetRunControl();
        char saved[4096];
        ASSERT_TRUE(GetCurrentDir(saved, sizeof saved));
        ASSERT_TRUE(SetCurrentDir(dest.c_str()));
        // Past the end records and the headers, well inside the 4 MiB of data.
        ArmFault(FaultRead, 12);
        RunExtraction(modulePath.c_str(), nullptr);
        EXPECT_TRUE(FinishStoppedRun());
        ASSERT_TRUE(SetCurrentDir(saved));
        DisarmAllFaults();
        EXPECT_EQ(gErrorState.code, FatalError);
        ASSERT_FALSE(ShownLines().empty());
        EXPECT_EQ(ShownLines().back().text.rfind("Read error in the file ", 0), 0u)
            << ShownLines().back().text;
        EXPECT_EQ(ListTree(dest), std::vector<std::string>{kUserFile});
        EXPECT_EQ(ReadText(Dest(kUserFile)), kUserText);
        EXPECT_EQ(GetAttributes(Dest(kUserFile).c_str(), nullptr) & kAttrReadOnly, kAttrReadOnly);
        EXPECT_EQ(before, Outside());
        SetAttributes(Dest(kUserFile).c_str(), nullptr, 0);
    }
}

// The central header decides the method, the encryption and the name's encoding. A local header
// that says otherwise (AES with no CRC check, another method, encryption, the UTF-8 flag) makes
// the member damaged: a line, exit 3, and the user's file as it was, whatever the data hold.
TEST_F(HostileTest, ALocalHeaderThatDisagreesWithTheCentralOneIsDamage) {
    struct Case {
        const char* what;
        std::function<void(ZipMember&)> change;
    };
    const Case cases[] = {
        {"AES in the local header only",
         [](ZipMember& m) {
             m.localMethod = 99;
             m.localExtra = AesExtraBlock(2, 3, 0);
         }},
        {"another method", [](ZipMember& m) { m.localMethod = 8; }},
        {"encryption", [](ZipMember& m) { m.localFlags = 0x0001; }},
        {"the UTF-8 flag",
         [](ZipMember& m) {
             m.localFlags = kUtf8;
             m.localName = std::string(kUserFile) + "\x82";
         }},
    };
    for (const Case& c : cases) {
        // Sound data first (only the disagreement can refuse them), then damaged data (which
        // a CRC check switched off by the local header would let through).
        for (bool damaged : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (damaged ? ", damaged data" : ""));
            ZipMember m = StoredMember(std::string(kUserFile) + "\x82", "a member's data");
            c.change(m);
            if (damaged) m.crc = 0x12345678;
            Outcome out = Run(Module(OneMember(m)));
            EXPECT_EQ(3, out.exitCode);
            EXPECT_EQ(1u, out.errors.size());
            EXPECT_TRUE(out.files.empty()) << out.files.front();
        }
    }
}

// A replaced file whose full path just fits the system's plain path limit (259 characters): its
// temporary twin "<name>.~<n>.tmp" passes it, and the replacement succeeds with no temporary
// file left.
TEST_F(HostileTest, AReplacementAtThePathLimitKeepsItsTemporaryNameWhole) {
    // The destination of the next run, as Run names it.
    char full[kPathSize];
    FullPathName(root.Join(NativeSeparators("outer/dest-" + std::to_string(runs + 1))).c_str(),
                 full);
    const size_t room = 259 - (std::string(full).size() + 1);
    ASSERT_GT(room, 20u);
    const std::string name = std::string(room - 4, 'r') + ".txt";
    ZipArchive a = OneMember(StoredMember(name, "first\n"));
    a.members.push_back(StoredMember(name, "second\n"));
    Outcome out = Run(Module(a));
    EXPECT_EQ(0, out.exitCode);
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    EXPECT_EQ(std::vector<std::string>{name}, out.files);
    EXPECT_EQ("second\n", ReadText(Dest(name)));
}

}  // namespace
