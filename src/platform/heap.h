// heap.h -- all heap memory of the program comes from the process heap through these three.
#pragma once

#include <cstddef>

// A block of size bytes, not zero-filled; null when the heap cannot give it.
void* HeapAllocate(size_t size);
// Releases a block; a null block is ignored.
void HeapRelease(void* block);
// A null block behaves as HeapAllocate; otherwise the block is resized and may move. On failure
// the result is null and the old block stays valid.
void* HeapResize(void* block, size_t size);
