// path.cpp -- the system check (POSIX): the program treats this system as one of the NT
// family, with the wide file functions; paths are written with slashes.
#include "platform/path.h"

#include "platform/strings.h"

uint32_t OsMajorVersion() { return 10; }

void NativePathText(const char* path, char* out, size_t size) {
    CopyTextBounded(out, path, size);
    for (char* p = out; *p != 0; ++p) {
        if (*p == '\\') *p = '/';
    }
}
