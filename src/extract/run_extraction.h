// run_extraction.h -- the calls through which the front ends run the extraction engine: the
// installer's extraction, the test and the listing.
#pragma once

#include <cstdint>

#include "archive/engine_state.h"
#include "platform/base.h"

// Extracts the archive in the named module file below the current directory and records the
// exit code for the outcome. Returns the engine result.
EngineResult RunExtraction(const char* archiveName, const WideChar* archiveNameWide);
// Tests every member (data, CRC, sizes, passwords) and writes nothing; report, when not null,
// receives each member's outcome. Records the exit code: 0 only when all passed.
EngineResult RunTest(const char* archiveName, const WideChar* archiveNameWide,
                     void (*report)(const MemberReport& member));
// Lists the members from the central directory into report; records the exit code of a
// damaged or missing archive only.
EngineResult RunListing(const char* archiveName, const WideChar* archiveNameWide,
                        void (*report)(const MemberReport& member));
