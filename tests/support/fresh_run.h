// fresh_run.h -- every process-wide record of the run as a fresh process starts with it.
#pragma once

#include "run/command_line_options.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
// A test binary sees only the headers of its own layer and those below it: the records of the
// script and the ui layers are reset where the binary links those layers.
#if __has_include("script/actions.h")
#include "script/actions.h"
#define VELKOR_TEST_HAS_SCRIPT 1
#endif
#if __has_include("ui/prompt_answers.h")
#include "ui/prompt_answers.h"
#define VELKOR_TEST_HAS_UI 1
#endif

// The script decisions a test's interpreter and actions work with; published each time it is
// asked for, so that the code under test reads this record.
inline ScriptDecisions& TestDecisions() {
    static ScriptDecisions decisions;
    PublishScriptDecisions(&decisions);
    return decisions;
}

inline void FreshRunRecords() {
    gRunState = RunState{};
    PublishCommandLine(CommandLineOptions{});
    ResetRunControl();
    ResetShownLines();
#ifdef VELKOR_TEST_HAS_UI
    ForgetReplaceAnswers();
#endif
    TestDecisions() = ScriptDecisions{};
#ifdef VELKOR_TEST_HAS_SCRIPT
    ResetTempMode();
#endif
}

// The command line a case runs with: the published one as change leaves it.
template <typename Change>
void UseCommandLine(Change change) {
    CommandLineOptions options = TheCommandLine();
    change(options);
    PublishCommandLine(options);
}
