// script_check_test.cpp -- bad installation scripts and the finding each gives, at its line and
// column; scripts the installer reads as intended give none.
#include "builder/script_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<Finding> Check(const std::string& script,
                           const std::vector<std::string>* members = nullptr, bool windows = true) {
    ScriptCheckContext context;
    context.windows = windows;
    context.members = members;
    return CheckScript(Text(script), context);
}

struct BadScript {
    const char* script;
    int line;
    int column;
    Severity severity;
    const char* message;  // a part of the finding's text
};

const std::vector<std::string> kMembers = {"setup.exe", "docs/readme.txt", "tools/run.bat"};

const BadScript kBadScripts[] = {
    {"Titel=Demo\n", 1, 1, Severity::Error, "unknown keyword \"Titel\": did you mean Title?"},
    {"Title=x\r\nOverwirte=1\r\n", 2, 1, Severity::Error, "did you mean Overwrite?"},
    {"Presetpu=a.exe\n", 1, 1, Severity::Error, "did you mean Presetup?"},
    {"Hello=world\n", 1, 1, Severity::Warning, "unknown keyword \"Hello\": the installer ignores"},
    {"Silent =1\n", 1, 7, Severity::Error,
     "blanks before \"=\": the installer ignores the line; write Silent=1"},
    {"  Path=C:\\x\n", 1, 1, Severity::Error, "blanks before the keyword"},
    {"Text\n{\nline\n", 1, 1, Severity::Error, "the text block of Text is never closed"},
    {"License=Terms\nyou may\n", 1, 1, Severity::Error,
     "the text block of License is never closed"},
    {"License\n{\nPath=C:\\evil\n}\n", 3, 1, Severity::Warning, "read as the command Path"},
    {"Silent=yes\n", 1, 8, Severity::Error, "Silent takes a digit"},
    {"Silent=5\n", 1, 8, Severity::Warning, "use 0, 1 or 2"},
    {"Overwrite=3\n", 1, 11, Severity::Error, "Overwrite takes 0 (ask), 1 (replace) or 2 (keep)"},
    {"Overwrite=10\n", 1, 12, Severity::Warning, "only the first character"},
    {"Update=N\n", 1, 8, Severity::Error, "Update takes U (only older files) or F"},
    {"Path=./app\n", 1, 6, Severity::Error, "write .\\app"},
    {"Path=C:app\n", 1, 6, Severity::Warning, "write C:\\app"},
    {"Path=C:\\a|b\n", 1, 10, Severity::Error, "\"|\" cannot be part of a Windows folder name"},
    {"Path=\n", 1, 6, Severity::Warning, "an empty Path"},
    {"Shortcut=D\n", 1, 10, Severity::Error, "Shortcut needs at least kind,target"},
    {"Shortcut=D,a,b,c,d,e,f\n", 1, 10, Severity::Error, "Shortcut has 7 fields"},
    {"Shortcut=X,setup.exe\n", 1, 10, Severity::Error, "unknown Shortcut kind \"X\""},
    {"Shortcut=Desk,setup.exe\n", 1, 10, Severity::Error, "unknown Shortcut kind \"Desk\""},
    {"Setup=install.exe /q\n", 1, 7, Severity::Error,
     "Setup program \"install.exe\" is neither in the archive nor a program every Windows has"},
    {"Presetup=\"tools\\check.exe\" -x\n", 1, 10, Severity::Error,
     "Presetup program \"tools\\check.exe\""},
    {"Setup=\n", 1, 1, Severity::Error, "Setup without a program"},
    // A "/" after the first character starts the parameters, as in "setup.exe/S".
    {"Setup=tools/run.bat\n", 1, 7, Severity::Error, "program \"tools\" is neither"},
    {"TempMode\nSavePath\n", 2, 0, Severity::Error,
     "TempMode (line 1) and SavePath (line 2) together"},
};

TEST(ScriptCheck, EachBadScriptGivesItsFinding) {
    for (const BadScript& c : kBadScripts) {
        SCOPED_TRACE(c.script);
        std::vector<Finding> found = Check(c.script, &kMembers);
        ASSERT_EQ(found.size(), 1u)
            << (found.empty() ? "" : found[0].text + " / " + found.back().text);
        EXPECT_EQ(found[0].line, c.line);
        EXPECT_EQ(found[0].column, c.column);
        EXPECT_EQ(found[0].severity, c.severity);
        EXPECT_NE(found[0].text.find(c.message), std::string::npos) << found[0].text;
    }
}

