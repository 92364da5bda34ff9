// actions_test.cpp -- the script actions: how program lines and shortcut targets are split,
// what Delete takes and where it stops, the temporary folder and its question, the saved
// destination; on Windows the actions themselves against the real shell, COM and registry.
#include "script/actions.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/run_state.h"
#include "script/action_rules.h"
#include "support/fresh_run.h"
#include "support/test_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "run/error_state.h"
#include "run/run_log.h"
#include "run/ui_hooks.h"
#include "script/console_host.h"
#include "support/test_front_end.h"
using ConsoleWindowStandIn = ConsoleScriptWindow;
#endif

#ifdef _WIN32
#include <windows.h>
// The shell and COM headers build on the types declared above.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Enters a folder for the life of the object and goes back where it was.
class EnterFolder {
  public:
    // The old folder is read before the change, so the destructor can go back to it. The actions
    // under test work on names relative to the process's current folder, so a test asserts
    // entered() before it runs them; otherwise a mask such as "*" would be applied to whatever
    // folder the test program happened to be in.
    explicit EnterFolder(const std::string& folder) {
        GetCurrentDir(previous_, sizeof previous_);
        entered_ = SetCurrentDir(folder.c_str());
    }
    // Tests declare this object after the TempDir it enters. Locals are destroyed in reverse
    // order, so the process has left the folder by the time the TempDir itself goes.
    ~EnterFolder() { SetCurrentDir(previous_); }
    bool entered() const { return entered_; }

  private:
    char previous_[kPathSize];
    bool entered_;
};

// Six script fields, the unnamed ones empty.
struct Fields {
    // Zeroed as a whole, so each field is a terminated string even before the constructor copies
    // anything into it.
    char f[kScriptFieldCount][kScriptLineLimit] = {};
    // The argument order is the field order: 0 kind, 1 target, 2 folder, 3 description, 4 name, 5
    // icon. The TempMode tests use the same type with the question in field 0 and the title in
    // field 1.
    Fields(const char* kind, const std::string& target, const char* folder = "",
           const char* description = "", const char* name = "", const char* icon = "") {
        // Holds six values while the loop runs to kScriptFieldCount, so a larger field count needs
        // another value here or the loop would read past the array.
        const std::string values[] = {kind, target, folder, description, name, icon};
        for (int i = 0; i < kScriptFieldCount; ++i)
            CopyTextBounded(f[i], values[i].c_str(), kScriptLineLimit);
    }
};

// Resolves the name against the current folder, so an expected path built with it is right only
// after the test has entered its folder.
std::string Here(const char* name) {
    char full[kPathSize];
    FullPathName(name, full);
    return full;
}

struct SplitCase {
    const char* command;
    bool isPresetup;
    // Text of the -sp switch. When it is not empty it takes the place of the parameters in the
    // line; when empty, the line's own parameters stay.
    const char* setupParameters;
    const char* file;
    // The name as cut from the line with its opening quote still there and the closing one gone,
    // whereas file has neither. For an unquoted line the two are equal.
    const char* fallback;
    // After an unquoted name one separating blank is dropped and further ones stay: "setup.exe  /a
    // b" gives " /a  b". After a closing quote nothing is dropped, so the blank there stays as
    // well. A slash starts the parameters even without a blank, unless it is the first character,
    // as in "/x".
    const char* parameters;
    // "Install" when the file name ends in .inf in either case, otherwise null. "drivers.inf.txt"
    // shows that .inf must be the end of the name.
    const char* verb;
};

// None of these files exists, so Setup keeps every name as written.
const SplitCase kSplits[] = {
    {"setup.exe /S", false, "", "setup.exe", "setup.exe", "/S", nullptr},
    {"setup.exe/S", false, "", "setup.exe", "setup.exe", "/S", nullptr},
    {"setup.exe  /a  b", false, "", "setup.exe", "setup.exe", " /a  b", nullptr},
    {"\"C:\\Program Files\\App\\setup.exe\" /a b", false, "", "C:\\Program Files\\App\\setup.exe",
     "\"C:\\Program Files\\App\\setup.exe", " /a b", nullptr},
    {"\"C:\\My App\\x.exe\"/q", false, "", "C:\\My App\\x.exe", "\"C:\\My App\\x.exe", "/q",
     nullptr},
    {"\"C:\\open ended\\x.exe /q", false, "", "C:\\open ended\\x.exe /q",
     "\"C:\\open ended\\x.exe /q", "", nullptr},
    {"readme.txt", false, "", "readme.txt", "readme.txt", "", nullptr},
    {"/x", false, "", "/x", "/x", "", nullptr},
    {"drivers.inf", false, "", "drivers.inf", "drivers.inf", "", "Install"},
    {"DRIVERS.INF DefaultInstall", false, "", "DRIVERS.INF", "DRIVERS.INF", "DefaultInstall",
     "Install"},
    {"drivers.inf.txt", false, "", "drivers.inf.txt", "drivers.inf.txt", "", nullptr},
    // The -sp switch replaces Setup's parameters, also where the line has none.
    {"setup.exe /S", false, "/silent", "setup.exe", "setup.exe", "/silent", nullptr},
    {"setup.exe", false, "/silent", "setup.exe", "setup.exe", "/silent", nullptr},
};

// The splitting rows run without entering a folder, since they name files that do not exist. Each
// line is copied into a buffer of the script's line size because PrepareProgramCall takes a
// writable array.
TEST(ProgramCall, SplitsFileAndParameters) {
    for (const auto& c : kSplits) {
        SCOPED_TRACE(c.command);
        char command[kScriptLineLimit];
        CopyTextBounded(command, c.command, sizeof command);
        ProgramCall call;
        ASSERT_TRUE(PrepareProgramCall(command, c.isPresetup, c.setupParameters, &call));
        EXPECT_STREQ(call.file, c.file);
        EXPECT_STREQ(call.fallback, c.fallback);
        EXPECT_STREQ(call.parameters, c.parameters);
        // A missing verb has to be a null pointer; an empty string would fail here.
        if (c.verb == nullptr)
            EXPECT_EQ(call.verb, nullptr);
        else
            EXPECT_STREQ(call.verb, c.verb);
    }
}

TEST(ProgramCall, PresetupFindsTheFileAndKeepsItsOwnParameters) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.Join("tool.exe"), std::string("MZ")));
    ASSERT_TRUE(WriteWholeFile(dir.Join("notes.txt"), std::string("text")));
    // Entered before the table below is built, because Here() resolves the expected names against
    // this folder and PrepareProgramCall looks for the files in it.
    EnterFolder in(dir.path());
    ASSERT_TRUE(in.entered());

    struct Case {
        const char* command;
        bool isPresetup;
        // The expected return value of PrepareProgramCall. Where it is false the row ends after
        // that check, so its empty file and parameters are placeholders and not expectations.
        bool runs;
        std::string file;
        const char* parameters;
        // True for a Setup name that has no folder and is not found in the destination. A name
        // with a folder, a drive or an address in front leaves it false, and so does a file that
        // was found, since its full path already says where it is.
        bool onlyFromSystem;
    };
    const Case cases[] = {
        // Existing files become full paths, so the shell never looks for them elsewhere; a
        // Presetup name may leave out ".exe".
        {"tool.exe /x", true, true, Here("tool.exe"), "/x", false},
        {"tool /x", true, true, Here("tool.exe"), "/x", false},
        {"tool/x", true, true, Here("tool.exe"), "/x", false},
        {"notes.txt", false, true, Here("notes.txt"), "", false},
        // A Presetup program that is not there is skipped; a Setup name without a folder may
        // come only from the system folders and PATH.
        {"missing /x", true, false, "", "", false},
        {"missing /x", false, true, "missing", "/x", true},
        {"setup2.exe", false, true, "setup2.exe", "", true},
        // Folders, drives and addresses keep their handling.
        {"sub\\missing.exe", false, true, "sub\\missing.exe", "", false},
        {"C:\\x\\y.exe", false, true, "C:\\x\\y.exe", "", false},
        {"\"http://example.org/\"", false, true, "http://example.org/", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        char command[kScriptLineLimit];
        CopyTextBounded(command, c.command, sizeof command);
        // A fresh object for each row, so nothing that one row left in it can satisfy the checks
        // of the next.
        ProgramCall call;
        // The -sp switch never reaches Presetup.
        ASSERT_EQ(PrepareProgramCall(command, c.isPresetup, c.isPresetup ? "/sp" : "", &call),
                  c.runs);
        if (!c.runs) continue;
        EXPECT_EQ(call.file, c.file);
        EXPECT_STREQ(call.parameters, c.parameters);
        EXPECT_EQ(call.onlyFromSystem, c.onlyFromSystem);
    }
}

