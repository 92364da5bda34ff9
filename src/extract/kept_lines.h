// kept_lines.h -- what a member would show, kept with its record until the main thread shows it
// in member order: its status, its error lines with the failed call each names, and the mark
// from which its outcome counts the errors.
#pragma once

#include <cstdint>

#include "platform/base.h"

enum class KeptKind : uint8_t { Error, Status, Mark };

// A member's own room for a few lines; what needs more goes to the heap, up to kKeptBytes.
constexpr uint32_t kInlineKept = 96;
// A member's kept lines: a few error lines with the names of their failed calls.
constexpr uint32_t kKeptBytes = 6144;

// The lines in the order kept. Zeroed, or after ResetKeptLines, it holds none; a line that
// would take the lines past kKeptBytes (or that no memory can be found for) is dropped.
struct KeptLines {
    uint32_t used;
    uint32_t room;
    uint8_t* block;  // inlineBlock, or a heap block of kKeptBytes
    uint8_t inlineBlock[kInlineKept];
};

// One kept line as read back: failedName is the failure's name, for an error whose failure
// names a call.
struct KeptLine {
    KeptKind kind;
    bool skipped;  // of a status
    const char* text;
    uint32_t error;
    const char* call;
    const char* failedName;
};

// Drops the lines and any heap block: the lines start again in the inline room.
void ResetKeptLines(KeptLines& lines);
// Keeps a line: text (empty for a status or a mark) and, for an error, the failure it reports.
void KeepLine(KeptLines& lines, KeptKind kind, bool skipped, const char* text,
              const SystemFailure* failure);
// The line at *at, which moves past it (while *at is below lines.used).
KeptLine ReadKeptLine(const KeptLines& lines, uint32_t* at);
