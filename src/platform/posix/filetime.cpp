// filetime.cpp (posix) -- local time records against UTC system times through the C library,
// and setting file times.
#include "platform/filetime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/file_backend.h"
#include "platform/posix/folder_walk.h"
#include "platform/posix/native_name.h"

namespace {

// System times count 100-ns units from 1601; the UNIX epoch lies 11644473600 s later.
constexpr int64_t kEpochOffset = 116444736000000000LL;
constexpr int64_t kUnitsPerSecond = 10000000LL;

// Times not given are left alone (UTIME_OMIT); there is no creation time to set.
void ToTimespecs(const SystemTime* accessed, const SystemTime* modified, struct timespec* out) {
    const SystemTime* given[2] = {accessed, modified};
    for (int i = 0; i < 2; ++i) {
        if (given[i] == nullptr) {
            out[i].tv_sec = 0;
            out[i].tv_nsec = UTIME_OMIT;
            continue;
        }
        int64_t units = static_cast<int64_t>(*given[i]) - kEpochOffset;
        int64_t seconds = units / kUnitsPerSecond;
        int64_t rest = units % kUnitsPerSecond;
        if (rest < 0) {
            rest += kUnitsPerSecond;
            --seconds;
        }
        out[i].tv_sec = static_cast<time_t>(seconds);
        out[i].tv_nsec = static_cast<long>(rest * 100);
    }
}

// The start of the last local hour converted on this thread. mktime looks at the zone's file
// on every call; the members of an archive mostly share their hours, and an hour's offset
// from UTC is one.
struct HourStart {
    int year;
    uint32_t month;
    int day;
    uint32_t hour;
    time_t start;
};
__thread HourStart tLastHour = {-1, 0, 0, 0, 0};

}  // namespace

void TimeFromSystem(TimeRecord& record, SystemTime utc) {
    int64_t units = static_cast<int64_t>(utc) - kEpochOffset;
    int64_t seconds = units / kUnitsPerSecond;
    int64_t rest = units % kUnitsPerSecond;
    if (rest < 0) {
        rest += kUnitsPerSecond;
        --seconds;
    }
    time_t t = static_cast<time_t>(seconds);
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) {
        record.year = 0;
        return;
    }
    record.year = local.tm_year + 1900;
    record.month = static_cast<uint32_t>(local.tm_mon + 1);
    record.day = local.tm_mday;
    record.hour = static_cast<uint32_t>(local.tm_hour);
    record.minute = static_cast<uint32_t>(local.tm_min);
    // A leap second reads as the last second of its minute.
    record.second = static_cast<uint32_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    record.weekday = static_cast<uint32_t>(local.tm_wday);
    record.dayOfYear = DayOfYear(record.year, record.month, record.day);
    record.fraction = static_cast<int32_t>(rest);
}

bool TimeToSystem(const TimeRecord& record, SystemTime* utc) {
    if (!IsValidClock(record)) return false;
    HourStart& last = tLastHour;
    if (last.year != record.year || last.month != record.month || last.day != record.day ||
        last.hour != record.hour) {
        struct tm local = {};
        local.tm_year = record.year - 1900;
        local.tm_mon = static_cast<int>(record.month) - 1;
        local.tm_mday = record.day;
        local.tm_hour = static_cast<int>(record.hour);
        local.tm_isdst = -1;  // the C library decides whether daylight saving applies
        time_t start = mktime(&local);
        if (start == static_cast<time_t>(-1) && local.tm_year != 69) return false;
        last = HourStart{record.year, record.month, record.day, record.hour, start};
    }
    time_t t = last.start + static_cast<time_t>(record.minute) * 60 + record.second;
    int64_t units = static_cast<int64_t>(t) * kUnitsPerSecond + kEpochOffset + record.fraction;
    *utc = static_cast<SystemTime>(units);
    return true;
}

bool SysSetFileTimes(FileHandle handle, const SystemTime*, const SystemTime* accessed,
                     const SystemTime* modified) {
    struct timespec times[2];
    ToTimespecs(accessed, modified, times);
    return futimens(static_cast<int>(handle), times) == 0;
}

bool SysSetPathTimes(const WideChar* wideName, const SystemTime*, const SystemTime* accessed,
                     const SystemTime* modified) {
    // The entry the walk reaches, a link's own times rather than its target's.
    WalkedName at(nullptr, wideName);
    struct timespec times[2];
    ToTimespecs(accessed, modified, times);
    return at.ok && utimensat(at.folder, at.last, times, AT_SYMLINK_NOFOLLOW) == 0;
}
