// driver.h -- the driver that walks the central directory in
// batches and extracts every selected member below the current directory.
#pragma once

#include "archive/engine_state.h"
#include "platform/base.h"
#include "platform/containers.h"

[[nodiscard]] EngineResult ExtractArchive(EngineState& engine);
[[nodiscard]] int SelectEntry(const ExtractSettings& settings, const char* narrow,
                              const WideChar* wide);
bool IsExcluded(const ExtractSettings& settings, const char* name);
bool MatchesAnyMask(NameList& list, const char* name);
// How an existing file of the output name compares with the member's time.
enum class ExistingAge { Absent = -1, Older = 0, NotOlder = 1 };
[[nodiscard]] ExistingAge CompareWithExisting(EngineState& engine, const char* name,
                                              const WideChar* wideName);
