// kept_lines.cpp -- a member's kept lines, one after another in a block: each a header, its text
// and the failure's name.
#include "extract/kept_lines.h"

#include "platform/heap.h"
#include "platform/strings.h"

namespace {

struct KeptHeader {
    uint8_t kind;
    bool skipped;
    uint16_t textLength;  // with the terminator; the failure's name follows
    uint16_t nameLength;
    uint32_t error;
    const char* call;
};

}  // namespace

void ResetKeptLines(KeptLines& lines) {
    if (lines.block != nullptr && lines.block != lines.inlineBlock) HeapRelease(lines.block);
    lines.block = lines.inlineBlock;
    lines.room = kInlineKept;
    lines.used = 0;
}

void KeepLine(KeptLines& lines, KeptKind kind, bool skipped, const char* text,
              const SystemFailure* f) {
    if (lines.block == nullptr) ResetKeptLines(lines);
    size_t textLength = TextLength(text) + 1;
    size_t nameLength = f != nullptr && f->call != nullptr ? TextLength(f->name) + 1 : 0;
    size_t need = sizeof(KeptHeader) + textLength + nameLength;
    if (lines.used + need > lines.room) {
        // Error lines are rare: they get room of their own, as much as any member may keep.
        uint8_t* more = lines.room < kKeptBytes && lines.used + need <= kKeptBytes
                            ? static_cast<uint8_t*>(HeapAllocate(kKeptBytes))
                            : nullptr;
        if (more == nullptr) return;
        CopyBytes(more, lines.block, lines.used);
        lines.block = more;
        lines.room = kKeptBytes;
    }
    KeptHeader h = {static_cast<uint8_t>(kind),        skipped,
                    static_cast<uint16_t>(textLength), static_cast<uint16_t>(nameLength),
                    nameLength != 0 ? f->error : 0,    nameLength != 0 ? f->call : nullptr};
    uint8_t* p = lines.block + lines.used;
    CopyBytes(p, &h, sizeof h);
    CopyBytes(p + sizeof h, text, textLength);
    if (nameLength != 0) CopyBytes(p + sizeof h + textLength, f->name, nameLength);
    lines.used += static_cast<uint32_t>(need);
}

KeptLine ReadKeptLine(const KeptLines& lines, uint32_t* at) {
    KeptHeader h;
    CopyBytes(&h, lines.block + *at, sizeof h);
    const char* text = reinterpret_cast<const char*>(lines.block + *at + sizeof h);
    *at += static_cast<uint32_t>(sizeof h + h.textLength + h.nameLength);
    return {static_cast<KeptKind>(h.kind),
            h.skipped,
            text,
            h.error,
            h.call,
            h.call != nullptr ? text + h.textLength : nullptr};
}
