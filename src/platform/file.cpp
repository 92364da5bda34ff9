// file.cpp -- the File object's policies: registration in the open-file table, closing and
// deleting, read retries and fatal faults, positioning and the position keeper.
#include "platform/file.h"

#include "platform/codepage.h"
#include "platform/fatal.h"
#include "platform/file_backend.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/strings.h"

namespace {

// Every File holding a handle from Open or Create, so that the end of a stopped run can close
// them all.
// A File that finds no free slot still works; it is simply not closed by CloseAllFiles.
constexpr int kOpenFileSlots = 256;
File* gOpenFiles[kOpenFileSlots];

// Above 0 while CloseAllFiles runs: a File whose close fails then keeps its slot.
int gCloseAllDepth;

// A failed read of more than this many bytes from a device is tried once more with exactly
// this many: some character devices and pipes refuse large single reads.
constexpr uint32_t kDeviceRetryBytes = 20000;

void RegisterFileLocked(File* file) {
    int freeSlot = -1;
    for (int i = 0; i < kOpenFileSlots; ++i) {
        // A File opened again without a Close in between keeps its one slot.
        if (gOpenFiles[i] == file) return;
        if (freeSlot < 0 && gOpenFiles[i] == nullptr) freeSlot = i;
    }
    if (freeSlot >= 0) gOpenFiles[freeSlot] = file;
}

void UnregisterFileLocked(File* file) {
    for (File*& slot : gOpenFiles) {
        if (slot == file) {
            slot = nullptr;
            return;
        }
    }
}

// The table is shared by the extraction's workers, which open volumes of their own.
bool gTableBusy;

void LockTable() {
    while (__atomic_test_and_set(&gTableBusy, __ATOMIC_ACQUIRE)) {
    }
}
void UnlockTable() { __atomic_clear(&gTableBusy, __ATOMIC_RELEASE); }

void RegisterFile(File* file) {
    LockTable();
    RegisterFileLocked(file);
    UnlockTable();
}

void UnregisterFile(File* file) {
    LockTable();
    UnregisterFileLocked(file);
    UnlockTable();
}

void StoreNames(File& file, const char* name, const WideChar* wideName) {
    if (wideName != nullptr) {
        WideCopyN(file.wideName, wideName, kPathSize - 1);
        file.wideName[kPathSize - 1] = 0;
    } else {
        file.wideName[0] = 0;
    }
    if (name != nullptr && name[0] != 0)
        CopyTextBounded(file.name, name, kPathSize);
    else if (!AnsiFromWide(file.wideName, file.name, kPathSize))
        file.name[0] = 0;
}

}  // namespace

bool UseWideCall(const WideChar* wideName) {
    return OsMajorVersion() != 0 && wideName != nullptr && wideName[0] != 0;
}

File::File()
    : handle(kInvalidHandle), created(false), reportErrors(true), closeCount(0), position(-1) {
    name[0] = 0;
    wideName[0] = 0;
}

File::~File() {
    if (IsOpen()) {
        if (created)
            CloseAndDelete();
        else
            Close();
    }
    // A close that failed during CloseAllFiles leaves the slot behind; it must not outlive
    // the object it names.
    UnregisterFile(this);
}

bool File::Open(const char* fileName, const WideChar* fileWideName, bool shareWrite, bool update) {
    created = false;
    // The names go first, as for Create: whatever later fails on this object names its file.
    StoreNames(*this, fileName, fileWideName);
    FileHandle h = SysOpenFile(fileName, fileWideName, shareWrite, update);
    if (h == kInvalidHandle) {
        RecordSystemFailure("open", fileName);
        return false;
    }
    handle = h;
    position = 0;
    RegisterFile(this);
    return true;
}

bool File::Create(const char* fileName, const WideChar* fileWideName, bool shareRead) {
    // The names go first, so that the system's last error is the one of the create call.
    StoreNames(*this, fileName, fileWideName);
    created = true;
    handle = SysCreateFile(fileName, fileWideName, shareRead);
    position = 0;
    if (handle == kInvalidHandle) {
        RecordSystemFailure("create", fileName);
        return false;
    }
    RegisterFile(this);
    return true;
}

bool File::Close() {
    bool closed = true;
    if (IsOpen()) {
        closed = SysCloseFile(handle);
        if (!closed) RecordSystemFailure("close", name);
        if (closed || gCloseAllDepth == 0) UnregisterFile(this);
        handle = kInvalidHandle;
        if (!closed && reportErrors) ReportFatalFault(FatalFault::Close, name);
    }
    ++closeCount;
    return closed;
}

