// message_source.cpp -- message texts from the module's string table, the RTL resource and the
// module's own folder (Windows).
#include "run/message_source.h"

#include <windows.h>

#include "platform/base.h"
#include "platform/strings.h"

void LoadMessageText(int id, char* buffer, int size) {
    // The module's own string table, built from the same list as BuiltinMessage; an id without
    // an entry leaves the buffer empty.
    if (LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, size) <= 0)
        buffer[0] = 0;
}

bool ModuleForcesRightToLeft() {
    // RT_DIALOG is type 5.
    return FindResourceA(GetModuleHandleA(nullptr), "RTL", MAKEINTRESOURCEA(5)) != nullptr;
}

void BlockFilePath(const char* moduleName, char* path) {
    if (FindChar(moduleName, '\\') == nullptr) {
        char own[kPathSize];
        DWORD length = GetModuleFileNameA(nullptr, own, kPathSize);
        if (length == 0 || length >= static_cast<DWORD>(kPathSize)) own[0] = 0;
        char* slash = FindLastChar(own, '\\');
        if (slash != nullptr) {
            slash[1] = 0;
            if (TextLength(own) + TextLength(moduleName) < static_cast<size_t>(kPathSize)) {
                AppendText(own, moduleName);
                CopyText(path, own);
                return;
            }
        }
    }
    CopyTextBounded(path, moduleName, kPathSize);
}
