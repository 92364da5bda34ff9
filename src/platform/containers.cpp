// containers.cpp -- growable arrays and packed name lists over the process heap.
#include "platform/containers.h"

#include "platform/codepage.h"
#include "platform/fatal.h"
#include "platform/heap.h"
#include "platform/strings.h"

namespace {

// Bytes for n elements, or 0 when that does not fit into a size_t (treated as a failure).
size_t BlockSize(uint64_t n, size_t elementSize) {
    // Dividing the limit rather than multiplying n keeps the test itself from overflowing: with a
    // 32-bit size_t and 8-byte elements the largest n let through is 536870911.
    if (elementSize != 0 && n > static_cast<uint64_t>(SIZE_MAX) / elementSize) return 0;
    return static_cast<size_t>(n) * elementSize;
}

}  // namespace

// The three fields are overwritten without a look at what they held, so an array that still owns a
// block must be released first. An n of 0 succeeds with no block at all.
bool CreateArrayBytes(void** data, uint64_t* count, uint64_t* capacity, uint64_t n,
                      size_t elementSize) {
    *data = nullptr;
    *count = 0;
    *capacity = 0;
    if (n > 0) {
        const size_t bytes = BlockSize(n, elementSize);
        *data = bytes != 0 ? HeapAllocate(bytes) : nullptr;
        if (*data == nullptr) {
            ReportFatalFault(FatalFault::Memory, nullptr);
            return false;
        }
    }
    *count = n;
    *capacity = n;
    return true;
}

// The block may move here, so pointers into the array taken before a growth must not be used after
// it.
bool GrowBytes(void** data, uint64_t* count, uint64_t* capacity, uint64_t k, size_t elementSize) {
    // The unsigned sum wraps when k is too large, and wanted then comes out below the old count;
    // both tests against *count catch that.
    const uint64_t wanted = *count + k;
    if (wanted >= *count && *capacity >= wanted) {
        *count = wanted;
        return true;
    }
    // A count that would wrap is a block no heap could give.
    void* block = nullptr;
    // A quarter more plus 32: logarithmically many moves for long arrays, steps of at least 32
    // elements for short ones.
    uint64_t grown = *capacity + *capacity / 4 + 32;
    // One large request can outrun the step: from an empty array k = 10 gives a capacity of 32,
    // while k = 100 lifts it to 100. A full array of 100 that grows by 1 gets 100 + 25 + 32 = 157.
    if (grown < wanted) grown = wanted;
    if (wanted >= *count) {
        const size_t bytes = BlockSize(grown, elementSize);
        // The result waits in block, so the array's own fields still hold their old values if the
        // resize fails.
        block = bytes != 0 ? HeapResize(*data, bytes) : nullptr;
    }
    if (block == nullptr) {
        ReportFatalFault(FatalFault::Memory, nullptr);
        return false;
    }
    *data = block;
    *capacity = grown;
    *count = wanted;
    return true;
}

void ReleaseArrayBytes(void** data, uint64_t* count, uint64_t* capacity) {
    HeapRelease(*data);
    *data = nullptr;
    *count = 0;
    *capacity = 0;
}

// Blocks the list still holds are forgotten, not released; a list in use goes through ClearNames
// instead.
void InitNames(NameList& list) {
    list.narrowChars = {};
    list.narrowCursor = 0;
    list.wideChars = {};
    list.wideCursor = 0;
    list.wideIndex = {};
    list.indexCursor = 0;
    list.nameCount = 0;
}

// A name's offset is the character count before it was added: "ab" gets 0, "cde" gets 3 and the
// next name 7. The names passed in must not point into this list, since Grow may move its blocks
// before the copy.
uint64_t AddName(NameList& list, const char* narrow, const WideChar* wide) {
    const uint64_t offset = list.narrowChars.count;
    const size_t narrowSize = TextLength(narrow) + 1;
    if (!Grow(list.narrowChars, narrowSize)) return kNoName;
    CopyBytes(list.narrowChars.data + offset, narrow, narrowSize);
    if (wide != nullptr && wide[0] != 0) {
        const uint64_t wideOffset = list.wideChars.count;
        const size_t wideSize = WideLength(wide) + 1;
        if (!AppendValue(list.wideIndex, offset)) {
            list.narrowChars.count = offset;
            return kNoName;
        }
        if (!Grow(list.wideChars, wideSize)) {
            list.narrowChars.count = offset;
            // The index entry has to go too: the next name added gets this same offset, and
            // NextName would take it for one with a UTF-16 form.
            --list.wideIndex.count;
            return kNoName;
        }
        CopyBytes(list.wideChars.data + wideOffset, wide, wideSize * sizeof(WideChar));
    }
    ++list.nameCount;
    return offset;
}

bool AddNarrowName(NameList& list, const char* narrow) {
    return AddName(list, narrow, nullptr) != kNoName;
}

void Rewind(NameList& list) {
    list.narrowCursor = 0;
    list.wideCursor = 0;
    list.indexCursor = 0;
}

bool NextName(NameList& list, const char** narrow, const WideChar** wide) {
    if (list.narrowCursor >= list.narrowChars.count) {
        *narrow = nullptr;
        if (wide != nullptr) *wide = nullptr;
        return false;
    }
    const char* text = list.narrowChars.data + list.narrowCursor;
    *narrow = text;
    // Offsets enter wideIndex in rising order, so only the entry at indexCursor can match. With
    // "a" lacking a UTF-16 form and "bc" having one, wideIndex is {2}: no match at cursor 0, a
    // match at 2.
    if (list.indexCursor < list.wideIndex.count &&
        list.wideIndex.data[list.indexCursor] == list.narrowCursor) {
        ++list.indexCursor;
        const WideChar* form = list.wideChars.data + list.wideCursor;
        if (wide != nullptr) *wide = form;
        // The UTF-16 cursor moves whether or not the form was asked for, so reads with and
        // without UTF-16 forms can be mixed.
        list.wideCursor += WideLength(form) + 1;
    } else if (wide != nullptr) {
        *wide = nullptr;
    }
    list.narrowCursor += TextLength(text) + 1;
    return true;
}

const char* NextNarrowName(NameList& list) {
    const char* narrow;
    return NextName(list, &narrow, nullptr) ? narrow : nullptr;
}

// A null narrow returns before any cursor moves, so no name is skipped. A UTF-16 form of limit
// units or more arrives without a terminator.
bool NextNameCopy(NameList& list, char* narrow, WideChar* wide, size_t limit) {
    if (narrow == nullptr) return false;
    const char* name;
    const WideChar* form;
    if (!NextName(list, &name, &form)) return false;
    CopyTextMax(narrow, name, limit);
    if (wide != nullptr) WideCopyN(wide, WideOrEmpty(form), limit);
    return true;
}

void ClearNames(NameList& list) {
    ReleaseArray(list.narrowChars);
    ReleaseArray(list.wideChars);
    ReleaseArray(list.wideIndex);
    Rewind(list);
    list.nameCount = 0;
}

// The cursors and nameCount keep their values, so InitNames or ClearNames must come before the
// list is used again.
void ReleaseNames(NameList& list) {
    ReleaseArray(list.narrowChars);
    ReleaseArray(list.wideChars);
    ReleaseArray(list.wideIndex);
}