bool File::CloseAndDelete() {
    if (IsOpen()) Close();
    return DeleteFileByName(name, wideName);
}

int32_t File::TryRead(void* buffer, uint32_t count) {
    int32_t n = SysReadFile(handle, buffer, count);
    if (n == -1 && count > kDeviceRetryBytes && IsDevice())
        return TryRead(buffer, kDeviceRetryBytes);
    if (n > 0 && position >= 0) position += n;
    if (n < 0) position = -1;
    return n;
}

int32_t File::Read(void* buffer, uint32_t count) {
    int32_t n = TryRead(buffer, count);
    if (n == -1) RecordSystemFailure("read", name);
    if (n == -1 && reportErrors) ReportFatalFault(FatalFault::Read, name);
    return n;
}

bool File::TrySeek(int64_t offset, int origin) {
    if (!IsOpen()) return true;
    // A negative distance from the current position or the end goes as an absolute offset.
    if (offset < 0 && origin == SeekCurrent) {
        offset += Tell();
        origin = SeekBegin;
    } else if (offset < 0 && origin == SeekEnd) {
        offset += Length();
        origin = SeekBegin;
    }
    const bool moved = SysSeekFile(handle, offset, origin);
    position = moved && origin == SeekBegin ? offset : -1;
    return moved;
}

bool File::Seek(int64_t offset, int origin) {
    if (TrySeek(offset, origin)) return true;
    if (reportErrors) ReportFatalFault(FatalFault::Seek, name);
    return false;
}

int64_t File::Tell() {
    if (position >= 0 && IsOpen()) return position;
    position = SysTellFile(handle);
    if (position == -1 && reportErrors) ReportFatalFault(FatalFault::Seek, name);
    return position;
}

int64_t File::Length() {
    PositionKeeper keeper(*this);
    Seek(0, SeekEnd);
    return Tell();
}

bool File::IsDevice() { return IsOpen() && SysIsDevice(handle); }

bool File::SetTime(const TimeRecord* modified, const TimeRecord* createdTime,
                   const TimeRecord* accessed) {
    GivenTimes times(createdTime, accessed, modified);
    return SysSetFileTimes(handle, times.created, times.accessed, times.modified);
}

bool File::SetSystemTimes(const SystemTime* modified, const SystemTime* createdTime,
                          const SystemTime* accessed) {
    return SysSetFileTimes(handle, createdTime, accessed, modified);
}

namespace {

struct PendingOutput {
    RawFile* file;
    char name[kPathSize];
    WideChar wideName[kPathSize];
};

PendingOutput gPending;

}  // namespace

void SetPendingOutput(RawFile* file, const char* name, const WideChar* wideName) {
    gPending.file = file;
    if (file == nullptr) return;
    CopyTextBounded(gPending.name, name, kPathSize);
    gPending.wideName[0] = 0;
    if (wideName != nullptr) {
        WideCopyN(gPending.wideName, wideName, kPathSize - 1);
        gPending.wideName[kPathSize - 1] = 0;
    }
}

void DiscardPendingOutput() {
    if (gPending.file == nullptr) return;
    // Cleared first: a second call finds nothing.
    RawFile* pending = gPending.file;
    gPending.file = nullptr;
    RawClose(pending);
    DeleteFileByName(gPending.name, gPending.wideName[0] != 0 ? gPending.wideName : nullptr);
}

bool CloseAllFiles() {
    ++gCloseAllDepth;
    bool allClosed = true;
    DiscardPendingOutput();
    for (File*& slot : gOpenFiles) {
        File* file = slot;
        if (file == nullptr) continue;
        // Off first, so that a failure here reports no fault of its own.
        file->reportErrors = false;
        bool ok = file->created ? file->CloseAndDelete() : file->Close();
        if (ok)
            slot = nullptr;
        else
            allClosed = false;
    }
    --gCloseAllDepth;
    return allClosed;
}

PositionKeeper::PositionKeeper(File& file)
    : file_(file), position_(file.Tell()), closeCount_(file.closeCount) {}

PositionKeeper::~PositionKeeper() {
    // A file closed (and perhaps reopened) meanwhile is left where it is.
    if (file_.closeCount == closeCount_) file_.Seek(position_, SeekBegin);
}
