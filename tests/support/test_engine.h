// test_engine.h -- the engine state and the archive's facts that the archive layer's tests read,
// decrypt and decode with, in place of a run's own.
#pragma once

#include "archive/engine_state.h"

// One for the test process; a test clears it with ResetEngine before it uses it.
inline EngineState& TestEngine() {
    static EngineState engine;
    return engine;
}

// The archive's facts that the test engine reads (ResetEngine links the two).
inline ArchiveFacts& TestArchive() {
    static ArchiveFacts archive;
    return archive;
}
