// error_state_test.cpp -- the replace rule of the exit code, the engine result table, the error
// reports and the stops, which end the run (never the process) with their own codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "run/run_control.h"
#include "support/run_fixture.h"
#include "support/test_files.h"

using ErrorStateTest = RunTest;

// Feeds sequences of codes to RecordError and checks which one is held at the end.
TEST_F(ErrorStateTest, RecordErrorReplacesByItsRule) {
    struct Case {
        std::vector<int32_t> recorded;
        int32_t held;
    };
    // Codes such as 3, 7, 8 and 9 replace what is held, so {9, 3} ends at 3. Code 2 replaces 1 but
    // neither 3 nor 255. Codes 1 and 255 do not displace an earlier warning or error, and
    // recording 0 clears the held code.
    const Case cases[] = {
        {{255, 1}, 255}, {{1, 255}, 1},   {{1, 2}, 2},   {{3, 2}, 3}, {{9, 3}, 3},
        {{255, 8}, 8},   {{2, 1}, 2},     {{2, 255}, 2}, {{0, 2}, 2}, {{5, 6, 7}, 7},
        {{3, 0}, 0},     {{255, 2}, 255}, {{2, 9}, 9},   {{}, 0},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (int32_t code : c.recorded) trace += std::to_string(code) + " ";
        SCOPED_TRACE(trace);
        // Each row must start from 0. The empty row checks the reset itself, because the row
        // before it leaves 9 behind.
        ResetErrors();
        for (int32_t code : c.recorded) RecordError(code);
        EXPECT_EQ(gErrorState.code, c.held);
    }
}

TEST_F(ErrorStateTest, EngineResultsTranslateByTheTable) {
    const int32_t results[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                               11, 12, 50, 51, 52, 76, 80, 81, 82, -1};
    // Read together with the array above by index: result 2 gives 3, 50 gives 5, 52 gives 9 and 80
    // gives 255. The unknown result -1 falls to 1.
    const int32_t codes[] = {0, 1, 3, 3, 8, 8, 8, 8, 8, 6, 7, 1, 1, 5, 1, 9, 1, 255, 1, 1, 1};
    // Both arrays hold int32_t, so equal sizes mean equal counts. A new result needs its code at
    // the same position, which this check cannot verify.
    static_assert(sizeof results == sizeof codes, "one code per result");
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) {
        SCOPED_TRACE(results[i]);
        EXPECT_EQ(ExitCodeForEngineResult(results[i]), codes[i]);
    }
}

TEST_F(ErrorStateTest, EngineResultIsRecordedUnlessZeroAndAsBreakAfterCancel) {
    struct Case {
        int32_t before;
        int32_t cancelState;
        int32_t result;
        int32_t held;
    };
    const Case cases[] = {
        {0, 0, 0, 0},  // nothing recorded for success
        {1, 0, 0, 1},  // nor does success clear a warning
        {0, 0, 2, 3},   {0, 0, 81, 1},  {0, 0, 82, 1},
        {3, 0, 52, 9},  {0, 1, 3, 255},  // a cancelled run records the break, not its result
        {3, 1, 0, 3},                    // which replaces nothing recorded before
        {0, 2, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.cancelState << " " << c.result);
        gErrorState.code = c.before;
        ResetRunControl(static_cast<CancelState>(c.cancelState));
        RecordEngineResult(c.result);
        EXPECT_EQ(gErrorState.code, c.held);
    }
}

TEST_F(ErrorStateTest, ReportsShowTheirMessageAsCountedErrorLines) {
    struct Case {
        void (*report)(const char*);
        const char* line;
    };
    const Case cases[] = {
        {ReportOpenError, "Cannot open a\\b.txt"},
        {ReportCreateError, "Cannot create a\\b.txt"},
        {ReportReadError, "Read error in the file a\\b.txt"},
        {ReportWriteError, "Write error in the file a\\b.txt. Probably the disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ShownLines().clear();
        int32_t countBefore = ShownErrorCount();
        c.report("a\\b.txt");
        ASSERT_EQ(ShownLines().size(), 1u);
        EXPECT_TRUE(ShownLines()[0].isError);
        EXPECT_EQ(ShownLines()[0].text, c.line);
        EXPECT_EQ(ShownErrorCount(), countBefore + 1);
    }
    EXPECT_EQ(gErrorState.code, 0) << "reporting never records";
}

TEST_F(ErrorStateTest, ReportKeepsTheThreadsLastError) {
    // The line sink stands for the window code that changes the last error on its way.
    gTestAnswers.lineSink = [](bool isError, const char* text) {
        // The line is still captured, so the count at the end can prove that both reports really
        // went through this sink.
        CaptureLine(isError, text);
        SetLastSystemError(kErrorDiskFull);
    };
    // Differs from the code the sink sets, so it survives only if the report saves it before
    // showing the line and puts it back afterwards.
    SetLastSystemError(kErrorAccessDenied);
    ReportOpenError("x");
    EXPECT_EQ(LastSystemError(), kErrorAccessDenied);
    SetLastSystemError(kErrorFileNotFound);
    ReportMemoryShortage();
    EXPECT_EQ(LastSystemError(), kErrorFileNotFound);
    EXPECT_EQ(ShownLines().size(), 2u);
}

TEST_F(ErrorStateTest, NothingAfterCancelButTheMemoryShortage) {
    RequestCancel();
    ReportOpenError("x");
    ReportError("%s", "plain text");
    EXPECT_TRUE(ShownLines().empty());
    EXPECT_EQ(ShownErrorCount(), 0);

    ReportMemoryShortage();
    ASSERT_EQ(ShownLines().size(), 1u);
    EXPECT_TRUE(ShownLines()[0].isError);
    EXPECT_EQ(ShownLines()[0].text, "Not enough memory");
    EXPECT_EQ(ShownErrorCount(), 1);
}

TEST_F(ErrorStateTest, EmptyFormatShowsAndCountsNothing) {
    ReportError("");
    ReportError(nullptr);
    EXPECT_TRUE(ShownLines().empty());
    EXPECT_EQ(ShownErrorCount(), 0);
}

TEST_F(ErrorStateTest, LongLinesAreCutTo1023Characters) {
    std::string name(3000, 'n');
    ReportOpenError(name.c_str());
    ASSERT_EQ(ShownLines().size(), 1u);
    // The limit covers the whole line: "Cannot open " takes 12 characters, which leaves 1011 of
    // the 3000 letters.
    EXPECT_EQ(ShownLines()[0].text, ("Cannot open " + name).substr(0, 1023));
}

// A stop returns: the run is marked stopped with the stop's own code, and the engine unwinds.
class StopTest : public RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        // Any file that is there to read does; this one comes with the sources.
        name_ = HostPath(std::string(VELKOR_SOURCE_DIR) + "/CMakeLists.txt");
    }
    // An open File on a real file; the fault hooks make its next call fail.
    void OpenReal(File& file) { ASSERT_TRUE(file.Open(name_.c_str(), nullptr, false, false)); }
    std::string name_;
};

