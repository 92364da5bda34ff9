// filetime.h -- DOS times, broken-down time records and system times, and putting them on disk.
#pragma once

#include <cstdint>

#include "platform/base.h"

struct TimeRecord {
    int32_t year;  // 0: the record holds no time
    uint32_t month;
    int32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    int32_t fraction;   // below the second, in 100-ns units
    uint32_t weekday;   // 0 = Sunday; filled only by TimeFromSystem
    int32_t dayOfYear;  // 0 for 1 January; filled only by TimeFromSystem
};

// A system time: 100-ns units since 1601-01-01 in UTC (a FILETIME on Windows; the POSIX
// backend converts to and from the same count).
using SystemTime = uint64_t;

void ClearTime(TimeRecord& record);
void TimeFromDos(TimeRecord& record, uint32_t dos);
uint32_t TimeToDos(const TimeRecord& record);
// UTC system time to a local-time record, and back; TimeToSystem fails on an invalid date.
void TimeFromSystem(TimeRecord& record, SystemTime utc);
bool TimeToSystem(const TimeRecord& record, SystemTime* utc);
bool IsLeapYear(int32_t year);
// Sets the given and set times of a file or directory by name, coping with read-only entries.
void SetPathTime(const char* name, const WideChar* wideName, const TimeRecord* modified,
                 const TimeRecord* created, const TimeRecord* accessed);
