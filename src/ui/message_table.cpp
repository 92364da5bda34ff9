// message_table.cpp -- the built-in message texts by id, and the rotating buffers MessageText
// hands them out in.
#include "ui/message_table.h"

#include "platform/strings.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct BuiltinText {
    int id;
    const char* text;
};

constexpr BuiltinText kBuiltinTexts[] = {
#define MESSAGE(id, text) {id, text},
#include "ui/messages.def"
#undef MESSAGE
};

// A text stays valid until 8 more have been taken; each holds at most 511 characters.
constexpr int kTextBufferCount = 8;
constexpr int kTextBufferSize = 512;
char gTextBuffers[kTextBufferCount][kTextBufferSize];
int gNextTextBuffer;

}  // namespace

const char* BuiltinMessage(int id) {
    for (const BuiltinText& entry : kBuiltinTexts) {
        if (entry.id == id) return entry.text;
    }
    return "";
}

const char* MessageText(int id) {
    char* buffer = gTextBuffers[gNextTextBuffer];
    gNextTextBuffer = (gNextTextBuffer + 1) % kTextBufferCount;
    FillBytes(buffer, 0, kTextBufferSize);
#ifdef _WIN32
    // The module's own string table, built from the same list as BuiltinMessage; an id without
    // an entry leaves the buffer empty.
    if (LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, kTextBufferSize) <= 0)
        buffer[0] = 0;
#else
    CopyTextBounded(buffer, BuiltinMessage(id), kTextBufferSize);
#endif
    return buffer;
}
