// file.cpp (win32) -- opening, reading, positioning and closing handles for File and RawFile.
#include "platform/file.h"

#include <windows.h>

#include "platform/fault.h"
#include "platform/file_backend.h"
#include "platform/heap.h"
#include "platform/win32/system_name.h"

// Opens, reads, writes, positions and closes Win32 file handles for two sets of callers: the Sys
// functions pass a bare FileHandle, the Raw functions a heap-allocated RawFile that owns one. Both
// open through OpenHandle and share the helpers for reading, closing and 32-bit seeking, where a
// fault hook can make the call fail. The 64-bit Raw seeks ask the hook themselves. A RawFile lives
// from RawOpen to RawClose, which frees it.
struct RawFile {
    HANDLE handle;
};

namespace {

HANDLE ToHandle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }
FileHandle FromHandle(HANDLE h) { return reinterpret_cast<FileHandle>(h); }

// Failure is INVALID_HANDLE_VALUE, not null, and SysOpenFile and SysCreateFile pass that value on
// to their callers.
HANDLE OpenHandle(const char* name, const WideChar* wideName, DWORD access, DWORD share,
                  DWORD disposition, DWORD flags) {
    SystemName system(name, wideName);
    if (system.wide() != nullptr)
        return CreateFileW(system.wide(), access, share, nullptr, disposition, flags, nullptr);
    return CreateFileA(name != nullptr ? name : "", access, share, nullptr, disposition, flags,
                       nullptr);
}

// The fault hooks fail a call the way the system would: a failure result and a last error.
bool ReadHandle(HANDLE h, void* buffer, uint32_t count, DWORD* done) {
    *done = 0;
    // Asked before the real read, so an injected failure leaves the file position where it was and
    // done at 0.
    if (FaultFires(FaultRead)) {
        SetLastError(ERROR_READ_FAULT);
        return false;
    }
    return ReadFile(h, buffer, count, done, nullptr) != 0;
}

bool WriteHandle(HANDLE h, const void* buffer, uint32_t count, DWORD* done) {
    *done = 0;
    if (FaultFires(FaultWrite)) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return WriteFile(h, buffer, count, done, nullptr) != 0;
}

