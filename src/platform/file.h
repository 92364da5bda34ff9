// file.h -- the file object through which the archive, the module and the volumes are read,
// with its failure policy, the open-file table a stopped run closes, and the simpler raw
// files that serve output and the comment pre-read.
#pragma once

#include <cstdint>

#include "platform/base.h"

struct TimeRecord;
// 100-ns units since 1601-01-01 UTC (platform/filetime.h).
using SystemTime = uint64_t;

enum SeekOrigin { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

class File {
  public:
    File();
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const char* name, const WideChar* wideName, bool shareWrite, bool update);
    bool Create(const char* name, const WideChar* wideName, bool shareRead);
    bool Close();
    bool CloseAndDelete();
    int32_t TryRead(void* buffer, uint32_t count);
    int32_t Read(void* buffer, uint32_t count);
    bool TrySeek(int64_t offset, int origin);
    bool Seek(int64_t offset, int origin);
    int64_t Tell();
    int64_t Length();
    bool IsDevice();
    // Any of the records may be null or unset; those times stay as they are.
    bool SetTime(const TimeRecord* modified, const TimeRecord* created, const TimeRecord* accessed);
    // The same with system times; a null time is left as it is.
    bool SetSystemTimes(const SystemTime* modified, const SystemTime* createdTime,
                        const SystemTime* accessed);
    bool IsOpen() const { return handle != kInvalidHandle; }

    FileHandle handle;
    bool created;
    // A failed read, seek, tell or close of a file with reportErrors set is also reported as
    // the platform's fatal fault (fatal.h), which stops the run; the call fails either way.
    bool reportErrors;
    char name[kPathSize];
    WideChar wideName[kPathSize];
    uint32_t closeCount;
    // The position as this object last moved it, -1 when not known: a Tell asks the system
    // only then. Every read and seek goes through the object.
    int64_t position;
};

// Closes every registered File without reporting faults; files being created are deleted, and so is
// the pending output file.
bool CloseAllFiles();

struct RawFile;
// The output file the main thread is writing and the name it was created under (a
// replacement's temporary name): a stopped run's end in the middle of a member closes and
// deletes it,
// so that no partly written file stays behind. A null file clears the record. One record for
// the process: an extraction worker's file is discarded by the worker's own exit.
void SetPendingOutput(RawFile* file, const char* name, const WideChar* wideName);
// Closes and deletes the pending output file, if any.
void DiscardPendingOutput();

// Restores a file's position on leaving the scope, unless the file was closed meanwhile.
class PositionKeeper {
  public:
    explicit PositionKeeper(File& file);
    ~PositionKeeper();
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

  private:
    File& file_;
    int64_t position_;
    uint32_t closeCount_;
};

// The backend's primitive operations on a handle, shared by File and RawFile.
// "wide or narrow" follows the system check: the wide call with a non-empty wide name on an
// NT-family system, else the narrow call.
struct RawFile;

// mode "wx" creates a new file only: an existing file or a link at the name makes it fail.
RawFile* RawOpen(const char* name, const WideChar* wideName, const char* mode, bool shareWrite);
RawFile* RawOpenNarrow(const char* name, const char* mode);
int RawClose(RawFile* file);
uint32_t RawRead(void* buffer, uint32_t size, uint32_t count, RawFile* file);
uint32_t RawWrite(const void* buffer, uint32_t size, uint32_t count, RawFile* file);
// 32-bit positioning as the stream interface has it: 0 on success.
int RawSeek(RawFile* file, int32_t distance, int origin);
uint32_t RawTell(RawFile* file);
// 64-bit positioning of the same handle, for files of 2 GiB and more.
bool RawSeek64(RawFile* file, int64_t distance, int origin);
int64_t RawTell64(RawFile* file);
// Cuts or extends the file at its current position (SetEndOfFile).
bool RawSetEndOfFile(RawFile* file);
// Reserves room for a file about to be written with size bytes and leaves the position at 0:
// on Windows the end of file is set there first, so the system can place the file in one
// piece. True when a reservation was made, which the writer then cuts back to what it wrote.
// POSIX file systems gain nothing from it (a longer end of file is only a hole), so it does
// nothing there.
bool RawReserve(RawFile* file, int64_t size);
FileHandle RawHandle(RawFile* file);
// Gives an open output file the read, write and run bits of mode for user, group and others,
// never set-user-id, set-group-id or sticky, less what the umask takes away, as any new file
// gets. Windows keeps no such bits: it does nothing there.
bool RawSetPermissions(RawFile* file, uint32_t mode);
