// main_heap.cpp -- the operators new and delete of the programs that link without the C++
// run-time library (the Windows module, and the Linux program built for size): the few objects
// made with new come from the process heap. The library's operators would bring its exception
// machinery in for nothing.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "platform/heap.h"
#include "run/error_state.h"

void* operator new(size_t size) {
    void* block = HeapAllocate(size);
    if (block == nullptr) {
        // A new expression has no way to fail: the process ends here, as a stopped run ends,
        // after the memory line and the front end's end, with the memory code.
        StopOnMemoryError();
        FinishStoppedRun();
        CloseLogWithCode(gErrorState.code);
        std::fflush(nullptr);
        std::_Exit(gErrorState.code);
    }
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { HeapRelease(block); }
void operator delete[](void* block) noexcept { HeapRelease(block); }
void operator delete(void* block, size_t) noexcept { HeapRelease(block); }
void operator delete[](void* block, size_t) noexcept { HeapRelease(block); }
