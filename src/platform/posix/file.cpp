// file.cpp (posix) -- opening, reading, positioning and closing descriptors for File and
// RawFile. Sharing modes have no counterpart here and are ignored.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/fault.h"
#include "platform/file_backend.h"
#include "platform/heap.h"
#include "platform/posix/creation_mask.h"
#include "platform/posix/folder_walk.h"
#include "platform/posix/native_name.h"
#include "platform/strings.h"

struct RawFile {
    int fd;
    bool madeNew;  // created by this open with 0666 less the creation mask
};

void NativeName(const char* name, const WideChar* wideName, char* out) {
    if (UseWideCall(wideName)) {
        if (!AnsiFromWide(wideName, out, kPathSize)) out[0] = 0;
    } else {
        CopyTextBounded(out, name != nullptr ? name : "", kPathSize);
    }
    for (char* c = out; *c != 0; ++c)
        if (*c == '\\') *c = '/';
}

namespace {

// A directory opens as a descriptor here, but never as a file on the other system: refuse it
// the same way, as access denied.
int OpenDescriptor(const char* name, const WideChar* wideName, int flags) {
    if ((flags & O_ACCMODE) != O_RDONLY) {
        // What is written or made is reached from the base folder without a link on the way.
        // A directory can only be opened for reading: a write open of one fails by itself.
        WalkedName at(name, wideName);
        return at.ok ? openat(at.folder, at.last, flags | O_CLOEXEC, 0666) : -1;
    }
    char path[kPathSize];
    NativeName(name, wideName, path);
    int fd = open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// The fault hooks fail a call the way the system would: a failure result and errno set.
ssize_t ReadDescriptor(int fd, void* buffer, uint32_t count) {
    if (FaultFires(FaultRead)) {
        errno = EIO;
        return -1;
    }
    return read(fd, buffer, count);
}

ssize_t WriteDescriptor(int fd, const void* buffer, uint32_t count) {
    if (FaultFires(FaultWrite)) {
        errno = EIO;
        return -1;
    }
    return write(fd, buffer, count);
}

// The descriptor is released even when the hook fails the call, as close does on EIO.
bool CloseDescriptor(int fd) {
    if (FaultFires(FaultClose)) {
        close(fd);
        errno = EIO;
        return false;
    }
    return close(fd) == 0;
}

off_t MoveDescriptor(int fd, off_t offset, int origin) {
    if (FaultFires(FaultSeek)) {
        errno = EINVAL;
        return -1;
    }
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) {
        errno = EINVAL;
        return -1;
    }
    return lseek(fd, offset, kWhence[origin]);
}

int ToDescriptor(FileHandle handle) { return static_cast<int>(handle); }

}  // namespace

FileHandle SysOpenFile(const char* name, const WideChar* wideName, bool, bool update) {
    int fd = OpenDescriptor(name, wideName, update ? O_RDWR : O_RDONLY);
    return fd < 0 ? kInvalidHandle : fd;
}

FileHandle SysCreateFile(const char* name, const WideChar* wideName, bool) {
    int fd = OpenDescriptor(name, wideName, O_RDWR | O_CREAT | O_TRUNC);
    return fd < 0 ? kInvalidHandle : fd;
}

bool SysCloseFile(FileHandle handle) { return CloseDescriptor(ToDescriptor(handle)); }

int32_t SysReadFile(FileHandle handle, void* buffer, uint32_t count) {
    ssize_t n = ReadDescriptor(ToDescriptor(handle), buffer, count);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

bool SysSeekFile(FileHandle handle, int64_t offset, int origin) {
    return MoveDescriptor(ToDescriptor(handle), offset, origin) >= 0;
}

int64_t SysTellFile(FileHandle handle) {
    off_t position = MoveDescriptor(ToDescriptor(handle), 0, SeekCurrent);
    return position < 0 ? -1 : position;
}

bool SysIsDevice(FileHandle handle) {
    struct stat info;
    if (fstat(ToDescriptor(handle), &info) != 0) return false;
    return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
}

RawFile* RawOpen(const char* name, const WideChar* wideName, const char* mode, bool) {
    int flags;
    if (mode[0] == 'w' && mode[1] == 'x')
        // A new file only: never an existing one, never through a link.
        flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    else if (mode[0] == 'w')
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else
        flags = mode[1] == '+' ? O_RDWR : O_RDONLY;
    int fd = OpenDescriptor(name, wideName, flags);
    if (fd < 0) {
        RecordSystemFailure(mode[0] == 'w' ? "create" : "open", name);
        return nullptr;
    }
    RawFile* file = static_cast<RawFile*>(HeapAllocate(sizeof(RawFile)));
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    file->fd = fd;
    file->madeNew = (flags & O_EXCL) != 0;
    return file;
}

RawFile* RawOpenNarrow(const char* name, const char* mode) {
    return RawOpen(name, nullptr, mode, false);
}

int RawClose(RawFile* file) {
    if (file == nullptr) return -1;
    bool closed = CloseDescriptor(file->fd);
    HeapRelease(file);
    return closed ? 0 : -1;
}

uint32_t RawRead(void* buffer, uint32_t size, uint32_t count, RawFile* file) {
    if (size == 0) return 0;
    ssize_t n = ReadDescriptor(file->fd, buffer, size * count);
    return n < 0 ? 0 : static_cast<uint32_t>(n) / size;
}

uint32_t RawWrite(const void* buffer, uint32_t size, uint32_t count, RawFile* file) {
    if (size == 0) return 0;
    // A write may take only part of the bytes (a file size limit, a full disk, a signal): the
    // rest goes in further writes until one fails, so that a failure has its own reason.
    const uint8_t* at = static_cast<const uint8_t*>(buffer);
    uint32_t left = size * count;
    while (left > 0) {
        ssize_t n = WriteDescriptor(file->fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        left -= static_cast<uint32_t>(n);
    }
    return (size * count - left) / size;
}

int RawSeek(RawFile* file, int32_t distance, int origin) {
    return MoveDescriptor(file->fd, distance, origin) < 0 ? 1 : 0;
}

uint32_t RawTell(RawFile* file) {
    off_t position = MoveDescriptor(file->fd, 0, SeekCurrent);
    return position < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(position & 0xFFFFFFFF);
}

bool RawSeek64(RawFile* file, int64_t distance, int origin) {
    return MoveDescriptor(file->fd, distance, origin) >= 0;
}

int64_t RawTell64(RawFile* file) {
    off_t position = MoveDescriptor(file->fd, 0, SeekCurrent);
    return position < 0 ? -1 : position;
}

bool RawSetEndOfFile(RawFile* file) {
    off_t position = lseek(file->fd, 0, SEEK_CUR);
    return position >= 0 && ftruncate(file->fd, position) == 0;
}

bool RawReserve(RawFile*, int64_t) { return false; }

FileHandle RawHandle(RawFile* file) { return file->fd; }

namespace {

// Set back at once.
const mode_t gUmask = [] {
    mode_t current = umask(0);
    umask(current);
    return current;
}();

}  // namespace

mode_t CreationMask() { return gUmask; }

bool RawSetPermissions(RawFile* file, uint32_t mode) {
    const mode_t wanted = static_cast<mode_t>(mode & 0777) & ~gUmask;
    // Most members ask for what a new file has already.
    if (file->madeNew && wanted == (0666 & ~gUmask)) return true;
    return fchmod(file->fd, wanted) == 0;
}
