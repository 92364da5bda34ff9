// request.cpp -- the extraction request.
#include "archive/request.h"

#include "platform/strings.h"

ExtractSettings gExtractSettings;

ExtractSettings::ExtractSettings() {
    command[0] = 0;
    archiveName[0] = 0;
    archiveNameWide[0] = 0;
    for (NameList& list : masks) InitNames(list);
    includeMasks = &masks[0];
    excludeMasks = &masks[1];
    onlyMasks = &masks[2];
    freshenExisting = false;
    updateNewer = false;
    testOnly = false;
    workers = 1;
    reportMember = nullptr;
}
