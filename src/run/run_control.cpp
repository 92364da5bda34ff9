// run_control.cpp -- the run's cancel state.
#include "run/run_control.h"

namespace run_control_detail {
int32_t gCancelState = CancelNone;
}  // namespace run_control_detail
