// base.cpp -- the thread's last system error (Windows).
#include "platform/base.h"

#include <windows.h>

#include "platform/strings.h"

uint32_t LastSystemError() { return GetLastError(); }

void SetLastSystemError(uint32_t code) { SetLastError(code); }

void SystemErrorText(uint32_t error, char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    if (error == 0) return;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, out, static_cast<DWORD>(size), nullptr);
    if (n == 0 || n >= static_cast<DWORD>(size)) {
        out[0] = 0;
        return;
    }
    // The system's texts end with a period and a line break.
    while (n > 0 &&
           (out[n - 1] == '\r' || out[n - 1] == '\n' || out[n - 1] == ' ' || out[n - 1] == '.'))
        out[--n] = 0;
}
