// interpreter_test.cpp -- the command table run phase by phase against a host that records
// what the dialogs, the registry and the actions were asked to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap.h"
#include "run/command_line_options.h"
#include "run/run_state.h"
#include "script/script.h"
#include "support/fresh_run.h"

namespace {

// Runs short scripts through RunScriptPhase and checks two results: the calls made to the host and
// the fields left in gRunState. The fixture swaps gScriptHost for functions that append one line
// of text per call to a Recording, so a test can compare a whole run with a list of strings.
// Phases come from the kFullRun table, which RunUpTo walks from the start and RunOne searches for
// a single entry. The host and the run state are globals, so the fixture saves both before a test
// and puts them back after it. State also carries over between runs inside one test, which is why
// the case loops reset the fields they check.
struct Recording {
    std::vector<std::string> calls;
    bool haveProgramFiles = false;
    std::string programFiles;
    std::string savedDestination;
};

// The host functions get no context argument, so they find the running test through this pointer.
// It is valid from SetUp to TearDown and null otherwise; a recorder called outside that span would
// dereference null.
Recording* gRecording;

// Declared early for the recorders; the definition has to follow the two window variables whose
// addresses it compares.
std::string WindowName(void* window);

void RecordCaption(void* window, const char* text) {
    gRecording->calls.push_back("caption " + WindowName(window) + " " + text);
}
void RecordDestination(void* window, const char* folder, const char* scriptPath) {
    gRecording->calls.push_back("destination " + WindowName(window) + " " + folder + " | " +
                                scriptPath);
}
// Returning false leaves out untouched and plays a registry value that cannot be read. That
// differs from true with an empty string, and the Path cases cover both.
bool GiveProgramFiles(char* out, int size) {
    if (!gRecording->haveProgramFiles) return false;
    EXPECT_EQ(size, 1024);
    snprintf(out, static_cast<size_t>(size), "%s", gRecording->programFiles.c_str());
    return true;
}
void GiveSavedDestination(char* folder) {
    // Logged before the overwrite, so the entry shows the folder the caller passed in, which is
    // the script's default. With no saved destination that folder stays as it is.
    gRecording->calls.push_back(std::string("load ") + folder);
    if (!gRecording->savedDestination.empty())
        snprintf(folder, 1024, "%s", gRecording->savedDestination.c_str());
}
void RecordProgram(char* command, bool isPresetup) {
    gRecording->calls.push_back((isPresetup ? "presetup " : "setup ") + std::string(command));
}
void RecordShortcut(char (*fields)[kScriptLineLimit]) {
    std::string call = "shortcut";
    // Joins all kScriptFieldCount fields, the unused ones too, so a field left over from another
    // line would show up in the comparison.
    for (int i = 0; i < kScriptFieldCount; ++i) call += std::string(i == 0 ? " " : "|") + fields[i];
    gRecording->calls.push_back(call);
}
void RecordDelete(const char* value) {
    gRecording->calls.push_back(std::string("delete ") + value);
}
void RecordTempMode(void* window, const char* value, char (*fields)[kScriptLineLimit], int phase) {
    gRecording->calls.push_back("tempmode " + std::to_string(phase) + " " + WindowName(window) +
                                " " + value + " [" + fields[0] + "][" + fields[1] + "]");
}
void RecordSavePath() { gRecording->calls.push_back("savepath"); }

// Only the addresses of these two integers matter. The host takes windows as void*, so no real
// window is needed.
int gStartWindow;
int gLicenseWindow;

std::string WindowName(void* window) {
    if (window == &gStartWindow) return "start";
    if (window == &gLicenseWindow) return "licence";
    // An unknown pointer becomes "?", which makes a wrong window fail the string comparison
    // instead of passing unnoticed.
    return window == nullptr ? "none" : "?";
}

// The run order of the start dialog, with the window each pass gets.
struct Pass {
    int phase;
    void* window;
};
// The order of the entries is the order of the run, and the phase numbers do not rise with it: the
// log of a full run shows TempMode with 7 before TempMode with 1. The last pass has no window, so
// a call that passed it on would be logged with "none".
const Pass kFullRun[] = {
    {PhasePrepare, &gStartWindow},   {PhaseStartText, &gStartWindow},
    {PhaseLicense, &gLicenseWindow}, {PhaseAfterLicense, &gStartWindow},
    {PhasePresetup, &gStartWindow},  {PhaseDelete, &gStartWindow},
    {PhaseShortcuts, &gStartWindow}, {PhaseSetup, nullptr},
};

class ScriptRun : public ::testing::Test {
  protected:
    void SetUp() override {
        savedHost_ = gScriptHost;
        savedState_ = gRunState;
        FreshRunRecords();
        gRecording = &recording_;
        ScriptHost host = {};
        host.setCaption = RecordCaption;
        host.setDestination = RecordDestination;
        host.readProgramFilesDir = GiveProgramFiles;
        host.loadSavedDestination = GiveSavedDestination;
        host.runProgram = RecordProgram;
        host.shortcut = RecordShortcut;
        host.deleteFiles = RecordDelete;
        host.tempMode = RecordTempMode;
        host.savePath = RecordSavePath;
        host.expandEnvironment = savedHost_.expandEnvironment;  // the system's own
        gScriptHost = host;
    }
    void TearDown() override {
        HeapRelease(TestDecisions().startText);
        HeapRelease(TestDecisions().licenseText);
        gRunState = savedState_;
        gScriptHost = savedHost_;
        gRecording = nullptr;
    }
    // Runs the passes of a full run up to and including the one with phase last.
    void RunUpTo(const char* script, int last) {
        for (const Pass& pass : kFullRun) {
            RunScriptPhase(pass.window, script, pass.phase, &TestDecisions());
            if (pass.phase == last) break;
        }
    }
    void RunOne(const char* script, int phase) {
        for (const Pass& pass : kFullRun) {
            if (pass.phase == phase) RunScriptPhase(pass.window, script, phase, &TestDecisions());
        }
    }
    std::string StartText() const {
        return TestDecisions().startText ? TestDecisions().startText : "(none)";
    }

