// heap.cpp -- heap blocks from the process heap (Windows).
#include "platform/heap.h"

#include <windows.h>

#include "platform/fault.h"

// Blocks come uninitialised from the process heap; allocating and resizing both return null on
// failure, or whenever FaultFires says so.
void* HeapAllocate(size_t size) {
    if (FaultFires(FaultAlloc)) return nullptr;
    return HeapAlloc(GetProcessHeap(), 0, size);
}

void HeapRelease(void* block) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

void* HeapResize(void* block, size_t size) {
    if (block == nullptr) return HeapAllocate(size);
    // On null the old block is still allocated and still the caller's.
    if (FaultFires(FaultAlloc)) return nullptr;
    return HeapReAlloc(GetProcessHeap(), 0, block, size);
}
