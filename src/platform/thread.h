// thread.h -- the few threading primitives the extraction's worker pool needs: threads, a lock
// and a counting signal (CreateThread, critical sections and semaphores on Windows; pthreads
// here). The module is built without a C++ thread library, so nothing above uses std::thread.
#pragma once

#include <cstdint>

struct Thread;
struct Lock;
struct Signal;

// Starts body(argument) on a new thread; null when none could be made.
Thread* StartThread(void (*body)(void* argument), void* argument);
// Waits for the thread's end and releases it.
void JoinThread(Thread* thread);

Lock* NewLock();
void FreeLock(Lock* lock);
void TakeLock(Lock* lock);
void DropLock(Lock* lock);

// A count of posts: a wait takes one, waiting for it when there is none.
Signal* NewSignal();
void FreeSignal(Signal* signal);
void PostSignal(Signal* signal);
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
// False when milliseconds passed without a post.
bool WaitSignal(Signal* signal, uint32_t milliseconds);

// The processors the system lets the process use (at least 1).
int ProcessorCount();
// The files the process may have open at once (the soft limit here; Windows sets none that
// counts, so a large number there).
int OpenFileLimit();

// A pointer of each thread's own, null until the thread sets it (TlsAlloc; a thread-local
// array here). The module has no thread_local: under mingw it would bring a thread library.
// Slots are made before main runs, as namespace-scope objects.
class ThreadSlot {
  public:
    ThreadSlot();
    void* Get() const;
    void Set(void* value) const;

  private:
    uint32_t index_;
};
