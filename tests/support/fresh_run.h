// fresh_run.h -- every process-wide record of the run as a fresh process starts with it.
#pragma once

#include "run/command_line_options.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
#include "script/actions.h"
#include "ui/prompt_answers.h"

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
    ForgetReplaceAnswers();
    TestDecisions() = ScriptDecisions{};
    ResetTempMode();
}

// The command line a case runs with: the published one as change leaves it.
template <typename Change>
void UseCommandLine(Change change) {
    CommandLineOptions options = TheCommandLine();
    change(options);
    PublishCommandLine(options);
}