TEST(ProgramCall, TooLongATextIsNeverRun) {
    // 1013 characters is the longest text accepted and 1014 the first refused. The text is one
    // word without blanks or slashes, so all of it counts as the file name.
    for (size_t length : {size_t{1013}, size_t{1014}, size_t{2000}}) {
        SCOPED_TRACE(length);
        std::string text(length, 'a');
        // kScriptLineLimit has to leave room for 1014 characters and the closing zero. With a
        // smaller buffer the copy would cut the 1014 row down to an accepted length and the limit
        // would go untested.
        char command[kScriptLineLimit];
        CopyTextBounded(command, text.c_str(), sizeof command);
        ProgramCall call;
        EXPECT_EQ(PrepareProgramCall(command, false, "", &call), length < 1014);
    }
}

TEST(ProgramCall, DocumentsGetTimeToOpen) {
    struct Case {
        const char* file;
        bool isPresetup;
        bool tempMode;
        // The rows give the order of the choices: a name ending in .exe, in either case, gets 0;
        // then Presetup gets 200 whatever the mode; then Setup gets 7000 in temporary mode and
        // 1000 outside it. So prepare.bat, run as Presetup in temporary mode, gets 200 and not
        // 7000.
        uint32_t pause;
    };
    const Case cases[] = {
        {"C:\\d\\setup.exe", false, true, 0},     {"C:\\d\\SETUP.EXE", true, false, 0},
        {"C:\\d\\readme.txt", false, true, 7000}, {"C:\\d\\readme.txt", false, false, 1000},
        {"C:\\d\\readme", false, false, 1000},    {"C:\\d.x\\readme", true, false, 200},
        {"C:\\d\\prepare.bat", true, true, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(PauseAfterProgram(c.file, c.isPresetup, c.tempMode), c.pause);
    }
}

TEST(Shortcut, KindChoosesTheSpecialFolder) {
    // The first letter decides, in either case, so "programs" counts as P. An empty or unknown
    // kind falls back to the folder of D, which means a mistyped kind still yields a shortcut.
    const std::pair<const char*, int> kinds[] = {
        {"P", 2}, {"programs", 2}, {"S", 11}, {"s", 11}, {"T", 7},
        {"t", 7}, {"D", 16},       {"", 16},  {"x", 16},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.first);
        EXPECT_EQ(ShortcutFolderId(k.first), k.second);
    }
}

