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

}  // namespace
#endif
