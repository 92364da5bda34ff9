// run_fixture.h -- a clean run state for each test, and a capture of the lines the run shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault.h"
#include "run/error_state.h"
#include "run/run_state.h"
#include "support/fresh_run.h"
#include "support/test_front_end.h"

struct ShownLine {
    bool isError;
    std::string text;
};

inline std::vector<ShownLine>& ShownLines() {
    static std::vector<ShownLine> lines;
    return lines;
}

inline void CaptureLine(bool isError, const char* text) { ShownLines().push_back({isError, text}); }

// Every test starts as a fresh process would: nothing recorded, nothing answered, no faults.
class RunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FreshRunRecords();
        ResetErrors();
        ResetTestAnswers();
        DisarmAllFaults();
        ShownLines().clear();
        gTestAnswers.lineSink = CaptureLine;
    }
    void TearDown() override {
        ResetTestAnswers();
        DisarmAllFaults();
        FreshRunRecords();
    }
};
