// linux_program_test.cpp -- the Linux program with an archive appended, started as a user
// would start it: files in the folder given by -d, and the exit code.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/source_tree.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

namespace {

// A sanitized program reserves its shadow memory at start and cannot run in a small address
// space at all: the case of exit code 8 needs the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// cat velkor-sfx app.zip > setup.run, made executable.
std::string MakeInstaller(const TempDir& folder, const Bytes& archive) {
    Bytes program;
    EXPECT_TRUE(ReadWholeFile(VELKOR_PROGRAM, &program)) << VELKOR_PROGRAM;
    program.insert(program.end(), archive.begin(), archive.end());
    std::string path = folder.Join("setup.run");
    // A run on threads may hold its program a moment after it ended: a new file, not a rewrite.
    std::remove(path.c_str());
    EXPECT_TRUE(WriteWholeFile(path, program));
    chmod(path.c_str(), 0755);
    return path;
}

struct ProgramRun {
    int exitCode;
    std::string errorText;
};

ProgramRun Install(const TempDir& moduleDir, const std::string& destination) {
    ProgramRun r;
    r.exitCode =
        RunProgram({"./setup.run", "-s", "-d" + destination}, moduleDir.path(), &r.errorText);
    return r;
}

// zip -s 64k: big.bin runs from setup.z01 into setup.z02, which is missing. The run ends as a
// fatal error naming the volume, and leaves no part of big.bin behind: a new file is removed,
// a file it would have replaced stays as it was, and no temporary twin is left. On one thread
// and on eight, where the members after big.bin are in flight when the volume is found missing.
TEST(LinuxProgram, AVolumeMissingMidMemberLeavesNothingHalfWritten) {
    Bytes last, first;
    ASSERT_TRUE(ReadWholeFile(FixturePath("split/big-64k/setup.zip"), &last));
    ASSERT_TRUE(ReadWholeFile(FixturePath("split/big-64k/setup.z01"), &first));
    for (const char* threads : {"-j1", "-j8"})
        for (bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(threads) + (replacing ? " a replacement" : " a new file"));
            TempDir moduleDir, dest;
            MakeInstaller(moduleDir, last);
            ASSERT_TRUE(WriteWholeFile(moduleDir.Join("setup.z01"), first));
            const std::string users = "the user's big.bin\n";
            if (replacing) {
                ASSERT_TRUE(
                    WriteWholeFile(dest.Join("big.bin"), Bytes(users.begin(), users.end())));
            }
            ProgramRun r;
            r.exitCode = RunProgram({"./setup.run", "-s", "-y", threads, "-d" + dest.path()},
                                    moduleDir.path(), &r.errorText);
            EXPECT_EQ(r.exitCode, 2) << r.errorText;
            EXPECT_NE(r.errorText.find("setup.z02"), std::string::npos) << r.errorText;
            std::vector<std::string> expected = {"a.txt"};
            if (replacing) expected.push_back("big.bin");
            EXPECT_EQ(ListTree(dest.path()), expected);
            if (replacing) EXPECT_EQ(ReadText(dest.Join("big.bin")), users);
        }
}

// A file size limit (ulimit -f) makes the write of big.bin fail halfway, which ends the run. The
// members before it stay, big.bin goes, and none after it is left behind, on one thread and on
// eight: there the files after big.bin were already created, and some written, when it failed.
TEST(LinuxProgram, AWriteFailureMidRunLeavesWhatOneThreadLeaves) {
    ZipArchive a;
    std::vector<std::string> before;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "m" + std::to_string(100 + i) + ".txt";
        a.members.push_back(StoredMember(name, "a small member before the big one\n"));
        before.push_back(name);
    }
    a.members.push_back(StoredMember("big.bin", std::string(2 << 20, 'x')));
    for (int i = 0; i < 30; ++i)
        a.members.push_back(StoredMember("n" + std::to_string(100 + i) + ".txt", "after\n"));
    const Bytes archive = BuildZip(a);
    for (const char* threads : {"-j1", "-j8"}) {
        SCOPED_TRACE(threads);
        TempDir moduleDir, dest;
        MakeInstaller(moduleDir, archive);
        // 200 blocks of 512 or of 1024 bytes, as the shell counts them: far below big.bin.
        const std::string command = "trap '' XFSZ; ulimit -f 200; exec ./setup.run -s -y " +
                                    std::string(threads) + " -d" + dest.path();
        std::string errorText;
        const int code = RunProgram({"/bin/sh", "-c", command}, moduleDir.path(), &errorText);
        EXPECT_NE(code, 0) << errorText;
        // The reason is the system's for the failed write, not one left from an earlier call.
        EXPECT_NE(errorText.find("big.bin. Probably the disk is full: File too large"),
                  std::string::npos)
            << errorText;
        EXPECT_EQ(ListTree(dest.path()), before);
    }
}

