// linux_program_test.cpp -- the Linux program with an archive appended, started as a user
// would start it: files in the folder given by -d, and the exit code.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/source_tree.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

namespace {

// cat velkor-sfx app.zip > setup.run, made executable.
std::string MakeInstaller(const TempDir& folder, const Bytes& archive) {
    Bytes program;
    EXPECT_TRUE(ReadWholeFile(VELKOR_PROGRAM, &program)) << VELKOR_PROGRAM;
    program.insert(program.end(), archive.begin(), archive.end());
    std::string path = folder.Join("setup.run");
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

TEST(LinuxProgram, ExitCodes) {
    ZipArchive bad;
    bad.members = {StoredMember("good.txt", "fine\n"), StoredMember("bad.txt", "damaged\n")};
    bad.members[1].crc = 0xDEADBEEF;  // says 0xDEADBEEF, the data has another

    struct Case {
        const char* what;
        Bytes archive;
        int exitCode;
        const char* line;    // a line standard error must hold
        const char* landed;  // a file that is extracted all the same, or null
    };
    const Case cases[] = {
        {"a member fails its CRC", BuildZip(bad), 3, "CRC failed in bad.txt", "good.txt"},
        {"no archive appended", Bytes(), 6, "The archive is either in unknown format or damaged",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir moduleDir, dest;
        MakeInstaller(moduleDir, c.archive);
        ProgramRun r = Install(moduleDir, dest.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errorText;
        EXPECT_NE(r.errorText.find(c.line), std::string::npos) << r.errorText;
        if (c.landed) {
            EXPECT_EQ(ReadText(dest.Join(c.landed)), "fine\n");
        }
        EXPECT_FALSE(PathExists(dest.Join("bad.txt")));
    }
}

// The help switches print the switches on standard output, an unknown switch the same text with
// exit code 7; neither installs anything.
TEST(LinuxProgram, HelpAndUnknownSwitches) {
    ZipArchive app;
    app.members = {StoredMember("app.txt", "app\n")};
    struct Case {
        const char* switchText;
        int exitCode;
    };
    const Case cases[] = {{"-?", 0}, {"/?", 0}, {"-h", 0}, {"--help", 0}, {"--bogus", 7},
                          {"/D=x", 7}, {"-s3", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switchText);
        TempDir moduleDir, dest;
        MakeInstaller(moduleDir, BuildZip(app));
        std::string errorText;
        std::string command = std::string("./setup.run '") + c.switchText + "' -s -d" +
                              dest.path() + "/into >help.txt";
        EXPECT_EQ(RunProgram({"/bin/sh", "-c", command}, moduleDir.path(), &errorText),
                  c.exitCode)
            << errorText;
        std::string help = ReadText(moduleDir.Join("help.txt"));
        EXPECT_NE(help.find("\n-y                unattended"), std::string::npos) << help;
        EXPECT_NE(help.find("--help"), std::string::npos) << help;
        EXPECT_FALSE(PathExists(dest.Join("into")));
        EXPECT_EQ(ListTree(moduleDir.path()), (std::vector<std::string>{"help.txt", "setup.run"}));
    }
}

// With no terminal to ask, an existing file is kept; -y replaces it, unless the script says
// Overwrite=2.
TEST(LinuxProgram, UnattendedReplacesExistingFiles) {
    struct Case {
        const char* comment;
        bool unattended;
        const char* left;
    };
    const Case cases[] = {
        {"", false, "the user's\n"},
        {"", true, "new\n"},
        {"Overwrite=2\n", true, "the user's\n"},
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
        EXPECT_EQ(RunProgram(arguments, moduleDir.path(), &errorText), 0) << errorText;
        EXPECT_EQ(ReadText(dest.Join("app.txt")), c.left);
    }
}

}  // namespace
#endif
