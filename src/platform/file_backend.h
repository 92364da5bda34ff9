// file_backend.h -- the system calls under the file, directory and time layers. Each backend
// folder implements these under the same names; the portable files above them hold the policies.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/filetime.h"

struct FoundFile;

// The wide call with the wide name on an NT-family system when a wide name is given, else the
// narrow call with the narrow name.
bool UseWideCall(const WideChar* wideName);

// Open: read (or read and write with update), sharing read plus write when asked, existing
// files only. Create: read and write, truncating or making the file. kInvalidHandle on failure.
FileHandle SysOpenFile(const char* name, const WideChar* wideName, bool shareWrite, bool update);
FileHandle SysCreateFile(const char* name, const WideChar* wideName, bool shareRead);
bool SysCloseFile(FileHandle handle);
// Bytes read, 0 at the end, -1 on failure.
int32_t SysReadFile(FileHandle handle, void* buffer, uint32_t count);
// 64-bit positioning from the given origin (SeekBegin, SeekCurrent, SeekEnd).
bool SysSeekFile(FileHandle handle, int64_t offset, int origin);
// The current position, -1 on failure.
int64_t SysTellFile(FileHandle handle);
bool SysIsDevice(FileHandle handle);
// Null times are left as they are.
bool SysSetFileTimes(FileHandle handle, const SystemTime* created, const SystemTime* accessed,
                     const SystemTime* modified);
// The records that are given and set, converted to system times; the others stay null, which
// the setting calls take as "leave this time as it is".
class GivenTimes {
  public:
    GivenTimes(const TimeRecord* createdRecord, const TimeRecord* accessedRecord,
               const TimeRecord* modifiedRecord);
    const SystemTime* created;
    const SystemTime* accessed;
    const SystemTime* modified;

  private:
    const SystemTime* Convert(const TimeRecord* record, int slot);
    SystemTime values_[3];
};
// Opens a file or directory by its UTF-16 name just long enough to set its times.
bool SysSetPathTimes(const WideChar* wideName, const SystemTime* created,
                     const SystemTime* accessed, const SystemTime* modified);

bool SysCreateDirectory(const char* name, const WideChar* wideName);
// A name relative to the current directory whose every step names an entry of that name: no
// drive, root or stream, no parent step, and on Windows no device and no step that ends in the
// dot or blank the system drops.
bool SysIsPlainRelativeName(const char* name, const WideChar* wideName);
bool SysRemoveDirectory(const char* name, const WideChar* wideName);

// One step of a directory search. Without a handle (*handle == -1) it starts a search over the
// mask and stores the new handle; with one it continues that search. On success it fills name,
// wideName, shortName, size, attributes and the three raw times and returns true; on failure it
// sets found.searchError unless the failure only means that there is no (further) entry.
bool SysSearchStep(const char* mask, const WideChar* wideMask, intptr_t* handle, FoundFile& found);
void SysCloseSearch(intptr_t handle);

// The fields form a real date and time of the years 1601 to 30827.
bool IsValidClock(const TimeRecord& record);
// 0 for 1 January.
int32_t DayOfYear(int32_t year, uint32_t month, int32_t day);