// The handle is released even when the hook fails the call, so that a test of the failure
// path leaves no file held open behind it.
bool CloseOneHandle(HANDLE h) {
    if (FaultFires(FaultClose)) {
        // Closed before the error is set, as CloseHandle may change the last error itself.
        CloseHandle(h);
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return CloseHandle(h) != 0;
}

// SetFilePointer reports failure as INVALID_SET_FILE_POINTER with a non-zero last error; a
// position whose low half happens to be 0xFFFFFFFF leaves the last error at 0.
bool MovePointer(HANDLE h, LONG low, LONG* high, DWORD origin, DWORD* newLow) {
    if (FaultFires(FaultSeek)) {
        SetLastError(ERROR_SEEK);
        return false;
    }
    // Cleared first, or an error left by an earlier call would make a valid low half of 0xFFFFFFFF
    // look like a failure.
    SetLastError(NO_ERROR);
    *newLow = SetFilePointer(h, low, high, origin);
    return !(*newLow == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

}  // namespace

FileHandle SysOpenFile(const char* name, const WideChar* wideName, bool shareWrite, bool update) {
    DWORD access = update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    DWORD share = shareWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    return FromHandle(
        OpenHandle(name, wideName, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
}

FileHandle SysCreateFile(const char* name, const WideChar* wideName, bool shareRead) {
    return FromHandle(OpenHandle(name, wideName, GENERIC_READ | GENERIC_WRITE,
                                 shareRead ? FILE_SHARE_READ : 0, CREATE_ALWAYS, 0));
}

bool SysCloseFile(FileHandle handle) { return CloseOneHandle(ToHandle(handle)); }

// End of file gives 0 and failure -1. The count must stay below 0x80000000, or a full read would
// come back negative.
int32_t SysReadFile(FileHandle handle, void* buffer, uint32_t count) {
    DWORD done;
    if (!ReadHandle(ToHandle(handle), buffer, count, &done)) return -1;
    return static_cast<int32_t>(done);
}

bool SysSeekFile(FileHandle handle, int64_t offset, int origin) {
    // The signed shift keeps the direction of the move: -1 splits into a high part of -1 and a low
    // part of 0xFFFFFFFF, while 0x100000005 splits into 1 and 5.
    LONG high = static_cast<LONG>(offset >> 32);
    DWORD newLow;
    return MovePointer(ToHandle(handle), static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                       static_cast<DWORD>(origin), &newLow);
}

int64_t SysTellFile(FileHandle handle) {
    LONG high = 0;
    DWORD low;
    if (!MovePointer(ToHandle(handle), 0, &high, FILE_CURRENT, &low)) return -1;
    // Going through DWORD stops the high half from being sign-extended; high 1 and low 0x10 give
    // 0x100000010.
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

bool SysIsDevice(FileHandle handle) {
    DWORD type = GetFileType(ToHandle(handle));
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

RawFile* RawOpen(const char* name, const WideChar* wideName, const char* mode, bool shareWrite) {
    DWORD access, share, disposition;
    // Only the first two characters count: "w" empties or creates, and any other first letter
    // needs an existing file. The plus must come second, so "r+" may write but "rb+" only reads.
    if (mode[0] == 'w') {
        access = GENERIC_WRITE;
        share = FILE_SHARE_READ;
        // "wx": a new file only; CREATE_NEW also refuses a link or reparse point at the name.
        disposition = mode[1] == 'x' ? CREATE_NEW : CREATE_ALWAYS;
    } else {
        access = mode[1] == '+' ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
        share = shareWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
        disposition = OPEN_EXISTING;
    }
    HANDLE h = OpenHandle(name, wideName, access, share, disposition, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) {
        RecordSystemFailure(mode[0] == 'w' ? "create" : "open", name);
        return nullptr;
    }
    RawFile* file = static_cast<RawFile*>(HeapAllocate(sizeof(RawFile)));
    if (file == nullptr) {
        // No RawFile exists to own the handle yet, so it is closed here.
        CloseHandle(h);
        return nullptr;
    }
    file->handle = h;
    return file;
}

RawFile* RawOpenNarrow(const char* name, const char* mode) {
    // No wide name: the narrow call, sharing read only.
    return RawOpen(name, nullptr, mode, false);
}

// The RawFile is freed even when closing fails, so the pointer is dead after either result.
int RawClose(RawFile* file) {
    if (file == nullptr) return -1;
    bool closed = CloseOneHandle(file->handle);
    HeapRelease(file);
    return closed ? 0 : -1;
}

uint32_t RawRead(void* buffer, uint32_t size, uint32_t count, RawFile* file) {
    DWORD done;
    if (size == 0 || !ReadHandle(file->handle, buffer, size * count, &done)) return 0;
    // Counts whole items: 10 bytes read with a size of 4 return 2, though the position has moved
    // by 10. The test for size 0 above also prevents a division by zero.
    return done / size;
}

uint32_t RawWrite(const void* buffer, uint32_t size, uint32_t count, RawFile* file) {
    DWORD done;
    if (size == 0 || !WriteHandle(file->handle, buffer, size * count, &done)) return 0;
    return done / size;
}

// Returns 0 for success and 1 for failure, the reverse of RawSeek64.
int RawSeek(RawFile* file, int32_t distance, int origin) {
    // Without a high part the distance is a signed 32-bit value.
    DWORD newLow;
    return MovePointer(file->handle, distance, nullptr, static_cast<DWORD>(origin), &newLow) ? 0
                                                                                             : 1;
}

uint32_t RawTell(RawFile* file) {
    DWORD low;
    if (!MovePointer(file->handle, 0, nullptr, FILE_CURRENT, &low)) return INVALID_SET_FILE_POINTER;
    return low;
}

bool RawSeek64(RawFile* file, int64_t distance, int origin) {
    if (FaultFires(FaultSeek)) {
        SetLastError(ERROR_SEEK);
        return false;
    }
    LARGE_INTEGER move;
    move.QuadPart = distance;
    // Failure shows in the result itself, so the last error needs no clearing as in MovePointer.
    return SetFilePointerEx(file->handle, move, nullptr, static_cast<DWORD>(origin)) != 0;
}

int64_t RawTell64(RawFile* file) {
    if (FaultFires(FaultSeek)) {
        SetLastError(ERROR_SEEK);
        return -1;
    }
    LARGE_INTEGER zero, position;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(file->handle, zero, &position, FILE_CURRENT)) return -1;
    return position.QuadPart;
}

bool RawSetEndOfFile(RawFile* file) { return SetEndOfFile(file->handle) != 0; }

bool RawReserve(RawFile* file, int64_t size) {
    // The end of file is set at the current position, so the seek to size comes first; the last
    // seek returns to the start for writing.
    RawSeek64(file, size, SeekBegin);
    RawSetEndOfFile(file);
    RawSeek64(file, 0, SeekBegin);
    return true;
}

bool RawSetPermissions(RawFile*, uint32_t) { return true; }

// Only lends the handle: the RawFile still owns it, and RawClose closes it.
FileHandle RawHandle(RawFile* file) { return FromHandle(file->handle); }
