// run_extraction.h -- the one call through which the start dialog runs the extraction engine.
#pragma once

#include <cstdint>

#include "archive/engine_state.h"
#include "platform/base.h"

// Extracts the archive in the named module file below the current directory and records the
// exit code for the outcome. Returns the engine result.
EngineResult RunExtraction(const char* archiveName, const WideChar* archiveNameWide);