// With an encrypted member of 4 MB for each of the two workers first (some 25 ms each to
// decrypt), the main thread gets far ahead of them and creates the files of the members behind
// before any worker takes them; under a low limit of open files (ulimit -n 40) it leaves some
// to the workers instead of running out.
TEST(LinuxProgram, ManyMembersAheadStayWithinTheOpenFileLimit) {
    ZipArchive a;
    std::vector<std::string> names;
    for (const char* big : {"big1.bin", "big2.bin"}) {
        ZipMember m = StoredMember(big, "");
        m.plain = Bytes(4 << 20, static_cast<uint8_t>(big[3]));
        m.flags = 0x01;
        m.data = EncryptTraditional("secret", m.plain, ZipCrc32(m.plain) >> 24, 5);
        a.members.push_back(m);
        names.push_back(big);
    }
    for (int i = 0; i < 3000; ++i) {
        names.push_back("f" + std::to_string(10000 + i) + ".txt");
        a.members.push_back(StoredMember(names.back(), "one of many\n"));
    }
    TempDir moduleDir, dest;
    MakeInstaller(moduleDir, BuildZip(a));
    std::string errorText;
    const int code = RunProgram(
        {"/bin/sh", "-c", "ulimit -n 40; exec ./setup.run -s -j2 -psecret -d" + dest.path()},
        moduleDir.path(), &errorText);
    EXPECT_EQ(code, 0) << errorText;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListTree(dest.path()), names);
}

TEST(LinuxProgram, InstallsIntoTheFolderGiven) {
    const std::vector<TreeEntry> tree = ReadTreeManifest();
    ASSERT_FALSE(tree.empty());
    Bytes archive;
    ASSERT_TRUE(ReadWholeFile(FixturePath("tools/zip-9.zip"), &archive));
    TempDir moduleDir, dest;
    MakeInstaller(moduleDir, archive);
    ProgramRun r = Install(moduleDir, dest.path());
    EXPECT_EQ(r.exitCode, 0) << r.errorText;
    for (const TreeEntry& e : tree) {
        if (e.isFolder || !IsAscii(e.path)) continue;
        SCOPED_TRACE(e.path);
        Bytes got, want;
        ASSERT_TRUE(ReadWholeFile(dest.Join(e.path), &got));
        ASSERT_TRUE(ReadWholeFile(SourceTreePath(e.path), &want));
        EXPECT_TRUE(got == want);
        EXPECT_LE(std::llabs(InspectPath(dest.Join(e.path)).modified - e.modified), 2);
    }
    // Nothing lands beside the installer.
    EXPECT_EQ(ListTree(moduleDir.path()), std::vector<std::string>{"setup.run"});
}

// zip -s over 2000 small files: the directory starts on an earlier volume than the end
// record's and runs on across volumes into the installer itself.
TEST(LinuxProgram, InstallsASplitArchive) {
    const std::string from = FixturePath("split/many-64k/");
    Bytes last;
    ASSERT_TRUE(ReadWholeFile(from + "setup.zip", &last));
    TempDir moduleDir, dest;
    MakeInstaller(moduleDir, last);
    int volumes = 0;
    for (int disk = 1;; ++disk) {
        char name[32];
        std::snprintf(name, sizeof name, "setup.z%02d", disk);
        Bytes part;
        if (!ReadWholeFile(from + name, &part)) break;
        ASSERT_TRUE(WriteWholeFile(moduleDir.Join(name), part));
        ++volumes;
    }
    ASSERT_GE(volumes, 3);
    ProgramRun r = Install(moduleDir, dest.path());
    EXPECT_EQ(r.exitCode, 0) << r.errorText;
    EXPECT_EQ(ListTree(dest.path()).size(), 2000u);
    EXPECT_EQ(ReadText(dest.Join("f1999.txt")),
              "small file 1999\nsmall file 1999\nsmall file 1999\n");
}

