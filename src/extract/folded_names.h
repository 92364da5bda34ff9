// folded_names.h -- the names of the files a run made, as a system whose names ignore case
// sees them: a set of their case-folded hashes, so that a later member whose name differs only
// in case is caught before it lands on an earlier one's file.
#pragma once

#include <cstdint>

#include "platform/containers.h"

struct FoldedNames {
    DynamicArray<uint32_t> slots;  // open addressing; 0 is a free slot
    uint64_t used;
};

// False when the memory cannot be had (the run then stops); the set is as it was.
[[nodiscard]] bool AddFolded(FoldedNames& names, uint32_t hash);
bool HasFolded(const FoldedNames& names, uint32_t hash);
void ReleaseFolded(FoldedNames& names);
