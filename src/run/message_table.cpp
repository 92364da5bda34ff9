// message_table.cpp -- the built-in message texts by id, the message block with their
// translations and those of the dialog texts, and the rotating buffers MessageText hands out.
#include "run/message_table.h"

#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "run/message_source.h"

MessageTable gMessageTable;

namespace {

struct BuiltinText {
    int id;
    const char* text;
};

constexpr BuiltinText kBuiltinTexts[] = {
#define MESSAGE(id, name, text) {id, text},
#define MESSAGE_ID(id, name)
#include "run/messages.def"
#undef MESSAGE
#undef MESSAGE_ID
};

TextBuffers gMainTexts;
// A thread's own set, where one was given: the extraction's workers take texts for their lines.
const ThreadSlot gOwnTexts;

// The block search looks at 64 windows of 8 KiB from the start of the module; successive
// windows overlap by 16 bytes so that a marker cut by a window's end is whole in the next one.
// The marker must therefore begin within the first 64 * 8176 bytes.
constexpr int kSearchWindows = 64;
constexpr uint32_t kWindowSize = 8192;
constexpr uint32_t kWindowOverlap = 16;
constexpr int kMarkerSize = 13;
constexpr int kSignatureSize = 6;
// The block ends at its first zero byte or after this many bytes; the spare kilobyte past the
// terminator keeps a lookup that runs to the end inside the allocation.
constexpr uint32_t kBlockLimit = 131072;
constexpr uint32_t kBlockSpare = 1024;
// A record on the block's last line, with no separator after it, gives at most this many
// characters.
constexpr int kLastLineLimit = 255;
constexpr int kDialogTextSize = 1024;

constexpr char kSeparator = '\f';

// The marker "***messages**" and the signature of a Zeq archive, "Zeq!" 1A 07, are put together
// at run time: were either a constant, the module's own image would hold it, and the search
// would find the program itself (or stop at it) before ever reaching an appended block.
void MakeMarker(char* marker) {
    FillBytes(marker, '*', kMarkerSize);
    CopyBytes(marker + 3, "messages", 8);
}

void MakeSignature(char* signature) {
    CopyBytes(signature, "Zeq", 3);
    signature[3] = '!';
    signature[4] = 0x1A;
    signature[5] = 0x07;
}

bool BytesEqual(const char* a, const char* b, int count) {
    for (int i = 0; i < count; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The offset of the marker in the module, or -1 when there is none within the search limit or
// an archive signature comes first.
int64_t FindBlock(File& module) {
    char marker[kMarkerSize];
    char signature[kSignatureSize];
    MakeMarker(marker);
    MakeSignature(signature);
    static char window[kWindowSize];
    for (int n = 0; n < kSearchWindows; ++n) {
        int64_t position = module.Tell();
        int32_t count = module.Read(window, kWindowSize);
        if (count < static_cast<int32_t>(kWindowOverlap)) return -1;
        for (int32_t j = 0; j <= count - static_cast<int32_t>(kWindowOverlap); ++j) {
            if (BytesEqual(window + j, marker, kMarkerSize)) return position + j;
            if (BytesEqual(window + j, signature, kSignatureSize)) return -1;
        }
        module.Seek(position + count - kWindowOverlap, SeekBegin);
    }
    return -1;
}

// Turns the raw block into its text in place: each CR and LF becomes a separator, the escapes
// \" \\ \n \r \t become their characters, any other backslash stays. Returns the new length.
int32_t Unescape(char* text, int32_t count) {
    int32_t out = 0;
    for (int32_t in = 0; in < count && text[in] != 0; ++in) {
        char c = text[in];
        if (c == '\r' || c == '\n') {
            c = kSeparator;
        } else if (c == '\\' && in + 1 < count) {
            switch (text[in + 1]) {
                case '"':
                    c = '"';
                    ++in;
                    break;
                case '\\':
                    c = '\\';
                    ++in;
                    break;
                case 'n':
                    c = '\n';
                    ++in;
                    break;
                case 'r':
                    c = '\r';
                    ++in;
                    break;
                case 't':
                    c = '\t';
                    ++in;
                    break;
                default:
                    break;
            }
        }
        text[out++] = c;
    }
    text[out] = 0;
    return out;
}

// The key of a text: the CRC-32 of the kind, the context and the text, as 8 lower-case hex
// digits.
void MakeKey(const char* text, char kind, const char* context, char* key) {
    uint32_t crc = Crc32Update(0xFFFFFFFFu, &kind, 1);
    if (context != nullptr) crc = Crc32Update(crc, context, TextLength(context));
    crc = Crc32Update(crc, text, TextLength(text));
    crc = ~crc;
    static const char kHex[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        key[i] = kHex[crc & 15];
        crc >>= 4;
    }
}

// The value of the first record with this key, as a pointer into the block and a length; null
// when the block has none.
const char* FindValue(const char* key, int32_t* valueLength) {
    const char* text = gMessageTable.text;
    const char* end = text + gMessageTable.length;
    const char* line = text;
    while (line < end) {
        if (end - line >= 10 && BytesEqual(line, key, 8) && line[8] == '=' && line[9] == '"') {
            const char* value = line + 10;
            const char* stop = value;
            while (stop < end && *stop != kSeparator) ++stop;
            // The last line of the block has no separator after it.
            if (stop == end && stop - value > kLastLineLimit) stop = value + kLastLineLimit;
            const char* quote = stop;
            while (quote > value && quote[-1] != '"') --quote;
            // Without a closing quote the value is the rest of the line.
            *valueLength = static_cast<int32_t>(quote > value ? quote - 1 - value : stop - value);
            return value;
        }
        while (line < end && *line != kSeparator) ++line;
        while (line < end && *line == kSeparator) ++line;
    }
    return nullptr;
}

}  // namespace

const char* BuiltinMessage(int id) {
    for (const BuiltinText& entry : kBuiltinTexts) {
        if (entry.id == id) return entry.text;
    }
    return "";
}

void ClearMessageTable() {
    HeapRelease(gMessageTable.text);
    gMessageTable.text = nullptr;
    gMessageTable.length = 0;
    gMessageTable.rtl = false;
}

void LoadMessageTable(const char* moduleName, const WideChar* moduleNameWide) {
    ClearMessageTable();
    char path[kPathSize];
    BlockFilePath(moduleName, path);
    // The module's own file by its wide name: in a folder outside the ANSI code page the narrow
    // one holds "?" and opens nothing.
    const bool own =
        moduleNameWide != nullptr && moduleNameWide[0] != 0 && TextEquals(path, moduleName) == 0;
    File module;
    if (module.Open(path, own ? moduleNameWide : nullptr, true, false)) {
        int64_t block = FindBlock(module);
        char* text = nullptr;
        if (block >= 0) text = static_cast<char*>(HeapAllocate(kBlockLimit + kBlockSpare));
        if (text != nullptr) {
            module.Seek(block, SeekBegin);
            text[kBlockLimit] = 0;
            int32_t count = module.Read(text, kBlockLimit);
            gMessageTable.length = Unescape(text, count < 0 ? 0 : count);
            gMessageTable.text = text;
        }
        module.Close();
    }

    if (ModuleForcesRightToLeft()) {
        gMessageTable.rtl = true;
        return;
    }
    char direction[kDialogTextSize];
    TranslateText("LTR", kKindDialog, "LTR", direction);
    gMessageTable.rtl = TextEquals(direction, "RTL") == 0;
}

void TranslateText(const char* text, char kind, const char* context, char* destination) {
    const char* value = nullptr;
    int32_t valueLength = 0;
    if (gMessageTable.text != nullptr) {
        char key[8];
        MakeKey(text, kind, context, key);
        value = FindValue(key, &valueLength);
    }
    if (value == nullptr) {
        if (destination != text) MoveBytes(destination, text, TextLength(text) + 1);
        return;
    }
    int32_t limit = (kind == kKindMessage ? kTextBufferSize : kDialogTextSize) - 1;
    if (valueLength > limit) valueLength = limit;
    CopyBytes(destination, value, static_cast<size_t>(valueLength));
    destination[valueLength] = 0;
}

bool DialogScale(const char* dialogName, uint32_t* horizontal, uint32_t* vertical) {
    char factors[kDialogTextSize];
    TranslateText("", kKindDialog, dialogName, factors);
    const char* star = FindChar(factors, '*');
    if (star == nullptr) {
        *horizontal = 100;
        *vertical = 100;
    } else {
        *horizontal = ParseDecimal(factors);
        *vertical = ParseDecimal(star + 1);
    }
    return *horizontal != 100 || *vertical != 100;
}

void UseTextBuffers(TextBuffers* buffers) { gOwnTexts.Set(buffers); }

const char* MessageText(int id) {
    void* own = gOwnTexts.Get();
    TextBuffers& t = own != nullptr ? *static_cast<TextBuffers*>(own) : gMainTexts;
    char* buffer = t.texts[t.next];
    t.next = (t.next + 1) % kTextBufferCount;
    FillBytes(buffer, 0, kTextBufferSize);
    LoadMessageText(id, buffer, kTextBufferSize);
    // An empty text is looked up too: a block may give a text to an id that has none.
    TranslateText(buffer, kKindMessage, nullptr, buffer);
    return buffer;
}
