// folded_names.cpp -- the set of case-folded name hashes of the files a run made.
#include "extract/folded_names.h"

namespace {

// 0 marks a free slot, so a hash of 0 is kept as 1.
uint32_t Key(uint32_t hash) { return hash != 0 ? hash : 1; }

// The slot that holds key, or the free one where it would go (the table is never full).
uint64_t SlotOf(const FoldedNames& names, uint32_t key) {
    const uint64_t mask = names.slots.count - 1;
    uint64_t at = key & mask;
    while (names.slots.data[at] != 0 && names.slots.data[at] != key) at = (at + 1) & mask;
    return at;
}

// Twice as many slots, every key placed again.
bool Widen(FoldedNames& names) {
    FoldedNames wider{};
    const uint64_t count = names.slots.count == 0 ? 64 : names.slots.count * 2;
    if (!CreateArray(wider.slots, count)) return false;
    for (uint64_t i = 0; i < count; ++i) wider.slots.data[i] = 0;
    for (uint64_t i = 0; i < names.slots.count; ++i) {
        const uint32_t key = names.slots.data[i];
        if (key != 0) wider.slots.data[SlotOf(wider, key)] = key;
    }
    wider.used = names.used;
    ReleaseArray(names.slots);
    names = wider;
    return true;
}

}  // namespace

bool AddFolded(FoldedNames& names, uint32_t hash) {
    // At most half full, so that a search ends soon.
    if ((names.used + 1) * 2 > names.slots.count && !Widen(names)) return false;
    const uint32_t key = Key(hash);
    const uint64_t at = SlotOf(names, key);
    if (names.slots.data[at] == 0) {
        names.slots.data[at] = key;
        ++names.used;
    }
    return true;
}

bool HasFolded(const FoldedNames& names, uint32_t hash) {
    if (names.slots.count == 0) return false;
    const uint32_t key = Key(hash);
    return names.slots.data[SlotOf(names, key)] == key;
}

void ReleaseFolded(FoldedNames& names) {
    ReleaseArray(names.slots);
    names.used = 0;
}
