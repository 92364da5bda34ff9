// thread.cpp -- threads, locks and counting signals over CreateThread, critical sections, and
// slim locks with condition variables. A signal is posted and waited for once per member: a
// semaphore would make each of those a call into the system (under Wine, a round trip to its
// server), where a condition variable stays in the process unless a thread must sleep.
#include "platform/thread.h"

#include <windows.h>

struct Thread {
    HANDLE handle;
    void (*body)(void*);
    void* argument;
};

struct Lock {
    CRITICAL_SECTION section;
};

struct Signal {
    SRWLOCK lock;
    CONDITION_VARIABLE posted;
    uint32_t count;
};

namespace {

DWORD WINAPI ThreadStart(LPVOID raw) {
    Thread* t = static_cast<Thread*>(raw);
    t->body(t->argument);
    return 0;
}

}  // namespace

Thread* StartThread(void (*body)(void*), void* argument) {
    Thread* t = new Thread{nullptr, body, argument};
    t->handle = CreateThread(nullptr, 0, ThreadStart, t, 0, nullptr);
    if (t->handle == nullptr) {
        delete t;
        return nullptr;
    }
    return t;
}

void JoinThread(Thread* thread) {
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

Lock* NewLock() {
    Lock* lock = new Lock;
    InitializeCriticalSection(&lock->section);
    return lock;
}

void FreeLock(Lock* lock) {
    DeleteCriticalSection(&lock->section);
    delete lock;
}

void TakeLock(Lock* lock) { EnterCriticalSection(&lock->section); }
void DropLock(Lock* lock) { LeaveCriticalSection(&lock->section); }

Signal* NewSignal() {
    Signal* s = new Signal;
    InitializeSRWLock(&s->lock);
    InitializeConditionVariable(&s->posted);
    s->count = 0;
    return s;
}

void FreeSignal(Signal* signal) { delete signal; }

void PostSignal(Signal* signal) {
    AcquireSRWLockExclusive(&signal->lock);
    ++signal->count;
    ReleaseSRWLockExclusive(&signal->lock);
    WakeConditionVariable(&signal->posted);
}

bool WaitSignal(Signal* signal, uint32_t milliseconds) {
    const DWORD start = GetTickCount();
    AcquireSRWLockExclusive(&signal->lock);
    while (signal->count == 0) {
        DWORD wait = INFINITE;
        if (milliseconds != kWaitForever) {
            const DWORD passed = GetTickCount() - start;
            if (passed >= milliseconds) break;
            wait = milliseconds - passed;
        }
        if (!SleepConditionVariableSRW(&signal->posted, &signal->lock, wait, 0) &&
            GetLastError() != ERROR_TIMEOUT)
            break;
    }
    const bool posted = signal->count != 0;
    if (posted) --signal->count;
    ReleaseSRWLockExclusive(&signal->lock);
    return posted;
}

ThreadSlot::ThreadSlot() : index_(TlsAlloc()) {}
// TlsGetValue clears the thread's last error on success; the caller's is kept.
void* ThreadSlot::Get() const {
    DWORD error = GetLastError();
    void* value = TlsGetValue(index_);
    SetLastError(error);
    return value;
}
void ThreadSlot::Set(void* value) const { TlsSetValue(index_, value); }

int OpenFileLimit() { return 1 << 20; }

int ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
