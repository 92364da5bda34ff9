// filetime.cpp -- DOS dates and times against time records, leap years, and setting the times
// of a file or directory by name.
#include "platform/filetime.h"

#include "platform/file_backend.h"
#include "platform/fs.h"
#include "platform/path.h"

// DOS date and time, date in the high half: bits 0-4 second/2, 5-10 minute, 11-15 hour,
// 16-20 day, 21-24 month, 25-31 year - 1980.

void ClearTime(TimeRecord& record) { record.year = 0; }

void TimeFromDos(TimeRecord& record, uint32_t dos) {
    record.second = (dos & 0x1F) * 2;
    record.minute = (dos >> 5) & 0x3F;
    record.hour = (dos >> 11) & 0x1F;
    record.day = static_cast<int32_t>((dos >> 16) & 0x1F);
    record.month = (dos >> 21) & 0x0F;
    record.year = static_cast<int32_t>(dos >> 25) + 1980;
    record.fraction = 0;
}

uint32_t TimeToDos(const TimeRecord& record) {
    // Seven bits of year: 1980 to 2107 survive, later years wrap.
    uint32_t year = static_cast<uint32_t>(record.year - 1980) & 0x7F;
    return (record.second / 2) | (record.minute << 5) | (record.hour << 11) |
           (static_cast<uint32_t>(record.day) << 16) | (record.month << 21) | (year << 25);
}

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

namespace {
const int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}  // namespace

bool IsValidClock(const TimeRecord& r) {
    // The years a system time can hold as a calendar date.
    if (r.year < 1601 || r.year > 30827 || r.month < 1 || r.month > 12) return false;
    int32_t days = kMonthDays[r.month - 1] + (r.month == 2 && IsLeapYear(r.year) ? 1 : 0);
    return r.day >= 1 && r.day <= days && r.hour < 24 && r.minute < 60 && r.second < 60;
}

int32_t DayOfYear(int32_t year, uint32_t month, int32_t day) {
    int32_t result = day - 1;
    for (uint32_t m = 1; m < month && m <= 12; ++m) result += kMonthDays[m - 1];
    if (month > 2 && IsLeapYear(year)) ++result;
    return result;
}

GivenTimes::GivenTimes(const TimeRecord* createdRecord, const TimeRecord* accessedRecord,
                       const TimeRecord* modifiedRecord)
    : created(Convert(createdRecord, 0)),
      accessed(Convert(accessedRecord, 1)),
      modified(Convert(modifiedRecord, 2)) {}

const SystemTime* GivenTimes::Convert(const TimeRecord* record, int slot) {
    if (record == nullptr || record->year == 0 || !TimeToSystem(*record, &values_[slot]))
        return nullptr;
    return &values_[slot];
}

void SetPathTime(const char* name, const WideChar* wideName, const TimeRecord* modified,
                 const TimeRecord* created, const TimeRecord* accessed) {
    if (OsMajorVersion() == 0) return;

    // A read-only entry cannot be opened for writing its times: lift the protection for the
    // moment and put the same attributes back afterwards, whatever happened in between.
    uint32_t attributes = GetAttributes(name, wideName);
    // Never for a file with other names, which share the protection.
    bool lifted = attributes != kInvalidAttributes && (attributes & kAttrReadOnly) != 0 &&
                  !HasOtherLinks(name, wideName);
    if (lifted) ClearAttributes(name, wideName);

    WideChar wide[kPathSize];
    WideOrConverted(name, wideName, wide);

    GivenTimes times(created, accessed, modified);
    SysSetPathTimes(wide, times.created, times.accessed, times.modified);

    if (lifted) SetAttributes(name, wideName, attributes);
}
