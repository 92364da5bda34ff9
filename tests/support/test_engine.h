// test_engine.h -- the engine state that the archive layer's tests read, decrypt and decode
// with, in place of a run's own.
#pragma once

#include "archive/engine_state.h"

// One for the test process; a test clears it with ResetEngine before it uses it.
inline EngineState& TestEngine() {
    static EngineState engine;
    return engine;
}