TEST(Shortcut, TargetAndArguments) {
    TempDir dir;
    // "a" and "a b" both exist: the longer prefix is the target.
    ASSERT_TRUE(WriteWholeFile(dir.Join("a"), std::string("1")));
    // With both files present, "a b x" could be split after "a" or after "a b". The expected
    // answer is target "a b" with argument "x", so a search that stops at the first existing
    // prefix fails here.
    ASSERT_TRUE(WriteWholeFile(dir.Join("a b"), std::string("2")));
    ASSERT_TRUE(WriteWholeFile(dir.Join("c d e"), std::string("3")));
    // The prefixes in the table are relative names, so they exist only as seen from this folder.
    EnterFolder in(dir.path());
    ASSERT_TRUE(in.entered());

    struct Case {
        // A quoted field ends its target at the closing quote, or at the end of the field if there
        // is none, without asking whether the file exists. An unquoted one is tried prefix by
        // prefix, and when no prefix exists the whole field is the target, as with "nothing here".
        const char* field;
        const char* target;
        // Blanks between an unquoted target and its arguments are dropped, those inside the
        // arguments stay: "a   x  y" gives "x  y". After a quoted target the leading blank is
        // kept.
        const char* arguments;
    };
    const Case cases[] = {
        {"\"C:\\My App\\app.exe\" -x \"y\"", "C:\\My App\\app.exe", " -x \"y\""},
        {"\"C:\\My App\\app.exe", "C:\\My App\\app.exe", ""},
        {"c d e", "c d e", ""},
        {"a b x", "a b", "x"},
        {"a   x  y", "a", "x  y"},
        {"a b/S", "a b", "/S"},
        {"a/S", "a", "/S"},
        {"nothing here", "nothing here", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        char target[kPathSize];
        char arguments[kPathSize];
        SplitShortcutTarget(c.field, target, arguments);
        // Windows ignores blanks at the end of a name, so there "a " names the file "a" as
        // well and may be the longest prefix; the target's full path drops them again.
        std::string got = target;
        while (!got.empty() && got.back() == ' ') got.pop_back();
        EXPECT_EQ(got, c.target);
        EXPECT_STREQ(arguments, c.arguments);
    }
}

TEST(Shortcut, LinkPath) {
    // The link's folder is the special folder joined to the folder field with one separator,
    // whether or not either already ends in one. The link's name comes from the name field, or
    // from the target's file name when that is empty.
    struct Case {
        const char* special;
        const char* folder;
        const char* target;
        // Only the last part of a name is used, so "C:\elsewhere\App.LNK" lands in the menu folder
        // as App.LNK. The .lnk ending is recognised in either case and not added twice, but it
        // must be the very end: "App.lnk.txt" becomes "App.lnk.txt.lnk".
        const char* name;
        const char* linkFolder;
        const char* link;
    };
    const Case cases[] = {
        {"C:\\Menu", "Vendor\\Tools", "C:\\x\\app.exe", "", "C:\\Menu\\Vendor\\Tools\\",
         "C:\\Menu\\Vendor\\Tools\\app.exe.lnk"},
        {"C:\\Menu\\", "", "app.exe", "Run It", "C:\\Menu\\", "C:\\Menu\\Run It.lnk"},
        {"C:\\Menu", "One\\", "app.exe", "C:\\elsewhere\\App.LNK", "C:\\Menu\\One\\",
         "C:\\Menu\\One\\App.LNK"},
        {"C:\\Menu", "", "app.exe", "App.lnk.txt", "C:\\Menu\\", "C:\\Menu\\App.lnk.txt.lnk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        Fields fields("P", c.target, c.folder, "", c.name);
        char linkFolder[kPathSize];
        char link[kPathSize];
        ASSERT_TRUE(ShortcutLinkPath(c.special, fields.f, linkFolder, link));
        EXPECT_STREQ(linkFolder, c.linkFolder);
        EXPECT_STREQ(link, c.link);
    }
    Fields fields("P", "app.exe");
    char linkFolder[kPathSize];
    char link[kPathSize];
    // An empty special folder means that the system gave no place for this kind, and the call must
    // fail. Joining the names anyway would give a path relative to some other root.
    EXPECT_FALSE(ShortcutLinkPath("", fields.f, linkFolder, link));
    // The folder field never leaves the special folder.
    for (const char* folder :
         {"..\\..\\..\\windows", "Vendor\\..\\..", "C:\\windows", "\\windows", "\\\\srv\\share"}) {
        SCOPED_TRACE(folder);
        // Climbing with "..", a drive, a leading backslash and a network share are each refused
        // outright. "Vendor\..\.." is refused although it first goes down, because its end lies
        // above the special folder.
        Fields hostile("P", "app.exe", folder);
        EXPECT_FALSE(ShortcutLinkPath("C:\\Menu", hostile.f, linkFolder, link));
    }
}

TEST(Delete, TakesOnlyNamesThatMatchThemselves) {
    struct Case {
        // Only the last part of the mask is compared with the last part of the found path,
        // ignoring case: "sub\*.txt" takes "C:\d\sub\b.TXT".
        const char* value;
        const char* found;
        // "*.*" takes "plain" as well, although that name has no dot, in keeping with what the
        // mask means on Windows. "PROGRA~1" does not take "Program Files", because a short name is
        // not the name itself.
        bool taken;
    };
    const Case cases[] = {
        // The system's search finds x.html for *.htm through its short name X~1.HTM.
        {"*.htm", "C:\\d\\x.html", false},
        {"*.htm", "C:\\d\\a.htm", true},
        {"*.htm", "C:\\d\\B.HTM", true},
        {"sub\\*.txt", "C:\\d\\sub\\b.TXT", true},
        {"PROGRA~1", "C:\\d\\Program Files", false},
        {"old", "C:\\d\\OLD", true},
        {"*.*", "C:\\d\\plain", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.found);
        EXPECT_EQ(DeleteNameMatches(c.value, c.found), c.taken);
    }
}

TEST(Delete, NeverLeavesTheDestinationNorActsInTheStartFolder) {
    // Two different folders, so in the table the verdict depends on the mask alone; the checks
    // after it make the two equal.
    TempDir dest, start;
    struct Case {
        const char* value;
        // A part made of two or more dots leaves the destination, even with a blank after it,
        // since Windows drops dots and blanks at the end of a name. Dots with other characters are
        // ordinary names, as in "..old" and "a..b". A leading separator or a colon anywhere is
        // refused, which covers drives, shares and named streams.
        DeleteVerdict verdict;
    };
    const Case cases[] = {
        {"*.*", DeleteVerdict::Proceed},
        {"sub\\*.txt", DeleteVerdict::Proceed},
        {"..old", DeleteVerdict::Proceed},  // a name that begins with dots
        {"a..b\\*", DeleteVerdict::Proceed},
        {"..\\*", DeleteVerdict::LeavesDestination},
        {"../*", DeleteVerdict::LeavesDestination},
        {"sub\\..\\..\\*", DeleteVerdict::LeavesDestination},
        {"sub\\...\\*", DeleteVerdict::LeavesDestination},
        {"sub\\.. \\x", DeleteVerdict::LeavesDestination},
        {"\\*.*", DeleteVerdict::LeavesDestination},
        {"/etc/*", DeleteVerdict::LeavesDestination},
        {"C:\\*", DeleteVerdict::LeavesDestination},
        {"C:*", DeleteVerdict::LeavesDestination},
        {"\\\\srv\\share\\*", DeleteVerdict::LeavesDestination},
        {"x.txt:stream", DeleteVerdict::LeavesDestination},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(JudgeDeleteMask(dest.path().c_str(), start.path().c_str(), c.value), c.verdict);
    }
    // The destination is the folder the installer was started from, however it is spelled.
    EXPECT_EQ(JudgeDeleteMask(start.path().c_str(), start.path().c_str(), "*.*"),
              DeleteVerdict::StartFolder);
    // A separator at the end of the destination must not make it look like a different folder.
    EXPECT_EQ(JudgeDeleteMask((start.path() + NativeSeparators("/")).c_str(), start.path().c_str(),
                              "*.*"),
              DeleteVerdict::StartFolder);
    // An empty start folder switches the comparison off, so the mask alone decides.
    EXPECT_EQ(JudgeDeleteMask(start.path().c_str(), "", "*.*"), DeleteVerdict::Proceed);
}

#ifndef _WIN32
// The portable Delete in a destination holding links that lead out, a folder with such a link
// inside, and the user's own files: links go as links, what they lead to stays as it was.
TEST(Delete, RemovesLinksAsLinksAndNothingTheyLeadTo) {
    // An empty start folder turns off the start folder check, so a value left by another test
    // cannot stop the deletions here.
    gRunState.startFolder[0] = 0;
    TempDir dest, outside;
    ASSERT_TRUE(WriteWholeFile(outside.Join("keep.txt"), std::string("keep")));
    // The mode is part of the test. chmod follows links, so a Delete that made a file writable
    // before removing it would change this file through file-link, and the mode check at the end
    // would see it.
    ASSERT_EQ(chmod(outside.Join("keep.txt").c_str(), 0444), 0);
    ASSERT_TRUE(MakeDirectories(dest.Join("folder")));
    ASSERT_TRUE(WriteWholeFile(dest.Join("own.txt"), std::string("own")));
    ASSERT_EQ(symlink(outside.path().c_str(), dest.Join("folder/inner-link").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), dest.Join("folder-link").c_str()), 0);
    ASSERT_EQ(symlink(outside.Join("keep.txt").c_str(), dest.Join("file-link").c_str()), 0);
    EnterFolder in(dest.path());
    ASSERT_TRUE(in.entered());
    // Neither call may do anything: the first mask climbs out of the destination, the second
    // reaches the outer folder through a link although its text holds no "..".
    DeleteInDestination("..\\*", nullptr);
    DeleteInDestination("folder-link\\*", nullptr);
    EXPECT_EQ(ListTree(outside.path()), std::vector<std::string>{"keep.txt"});
    // Now everything matches: the user's file, both links, and the folder, which goes with the
    // link inside it.
    DeleteInDestination("*", nullptr);
    EXPECT_TRUE(ListTree(dest.path()).empty());
    struct stat info;
    // lstat looks at the name itself and does not follow it. Its failure shows that the link is
    // gone, which the state of the link's target could not tell.
    EXPECT_NE(lstat(dest.Join("folder-link").c_str(), &info), 0);
    EXPECT_NE(lstat(dest.Join("file-link").c_str(), &info), 0);
    // ListTree names files and not folders, so an empty folder left behind has to be looked for
    // separately.
    EXPECT_FALSE(PathExists(dest.Join("folder")));
    EXPECT_EQ(ListTree(outside.path()), std::vector<std::string>{"keep.txt"});
    ASSERT_EQ(stat(outside.Join("keep.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}
#endif

TEST(Delete, StopsAtFoldersOfARootOnlyForWildcards) {
    struct Case {
        // A drive root counts, and so does the top of a network share with or without its last
        // backslash. One level further down, as in "\\server\share\d", folders may be deleted
        // again.
        const char* current;
        // A plain name such as "old" picks one folder on purpose and is allowed even in a root;
        // "*" or "?" there could take every folder of the drive.
        const char* value;
        bool stops;
    };
    const Case cases[] = {
        {"C:\\", "*.*", true},
        {"C:\\", "old?", true},
        {"C:\\", "old", false},
        {"C:\\d", "*", false},
        {"\\\\server\\share", "*", true},
        {"\\\\server\\share\\", "*", true},
        {"\\\\server\\share\\d", "*", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " " + c.value);
        EXPECT_EQ(DeleteStopsAtFolder(c.current, c.value), c.stops);
    }
}

TEST(TempMode, FirstFreeFolderAndItsName) {
    TempDir dir;
    char folder[kPathSize];
    FirstFreeTempFolder(dir.path().c_str(), folder);
    // The proposed path is joined with a backslash on Linux too, so it is compared as it stands.
    // The folder really made is compared after NativeSeparators in the next test.
    EXPECT_EQ(std::string(folder), dir.path() + "\\ZeqSFX0");
    ASSERT_TRUE(MakeDirectories(dir.Join("ZeqSFX0")));
    // A file of that name takes the number as well as a folder does.
    ASSERT_TRUE(WriteWholeFile(dir.Join("ZeqSFX1"), std::string("x")));
    // The base folder now ends in a backslash, and the result must not hold two of them. Numbers 0
    // and 1 are taken, so 2 is the first free one.
    FirstFreeTempFolder((dir.path() + "\\").c_str(), folder);
    EXPECT_EQ(std::string(folder), dir.path() + "\\ZeqSFX2");

    // The last part of the path must begin with ZeqSFX, in either case; a number is not required.
    // "C:\ZeqSFX0\sub" fails because its last part is "sub", and "xZeqSFX0" because the letters do
    // not stand at its start.
    const std::pair<const char*, bool> names[] = {
        {"C:\\Temp\\ZeqSFX0", true}, {"C:\\Temp\\zeqsfx12", true}, {"ZeqSFX", true},
        {"C:\\Temp\\ZeqSF", false},  {"C:\\ZeqSFX0\\sub", false},  {"C:\\Temp\\xZeqSFX0", false},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.first);
        EXPECT_EQ(IsTempFolderName(n.first), n.second);
    }
}

// The name proposed while the question was open is taken by the time the folder is made: by a
// folder, a file, or (on Linux) a link to a folder elsewhere. The folder made is a new one.
TEST(TempMode, FolderIsMadeFreshWhenUsed) {
    TempDir dir, elsewhere;
    char proposed[kPathSize];
    // Proposed while the folder is still empty, so it names ZeqSFX0. The lines that follow occupy
    // that name and the next ones, as another program could do while the question is on the
    // screen.
    FirstFreeTempFolder(dir.path().c_str(), proposed);
    ASSERT_TRUE(MakeDirectories(dir.Join("ZeqSFX0")));
    ASSERT_TRUE(WriteWholeFile(dir.Join("ZeqSFX1"), std::string("x")));
#ifndef _WIN32
    // The link takes number 2, so on Linux the first free number is 3. Without links on Windows it
    // is 2.
    ASSERT_EQ(symlink(elsewhere.path().c_str(), dir.Join("ZeqSFX2").c_str()), 0);
    const std::string fresh = dir.path() + "/ZeqSFX3";
#else
    const std::string fresh = dir.path() + "\\ZeqSFX2";
#endif
    char made[kPathSize];
    // The new folder's path comes back in its own buffer because it can differ from the proposal.
    // Callers have to go on with this one: the proposed name now belongs to somebody else.
    ASSERT_TRUE(MakeFreshTempFolder(proposed, made));
    EXPECT_EQ(NativeSeparators(made), fresh);
    EXPECT_TRUE(IsDirectoryPath(fresh));
    EXPECT_TRUE(ListTree(elsewhere.path()).empty());
}

// SplitTempQuestion gets the whole value as well as its comma-separated fields, because the title
// can come either way: after a comma as field 1 or, without a comma, after the first "@".
TEST(TempMode, QuestionAndTitle) {
    struct Case {
        const char* value;
        const char* field0;
        // When this field is filled it is the title, and an "@" in the question is plain text, as
        // in "Mail a@b". When it is empty the first "@" divides, so "Go?@Demo@2" has the title
        // "Demo@2". An "@" with nothing after it stays in the question.
        const char* field1;
        const char* question;
        const char* title;
    };
    const Case cases[] = {
        {"Install now?@Demo", "Install now?@Demo", "", "Install now?", "Demo"},
        {"Go?@Demo@2", "Go?@Demo@2", "", "Go?", "Demo@2"},
        {"Install now?,Demo", "Install now?", "Demo", "Install now?", "Demo"},
        {"Mail a@b,Demo", "Mail a@b", "Demo", "Mail a@b", "Demo"},
        {"Install now?", "Install now?", "", "Install now?", ""},
        {"Install now?@", "Install now?@", "", "Install now?@", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Fields fields(c.field0, c.field1);
        // Static buffers keep the previous row's text, so the rows that expect an empty title
        // after "Demo" also check that the title is cleared.
        static char question[kScriptLineLimit];
        static char title[kScriptLineLimit];
        SplitTempQuestion(c.value, fields.f, question, title);
        EXPECT_STREQ(question, c.question);
        EXPECT_STREQ(title, c.title);
    }
}

TEST(TempMode, UnescapeQuestion) {
    // The text is read from left to right and a doubled backslash is used up as a pair. Two
    // backslashes and an n therefore give one backslash and an n, not a backslash and a line
    // break. A backslash before another character, or at the end, stays.
    const std::pair<const char*, const char*> cases[] = {
        {"one\\ntwo", "one\ntwo"}, {"C:\\\\Temp", "C:\\Temp"},
        {"a\\\\n", "a\\n"},        {"lone \\ here\\", "lone \\ here\\"},
        {"\\x\\n\\n", "\\x\n\n"},  {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        char text[64];
        CopyTextBounded(text, c.first, sizeof text);
        // Works in place, which is possible because an escape of two characters becomes one and
        // the text can only get shorter.
        UnescapeQuestion(text);
        EXPECT_STREQ(text, c.second);
    }
}

TEST(SavePath, ValueName) {
    char name[kPathSize];
    SavedValueName("C:\\Program Files/Demo", name);
    EXPECT_STREQ(name, "C%%Program Files%Demo");
}

#ifndef _WIN32
// The Linux actions, each in a destination of its own with the user's folders (home,
// configuration, data, temporary) in a scratch folder, so that nothing reaches the real ones.
class LinuxActions : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
            const char* value = getenv(name);
            saved_.push_back({name, value != nullptr ? value : "", value != nullptr});
        }
        setenv("HOME", user_.Join("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", user_.Join("config").c_str(), 1);
        setenv("XDG_DATA_HOME", user_.Join("data").c_str(), 1);
        setenv("TMPDIR", user_.Join("tmp").c_str(), 1);
        ASSERT_TRUE(MakeDirectories(user_.Join("tmp")));
        FreshRunRecords();
        entered_ = std::make_unique<EnterFolder>(dest_.path());
        ASSERT_TRUE(entered_->entered());
    }
    void TearDown() override {
        entered_.reset();
        for (const Saved& s : saved_) {
            if (s.present)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        FreshRunRecords();
    }
    // Key=value lines of a desktop entry after its group line.
    static std::map<std::string, std::string> ReadEntry(const std::string& path) {
        std::map<std::string, std::string> keys;
        std::istringstream lines(ReadText(path));
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "[Desktop Entry]") << path;
        while (std::getline(lines, line)) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return keys;
    }

    struct Saved {
        const char* name;
        std::string value;
        bool present;
    };
    std::vector<Saved> saved_;
    TempDir user_, dest_, outside_;
    std::unique_ptr<EnterFolder> entered_;
};

TEST_F(LinuxActions, ProgramsRunWithoutAShellPresetupWaitedForAndTheirParameters) {
    setenv("sfxname", "/where/setup.run", 1);
    ASSERT_TRUE(
        WriteWholeFile(dest_.Join("args.sh"), std::string("printf '%s|' \"$0\" \"$@\" > \"$1\"\n"
                                                          "echo \"$sfxname\" >> \"$1\"\n")));
    // Presetup is waited for: the file is there when the action returns. The quoted word
    // keeps its blanks; a $ is no variable, as no shell reads the line.
    char presetup[kScriptLineLimit] = "sh args.sh pre.txt \"two words\" $HOME";
    RunProgram(presetup, true);
    EXPECT_EQ(ReadText(dest_.Join("pre.txt")),
              "args.sh|pre.txt|two words|$HOME|/where/setup.run\n");
    // -sp replaces Setup's parameters; Setup is waited for as well on Linux.
    UseCommandLine([](CommandLineOptions& o) {
        CopyTextBounded(o.setupParameters, "args.sh setup.txt \"from -sp\"", kPathSize);
    });
    char setup[kScriptLineLimit] = "sh args.sh ignored.txt";
    RunProgram(setup, false);
    EXPECT_EQ(ReadText(dest_.Join("setup.txt")), "args.sh|setup.txt|from -sp|/where/setup.run\n");
    EXPECT_FALSE(PathExists(dest_.Join("ignored.txt")));
    unsetenv("sfxname");
}

// Each error line with the system's reason for it, as the console shows them.
std::string gShownLines;
// Stands in for the console: the line, then a colon and the reason if FailureReason has one. It
// collects into a global because its arguments offer no place to put the text.
void KeepLineWithReason(bool, const char* text) {
    char reason[256];
    gShownLines += text;
    if (FailureReason(reason, sizeof reason)) gShownLines += std::string(": ") + reason;
    gShownLines += "\n";
}

// A program that cannot be started is a warning line with the system's reason, never an error
// line (which would keep Setup from running).
TEST_F(LinuxActions, AProgramThatCannotStartSaysWhy) {
    gShownLines.clear();
    gTestAnswers.lineSink = KeepLineWithReason;
    char missing[kScriptLineLimit] = "no-such-program-here --x";
    RunProgram(missing, true);
    ASSERT_TRUE(WriteWholeFile(dest_.Join("plain.sh"), std::string("exit 0\n")));
    chmod(dest_.Join("plain.sh").c_str(), 0644);
    char notExecutable[kScriptLineLimit] = "plain.sh";
    RunProgram(notExecutable, false);
    ResetTestAnswers();
    EXPECT_EQ(gShownLines,
              "Presetup=no-such-program-here could not be started: No such file or directory\n"
              "Setup=" +
                  dest_.Join("plain.sh") + " could not be started: Permission denied\n");
    EXPECT_EQ(ShownErrorCount(), 0);
    EXPECT_EQ(gErrorState.code, Warning);
    EXPECT_EQ(gRunTally.warnings, 2u);
}

TEST_F(LinuxActions, DeleteTakesTheMasksInTheDestinationAndNeverFollowsALink) {
    ASSERT_TRUE(WriteWholeFile(dest_.Join("a.txt"), std::string("a")));
    ASSERT_TRUE(WriteWholeFile(dest_.Join("b.log"), std::string("b")));
    // A folder whose name matches the mask is taken like a file, and inner.log goes with it
    // although that name does not match.
    ASSERT_TRUE(MakeDirectories(dest_.Join("dir.txt")));
    ASSERT_TRUE(WriteWholeFile(dest_.Join("dir.txt/inner.log"), std::string("c")));
    ASSERT_TRUE(WriteWholeFile(outside_.Join("precious.txt"), std::string("keep")));
    ASSERT_TRUE(MakeDirectories(outside_.Join("folder")));
    ASSERT_TRUE(WriteWholeFile(outside_.Join("folder/deep.txt"), std::string("keep")));
    ASSERT_EQ(symlink(outside_.Join("precious.txt").c_str(), dest_.Join("file-link.txt").c_str()),
              0);
    ASSERT_EQ(symlink(outside_.Join("folder").c_str(), dest_.Join("folder-link.txt").c_str()), 0);
    // A folder that matches goes with everything in it; a link inside it goes as a link.
    ASSERT_EQ(symlink(outside_.path().c_str(), dest_.Join("dir.txt/out").c_str()), 0);
    DeleteAction("*.txt");
    EXPECT_EQ(ListTree(dest_.path()), std::vector<std::string>{"b.log"});
    // The targets of both links still exist, so a link left behind would show up here.
    EXPECT_FALSE(PathExists(dest_.Join("file-link.txt")));
    EXPECT_FALSE(PathExists(dest_.Join("folder-link.txt")));
    EXPECT_EQ(ListTree(outside_.path()),
              (std::vector<std::string>{"folder/deep.txt", "precious.txt"}));
}

TEST_F(LinuxActions, ShortcutsAreDesktopEntriesInEachKindsFolder) {
    ASSERT_TRUE(MakeDirectories(dest_.Join("bin")));
    ASSERT_TRUE(MakeDirectories(user_.Join("config")));
    // The blank in the name makes the action find the longest existing prefix of "bin/my app
    // --flag 50%". Stopping at the first blank would give "bin/my", which does not exist.
    ASSERT_TRUE(WriteWholeFile(dest_.Join("bin/my app"), std::string("#!/bin/sh\n")));
    ASSERT_TRUE(WriteWholeFile(dest_.Join("app.png"), std::string("png")));
    // xdg-user-dir reads the desktop's place from the configuration folder.
    ASSERT_TRUE(WriteWholeFile(user_.Join("config/user-dirs.dirs"),
                               std::string("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n")));
    struct Case {
        const char* kind;
        const char* folder;
        const char* name;
        // P and S share the applications folder, T goes to autostart and D to the desktop folder
        // named in user-dirs.dirs. A .lnk ending in the script's name is replaced by .desktop, and
        // the T row, which has no name, takes the program's.
        const char* file;  // where the entry must be
    };
    const Case cases[] = {
        {"P", "Group", "Menu App", "data/applications/Group/Menu App.desktop"},
        {"S", "", "Start.lnk", "data/applications/Start.desktop"},
        {"T", "", "", "config/autostart/my app.desktop"},
        {"D", "", "On Desktop", "home/Schreibtisch/On Desktop.desktop"},
    };
    const std::string program = dest_.Join("bin/my app");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Fields fields(c.kind, "bin/my app --flag 50%", c.folder, "What it does", c.name, "app.png");
        // An action that reports a problem writes to the error stream, so even a message beside a
        // finished entry fails the test.
        testing::internal::CaptureStderr();
        ShortcutAction(fields.f);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const std::string file = user_.Join(c.file);
        ASSERT_TRUE(PathExists(file)) << file;
        auto keys = ReadEntry(file);
        EXPECT_EQ(keys["Type"], "Application");
        // The program is quoted because of its blank. In a desktop entry's Exec line a percent
        // sign starts a field code, so the literal "50%" has to be written as "50%%".
        EXPECT_EQ(keys["Exec"], "\"" + program + "\" --flag 50%%");
        // The entry starts the program in the program's own folder, not in the destination.
        EXPECT_EQ(keys["Path"], dest_.Join("bin"));
        EXPECT_EQ(keys["Comment"], "What it does");
        EXPECT_EQ(keys["Icon"], dest_.Join("app.png"));
        const std::string name = c.name[0] != 0 ? c.name : "my app";
        EXPECT_EQ(keys["Name"], name == "Start.lnk" ? "Start" : name);
    }
}

TEST_F(LinuxActions, TempModeMakesAPrivateFolderAndRemovesItWithoutFollowingLinks) {
    ConsoleWindowStandIn window;
    Fields fields("", "");
    // The preparing pass's TempMode is the interpreter's.
    RunScriptPhase(&window, "TempMode", PhasePrepare, &TestDecisions());
    EXPECT_TRUE(TestDecisions().tempMode);
    TempModeAction(&window, "", fields.f, PhaseAfterLicense);
    const std::string folder = window.destination;
    ASSERT_EQ(folder.rfind(user_.Join("tmp/ZeqSFX."), 0), 0u) << folder;
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(WriteWholeFile(outside_.Join("precious.txt"), std::string("keep")));
    ASSERT_TRUE(MakeDirectories(folder + "/sub"));
    ASSERT_TRUE(WriteWholeFile(folder + "/sub/file.txt", std::string("temporary")));
    ASSERT_EQ(symlink(outside_.path().c_str(), (folder + "/sub/out").c_str()), 0);
    RemoveTempFolder();
    EXPECT_FALSE(PathExists(folder));
    EXPECT_EQ(ReadText(outside_.Join("precious.txt")), "keep");
    EXPECT_EQ(ListTree(user_.Join("tmp")), std::vector<std::string>{});
}

TEST_F(LinuxActions, SavePathRemembersEachScriptPathsChoice) {
    TestDecisions().savePath = true;
    const std::string file = user_.Join("config/velkor-sfx/paths");
    struct Step {
        const char* scriptPath;
        const char* chosen;
    };
    const Step steps[] = {
        {"/opt\\app", "/srv/app"},
        {"/opt\\other", "/srv/other"},
        // The same script path again replaces its line, whatever the case.
        {"/OPT\\APP", "/srv/app-2"},
    };
    for (const Step& step : steps) {
        CopyTextBounded(TestDecisions().scriptPath, step.scriptPath,
                        sizeof TestDecisions().scriptPath);
        SaveDestination(step.chosen);
    }
    EXPECT_EQ(ReadText(file), "%opt%other=/srv/other\n%OPT%APP=/srv/app-2\n");
    char folder[kPathSize] = "/opt\\app";
    LoadSavedDestination(folder);
    EXPECT_STREQ(folder, "/srv/app-2");
    char unknown[kPathSize] = "/opt\\new";
    LoadSavedDestination(unknown);
    EXPECT_STREQ(unknown, "/opt\\new");
    // Without SavePath in the script nothing is proposed.
    TestDecisions().savePath = false;
    char plain[kPathSize] = "/opt\\app";
    LoadSavedDestination(plain);
    EXPECT_STREQ(plain, "/opt\\app");
}
#endif  // !_WIN32

#ifdef _WIN32

// Resets the fields of the run state that the actions read.
class RunStateScope {
  public:
    RunStateScope() : saved_(gRunState), decided_(TestDecisions()) {}
    ~RunStateScope() {
        gRunState = saved_;
        TestDecisions() = decided_;
        ResetTempMode();
    }

  private:
    RunState saved_;
    ScriptDecisions decided_;
};

TEST(DeleteAction, RemovesMatchesReadOnlyFilesAndFolders) {
    TempDir dir;
    // A folder whose name fits "*.htm", with a file in it that does not, so the folder must be
    // removed with its contents.
    ASSERT_TRUE(MakeDirectories(dir.Join("old.htm")));
    ASSERT_TRUE(MakeDirectories(dir.Join("sub")));
    for (const char* name : {"a.htm", "B.HTM", "x.html", "keep.txt", "old.htm\\inner.txt",
                             "sub\\one.txt", "sub\\two.dat"}) {
        ASSERT_TRUE(WriteWholeFile(dir.Join(name), std::string(name)));
    }
    // Windows refuses to delete a read-only file or folder, so the action has to clear the
    // attribute first.
    ASSERT_TRUE(SetFileAttributesA(dir.Join("B.HTM").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA(dir.Join("old.htm").c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    {
        EnterFolder in(dir.path());
        ASSERT_TRUE(in.entered());
        DeleteAction("*.htm");
        DeleteAction("sub\\*.txt");
        // A mask that finds nothing must leave everything as it is.
        DeleteAction("missing*.none");
    }
    // The second mask takes one.txt from sub and leaves two.dat. x.html stays although the
    // system's search may offer it for "*.htm". ListTree uses forward slashes on Windows too.
    const std::vector<std::string> left = {"keep.txt", "sub/two.dat", "x.html"};
    EXPECT_EQ(ListTree(dir.path()), left);
    EXPECT_FALSE(PathExists(dir.Join("old.htm")));
}

// The system's list of files to rename or delete at the next restart, as raw registry data.
class PendingRenames {
  public:
    // Remembers whether the value existed as well as its bytes, because an absent value has to be
    // deleted again and not written back empty.
    PendingRenames() { had_ = Read(&before_); }
    // Puts the list back as it was, so that the test leaves no restart work behind.
    ~PendingRenames() {
        // The key belongs to the whole machine. An account that may not write there could not have
        // added to the list either, so there is nothing to put back.
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        if (had_)
            RegSetValueExA(key, kValue, 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(before_.data()),
                           static_cast<DWORD>(before_.size()));
        else
            RegDeleteValueA(key, kValue);
        RegCloseKey(key);
    }
    std::string Now() const {
        std::string now;
        Read(&now);
        return now;
    }

  private:
    static constexpr const char* kKey = "System\\CurrentControlSet\\Control\\Session Manager";
    static constexpr const char* kValue = "PendingFileRenameOperations";
    static bool Read(std::string* data) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        bool found =
            RegQueryValueExA(key, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        // Sized from the first query, which asks for the length alone. The data is a list of
        // strings separated by zero bytes, so its length has to come from the registry and not
        // from a search for the end.
        data->assign(size, '\0');
        if (found && size > 0)
            found = RegQueryValueExA(key, kValue, nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(&(*data)[0]), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return found;
    }
    bool had_;
    std::string before_;
};

TEST(DeleteAction, AFileInUseIsMovedAsideAndLeftForTheRestart) {
    TempDir dir;
    const std::string busy = dir.Join("busy.dll");
    char system[kPathSize];
    GetSystemDirectoryA(system, sizeof system);
    // Any module that loads will do; a copy is used so that the system's own file is not touched.
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\version.dll").c_str(), busy.c_str(), FALSE));
    // The first free name is taken, an earlier one is left alone.
    ASSERT_TRUE(WriteWholeFile(busy + ".0.tmp", std::string("earlier")));
    // Made before the action, so it holds the list as it was. It is destroyed when the test ends,
    // after the check below has read the changed list.
    PendingRenames pending;
    // A loaded module cannot be deleted, only renamed.
    HMODULE module = LoadLibraryA(busy.c_str());
    ASSERT_NE(module, nullptr);
    {
        EnterFolder in(dir.path());
        DeleteAction("busy.dll");
    }
    // Unloaded only after the action has run, so the file was in use throughout, and before the
    // TempDir goes, since a loaded module cannot be deleted.
    FreeLibrary(module);
    EXPECT_FALSE(PathExists(busy));
    EXPECT_TRUE(PathExists(busy + ".1.tmp"));
    EXPECT_EQ(ReadText(busy + ".0.tmp"), "earlier");
    // The entry has to name the moved file. The old name is free again, and an entry for it could
    // remove a file put there later.
    EXPECT_NE(pending.Now().find("busy.dll.1.tmp"), std::string::npos);
}

// Read-only, hidden and system files and folders two levels deep all go with Delete=old; the
// folder beside it and the files around it stay as they were.
TEST(DeleteAction, ClearsProtectionAtEveryLevelOfAFolder) {
    TempDir dir;
    ASSERT_TRUE(MakeDirectories(dir.Join("old\\sub\\deeper")));
    ASSERT_TRUE(MakeDirectories(dir.Join("older")));
    struct Entry {
        const char* name;
        DWORD attributes;  // 0: a folder made above, left plain
    };
    const Entry entries[] = {
        {"old\\a.txt", FILE_ATTRIBUTE_READONLY},
        {"old\\sub\\b.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {"old\\sub\\deeper\\c.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM},
        {"older\\x.txt", FILE_ATTRIBUTE_READONLY},
        {"keep.txt", FILE_ATTRIBUTE_READONLY},
    };
    for (const Entry& e : entries) {
        ASSERT_TRUE(WriteWholeFile(dir.Join(e.name), std::string(e.name)));
        ASSERT_TRUE(SetFileAttributesA(dir.Join(e.name).c_str(), e.attributes));
    }
    for (const char* folder : {"old\\sub\\deeper", "old\\sub", "old"})
        ASSERT_TRUE(SetFileAttributesA(dir.Join(folder).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::vector<std::string> before = ListTree(dir.path());
    {
        EnterFolder in(dir.path());
        ASSERT_TRUE(in.entered());
        DeleteAction("old");
    }
    std::vector<std::string> expected;
    for (const std::string& name : before)
        if (name.compare(0, 4, "old/") != 0) expected.push_back(name);
    EXPECT_EQ(ListTree(dir.path()), expected);
    EXPECT_FALSE(PathExists(dir.Join("old")));
    EXPECT_EQ(GetFileAttributesA(dir.Join("keep.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
              DWORD{FILE_ATTRIBUTE_READONLY});
}

// A file held open without delete sharing deep inside a folder cannot go now: it and the
// folders that hold it are left for the restart, and everything else goes.
TEST(DeleteAction, AFileHeldDeepInsideAFolderIsLeftForTheRestart) {
    TempDir dir;
    ASSERT_TRUE(MakeDirectories(dir.Join("old\\a\\b")));
    for (const char* name :
         {"old\\x.txt", "old\\a\\y.txt", "old\\a\\b\\z.txt", "old\\a\\b\\held.txt"})
        ASSERT_TRUE(WriteWholeFile(dir.Join(name), std::string(name)));
    ASSERT_TRUE(
        SetFileAttributesA(dir.Join("old\\a\\b\\held.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    PendingRenames pending;
    HANDLE held =
        CreateFileA(dir.Join("old\\a\\b\\held.txt").c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        EnterFolder in(dir.path());
        DeleteAction("old");
    }
    CloseHandle(held);
    EXPECT_EQ(ListTree(dir.path()), std::vector<std::string>{"old/a/b/held.txt"});
    // Left under its own name, which is the one the restart's list gives, with the folders
    // after it, deepest first.
    const std::string now = pending.Now();
    const size_t file = now.find("old\\a\\b\\held.txt");
    const size_t inner = now.find(std::string("old\\a\\b") + '\0');
    const size_t outer = now.find(std::string("old") + '\0');
    ASSERT_NE(file, std::string::npos) << now;
    ASSERT_NE(inner, std::string::npos) << now;
    ASSERT_NE(outer, std::string::npos) << now;
    EXPECT_LT(file, inner);
    EXPECT_LT(inner, outer);
}

// A read-only file inside with another name elsewhere keeps its protection, which the other
// name shares, and stays; everything else in the folder goes.
TEST(DeleteAction, AHardLinkedReadOnlyFileInsideAFolderStays) {
    TempDir dir, outside;
    const std::string original = outside.Join("shared.txt");
    ASSERT_TRUE(WriteWholeFile(original, std::string("shared")));
    ASSERT_TRUE(MakeDirectories(dir.Join("old\\in")));
    ASSERT_TRUE(WriteWholeFile(dir.Join("old\\in\\gone.txt"), std::string("gone")));
    ASSERT_TRUE(SetFileAttributesA(dir.Join("old\\in\\gone.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(
        CreateHardLinkA(dir.Join("old\\in\\shared.txt").c_str(), original.c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesA(original.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        EnterFolder in(dir.path());
        DeleteAction("old");
    }
    EXPECT_EQ(ListTree(dir.path()), std::vector<std::string>{"old/in/shared.txt"});
    EXPECT_EQ(GetFileAttributesA(original.c_str()) & FILE_ATTRIBUTE_READONLY,
              DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(ReadText(original), "shared");
}

// Reads a link file back through the shell link object.
struct LinkContents {
    // Stays false when the link file cannot be read, which tells a missing link from one whose
    // fields are empty.
    bool loaded = false;
    std::string target, arguments, folder, description, icon;
};

LinkContents ReadLink(const std::string& path) {
    LinkContents contents;
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // IPersistFile takes wide-character paths only, while the tests use the ANSI code
            // page.
            WCHAR wide[MAX_PATH];
            MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
            if (SUCCEEDED(file->Load(wide, STGM_READ))) {
                contents.loaded = true;
                char text[MAX_PATH];
                int index = 0;
                // Emptied before each call, so a call that fails gives an empty field and not the
                // text of the one before.
                text[0] = 0;
                // Asks for the path as it is stored in the link, without expanding environment
                // variables.
                link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
                contents.target = text;
                text[0] = 0;
                link->GetArguments(text, MAX_PATH);
                contents.arguments = text;
                text[0] = 0;
                link->GetWorkingDirectory(text, MAX_PATH);
                contents.folder = text;
                text[0] = 0;
                link->GetDescription(text, MAX_PATH);
                contents.description = text;
                text[0] = 0;
                link->GetIconLocation(text, MAX_PATH, &index);
                contents.icon = text;
            }
            // Both interfaces are released before CoUninitialize, which ends COM for this thread;
            // using them after it is not allowed.
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return contents;
}

TEST(ShortcutAction, EachKindReadsBack) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.Join("prog.exe"), std::string("MZ")));
    EnterFolder in(dir.path());
    ASSERT_TRUE(in.entered());
    // The links go into the user's real menu folders. The process number keeps the group apart
    // from existing ones and from a second test run at the same time.
    const std::string group = "VelkorActions" + std::to_string(GetCurrentProcessId());
    // Two levels that do not exist yet, so the action has to make both.
    const std::string folder = group + "\\Level two";

    struct Case {
        const char* kind;
        int id;
        std::string target;  // field 1
        const char* name;    // field 4
        const char* icon;    // field 5
        std::string linkName;
        std::string wantTarget;
        std::string wantArguments;
    };
    const Case cases[] = {
        // Relative targets lie in the destination; the longest existing prefix wins.
        // A target with arguments needs a name: its own name part would be "run now".
        {"P", 2, "prog.exe /run now", "Runner", "", "Runner.lnk", dir.Join("prog.exe"), "/run now"},
        {"S", 11, "\"" + dir.Join("prog.exe") + "\" -a", "Start It.LNK", "prog.exe", "Start It.LNK",
         dir.Join("prog.exe"), " -a"},
        {"T", 7, "prog.exe", "", "", "prog.exe.lnk", dir.Join("prog.exe"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        char special[kPathSize];
        SpecialFolderPath(c.id, special);
        // Must stop the test here: with an empty path the group would lie at the root of the
        // drive, and so would the folder removed at the end.
        ASSERT_NE(special[0], 0);
        const std::string base = std::string(special) + "\\" + group;
        Fields fields(c.kind, c.target, folder.c_str(), "A description", c.name, c.icon);
        ShortcutAction(fields.f);
        const std::string link = std::string(special) + "\\" + folder + "\\" + c.linkName;
        EXPECT_TRUE(PathExists(link));
        // A second ending would mean that the .LNK already in the name was not recognised.
        EXPECT_FALSE(PathExists(link + ".lnk"));
        LinkContents got = ReadLink(link);
        EXPECT_TRUE(got.loaded);
        // Compared without case, because Windows may spell the same path with other letters.
        EXPECT_EQ(CompareNoCase(got.target.c_str(), c.wantTarget.c_str()), 0) << got.target;
        EXPECT_EQ(got.arguments, c.wantArguments);
        EXPECT_EQ(CompareNoCase(got.folder.c_str(), dir.path().c_str()), 0) << got.folder;
        EXPECT_EQ(got.description, "A description");
        // The script gives the icon relative to the destination, but the link must hold a full
        // path, as it is used from other folders.
        if (c.icon[0] != 0) EXPECT_EQ(CompareNoCase(got.icon.c_str(), Here(c.icon).c_str()), 0);
        // Takes the whole group away. The checks after the link is made use EXPECT, so this line
        // is reached even when one of them fails.
        RemoveTree(base);
    }
}

TEST(ShortcutAction, CreateShortcutWithoutOptionalParts) {
    TempDir dir;
    const std::string link = dir.Join("plain.lnk");
    ASSERT_TRUE(
        CreateShortcut("C:\\windows\\notepad.exe", link.c_str(), nullptr, nullptr, nullptr));
    LinkContents got = ReadLink(link);
    ASSERT_TRUE(got.loaded);
    EXPECT_EQ(CompareNoCase(got.target.c_str(), "C:\\windows\\notepad.exe"), 0);
    EXPECT_EQ(got.arguments, "");
    EXPECT_EQ(got.description, "");
    // With no folder given, the link starts the program in the target's own folder.
    EXPECT_EQ(CompareNoCase(got.folder.c_str(), "C:\\windows"), 0);
    // A link into a folder that is not there is not saved.
    EXPECT_FALSE(CreateShortcut("C:\\windows\\notepad.exe", dir.Join("no\\such.lnk").c_str(),
                                nullptr, nullptr, nullptr));
}

TEST(TempModeAction, PreparingSetsTheModeAndASilentStart) {
    RunStateScope scope;
    for (int level : {0, 1, 3}) {
        SCOPED_TRACE(level);
        TestDecisions().tempMode = false;
        TestDecisions().silentLevel = level;
        RunScriptPhase(nullptr, "TempMode", PhasePrepare, &TestDecisions());
        EXPECT_TRUE(TestDecisions().tempMode);
        EXPECT_EQ(TestDecisions().silentLevel, level == 0 ? 2 : level);
    }
}

TEST(RemoveTempFolder, RemovesOnlyTheTemporaryFolder) {
    RunStateScope scope;
    TempDir dir;
    struct Case {
        const char* folder;
        bool made;  // TempMode made it for this run
        bool declined;
        bool removed;
    };
    const Case cases[] = {
        {"ZeqSFX3", true, false, true},
        {"zeqsfx4", true, false, true},
        {"ZeqSFX5", true, true, false},
        // A folder of that name that this run did not make stays, even as the current one.
        {"ZeqSFX6", false, false, false},
        {"Destination", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = dir.Join(c.folder);
        ASSERT_TRUE(MakeDirectories(folder + "\\inner"));
        ASSERT_TRUE(WriteWholeFile(folder + "\\inner\\file.txt", std::string("x")));
        ASSERT_TRUE(
            SetFileAttributesA((folder + "\\inner\\file.txt").c_str(), FILE_ATTRIBUTE_READONLY));
        ResetTempMode();
        if (c.made) NoteTempFolder(folder.c_str());
        if (c.declined) NoteTempQuestionDeclined();
        char after[kPathSize];
        {
            EnterFolder in(folder);
            ASSERT_TRUE(in.entered());
            RemoveTempFolder();
            GetCurrentDir(after, sizeof after);
        }
        EXPECT_EQ(PathExists(folder), !c.removed);
        EXPECT_EQ(std::string(after), c.removed ? dir.path() : folder);
    }
}

TEST(SavePath, RoundTripThroughTheRegistry) {
    RunStateScope scope;
    const std::string scriptPath =
        "C:\\Velkor Actions Test\\" + std::to_string(GetCurrentProcessId());
    CopyTextBounded(TestDecisions().scriptPath, scriptPath.c_str(), kPathSize);

    char folder[kPathSize];
    // Without SavePath nothing is written or read.
    TestDecisions().savePath = false;
    SaveDestination("D:\\not saved");
    TestDecisions().savePath = true;
    CopyTextBounded(folder, scriptPath.c_str(), kPathSize);
    LoadSavedDestination(folder);
    EXPECT_EQ(std::string(folder), scriptPath);

    SaveDestination("D:\\Chosen Place");
    CopyTextBounded(folder, scriptPath.c_str(), kPathSize);
    LoadSavedDestination(folder);
    EXPECT_STREQ(folder, "D:\\Chosen Place");

    // Another default folder has its own value.
    CopyTextBounded(folder, "C:\\Other", kPathSize);
    LoadSavedDestination(folder);
    EXPECT_STREQ(folder, "C:\\Other");

    TestDecisions().savePath = false;
    CopyTextBounded(folder, scriptPath.c_str(), kPathSize);
    LoadSavedDestination(folder);
    EXPECT_EQ(std::string(folder), scriptPath);

    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velkor SFX", 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    char name[kPathSize];
    SavedValueName(scriptPath.c_str(), name);
    EXPECT_EQ(RegDeleteValueA(key, name), ERROR_SUCCESS);
    RegCloseKey(key);
}

// One record of the recorder program.
struct Record {
    std::string command, directory;
};

// A "command=" line opens a record and a "directory=" line fills in the latest one. Other lines
// are ignored, and so is a directory that comes before the first command.
std::vector<Record> ReadRecords(const std::string& path) {
    std::vector<Record> records;
    std::string text = ReadText(path);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The last line may lack its line feed; it then runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("command=", 0) == 0) records.push_back({line.substr(8), ""});
        if (line.rfind("directory=", 0) == 0 && !records.empty())
            records.back().directory = line.substr(10);
    }
    return records;
}

// The started program's command line: its own name (quoted or not), a blank, the parameters.
size_t ProgramEnd(const std::string& command) {
    // Gives the position just after the program name. In "a b" /S with its quotes, the closing
    // quote is at 4, so the result is 5 and the parameters start at 6. Without quotes or a blank
    // the whole line is the name.
    size_t end = command[0] == '"' ? command.find('"', 1) + 1 : command.find(' ');
    return end == std::string::npos ? command.size() : end;
}

std::string ProgramOf(const std::string& command) {
    std::string program = command.substr(0, ProgramEnd(command));
    if (!program.empty() && program[0] == '"') program = program.substr(1, program.size() - 2);
    return NamePart(program.c_str());
}

std::string ParametersOf(const std::string& command) {
    size_t end = ProgramEnd(command);
    // Skips exactly one blank, so a further blank that belongs to the parameters stays visible, as
    // the row for the quoted program with two arguments expects.
    return end + 1 >= command.size() ? "" : command.substr(end + 1);
}

TEST(RunProgram, StartsInTheDestinationWithItsParameters) {
    RunStateScope scope;
    TempDir dir;
    const std::string recorder = HostPath(VELKOR_RECORDER);
    ASSERT_TRUE(MakeDirectories(dir.Join("with blank")));
    ASSERT_TRUE(MakeDirectories(dir.Join("dest")));
    const std::string blanked = dir.Join("with blank\\rec order.exe");
    ASSERT_TRUE(CopyFileA(recorder.c_str(), blanked.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(recorder.c_str(), dir.Join("dest\\rec.exe").c_str(), FALSE));
    const std::string record = dir.Join("record.txt");
    SetEnvironmentVariableA("VELKOR_RECORD", record.c_str());

    struct Case {
        std::string command;
        bool isPresetup;
        const char* setupParameters;
        const char* program;
        std::string parameters;
    };
    // Setup is waited for in temporary mode only, as Presetup always is.
    const Case cases[] = {
        {"\"" + blanked + "\" one \"two three\"", true, "", "rec order.exe", " one \"two three\""},
        {"rec /S", true, "/sp", "rec.exe", "/S"},
        {"rec/S", true, "", "rec.exe", "/S"},
        {"rec.exe /written", false, "/given", "rec.exe", "/given"},
        {"\"" + blanked + "\"", false, "", "rec order.exe", ""},
    };
    EnterFolder in(dir.Join("dest"));
    ASSERT_TRUE(in.entered());
    TestDecisions().tempMode = true;
    size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        UseCommandLine([&](CommandLineOptions& o) {
            CopyTextBounded(o.setupParameters, c.setupParameters, kPathSize);
        });
        char command[kScriptLineLimit];
        CopyTextBounded(command, c.command.c_str(), sizeof command);
        RunProgram(command, c.isPresetup);
        std::vector<Record> records = ReadRecords(record);
        ASSERT_EQ(records.size(), ++expected);
        const std::string& started = records.back().command;
        EXPECT_EQ(ProgramOf(started), c.program) << started;
        EXPECT_EQ(ParametersOf(started), c.parameters) << started;
        EXPECT_EQ(CompareNoCase(records.back().directory.c_str(), dir.Join("dest").c_str()), 0)
            << records.back().directory;
    }
    SetEnvironmentVariableA("VELKOR_RECORD", nullptr);
}

#endif  // _WIN32

}  // namespace
