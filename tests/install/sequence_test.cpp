// sequence_test.cpp -- the installation sequence both front ends run: which of the front end's
// steps it takes at each silent level, a declined licence, the destination, and the decision to
// keep the error lines on screen.
#include "install/sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/strings.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "support/fresh_run.h"
#include "support/run_fixture.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

namespace {

struct Calls {
    int startText = 0;
    int introduction = 0;
    int license = 0;
    int folderError = 0;
    bool acceptLicense = true;
    std::string shownText;
};
Calls* gCalls;

void RecordStartText(void*) {
    ++gCalls->startText;
    if (ScriptDecided().startText != nullptr) gCalls->shownText = ScriptDecided().startText;
}
void RecordIntroduction(void*) { ++gCalls->introduction; }
bool RecordLicense() {
    ++gCalls->license;
    return gCalls->acceptLicense;
}
void RecordFolderError(void*, const char*) { ++gCalls->folderError; }

class SequenceTest : public RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        BuildLeadByteTable(gLeadByteTable);
        gCalls = &calls_;
        ASSERT_TRUE(GetCurrentDir(saved_, kPathSize));
    }
    void TearDown() override {
        ReleaseScript();
        SetCurrentDir(saved_);
        gCalls = nullptr;
        RunTest::TearDown();
    }
    // The script text the first passes read, as the shutdown frees it.
    static void ReleaseScript() {
        HeapRelease(gRunState.scriptText);
        gRunState.scriptText = nullptr;
        gRunState.scriptLength = 0;
    }
    // A module file whose archive holds one member and has the script as its comment.
    void MakeModule(const std::string& script) {
        ZipArchive archive;
        archive.prefix = Bytes(64, 'M');
        archive.members.push_back(StoredMember("a.txt", "alpha"));
        archive.comment = script;
        module_ = dir_.Join("setup.exe");
        ASSERT_TRUE(WriteWholeFile(module_, BuildZip(archive)));
        CopyTextBounded(gRunState.moduleName, module_.c_str(), kPathSize);
    }
    InstallFrontEnd FrontEnd() {
        return InstallFrontEnd{nullptr, RecordStartText, RecordIntroduction, RecordLicense,
                               RecordFolderError};
    }

    Calls calls_;
    char saved_[kPathSize];
    TempDir dir_;
    std::string module_;
};

TEST_F(SequenceTest, FirstPassesAskForTheLicenceUnlessFullySilent) {
    struct Case {
        int silentLevel;
        const char* script;
        bool accept;
        bool goesOn;
        int license, introduction;
        CancelState cancel;
    };
    const Case cases[] = {
        // Nothing in the preparing pass fills the information area: the built-in
        // introduction shows until the start text takes its place.
        {0, "Text=Hello\n", true, true, 1, 1, CancelNone},
        {0, "License=Terms\n{\nclause\n}\n", false, false, 1, 1, CancelRequested},
        {2, "License=Terms\n{\nclause\n}\n", true, true, 1, 1, CancelNone},
        // A silent run neither shows nor asks for the licence.
        {1, "License=Terms\n{\nclause\n}\n", false, true, 0, 1, CancelNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ReleaseScript();
        FreshRunRecords();
        calls_ = Calls{};
        calls_.acceptLicense = c.accept;
        UseCommandLine([&](CommandLineOptions& o) { o.silentLevel = c.silentLevel; });
        MakeModule(c.script);
        EXPECT_EQ(RunFirstPasses(FrontEnd()), c.goesOn);
        EXPECT_EQ(calls_.license, c.license);
        EXPECT_EQ(calls_.introduction, c.introduction);
        EXPECT_EQ(calls_.startText, 1);
        EXPECT_EQ(CurrentCancelState(), c.cancel);
        // The sequence frees the start text once the front end has shown it.
        EXPECT_EQ(ScriptDecided().startText, nullptr);
    }
    EXPECT_EQ(calls_.shownText, "");
}

TEST_F(SequenceTest, TheStartTextReachesTheFrontEnd) {
    MakeModule("Text=Hello there\n");
    EXPECT_TRUE(RunFirstPasses(FrontEnd()));
    EXPECT_EQ(calls_.shownText, "Hello there");
}

TEST_F(SequenceTest, AFolderThatCannotBeMadeIsReportedAsAWarning) {
    ASSERT_TRUE(WriteWholeFile(dir_.Join("file"), std::string("x")));
    std::string below = dir_.Join("file") + "/sub";
    EXPECT_NE(EnterDestination(below.c_str(), false), DestinationResult::Entered);
    ReportDestinationFailure(FrontEnd(), below.c_str());
    EXPECT_EQ(calls_.folderError, 1);
    EXPECT_EQ(gErrorState.code, Warning);
}

TEST_F(SequenceTest, InstallationExtractsAndKeepsErrorsOnScreenUnlessCancelled) {
    MakeModule("");
    std::string destination = dir_.Join("out");
    ASSERT_EQ(EnterDestination(destination.c_str(), false), DestinationResult::Entered);
    EXPECT_FALSE(RunInstallation(FrontEnd(), destination.c_str()));
    Bytes written;
    ASSERT_TRUE(ReadWholeFile(dir_.Join("out/a.txt"), &written));
    EXPECT_EQ(std::string(written.begin(), written.end()), "alpha");
    EXPECT_FALSE(InstallationRunning());

    // An error line was shown: the lines stay to be read, unless the run was broken off.
    NoteErrorShownInBox();
    EXPECT_TRUE(RunInstallation(FrontEnd(), destination.c_str()));
    RequestCancel();
    EXPECT_FALSE(RunInstallation(FrontEnd(), destination.c_str()));
}

}  // namespace
