// script_run_test.cpp -- the Linux program carrying out the script in its archive's comment,
// written by zip -z: start text and licence on the console, the destination from Path, the
// Overwrite and Silent settings, and the programs it starts before and after.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_files.h"

namespace {

// The script as a setup author writes it; the archive holds readme.txt and doc/guide.txt.
const char kFullScript[] =
    "Title=Velkor Demo\r\n"
    "Text\r\n"
    "{\r\n"
    "<p>Welcome to <b>Demo</b> &amp; friends</p>\r\n"
    "Second line<br>third\r\n"
    "}\r\n"
    "License=Terms of use\r\n"
    "{\r\n"
    "You must agree to these terms.\r\n"
    "}\r\n"
    "Path=./Sub\r\n"
    "Overwrite\r\n"
    "Setup=sh -c \"cat readme.txt > setup-ran.txt\"\r\n";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// An archive made by zip with the script as its comment, appended to the program.
std::string MakeInstaller(const TempDir& moduleDir, const std::string& script) {
    TempDir work;
    EXPECT_TRUE(WriteWholeFile(work.Join("readme.txt"), std::string("new readme\n")));
    EXPECT_TRUE(MakeDirectories(work.Join("doc")));
    EXPECT_TRUE(WriteWholeFile(work.Join("doc/guide.txt"), std::string("guide\n")));
    EXPECT_TRUE(WriteWholeFile(work.Join("comment.txt"), script));
    std::string errors;
    int zipped = RunProgram(
        {"/bin/sh", "-c", "zip -q -r app.zip readme.txt doc && zip -q -z app.zip < comment.txt"},
        work.path(), &errors);
    EXPECT_EQ(zipped, 0) << errors;

    Bytes program, archive;
    EXPECT_TRUE(ReadWholeFile(VELKOR_PROGRAM, &program));
    EXPECT_TRUE(ReadWholeFile(work.Join("app.zip"), &archive));
    program.insert(program.end(), archive.begin(), archive.end());
    std::string path = moduleDir.Join("setup.run");
    // A run on threads may hold its program a moment after it ended: a new file, not a rewrite.
    std::remove(path.c_str());
    EXPECT_TRUE(WriteWholeFile(path, program));
    chmod(path.c_str(), 0755);
    return path;
}

struct ProgramRun {
    int exitCode;
    std::string out;
    std::string errors;
};

// Started in moduleDir with standard input from /dev/null, standard output to a file.
ProgramRun Start(const TempDir& moduleDir, const std::string& switches) {
    TempDir outputDir;
    std::string outFile = outputDir.Join("stdout.txt");
    ProgramRun r;
    r.exitCode = RunProgram({"/bin/sh", "-c", "./setup.run " + switches + " > " + Quoted(outFile)},
                            moduleDir.path(), &r.errors);
    r.out = ReadText(outFile);
    return r;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ScriptedInstall, StartTextPathOverwriteAndSetup) {
    std::string script = kFullScript;
    // Without a licence nothing needs accepting, so nothing needs a terminal.
    script.erase(script.find("License="), script.find("Path=") - script.find("License="));
    TempDir moduleDir;
    MakeInstaller(moduleDir, script);
    // Overwrite alone: the existing file is replaced without a question.
    ASSERT_TRUE(MakeDirectories(moduleDir.Join("Sub")));
    ASSERT_TRUE(WriteWholeFile(moduleDir.Join("Sub/readme.txt"), std::string("old readme\n")));

    ProgramRun r = Start(moduleDir, "");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(Holds(r.out, "Velkor Demo")) << r.out;
    // The basic entities are their characters.
    EXPECT_TRUE(Holds(r.out, "Welcome to Demo & friends")) << r.out;
    EXPECT_TRUE(Holds(r.out, "Second line\nthird")) << r.out;
    EXPECT_FALSE(Holds(r.out, "<")) << r.out;
    EXPECT_FALSE(Holds(r.errors, "exists. Replace it?")) << r.errors;
    EXPECT_EQ(ReadText(moduleDir.Join("Sub/readme.txt")), "new readme\n");
    // Setup ran in the destination after the files were there, and was waited for.
    EXPECT_EQ(ReadText(moduleDir.Join("Sub/setup-ran.txt")), "new readme\n");
    EXPECT_EQ(ReadText(moduleDir.Join("Sub/doc/guide.txt")), "guide\n");
    EXPECT_FALSE(PathExists(moduleDir.Join("readme.txt")));
}

TEST(ScriptedInstall, Licence) {
    struct Case {
        const char* what;
        const char* switches;
        int exitCode;
        bool licenceShown;
        bool installed;
    };
    const Case cases[] = {
        // Standard input is empty: its end declines.
        {"declined at the end of the input", "", 255, true, false},
        {"accepted with -s2", "-s2", 0, true, true},
        // -s shows no licence at all; the installation goes on.
        {"not asked with -s", "-s", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir moduleDir;
        MakeInstaller(moduleDir, kFullScript);
        ProgramRun r = Start(moduleDir, c.switches);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
        EXPECT_EQ(Holds(r.out, "You must agree to these terms."), c.licenceShown) << r.out;
        EXPECT_EQ(Holds(r.out, "Terms of use"), c.licenceShown) << r.out;
        EXPECT_EQ(PathExists(moduleDir.Join("Sub/readme.txt")), c.installed);
        // The start text is for an interactive run only.
        EXPECT_EQ(Holds(r.out, "Welcome"), c.switches[0] == 0) << r.out;
        // Setup runs only after a complete installation.
        if (c.installed) {
            EXPECT_EQ(ReadText(moduleDir.Join("Sub/setup-ran.txt")), "new readme\n");
        } else {
            EXPECT_TRUE(Holds(r.errors, "The licence was not accepted; nothing was installed."))
                << r.errors;
            EXPECT_TRUE(Holds(r.errors, "Exit code 255: cancelled")) << r.errors;
            EXPECT_EQ(ListTree(moduleDir.path()), std::vector<std::string>{"setup.run"});
        }
    }
}

TEST(ScriptedInstall, CommandLineDestinationWinsOverPath) {
    TempDir moduleDir, dest;
    MakeInstaller(moduleDir, kFullScript);
    ProgramRun r = Start(moduleDir, "-s -d" + Quoted(dest.path()));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(ReadText(dest.Join("readme.txt")), "new readme\n");
    EXPECT_FALSE(PathExists(moduleDir.Join("Sub")));
}

TEST(ScriptedInstall, SilentFromTheScriptWithPresetupAndDelete) {
    TempDir moduleDir;
    ASSERT_TRUE(WriteWholeFile(moduleDir.Join("stale.old"), std::string("old")));
    ASSERT_TRUE(WriteWholeFile(moduleDir.Join("kept.txt"), std::string("kept")));
    MakeInstaller(moduleDir,
                  "Silent=2\nText=Hidden text\nPresetup=sh -c \"ls > listed-before.txt\"\n"
                  "Delete=*.old\n");
    ProgramRun r = Start(moduleDir, "");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_FALSE(Holds(r.out, "Hidden text")) << r.out;
    // Presetup ran, and was waited for, before Delete and before the files came.
    EXPECT_EQ(ReadText(moduleDir.Join("listed-before.txt")),
              "kept.txt\nlisted-before.txt\nsetup.run\nstale.old\n");
    // Without Path the folder the program was started in is the destination, where Delete
    // never acts.
    EXPECT_TRUE(PathExists(moduleDir.Join("stale.old")));
    EXPECT_TRUE(
        Holds(r.errors + r.out, "the destination is the folder the installer was started from"))
        << r.errors;
    EXPECT_EQ(ReadText(moduleDir.Join("readme.txt")), "new readme\n");
    EXPECT_EQ(ReadText(moduleDir.Join("kept.txt")), "kept");
}

}  // namespace
#endif
