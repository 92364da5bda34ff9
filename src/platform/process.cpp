// process.cpp -- the parts of the process calls that both systems share: reading a line.
#include "platform/process.h"

#include <cstdio>

#include "platform/strings.h"

bool ReadInputLine(char* out, int size) {
    if (fgets(out, size, stdin) == nullptr) {
        out[0] = 0;
        return false;
    }
    size_t length = TextLength(out);
    while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == '\r')) out[--length] = 0;
    return true;
}
