// run_control.cpp -- the run's cancel state.
#include "run/run_control.h"

namespace run_control_detail {
// Process-wide: the front ends write it and the engine's threads read it. Written only by the
// functions of run_control.h, with atomic stores.
int32_t gCancelState = CancelNone;
}  // namespace run_control_detail
