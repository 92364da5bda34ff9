// run_control.h -- whether the run goes on. The front ends (a Cancel press, a declined licence
// or question) and the shutdown write it; the engine reads it between members and blocks, its
// worker threads among them, so it is one value read and written atomically.
#pragma once

#include <cstdint>

// How the run stands with respect to the user breaking it off.
enum CancelState : int32_t {
    CancelNone = 0,       // going on
    CancelRequested = 1,  // the user broke off or declined
    CancelFinished = 2,   // the dialog finished: the run is over
    CancelForError = 3,   // an error the run cannot go on from (error_state.h: StopRun)
};

namespace run_control_detail {
// Only the functions below touch it.
extern int32_t gCancelState;
}  // namespace run_control_detail

inline CancelState CurrentCancelState() {
    return static_cast<CancelState>(
        __atomic_load_n(&run_control_detail::gCancelState, __ATOMIC_ACQUIRE));
}
// True while nothing broke the run off.
inline bool RunGoesOn() { return CurrentCancelState() == CancelNone; }
// True once the dialog finished or the shutdown began.
inline bool RunFinished() { return CurrentCancelState() == CancelFinished; }
// The user broke the run off: the engine stops at the next member or block.
inline void RequestCancel() {
    __atomic_store_n(&run_control_detail::gCancelState, CancelRequested, __ATOMIC_RELEASE);
}
// The run is over (the dialog finished, the shutdown began); also breaks off an extraction.
inline void MarkRunFinished() {
    __atomic_store_n(&run_control_detail::gCancelState, CancelFinished, __ATOMIC_RELEASE);
}
// An error stopped the run: the engine unwinds as after a cancel. A run that is over stays over.
inline void MarkStoppedForError() {
    int32_t expected = CancelNone;
    while (!__atomic_compare_exchange_n(&run_control_detail::gCancelState, &expected,
                                        CancelForError, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
        if (expected == CancelFinished || expected == CancelForError) return;
    }
}
// Tests: the state a fresh process starts with, or the one a case needs.
inline void ResetRunControl(CancelState state = CancelNone) {
    __atomic_store_n(&run_control_detail::gCancelState, state, __ATOMIC_RELEASE);
}
