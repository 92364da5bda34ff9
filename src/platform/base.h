// base.h -- the fixed sizes and character types every part of the program shares.
#pragma once

#include <cstddef>
#include <cstdint>

// Paths, window texts and names live in buffers of this many bytes (narrow) or units (UTF-16):
// at most 1023 characters and the terminator.
constexpr int kPathSize = 1024;

// One UTF-16 code unit. On Windows it has the size and layout of wchar_t, so the backend can
// hand these strings to the W functions directly.
using WideChar = char16_t;

// An operating-system file handle: a HANDLE on Windows, a file descriptor on POSIX.
// kInvalidHandle is INVALID_HANDLE_VALUE there and -1 here.
using FileHandle = intptr_t;
constexpr FileHandle kInvalidHandle = -1;

// System error codes as Windows numbers them; the POSIX backend maps errno onto these so that
// callers can test for them on both.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorNoMoreFiles = 18;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorDiskFull = 112;

// The thread's last system error, and setting it (GetLastError / SetLastError, errno mapped).
uint32_t LastSystemError();
void SetLastSystemError(uint32_t code);

// The last system call that failed on a file or folder: the call, the name it was given and the
// system's error number (as LastSystemError gives it). Recorded where the call fails, so that a
// report made later can say why.
struct SystemFailure {
    uint32_t error;
    const char* call;  // a static text such as "open" or "mkdir"; null: nothing failed yet
    char name[kPathSize];
};
// Records the thread's last system error for call and name; the last error itself is kept.
void RecordSystemFailure(const char* call, const char* name);
const SystemFailure& LastSystemFailure();
// The calling thread records its failures in record from now on (null: the process's record).
void KeepFailuresIn(SystemFailure* record);
// The system's own words for an error number (without a final period or line break), into out
// (size bytes); empty when the system has none.
void SystemErrorText(uint32_t error, char* out, int size);
