// request.h -- the extraction request: what a run is to do with which archive, the masks that
// select its members, and what the listing and the test hand back for each member. The extract
// layer fills it for each run (extract/run_extraction.h); the reader reads it.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/containers.h"

// One member as the listing and the test give it to the front end.
struct MemberReport {
    const char* name;  // as the output path would be, folders without a trailing separator
    uint64_t size;
    uint64_t packedSize;
    uint32_t crc;
    uint32_t dosDateTime;  // date in the high 16 bits
    uint16_t method;
    bool encrypted;
    uint8_t aesStrength;  // 1 to 3 for AES-128, -192, -256; 0 the traditional cipher or none
    bool isFolder;
    bool passed;  // the test: the member's data passed every check (true in a listing)
};

// The extraction request: what to do, with which archive, and the masks that select members.
struct ExtractSettings {
    ExtractSettings();
    char command[16];
    char archiveName[kPathSize];
    WideChar archiveNameWide[kPathSize];
    // Into masks, the request's own lists; a copy of the request shares them.
    NameList* includeMasks;
    NameList* excludeMasks;
    NameList* onlyMasks;
    NameList masks[3];
    bool freshenExisting;
    bool updateNewer;
    // Test: every selected member is decoded and checked, nothing is written.
    bool testOnly;
    // Members decoded and written at the same time: 0 as many as the machine has processors
    // (at most 8), 1 one after another on the main thread.
    int32_t workers;
    // Listing: set, the central directory is only read and each member handed to it. In a
    // test it receives each member's outcome. Null: nobody is told.
    void (*reportMember)(const MemberReport& member);
};

extern ExtractSettings gExtractSettings;
