// fresh_run.h -- every process-wide record of the run as a fresh process starts with it.
#pragma once

#include "run/run_control.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"

inline void FreshRunRecords() {
    gRunState = RunState{};
    ResetRunControl();
    ResetShownLines();
}
