// exact_times.cpp -- the NTFS and extended-timestamp extra fields.
#include "archive/exact_times.h"

#include "archive/little_endian.h"

namespace {

constexpr uint16_t kNtfsExtraId = 0x000A;
constexpr uint16_t kTimestampExtraId = 0x5455;
// Seconds from 1601-01-01 to 1970-01-01, and 100-ns units in a second.
constexpr int64_t kUnixEpochSeconds = 11644473600;
constexpr int64_t kUnitsPerSecond = 10000000;

// The NTFS field: four reserved bytes, then attributes, each a tag, a size and its data; tag 1
// holds the modification, access and creation times.
bool ReadNtfs(const uint8_t* block, uint32_t size, ExactTimes& out) {
    for (uint32_t at = 4; size >= at + 4;) {
        const uint16_t tag = Get16(block + at);
        const uint16_t tagSize = Get16(block + at + 2);
        at += 4;
        if (tagSize > size - at) return false;
        if (tag == 1) {
            if (tagSize < 24) return false;
            out.modified = Get64(block + at);
            out.accessed = Get64(block + at + 8);
            out.created = Get64(block + at + 16);
            out.known = (out.modified != 0 ? kExactModified : 0) |
                        (out.accessed != 0 ? kExactAccessed : 0) |
                        (out.created != 0 ? kExactCreated : 0);
            return true;
        }
        at += tagSize;
    }
    return false;
}

// The extended timestamp: a flags byte, then the times its bits 0 to 2 name, modification
// first, as signed 32-bit Unix seconds. A central header carries the modification time only,
// though its flags tell what the local header has. Writers that meet a time past 2038 store its
// seconds unsigned; a DOS date in or after 2038 says that a negative value is such a time, as no
// time before 1970 has that DOS date.
bool ReadTimestamp(const uint8_t* block, uint32_t size, uint16_t dosDate, ExactTimes& out) {
    if (size < 5 || (block[0] & 1) == 0) return false;
    constexpr uint16_t kDosYear2038 = (2038 - 1980) << 9;
    const uint32_t seconds = Get32(block + 1);
    const bool unsignedTime = dosDate >= kDosYear2038;
    out.modified = SystemTimeFromUnix(unsignedTime ? static_cast<int64_t>(seconds)
                                                   : static_cast<int32_t>(seconds));
    out.known = kExactModified;
    return true;
}

}  // namespace

SystemTime SystemTimeFromUnix(int64_t seconds) {
    return static_cast<SystemTime>((seconds + kUnixEpochSeconds) * kUnitsPerSecond);
}

int64_t UnixFromSystemTime(SystemTime time) {
    return static_cast<int64_t>(time / kUnitsPerSecond) - kUnixEpochSeconds;
}

ExactTimes ParseExactTimes(const uint8_t* data, uint32_t length, uint16_t dosDate) {
    ExactTimes ntfs{}, stamp{};
    bool haveNtfs = false, haveStamp = false;
    for (uint32_t pos = 0; data != nullptr && length - pos >= 4;) {
        const uint16_t id = Get16(data + pos);
        const uint16_t size = Get16(data + pos + 2);
        if (size > length - pos - 4) break;
        const uint8_t* block = data + pos + 4;
        if (id == kNtfsExtraId && !haveNtfs) haveNtfs = ReadNtfs(block, size, ntfs);
        if (id == kTimestampExtraId && !haveStamp)
            haveStamp = ReadTimestamp(block, size, dosDate, stamp);
        pos += 4 + size;
    }
    // A zero time is no time: some writers leave the fields they do not know at 0.
    if (haveNtfs && (ntfs.known & kExactModified) != 0) return ntfs;
    if (haveStamp) return stamp;
    return ExactTimes{};
}