    Recording recording_;

  private:
    ScriptHost savedHost_;
    RunState savedState_;
};

TEST_F(ScriptRun, EveryCommandActsInItsOwnPhases) {
    const char* script =
        "Delete=*.tmp\r\n"
        "Setup=setup.exe /q\r\n"
        "setup=lower.exe\r\n"
        "Setup =blank.exe\r\n"
        " Setup=lead.exe\r\n"
        ";Setup=commented.exe\r\n"
        "Setups=other.exe\r\n"
        "PRESETUP=pre.exe \"a b\"\r\n"
        "Shortcut=D, \"app.exe\", Folder,Desc,Name, icon.ico, extra\r\n"
        "TempMode=Question?,Title\r\n"
        "SavePath\r\n"
        "Title=\"Quoted Title\"\r\n";
    RunUpTo(script, PhaseSetup);
    const std::vector<std::string> expected = {
        "tempmode 7 start Question?,Title [Question?][Title]",
        "savepath",
        "caption start \"Quoted Title\"",
        "tempmode 1 start Question?,Title [Question?][Title]",
        "presetup pre.exe \"a b\"",
        "delete *.tmp",
        "shortcut D|app.exe|Folder|Desc|Name|icon.ico",
        "setup setup.exe /q",
        "setup lower.exe",
    };
    EXPECT_EQ(recording_.calls, expected);
    EXPECT_TRUE(TestDecisions().tempMode);
    EXPECT_TRUE(TestDecisions().savePath);
    EXPECT_EQ(TestDecisions().silentLevel, 2);  // TempMode's, with no Silent line to say otherwise
}

TEST_F(ScriptRun, WithoutAScriptNothingHappens) {
    for (const Pass& pass : kFullRun)
        RunScriptPhase(pass.window, nullptr, pass.phase, &TestDecisions());
    EXPECT_TRUE(recording_.calls.empty());
    EXPECT_EQ(TestDecisions().startText, nullptr);
    EXPECT_EQ(TestDecisions().silentLevel, 0);
    EXPECT_FALSE(TestDecisions().overwriteAll);
}

TEST_F(ScriptRun, SilentLevel) {
    struct Case {
        const char* script;
        int startLevel;  // from the command line
        int lastPhase;
        int level;
    };
    const Case cases[] = {
        // A level of 1 is never changed by the script, not even by the script itself.
        {"Silent=1\nSilent=0", 0, PhasePrepare, 1},
        {"Silent=1\nSilent=0", 0, PhaseDelete, 1},
        {"Silent=0", 1, PhaseDelete, 1},
        {"Silent=0", 2, PhasePrepare, 0},
        {"Silent", 0, PhasePrepare, 2},
        {"Silent=", 0, PhasePrepare, 2},
        {"Silent=x", 0, PhasePrepare, 2},
        {"Silent=7", 0, PhasePrepare, 7},
        {"silent=3x", 0, PhasePrepare, 3},
        {"Silent =0", 2, PhasePrepare, 2},
        // TempMode raises 0 to 2 in the preparing pass; a Silent line has the last word in
        // the next pass wherever it stands.
        {"TempMode\nSilent=0", 0, PhasePrepare, 0},
        {"Silent=0\nTempMode", 0, PhasePrepare, 2},
        {"Silent=0\nTempMode", 0, PhaseStartText, 0},
        {"TempMode", 3, PhasePrepare, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " from " + std::to_string(c.startLevel) + " to " +
                     std::to_string(c.lastPhase));
        TestDecisions().silentLevel = c.startLevel;
        RunUpTo(c.script, c.lastPhase);
        EXPECT_EQ(TestDecisions().silentLevel, c.level);
    }
}

TEST_F(ScriptRun, OverwriteAndUpdateInEveryPhase) {
    struct Flags {
        bool overwriteAll, skipAll, updateNewer, freshen;
    };
    struct Case {
        const char* script;
        Flags before;
        Flags after;
    };
    const Case cases[] = {
        {"Overwrite", {false, true, false, false}, {true, false, false, false}},
        {"Overwrite=", {false, true, false, false}, {true, false, false, false}},
        {"Overwrite=1", {false, true, false, false}, {true, false, false, false}},
        {"Overwrite=0", {true, true, false, false}, {false, false, false, false}},
        {"Overwrite=2x", {true, false, false, false}, {false, true, false, false}},
        {"Overwrite=y", {true, true, false, false}, {true, true, false, false}},
        {"Update=U", {false, false, false, true}, {false, false, true, true}},
        {"Update=update", {false, false, false, false}, {false, false, true, false}},
        {"Update=F", {false, false, true, false}, {false, false, true, true}},
        {"Update=f", {false, false, false, false}, {false, false, false, true}},
        {"Update=x", {false, false, true, true}, {false, false, false, false}},
        {"Update", {false, false, true, true}, {false, false, false, false}},
    };
    const int phases[] = {PhasePrepare, PhaseLicense, PhaseDelete, PhaseSetup};
    for (const Case& c : cases) {
        for (int phase : phases) {
            SCOPED_TRACE(std::string(c.script) + " in " + std::to_string(phase));
            TestDecisions().overwriteAll = c.before.overwriteAll;
            TestDecisions().skipAllExisting = c.before.skipAll;
            TestDecisions().updateNewer = c.before.updateNewer;
            TestDecisions().freshenExisting = c.before.freshen;
            RunOne(c.script, phase);
            EXPECT_EQ(TestDecisions().overwriteAll, c.after.overwriteAll);
            EXPECT_EQ(TestDecisions().skipAllExisting, c.after.skipAll);
            EXPECT_EQ(TestDecisions().updateNewer, c.after.updateNewer);
            EXPECT_EQ(TestDecisions().freshenExisting, c.after.freshen);
        }
    }
}

TEST_F(ScriptRun, StartTextPieces) {
    struct Case {
        const char* script;
        const char* text;
    };
    const Case cases[] = {
        {"Text=a\nText=b", "a<br>b"},
        {"Text\n{\nHello  \n}", "Hello\r\n"},
        {"Text\r\n{\r\nHello\r\n}\r\nText=c\r\nTEXT=d", "Hello\r\n<br>c<br>d"},
        {"Text=\nText=b", "<br>b"},
        // A block without a closing brace runs to the end, taking the Silent line with it.
        {"Text\n<b>x</b>\nSilent=5", "<b>x</b>\r\nSilent=5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        HeapRelease(TestDecisions().startText);
        TestDecisions().startText = nullptr;
        TestDecisions().silentLevel = 0;
        RunOne(c.script, PhaseStartText);
        EXPECT_EQ(StartText(), c.text);
        EXPECT_EQ(TestDecisions().silentLevel, 0);
    }

    // Many pieces: every growth keeps room for the next break.
    HeapRelease(TestDecisions().startText);
    TestDecisions().startText = nullptr;
    std::string script, expected;
    for (int i = 0; i < 300; ++i) {
        script += "Text=piece " + std::to_string(i) + "\n";
        expected += (i == 0 ? "" : "<br>") + ("piece " + std::to_string(i));
    }
    RunOne(script.c_str(), PhaseStartText);
    EXPECT_EQ(StartText(), expected);
}

TEST_F(ScriptRun, BlockLinesActOutsideTheBlocksOwnPhase) {
    struct Case {
        const char* script;
        int phase;
        bool skipAll;  // what Overwrite=2 inside the block left
    };
    const Case cases[] = {
        {"License\n{\nOverwrite=2\n}", PhaseStartText, true},
        {"License\n{\nOverwrite=2\n}", PhaseLicense, false},
        {"Text\n{\nOverwrite=2\n}", PhasePrepare, true},
        {"Text\n{\nOverwrite=2\n}", PhaseStartText, false},
        // Text with "=" has no block: the following lines are script lines in every phase.
        {"Text=x\n{\nOverwrite=2\n}", PhaseStartText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " in " + std::to_string(c.phase));
        TestDecisions().skipAllExisting = false;
        RunOne(c.script, c.phase);
        EXPECT_EQ(TestDecisions().skipAllExisting, c.skipAll);
    }
}

TEST_F(ScriptRun, LicenseCaptionAndText) {
    RunOne("License=Terms of use\n{\nLine one  \n}\nLicense\n{\nSecond\n}\nTitle=Not here",
           PhaseLicense);
    EXPECT_EQ(recording_.calls, std::vector<std::string>{"caption licence Terms of use"});
    ASSERT_NE(TestDecisions().licenseText, nullptr);
    EXPECT_STREQ(TestDecisions().licenseText, "Second\r\n");

    // Outside its phase License sets nothing.
    HeapRelease(TestDecisions().licenseText);
    TestDecisions().licenseText = nullptr;
    recording_.calls.clear();
    RunOne("License=Terms\n{\nText\n}", PhaseStartText);
    EXPECT_EQ(TestDecisions().licenseText, nullptr);
    EXPECT_TRUE(recording_.calls.empty());
}

TEST_F(ScriptRun, PathChoosesTheDefaultDestination) {
    struct Case {
        const char* value;
        const char* programFiles;  // null: the registry value cannot be read
        const char* folder;        // null: the command is ignored
    };
    const std::string longBase(1000, 'b');
    const std::string tooLong = "C:\\" + std::string(1021, 'x');  // 1024 characters
    const std::string longest = "C:\\" + std::string(1020, 'x');  // 1023 characters
    const Case cases[] = {
        {".\\Sub", "C:\\Program Files", "Sub"},
        {"Sub", "C:\\Program Files", "C:\\Program Files\\Sub"},
        {"Sub\\Deeper", "C:\\PF\\", "C:\\PF\\Sub\\Deeper"},
        {"C:\\App", "C:\\Program Files", "C:\\App"},
        {"\\App", "C:\\Program Files", "\\App"},
        {"\"C:\\My App\"", "C:\\Program Files", "C:\\My App"},
        {"\"My App\"", "C:\\Program Files", "C:\\Program Files\\My App"},
        {"C:\\a\"b", "C:\\Program Files", "C:\\a\"b"},
        {"Sub", nullptr, "Sub"},
        {"Sub", "", "Sub"},
        // Base and text together would reach 1023 characters: the base alone.
        {"0123456789012345678901", longBase.c_str(), nullptr},
        {tooLong.c_str(), nullptr, nullptr},
        {longest.c_str(), nullptr, longest.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        recording_.calls.clear();
        TestDecisions().scriptPath[0] = 0;
        recording_.haveProgramFiles = c.programFiles != nullptr;
        recording_.programFiles = c.programFiles ? c.programFiles : "";
        RunOne(("Path=" + std::string(c.value)).c_str(), PhaseStartText);
        std::string folder = c.folder ? c.folder : "";
        if (c.folder == nullptr && c.programFiles != nullptr) folder = longBase + "\\";
        if (folder.empty()) {
            EXPECT_TRUE(recording_.calls.empty());
            EXPECT_STREQ(TestDecisions().scriptPath, "");
            continue;
        }
        EXPECT_EQ(recording_.calls,
                  std::vector<std::string>{"destination start " + folder + " | " + folder});
        EXPECT_EQ(TestDecisions().scriptPath, folder);
    }
}

TEST_F(ScriptRun, PathGivesWayToTheCommandLineAndToTheSavedDestination) {
    recording_.haveProgramFiles = true;
    recording_.programFiles = "C:\\Program Files";

    UseCommandLine([](CommandLineOptions& o) { snprintf(o.destination, kPathSize, "D:\\Given"); });
    RunUpTo("Path=C:\\App", PhaseStartText);
    EXPECT_TRUE(recording_.calls.empty());
    EXPECT_STREQ(TestDecisions().scriptPath, "");

    UseCommandLine([](CommandLineOptions& o) { o.destination[0] = 0; });
    recording_.savedDestination = "D:\\Chosen before";
    RunUpTo("Path=App\nSavePath", PhaseStartText);
    EXPECT_EQ(recording_.calls, (std::vector<std::string>{"savepath", "load C:\\Program Files\\App",
                                                          "destination start D:\\Chosen before | "
                                                          "C:\\Program Files\\App"}));
    EXPECT_STREQ(TestDecisions().scriptPath, "C:\\Program Files\\App");

    // Without SavePath nothing is loaded.
    recording_.calls.clear();
    TestDecisions().savePath = false;
    RunOne("Path=App", PhaseStartText);
    EXPECT_EQ(recording_.calls,
              std::vector<std::string>{
                  "destination start C:\\Program Files\\App | C:\\Program Files\\App"});
}

}  // namespace
