// main_heap.cpp -- the operators new and delete of the programs that link without the C++
// run-time library (the Windows module, and the Linux program built for size): the few objects
// made with new come from the process heap, and a failure ends the run as every other allocation
// failure does. The library's operators would bring its exception machinery in for nothing.
#include <cstddef>

#include "platform/heap.h"
#include "run/error_state.h"

void* operator new(size_t size) {
    void* block = HeapAllocate(size);
    if (block == nullptr) ExitOnMemoryError();
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { HeapRelease(block); }
void operator delete[](void* block) noexcept { HeapRelease(block); }
void operator delete(void* block, size_t) noexcept { HeapRelease(block); }
void operator delete[](void* block, size_t) noexcept { HeapRelease(block); }
