// listing.h -- the texts both front ends give for the switches that do not install: the member
// lines of -l and -t, their summaries, and the version line.
#pragma once

#include <cstdint>

#include "archive/engine_state.h"

// The heading of the -l listing (one line, no line break).
const char* ListingHeading();
// One line of the listing: size, packed size, date, method, "*" for encrypted, the name as the
// system writes paths. out holds at least 2048 bytes.
void FormatListedMember(const MemberReport& member, char* out);
// One line of the test: "OK" or "FAILED" and the name.
void FormatTestedMember(const MemberReport& member, char* out);
// The method's name: Stored, Deflate, Deflate64, else "m<number>".
void MethodName(uint16_t method, char* out);
// "<name> <version>".
void FormatVersionLine(const char* programName, char* out);
// "12 members, 3456 bytes" (listing) or "All 12 files passed" / "2 of 12 files failed" (test).
// False, with out empty, when the run never reached a member because the archive did not
// open or its directory was damaged: no count is claimed then.
bool FormatCheckSummary(bool test, char* out);
// A byte count for people: "812 bytes", "3.4 KiB", "12.0 MiB", "1.2 GiB".
void FormatByteCount(uint64_t bytes, char* out);
// The DOS date and time as "2024-03-05 14:07".
void FormatDosDateTime(uint32_t dosDateTime, char* out);
// The path as the system writes it (slashes on Linux), into out (size bytes).
void SlashedPath(const char* path, char* out, int size);