TEST(ScriptCheck, ScriptsTheInstallerReadsAsMeantGiveNothing) {
    const char* good[] = {
        "; a note\r\nTitle=Demo\r\nText\r\n{\r\n<b>Hello</b>\r\nTitle of the text\r\n}\r\n",
        "Text=One line\nText=Another\n",
        "License=Terms\n{\nUse "
        "it.\n}\nPath=.\\app\nPath=\\\\server\\share\nPath=%ProgramFiles%\\x\n",
        "silent=1\nOVERWRITE=2\nupdate=u\nUpdate=F\n",
        "Shortcut=P,\"setup.exe\",\"Demo\",\"Start it\",\"Demo\"\nShortcut=d,setup.exe\n",
        "Setup=setup.exe /S\nSetup=\"docs\\readme.txt\"\nSetup=notepad readme\nSetup=cmd.exe /c x\n"
        "Presetup=%SystemRoot%\\x.exe\nSetup=C:\\tools\\y.exe\nSetup=tools\\run.bat\nSetup=setup "
        "/q\n",
        "TempMode\nSetup=setup.exe\n",
        "SavePath\nPath=Demo\n",
        "\n\n   \n",
    };
    for (const char* script : good) {
        std::vector<Finding> found = Check(script, &kMembers);
        EXPECT_TRUE(found.empty()) << script << "\n -> " << (found.empty() ? "" : found[0].text);
    }
}

TEST(ScriptCheck, SetupProgramsNeedTheArchiveToBeJudged) {
    // "check SCRIPT" alone knows no members: only well-known programs can be told apart.
    EXPECT_TRUE(Check("Setup=install.exe\n").empty());
    // The Linux program starts no Windows programs: nothing to look up.
    EXPECT_TRUE(Check("Setup=install.exe\n", &kMembers, false).empty());
}

TEST(ScriptCheck, LinesAndColumnsFollowTheText) {
    // A line longer than the interpreter's limit is read in pieces; a finding in the second
    // piece names the column where it starts. Columns count characters, not bytes.
    std::string longLine = "Title=" + std::string(4200, 'x');
    std::vector<Finding> found = Check(longLine + "\nTitel=\xC3\xA9\n");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back().line, 2);
    found = Check("Title=\xC3\xA9\xC3\xA9 Silent =1\n");
    ASSERT_EQ(found.size(), 0u);  // all one Title value
    found = Check("Title=a\r\nSilnet=1\r\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].line, 2);
}

TEST(ScriptCheck, NonAsciiTextNeedsTheMark) {
    std::vector<Finding> findings;
    Bytes packed;
    // Without the mark: the bytes go in as they are, with the fix named.
    ASSERT_TRUE(PrepareScript(Text("Title=Caf\xC3\xA9\n"), true, "cp1252", &packed, &findings));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 1);
    EXPECT_EQ(findings[0].column, 10);
    EXPECT_NE(findings[0].text.find("byte-order mark"), std::string::npos);
    EXPECT_EQ(packed, Text("Title=Caf\xC3\xA9\n"));
    // With it: written in the code page, the mark gone.
    findings.clear();
    ASSERT_TRUE(
        PrepareScript(Text("\xEF\xBB\xBFTitle=Caf\xC3\xA9\n"), true, "cp1252", &packed, &findings));
    EXPECT_TRUE(findings.empty());
    EXPECT_EQ(packed, Text("Title=Caf\xE9\n"));
    // The Linux program reads UTF-8: only the mark goes.
    ASSERT_TRUE(PrepareScript(Text("\xEF\xBB\xBFTitle=Caf\xC3\xA9\n"), false, "cp1252", &packed,
                              &findings));
    EXPECT_EQ(packed, Text("Title=Caf\xC3\xA9\n"));
    // A character the code page lacks is an error at its place.
    findings.clear();
    EXPECT_FALSE(PrepareScript(Text("\xEF\xBB\xBFTitle=x\nText=\xE2\x82\xAC \xD0\x96\n"), true,
                               "cp1252", &packed, &findings));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 2);
    EXPECT_EQ(findings[0].column, 8);
    EXPECT_NE(findings[0].text.find("cannot be written in cp1252"), std::string::npos);
}

TEST(ScriptCheck, ScriptsTheInstallerCannotReadWhole) {
    std::vector<Finding> findings;
    Bytes packed;
    PrepareScript(Text("Title=a\n" + std::string(33000, ';')), true, "cp1252", &packed, &findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].text.find("reads at most 32746"), std::string::npos);
    findings.clear();
    PrepareScript(Bytes{'T', 'i', 't', 'l', 'e', '=', 0, 'x'}, true, "cp1252", &packed, &findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].column, 7);
}

TEST(ScriptCheck, LoneCarriageReturnsBreakTheLines) {
    // The installer takes the character after a lone CR as part of the line break: here it
    // would lose the "{" and the first letters of the lines.
    std::vector<Finding> found = Check("Text\r{\rx\r}\r");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].line, 1);
    EXPECT_EQ(found[0].column, 5);
    EXPECT_NE(found[0].text.find("a line break of a lone CR"), std::string::npos) << found[0].text;
}

TEST(ScriptCheck, SuggestionsComeFromTheCommandTable) {
    EXPECT_EQ(KeywordDistance("Titel", "Title"), 1);
    EXPECT_EQ(KeywordDistance("SILENT", "Silent"), 0);
    EXPECT_EQ(KeywordDistance("Savepth", "SavePath"), 1);
    // Words far from every command are not taken for misspellings.
    EXPECT_EQ(Check("Author=me\n")[0].severity, Severity::Warning);
}

}  // namespace
