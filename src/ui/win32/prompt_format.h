// prompt_format.h -- the size and time texts of the replace prompt, written the way the user's
// locale writes numbers, dates and times. Windows only.
#pragma once

#include <cstdint>

// Each formatted part (number, date, time) is at most this many characters.
constexpr int kFormattedPartMax = 49;

// value in decimal digits grouped by threes with separator between the groups (an empty
// separator leaves the digits ungrouped), through the user's number format; at most
// kFormattedPartMax characters into out.
void GroupedNumber(uint64_t value, const char* separator, char* out);
// The first character of the user's thousands separator, read once and kept for the process.
const char* UserThousandsSeparator();
// "<size> bytes" with the user's separator, into out (1024 bytes).
void FormatSizeText(uint64_t size, char* out);
// "modified on <date> <time>", minutes without seconds, for a time that is already local:
// fileTime counts 100-nanosecond steps since 1601 as a FILETIME does. Into out (1024 bytes);
// empty when the time cannot be converted.
void FormatLocalTimeText(uint64_t fileTime, char* out);
// The same for a DOS date and time (date in the high 16 bits), taken as it stands, without a
// time-zone conversion.
void FormatDosTimeText(uint32_t dosDateTime, char* out);
