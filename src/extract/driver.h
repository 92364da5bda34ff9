// driver.h -- the driver that walks the central directory in
// batches and extracts every selected member below the current directory.
#pragma once

#include "archive/engine_state.h"
#include "platform/base.h"
#include "platform/containers.h"


int ExtractArchive();
int SelectEntry(ExtractSettings& settings, const char* narrow, const WideChar* wide);
bool IsExcluded(ExtractSettings& settings, const char* name);
bool MatchesAnyMask(NameList& list, const char* name);
int CompareWithExisting(const char* name, const WideChar* wideName);
