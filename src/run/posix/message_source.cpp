// message_source.cpp -- message texts from the built-in list; no resources, and the module name
// is always a full path (POSIX).
#include "run/message_source.h"

#include "platform/base.h"
#include "platform/strings.h"
#include "run/message_table.h"

void LoadMessageText(int id, char* buffer, int size) {
    CopyTextBounded(buffer, BuiltinMessage(id), static_cast<size_t>(size));
}

bool ModuleForcesRightToLeft() { return false; }

void BlockFilePath(const char* moduleName, char* path) {
    CopyTextBounded(path, moduleName, kPathSize);
}
