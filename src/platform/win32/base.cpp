// base.cpp -- the thread's last system error (Windows).
#include <windows.h>

#include "platform/base.h"

uint32_t LastSystemError() { return GetLastError(); }

void SetLastSystemError(uint32_t code) { SetLastError(code); }
