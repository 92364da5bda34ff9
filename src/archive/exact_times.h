// exact_times.h -- a member's times from its extra fields, exacter than the DOS time: the NTFS
// field (modification, access and creation in 100-ns units) and the extended timestamp (Unix
// seconds).
#pragma once

#include <cstdint>

#include "platform/filetime.h"

struct ExactTimes {
    // Which of the times are known (kExact* bits); the others keep the DOS time or the system's.
    uint8_t known;
    SystemTime modified;
    SystemTime accessed;
    SystemTime created;
};

constexpr uint8_t kExactModified = 1;
constexpr uint8_t kExactAccessed = 2;
constexpr uint8_t kExactCreated = 4;

// Reads the times from the extra fields of one header (length bytes at data), the NTFS field
// before the extended timestamp whatever their order. A field that is cut or malformed gives
// nothing; an unknown one is passed over. The header's DOS date tells a timestamp past 2038
// that its writer put in the 32 bits unsigned from one before 1970.
ExactTimes ParseExactTimes(const uint8_t* data, uint32_t length, uint16_t dosDate);

// Seconds since 1970-01-01 UTC as a system time, and back (rounded down to the second).
SystemTime SystemTimeFromUnix(int64_t seconds);
int64_t UnixFromSystemTime(SystemTime time);
