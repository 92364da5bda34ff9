// open.h -- the engine's start and stop, and the open sequence that finds where the archive
// begins and hands over to the driver.
#pragma once

#include "archive/engine_state.h"

// Clears the engine state and wires in the output step and the password hook.
void ResetEngine(EngineState& engine, ArchiveFacts& archive);
// Allocates the input buffer, opens the archive named in the extraction request and extracts
// it; releases the run's buffers at the end. The engine result (0 also for an archive that is
// a folder).
[[nodiscard]] EngineResult RunArchive(EngineState& engine, ArchiveFacts& archive);
// What a run holds until its end: the password state and the input buffer. RunArchive
// releases them itself.
void ReleaseRunBuffers(EngineState& engine);
[[nodiscard]] EngineResult OpenArchive(EngineState& engine, ArchiveFacts& archive);
// The engine's password hook: true when buffer (room for 128 characters and the terminator)
// holds a non-empty password from the front end.
bool PasswordCallback(EngineState& engine, char* buffer);
