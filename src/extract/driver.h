// driver.h -- the extraction request and the driver that walks the central directory in
// batches and extracts every selected member below the current directory.
#pragma once

#include "platform/base.h"
#include "platform/containers.h"

struct ExtractSettings {
    ExtractSettings();
    char command[16];
    char archiveName[kPathSize];
    WideChar archiveNameWide[kPathSize];
    NameList* includeMasks;
    NameList* excludeMasks;
    NameList* onlyMasks;
    bool freshenExisting;
    bool updateNewer;
};

extern ExtractSettings gExtractSettings;

int ExtractArchive();
int SelectEntry(ExtractSettings& settings, const char* narrow, const WideChar* wide);
bool IsExcluded(ExtractSettings& settings, const char* name);
bool MatchesAnyMask(NameList& list, const char* name);
int CompareWithExisting(const char* name, const WideChar* wideName);
