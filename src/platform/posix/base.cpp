// base.cpp -- the thread's last system error (POSIX): errno reported as Windows numbers.
#include "platform/base.h"

#include <cerrno>
#include <cstring>

#include "platform/strings.h"

namespace {

struct ErrorPair {
    int posix;
    uint32_t windows;
};

// The one mapping between the two numberings. Going from errno the first row with that errno
// counts, going back the first row with that Windows number. ENOENT reads as a missing file:
// POSIX gives it for a missing folder on the way as well, which only a caller that knows the
// path can tell apart; ENOTDIR (a file where a folder should be) reads as a missing path.
constexpr ErrorPair kErrors[] = {
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EMFILE, 4},  // too many open files
    {ENFILE, 4},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},  // opening a folder as a file is refused this way on Windows
    {EBADF, 6},                    // invalid handle
    {ENOMEM, 8},                   // not enough memory
    {EXDEV, 17},                   // not the same device
    {EROFS, 19},                   // write protected
    {EBUSY, 32},                   // sharing violation
    {ETXTBSY, 32},
    {EINVAL, 87},  // invalid parameter
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {ENOTEMPTY, 145},  // folder not empty
    {EEXIST, kErrorAlreadyExists},
    {EEXIST, kErrorFileExists},
    {ENAMETOOLONG, 206},  // name too long
    {EFBIG, 223},         // file too large
    {EIO, 1117},          // I/O device error
    {ELOOP, 1921},        // name cannot be resolved
};

// Any other errno n becomes this bit plus n: the application-defined range of Windows codes,
// where it collides with no system code and maps back to n.
constexpr uint32_t kUnmappedBit = 0x20000000;

// The code last set by SetLastSystemError and the errno it set with it: while errno still
// holds that value nothing has failed since, and the exact code is given back.
thread_local uint32_t tStoredCode = 0;
thread_local int tStoredErrno = -1;

}  // namespace

uint32_t LastSystemError() {
    const int e = errno;
    if (e == tStoredErrno) return tStoredCode;
    if (e == 0) return 0;
    for (const ErrorPair& p : kErrors) {
        if (p.posix == e) return p.windows;
    }
    return kUnmappedBit | static_cast<uint32_t>(e);
}

namespace {

// The errno a Windows-numbered code stands for.
int ErrnoFor(uint32_t code) {
    if (code == 0) return 0;
    if ((code & kUnmappedBit) != 0 && (code & ~kUnmappedBit) < 0x10000)
        return static_cast<int>(code & ~kUnmappedBit);
    for (const ErrorPair& p : kErrors) {
        if (p.windows == code) return p.posix;
    }
    return EIO;
}

}  // namespace

void SetLastSystemError(uint32_t code) {
    int e = ErrnoFor(code);
    tStoredCode = code;
    tStoredErrno = e;
    errno = e;
}

void SystemErrorText(uint32_t error, char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    if (error == 0) return;
    CopyTextBounded(out, strerror(ErrnoFor(error)), static_cast<size_t>(size));
}