TEST_F(StopTest, FailedFileCallsFailAndStopTheRunWithCode2) {
    struct Case {
        FaultKind fault;
        const char* line;  // empty: the stop shows none (message 516 has no text)
    };
    const Case cases[] = {
        {FaultRead, "Read error in the file "},
        {FaultClose, "File close error"},
        {FaultSeek, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ResetErrors();
        ResetRunControl();
        ShownLines().clear();
        File file;
        OpenReal(file);
        ArmFault(c.fault, 1);
        char buffer[16];
        bool failed = false;
        if (c.fault == FaultRead) failed = file.Read(buffer, sizeof buffer) == -1;
        if (c.fault == FaultClose) failed = !file.Close();
        if (c.fault == FaultSeek) failed = !file.Seek(4, SeekBegin);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(gErrorState.stopped);
        EXPECT_EQ(gErrorState.code, FatalError);
        EXPECT_EQ(CurrentCancelState(), CancelForError);
        EXPECT_FALSE(RunGoesOn());
        if (c.line[0] == 0) {
            EXPECT_TRUE(ShownLines().empty());
        } else {
            ASSERT_EQ(ShownLines().size(), 1u);
            EXPECT_EQ(ShownLines()[0].text.rfind(c.line, 0), 0u) << ShownLines()[0].text;
        }
    }
}

TEST_F(StopTest, TheStopsCodeIsTheRunsAndTheFirstStopStandsAlone) {
    RecordError(CrcError);
    StopOnMemoryError();
    EXPECT_EQ(gErrorState.code, MemoryError) << "the stop's code replaces what was held";
    // Nothing recorded later replaces it, and a later stop shows no line of its own.
    RecordError(CreateError);
    RecordEngineResult(2);  // damaged data
    StopOnReadError("data.bin");
    EXPECT_EQ(gErrorState.code, MemoryError);
    ASSERT_EQ(ShownLines().size(), 1u);
    EXPECT_EQ(ShownLines()[0].text, "Not enough memory");
}

TEST_F(StopTest, AfterCancelOnlyTheMemoryStopShowsItsLine) {
    RequestCancel();
    StopOnReadError("data.bin");
    EXPECT_TRUE(ShownLines().empty());
    EXPECT_EQ(gErrorState.code, FatalError);
    ResetErrors();
    ResetRunControl(CancelRequested);
    StopOnMemoryError();
    ASSERT_EQ(ShownLines().size(), 1u);
    EXPECT_EQ(ShownLines()[0].text, "Not enough memory");
    EXPECT_EQ(gErrorState.code, MemoryError);
    // A run that is over stays over.
    ResetErrors();
    ResetRunControl(CancelFinished);
    StopOnOpenError("setup.z01");
    EXPECT_EQ(CurrentCancelState(), CancelFinished);
    EXPECT_TRUE(gErrorState.stopped);
}

TEST_F(StopTest, FinishingAStoppedRunClosesItsFilesAndEndsTheFrontEndOnce) {
    static int finished;
    finished = 0;
    gTestAnswers.onFatalError = [] { ++finished; };
    EXPECT_FALSE(FinishStoppedRun()) << "nothing stopped the run";
    TempDir dir;
    const std::string made = dir.Join("half.bin");
    File output;
    ASSERT_TRUE(output.Create(made.c_str(), nullptr, false));
    StopOnOpenError("setup.z01");
    EXPECT_TRUE(FinishStoppedRun());
    EXPECT_TRUE(FinishStoppedRun());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(output.IsOpen());
    EXPECT_FALSE(PathExists(made)) << "a file being created when the run stopped goes";
}
