// heap.cpp -- heap blocks from the C library's allocator (POSIX).
#include "platform/heap.h"

#include <cstdlib>

#include "platform/fault.h"

// A request for 0 bytes asks for 1: the process heap hands out a real block for size 0, while
// malloc may answer null and realloc(block, 0) may free the block.
void* HeapAllocate(size_t size) {
    if (FaultFires(FaultAlloc)) return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

void HeapRelease(void* block) { std::free(block); }

void* HeapResize(void* block, size_t size) {
    if (block == nullptr) return HeapAllocate(size);
    if (FaultFires(FaultAlloc)) return nullptr;
    return std::realloc(block, size != 0 ? size : 1);
}
