// run_state.cpp -- the process-wide run state.
#include "run/run_state.h"

RunState gRunState;
