// filetime.cpp (win32) -- local time records against UTC file times, and setting file times.
#include "platform/filetime.h"

#include <windows.h>

#include "platform/file_backend.h"
#include "platform/win32/system_name.h"

namespace {

FILETIME ToFileTime(SystemTime t) {
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFF);
    f.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return f;
}

SystemTime FromFileTime(const FILETIME& f) {
    return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

bool SetTimes(HANDLE h, const SystemTime* created, const SystemTime* accessed,
              const SystemTime* modified) {
    FILETIME c, a, m;
    if (created != nullptr) c = ToFileTime(*created);
    if (accessed != nullptr) a = ToFileTime(*accessed);
    if (modified != nullptr) m = ToFileTime(*modified);
    return SetFileTime(h, created != nullptr ? &c : nullptr, accessed != nullptr ? &a : nullptr,
                       modified != nullptr ? &m : nullptr) != 0;
}

}  // namespace

// The local-time offset is the one in force now, not the one of the converted date: this is
// how the system's local/UTC file-time conversions work.
void TimeFromSystem(TimeRecord& record, SystemTime utc) {
    FILETIME universal = ToFileTime(utc);
    FILETIME local;
    SYSTEMTIME fields;
    if (!FileTimeToLocalFileTime(&universal, &local) || !FileTimeToSystemTime(&local, &fields)) {
        record.year = 0;
        return;
    }
    record.year = fields.wYear;
    record.month = fields.wMonth;
    record.day = fields.wDay;
    record.hour = fields.wHour;
    record.minute = fields.wMinute;
    record.second = fields.wSecond;
    record.weekday = fields.wDayOfWeek;
    record.dayOfYear = DayOfYear(record.year, record.month, record.day);
    // What lies below the second: the local time minus itself with the milliseconds cut off.
    // The difference is under one second, so the low halves are enough.
    fields.wMilliseconds = 0;
    FILETIME whole;
    SystemTimeToFileTime(&fields, &whole);
    record.fraction = static_cast<int32_t>(local.dwLowDateTime - whole.dwLowDateTime);
}

bool TimeToSystem(const TimeRecord& record, SystemTime* utc) {
    // Checked here as well: not every implementation of the calendar conversion refuses a
    // day the month does not have.
    if (!IsValidClock(record)) return false;
    SYSTEMTIME fields;
    fields.wYear = static_cast<WORD>(record.year);
    fields.wMonth = static_cast<WORD>(record.month);
    fields.wDayOfWeek = 0;
    fields.wDay = static_cast<WORD>(record.day);
    fields.wHour = static_cast<WORD>(record.hour);
    fields.wMinute = static_cast<WORD>(record.minute);
    fields.wSecond = static_cast<WORD>(record.second);
    fields.wMilliseconds = 0;
    FILETIME local;
    if (!SystemTimeToFileTime(&fields, &local)) return false;
    uint64_t withFraction = FromFileTime(local) + static_cast<int64_t>(record.fraction);
    FILETIME localWithFraction = ToFileTime(withFraction);
    FILETIME universal;
    if (!LocalFileTimeToFileTime(&localWithFraction, &universal)) return false;
    *utc = FromFileTime(universal);
    return true;
}

bool SysSetFileTimes(FileHandle handle, const SystemTime* created, const SystemTime* accessed,
                     const SystemTime* modified) {
    return SetTimes(reinterpret_cast<HANDLE>(handle), created, accessed, modified);
}

bool SysSetPathTimes(const WideChar* wideName, const SystemTime* created,
                     const SystemTime* accessed, const SystemTime* modified) {
    // Backup semantics is what lets a directory be opened.
    HANDLE h = CreateFileW(SystemName(reinterpret_cast<const wchar_t*>(wideName)).wide(),
                           GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = SetTimes(h, created, accessed, modified);
    CloseHandle(h);
    return ok;
}