// Start texts and licences on the terminal: plain text as written, line by line, HTML with
// its tags dropped and its entities turned back into characters.
TEST(LinuxProgram, TextsAsWritten) {
    ZipArchive a;
    a.members = {StoredMember("good.txt", "fine\n")};
    a.comment =
        "Text\r\n{\r\n5 < 6 and 7 > 3.\r\nuse a<b for less-than.\r\nR&D\r\n}\r\nText=Second "
        "piece\r\n"
        "License=Terms\r\n{\r\n<p>Read &lt;all&gt; of it</p>\r\n}\r\n";
    TempDir moduleDir, dest;
    MakeInstaller(moduleDir, BuildZip(a));
    ProgramRun r;
    // Standard output joins standard error, where the run's lines are read from.
    r.exitCode = RunProgram({"/bin/sh", "-c", "exec ./setup.run \"$0\" 1>&2", "-d" + dest.path()},
                            moduleDir.path(), &r.errorText);
    EXPECT_EQ(r.exitCode, 255) << r.errorText;  // the licence declined at the input's end
    // The second Text line joins the first with "<br>", which ends a line.
    EXPECT_NE(r.errorText.find("5 < 6 and 7 > 3.\nuse a<b for less-than.\nR&D\n\nSecond piece\n"),
              std::string::npos)
        << r.errorText;
    EXPECT_NE(r.errorText.find("Read <all> of it"), std::string::npos) << r.errorText;
}

// The exit codes the README lists, in the order it lists them.
std::vector<int> DocumentedExitCodes() {
    std::string readme = ReadText(std::string(VELKOR_SOURCE_DIR) + "/README.md");
    size_t at = readme.find("Exit codes:");
    size_t stop = readme.find("\n\n", at);
    std::vector<int> codes;
    if (at == std::string::npos) return codes;
    std::string list = readme.substr(at, stop - at);
    // Each code opens an item: the number after "Exit codes:" or after a comma.
    for (size_t i = 0; i < list.size(); ++i) {
        bool opens = (i > 0 && (list[i - 1] == ' ' || list[i - 1] == '\n') && i > 1 &&
                      (list[i - 2] == ',' || list[i - 2] == ':'));
        if (opens && std::isdigit(static_cast<unsigned char>(list[i])))
            codes.push_back(std::atoi(list.c_str() + i));
    }
    return codes;
}

