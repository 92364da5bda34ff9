// path.cpp -- the system check (Windows): the platform id and major version, asked once.
#include "platform/path.h"

#include <windows.h>

#include "platform/strings.h"

static_assert(sizeof(OSVERSIONINFOA) == 148, "the ANSI version record is 148 bytes");

namespace {

// The platform id is all ones until the system has been asked.
DWORD gPlatformId = static_cast<DWORD>(-1);
DWORD gMajorVersion = 0;

}  // namespace

uint32_t OsMajorVersion() {
    if (gPlatformId == static_cast<DWORD>(-1)) {
        OSVERSIONINFOA info;
        FillBytes(&info, 0, sizeof info);
        info.dwOSVersionInfoSize = sizeof info;
        // A refusal leaves the zeroed record, platform 0: not NT, and never asked again.
        GetVersionExA(&info);
        gPlatformId = info.dwPlatformId;
        gMajorVersion = info.dwMajorVersion;
    }
    return gPlatformId == VER_PLATFORM_WIN32_NT ? gMajorVersion : 0;
}

void NativePathText(const char* path, char* out, size_t size) { CopyTextBounded(out, path, size); }
