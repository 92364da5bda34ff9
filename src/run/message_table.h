// message_table.h -- every text the program shows, taken by message id, and the translations of
// messages and dialog texts that a message block in the module file supplies.
#pragma once

#include <cstdint>

#include "platform/base.h"

// Message ids, named in messages.def.
enum MessageId : int {
#define MESSAGE(id, name, text) name = id,
#define MESSAGE_ID(id, name) name = id,
#include "run/messages.def"
#undef MESSAGE
#undef MESSAGE_ID
};

struct MessageTable {
    char* text;  // the unescaped message block, or null: no translations
    int32_t length;
    bool rtl;
};

// Kinds of translated texts; the kind is the first byte the key is computed over.
constexpr char kKindMessage = 's';
constexpr char kKindDialog = '$';

extern MessageTable gMessageTable;

// The built-in text of an id, or an empty text when the id has none.
const char* BuiltinMessage(int id);
// The text of an id, translated when a message block holds a translation. The result lives in
// one of 8 rotating buffers of 512 characters.
const char* MessageText(int id);
// A text stays valid until 8 more have been taken; each holds at most 511 characters.
constexpr int kTextBufferCount = 8;
constexpr int kTextBufferSize = 512;
struct TextBuffers {
    char texts[kTextBufferCount][kTextBufferSize];
    int next;
};
// The calling thread takes its texts from buffers from now on (null: the process's).
void UseTextBuffers(TextBuffers* buffers);

// Finds the message block in the module file and loads it, then decides the layout direction.
// A name without a path separator is taken relative to the module's folder. Without a block the
// table stays empty and every text is the built-in one. A table loaded before is released first.
// moduleNameWide (null or empty: none) is the same file's wide name, by which it is opened.
void LoadMessageTable(const char* moduleName, const WideChar* moduleNameWide = nullptr);
// Releases the block; afterwards every text is the built-in one and the layout left to right.
void ClearMessageTable();
// Writes the translation of text (kind kKindMessage with a null context, or kKindDialog with the
// dialog's resource name) into destination, or the text itself when there is none. Destination
// and text may be the same buffer. Destination holds 512 bytes for messages, 1024 for dialog
// texts; a longer translation is cut to fit.
void TranslateText(const char* text, char kind, const char* context, char* destination);
// The size factors of a dialog in percent (100 when the block gives none); true when either
// differs from 100, that is when the dialog is to be scaled.
bool DialogScale(const char* dialogName, uint32_t* horizontal, uint32_t* vertical);