// One case for every exit code the README lists, each made the way a user meets it.
TEST(LinuxProgram, ExitCodes) {
    ZipArchive bad;
    bad.members = {StoredMember("good.txt", "fine\n"), StoredMember("bad.txt", "damaged\n")};
    bad.members[1].crc = 0xDEADBEEF;  // says 0xDEADBEEF, the data has another

    ZipArchive plain;
    plain.members = {StoredMember("good.txt", "fine\n")};
    ZipArchive large;
    large.members = {StoredMember("good.txt", "fine\n"),
                     StoredMember("large.bin", std::string(300000, 'x'))};
    ZipArchive nested;
    nested.members = {StoredMember("sub/good.txt", "fine\n")};
    // Eight members for eight workers: a pool of that size (one thread alone needs less).
    ZipArchive eight;
    for (int i = 0; i < 8; ++i) eight.members.push_back(StoredMember(std::to_string(i), "8\n"));
    ZipArchive licensed = plain;
    licensed.comment = "License=Terms\r\n{\r\nThe terms.\r\n}\r\nPath=.\\sub\r\n";

    // zip -s: big.bin runs through setup.z02, which the user did not copy.
    Bytes split;
    ASSERT_TRUE(ReadWholeFile(FixturePath("split/big-64k/setup.zip"), &split));
    std::vector<std::pair<std::string, Bytes>> volumes(1);
    volumes[0].first = "setup.z01";
    ASSERT_TRUE(ReadWholeFile(FixturePath("split/big-64k/setup.z01"), &volumes[0].second));

    // The installer with its last 300 bytes cut off: the script runs past the file's end.
    Bytes program;
    ASSERT_TRUE(ReadWholeFile(VELKOR_PROGRAM, &program));
    ZipArchive scripted = plain;
    scripted.comment = "Title=Cut\r\nLicense=Terms\r\n{\r\n" + std::string(400, 't') +
                       "\r\n}\r\nPath=.\\sub\r\nOverwrite=1\r\n";
    Bytes whole = BuildZip(scripted);
    Bytes cut(whole.begin(), whole.end() - 300);

    enum Run { Silent, Asked, FileSizeLimit, AddressSpaceLimit, UnknownSwitch };
    struct Case {
        const char* what;
        Bytes archive;
        int exitCode;
        const char* line;    // a line standard error must hold, or null
        const char* landed;  // a file that is extracted all the same ("fine\n"), or null
        Run run;
        const char* inTheWay = nullptr;  // a file made in the destination first
        bool withVolume = false;
    };
    const Case cases[] = {
        {"done", BuildZip(plain), 0, nullptr, "good.txt", Silent},
        {"a destination below a file", BuildZip(plain), 1, "folder is not accessible", nullptr,
         Silent, "."},
        // a.txt is in the first volume; nothing after the missing one is extracted.
        {"a missing volume", split, 2, "setup.z02", nullptr, Silent, nullptr, true},
        {"a member fails its CRC", BuildZip(bad), 3, "CRC failed in bad.txt", "good.txt", Silent},
        {"the installer cut short", cut, 3, "The archive is corrupt", nullptr, Silent},
        {"a write error", BuildZip(large), 5, "Write error in the file large.bin", "good.txt",
         FileSizeLimit},
        {"no archive appended", Bytes(), 6, "The archive is either in unknown format or damaged",
         nullptr, Silent},
        // Ignored, named in a warning line: the run installs as without it.
        {"an unknown switch", BuildZip(plain), 0, "unknown switch ignored: /D=elsewhere",
         "good.txt", UnknownSwitch},
        {"no memory", BuildZip(eight), 8, nullptr, nullptr, AddressSpaceLimit},
        {"a file that cannot be created", BuildZip(nested), 9, "Cannot create sub", nullptr, Silent,
         "sub"},
        {"the licence declined", BuildZip(licensed), 255, "Accept the licence", nullptr, Asked},
    };
    std::vector<int> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        covered.push_back(c.exitCode);
        if (c.run == AddressSpaceLimit && kSanitized) continue;
        TempDir moduleDir, dest;
        MakeInstaller(moduleDir, c.archive);
        if (c.withVolume) {
            for (const auto& v : volumes)
                ASSERT_TRUE(WriteWholeFile(moduleDir.Join(v.first), v.second));
        }
        std::string target = dest.path();
        if (c.inTheWay != nullptr) {
            // "." stands for the destination itself: a file where the folder should be.
            std::string blocker =
                std::string(c.inTheWay) == "." ? dest.Join("file") : dest.Join(c.inTheWay);
            ASSERT_TRUE(WriteWholeFile(blocker, Bytes{'x'}));
            if (std::string(c.inTheWay) == ".") target = blocker + "/sub";
        }
        ProgramRun r;
        const std::string option = "-d" + target;
        switch (c.run) {
            case Silent:
                r = Install(moduleDir, target);
                break;
            case Asked:
                // Standard input at its end: the licence question is answered with no.
                r.exitCode = RunProgram({"./setup.run", option}, moduleDir.path(), &r.errorText);
                break;
            case UnknownSwitch:
                r.exitCode = RunProgram({"./setup.run", "-s", option, "/D=elsewhere"},
                                        moduleDir.path(), &r.errorText);
                break;
            case FileSizeLimit:
                r.exitCode =
                    RunProgram({"/bin/sh", "-c",
                                "trap '' XFSZ; ulimit -f 64; exec ./setup.run -s \"$0\"", option},
                               moduleDir.path(), &r.errorText);
                break;
            case AddressSpaceLimit:
                // The smallest address space the program starts in leaves no room for its
                // buffers; below it the system cannot even load the program (127).
                for (int kib = 4096; kib <= 16384; kib += 128) {
                    r.exitCode = RunProgram(
                        {"/bin/sh", "-c",
                         "ulimit -v " + std::to_string(kib) + "; exec ./setup.run -s -j8 \"$0\"",
                         option},
                        moduleDir.path(), &r.errorText);
                    if (r.exitCode != 127) break;
                }
                break;
        }
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errorText;
        if (c.line != nullptr)
            EXPECT_NE(r.errorText.find(c.line), std::string::npos) << r.errorText;
        if (c.landed) {
            EXPECT_EQ(ReadText(dest.Join(c.landed)), "fine\n");
        } else if (c.withVolume) {
            EXPECT_EQ(ReadText(dest.Join("a.txt")), "first\n");
            EXPECT_FALSE(PathExists(dest.Join("z.txt")));
        } else if (c.exitCode != 0) {
            // Nothing was installed: the destination holds at most what the case put there.
            std::vector<std::string> left = ListTree(dest.path());
            for (const std::string& f : left) {
                EXPECT_TRUE(c.inTheWay != nullptr && (f == c.inTheWay || f == "file")) << f;
            }
        }
        EXPECT_FALSE(PathExists(dest.Join("bad.txt")));
    }
    std::sort(covered.begin(), covered.end());
    covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
    std::vector<int> documented = DocumentedExitCodes();
    std::sort(documented.begin(), documented.end());
    EXPECT_EQ(covered, documented);
}

