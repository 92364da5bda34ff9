// message_table.h -- every text the program shows, taken by message id.
#pragma once

#include <cstdint>

// Message ids the engine and the error reports use by number.
enum MessageId : int {
    kMsgExtracting = 101,
    kMsgSkipping = 102,
    kMsgHeaderCorrupt = 104,
    kMsgNoMemory = 107,
    kMsgUnknownMethod = 108,
    kMsgCannotOpen = 109,
    kMsgCannotCreate = 110,
    kMsgCannotCreateFolder = 111,
    kMsgCrcFailedEncrypted = 112,
    kMsgCrcFailed = 113,
    kMsgWrongPassword = 115,
    kMsgWriteError = 116,
    kMsgReadError = 117,
    kMsgCloseError = 118,
    kMsgUnknownFormat = 120,
    kMsgClose = 125,
    kMsgArchiveCorrupt = 160,
    kMsgSeekError = 516,
    kMsgNoPasswordFitted = 835,
};

struct MessageTable {
    char* text;      // the unescaped message block, or null: no translations
    int32_t length;
    bool rtl;
};

extern MessageTable gMessageTable;

// The built-in text of an id, or an empty text when the id has none.
const char* BuiltinMessage(int id);
// The text of an id, translated when a message block holds a translation. The result lives in
// one of 8 rotating buffers of 512 characters.
const char* MessageText(int id);
