// thread.cpp -- threads, locks and counting signals over CreateThread, critical sections and
// semaphores.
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
    HANDLE semaphore;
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
    s->semaphore = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    return s;
}

void FreeSignal(Signal* signal) {
    CloseHandle(signal->semaphore);
    delete signal;
}

void PostSignal(Signal* signal) { ReleaseSemaphore(signal->semaphore, 1, nullptr); }

bool WaitSignal(Signal* signal, uint32_t milliseconds) {
    DWORD wait = milliseconds == kWaitForever ? INFINITE : milliseconds;
    return WaitForSingleObject(signal->semaphore, wait) == WAIT_OBJECT_0;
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

int ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