// Setup is waited for, and its exit code ends a run whose installation succeeded; the
// installation's own code wins otherwise: a warning from an action that could not be started
// or made (which stops none of the actions after it), or a damaged member (Setup not run).
TEST(LinuxProgram, SetupsExitCodeAndFailedActions) {
    const std::string setup = "Setup=sh -c \"echo ran > setup-ran.txt; exit 7\"\r\n";
    struct Case {
        const char* what;
        std::string comment;
        bool damaged;
        int exitCode;
        bool setupRan;
        std::vector<std::string> lines;  // lines standard error must hold
    };
    const Case cases[] = {
        {"Setup ends with 7", setup, false, 7, true, {}},
        {"a Presetup that fails",
         "Presetup=no-such-program-here\r\n" + setup,
         false,
         1,
         true,
         {"Presetup=no-such-program-here could not be started: No such file or directory"}},
        {"a Shortcut that fails",
         "Shortcut=T,app.txt\r\n" + setup,
         false,
         1,
         true,
         {"The shortcut ", "app.txt.desktop could not be made: Not a directory"}},
        {"a damaged member", setup, true, 3, false, {"CRC failed in bad.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipArchive app;
        app.members = {StoredMember("app.txt", "app\n")};
        if (c.damaged) {
            app.members.push_back(StoredMember("bad.txt", "damaged\n"));
            app.members.back().crc = 0xDEADBEEF;
        }
        app.comment = c.comment;
        TempDir moduleDir, dest;
        MakeInstaller(moduleDir, BuildZip(app));
        // The autostart folder would lie below a file: no entry can be made there, even by root.
        ASSERT_TRUE(WriteWholeFile(moduleDir.Join("config"), Bytes{'x'}));
        std::string errorText;
        const int code = RunProgram(
            {"/usr/bin/env", "XDG_CONFIG_HOME=" + moduleDir.Join("config"), "./setup.run", "-s",
             "-d" + dest.path(), "-log" + moduleDir.Join("log.json")},
            moduleDir.path(), &errorText);
        EXPECT_EQ(code, c.exitCode) << errorText;
        EXPECT_EQ(ReadText(dest.Join("app.txt")), "app\n");
        EXPECT_EQ(PathExists(dest.Join("setup-ran.txt")), c.setupRan);
        for (const std::string& line : c.lines)
            EXPECT_NE(errorText.find(line), std::string::npos) << line << "\n" << errorText;
        const std::string log = ReadText(moduleDir.Join("log.json"));
        if (c.setupRan) {
            EXPECT_NE(log.find("\"kind\":\"Setup\",\"target\":\"sh\",\"result\":\"waiting\""),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("\"kind\":\"Setup\",\"target\":\"sh\",\"result\":\"exit 7\""),
                      std::string::npos)
                << log;
        }
        EXPECT_NE(log.find("\"exit_code\":" + std::to_string(c.exitCode) + ","), std::string::npos)
            << log;
    }
}

// The help switches print the switches on standard output and install nothing. Malformed and
// unknown switches are ignored: each is named in a warning line, the silent run installs as
// without them and never asks, and the log records each one.
TEST(LinuxProgram, HelpAndIgnoredSwitches) {
    ZipArchive app;
    app.members = {StoredMember("app.txt", "app\n")};
    const char* const helps[] = {"-?", "/?", "-h", "--help"};
    for (const char* help : helps) {
        SCOPED_TRACE(help);
        TempDir moduleDir, dest;
        MakeInstaller(moduleDir, BuildZip(app));
        std::string errorText;
        std::string command =
            std::string("./setup.run '") + help + "' -s -d" + dest.path() + "/into >help.txt";
        EXPECT_EQ(RunProgram({"/bin/sh", "-c", command}, moduleDir.path(), &errorText), 0)
            << errorText;
        std::string shown = ReadText(moduleDir.Join("help.txt"));
        EXPECT_NE(shown.find("\n-y                unattended"), std::string::npos) << shown;
        // Setup is always waited for on Linux: -w is taken, not listed.
        EXPECT_EQ(shown.find("\n-w "), std::string::npos) << shown;
        EXPECT_FALSE(PathExists(dest.Join("into")));
        EXPECT_EQ(ListTree(moduleDir.path()), (std::vector<std::string>{"help.txt", "setup.run"}));
    }
    const char* const strays[] = {"-s3", "-elx", "-e", "-j0", "-d=x", "/quiet", "--bogus", "-Q"};
    for (const char* stray : strays) {
        SCOPED_TRACE(stray);
        TempDir moduleDir, dest;
        MakeInstaller(moduleDir, BuildZip(app));
        std::string errorText;
        // A run that waited for an answer would end by the time-out, with 124.
        EXPECT_EQ(RunProgram({"/usr/bin/timeout", "20", "./setup.run", "-s", stray,
                              "-d" + dest.path(), "-log" + moduleDir.Join("log.json")},
                             moduleDir.path(), &errorText),
                  0)
            << errorText;
        EXPECT_EQ(ReadText(dest.Join("app.txt")), "app\n");
        const std::string log = ReadText(moduleDir.Join("log.json"));
        if (std::string(stray) == "-Q") {
            // -Q is -q: nothing to warn about.
            EXPECT_EQ(errorText.find("ignored"), std::string::npos) << errorText;
            continue;
        }
        EXPECT_NE(errorText.find(std::string("warning: unknown switch ignored: ") + stray),
                  std::string::npos)
            << errorText;
        EXPECT_NE(log.find(std::string("{\"event\":\"switch\",\"switch\":\"") + stray +
                           "\",\"result\":\"ignored\"}"),
                  std::string::npos)
            << log;
    }
}

// With no terminal to ask and no answer on standard input, an existing file is kept with a
// warning; -y replaces it, unless the script says Overwrite=2.
TEST(LinuxProgram, UnattendedReplacesExistingFiles) {
    struct Case {
        const char* comment;
        bool unattended;
        const char* left;
        int exitCode;
    };
    const Case cases[] = {
        {"", false, "the user's\n", 1},
        {"", true, "new\n", 0},
        {"Overwrite=2\n", true, "the user's\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.comment) + (c.unattended ? " -y" : ""));
        ZipArchive app;
        app.members = {StoredMember("app.txt", "new\n")};
        app.comment = c.comment;
        TempDir moduleDir, dest;
        MakeInstaller(moduleDir, BuildZip(app));
        const std::string users = "the user's\n";
        ASSERT_TRUE(WriteWholeFile(dest.Join("app.txt"), Bytes(users.begin(), users.end())));
        std::vector<std::string> arguments = {"./setup.run", "-s", "-d" + dest.path()};
        if (c.unattended) arguments.push_back("-y");
        std::string errorText;
        EXPECT_EQ(RunProgram(arguments, moduleDir.path(), &errorText), c.exitCode) << errorText;
        EXPECT_EQ(ReadText(dest.Join("app.txt")), c.left);
    }
}

}  // namespace
#endif
