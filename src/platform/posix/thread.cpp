// thread.cpp -- threads, locks and counting signals over pthreads.
#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

// Wraps pthread threads, mutexes and condition variables in heap structs that callers hold by
// pointer until the matching join or free call. StartThread hands its struct to ThreadStart, which
// runs the body on the new thread. A signal is a count guarded by its own mutex: PostSignal raises
// it and WaitSignal takes one off. Thread slots index a per-thread array, and two queries report
// system limits.
struct Thread {
    pthread_t id;
    void (*body)(void*);
    void* argument;
};

struct Lock {
    pthread_mutex_t mutex;
};

struct Signal {
    pthread_mutex_t mutex;
    pthread_cond_t posted;
    uint32_t count;
};

namespace {

void* ThreadStart(void* raw) {
    Thread* t = static_cast<Thread*>(raw);
    t->body(t->argument);
    return nullptr;
}

}  // namespace

Thread* StartThread(void (*body)(void*), void* argument) {
    Thread* t = new Thread{pthread_t(), body, argument};
    // The new thread reads only body and argument, both set before this call. On failure no thread
    // holds the struct, so it is freed here.
    if (pthread_create(&t->id, nullptr, ThreadStart, t) != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

void JoinThread(Thread* thread) {
    pthread_join(thread->id, nullptr);
    delete thread;
}

Lock* NewLock() {
    Lock* lock = new Lock;
    pthread_mutex_init(&lock->mutex, nullptr);
    return lock;
}

void FreeLock(Lock* lock) {
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

void TakeLock(Lock* lock) { pthread_mutex_lock(&lock->mutex); }
void DropLock(Lock* lock) { pthread_mutex_unlock(&lock->mutex); }

Signal* NewSignal() {
    Signal* s = new Signal;
    pthread_mutex_init(&s->mutex, nullptr);
    pthread_cond_init(&s->posted, nullptr);
    s->count = 0;
    return s;
}

void FreeSignal(Signal* signal) {
    pthread_cond_destroy(&signal->posted);
    pthread_mutex_destroy(&signal->mutex);
    delete signal;
}

void PostSignal(Signal* signal) {
    pthread_mutex_lock(&signal->mutex);
    ++signal->count;
    pthread_cond_signal(&signal->posted);
    pthread_mutex_unlock(&signal->mutex);
}

bool WaitSignal(Signal* signal, uint32_t milliseconds) {
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // pthread_cond_timedwait takes an absolute time with nanoseconds below one second: 1500 ms
    // from 10.7 s gives 11 s and 1200000000 ns, carried to 12.2 s.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    pthread_mutex_lock(&signal->mutex);
    bool posted = true;
    // A wake-up can come without a post, or another waiter can take the count first, so the count
    // decides. With 0 milliseconds a count already posted is still taken.
    while (signal->count == 0 && posted) {
        if (milliseconds == kWaitForever)
            pthread_cond_wait(&signal->posted, &signal->mutex);
        else
            posted = pthread_cond_timedwait(&signal->posted, &signal->mutex, &until) == 0 ||
                     signal->count != 0;
    }
    if (posted) --signal->count;
    pthread_mutex_unlock(&signal->mutex);
    return posted;
}

namespace {

constexpr uint32_t kSlots = 16;
__thread void* tSlots[kSlots];
uint32_t gSlotsMade;

}  // namespace

// gSlotsMade is zero before any constructor runs, so slots in different files may be made in any
// order. A seventeenth slot would share index 0.
ThreadSlot::ThreadSlot() : index_(gSlotsMade++ % kSlots) {}
void* ThreadSlot::Get() const { return tSlots[index_]; }
void ThreadSlot::Set(void* value) const { tSlots[index_] = value; }

int OpenFileLimit() {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > (1u << 20))
        return 1 << 20;
    return static_cast<int>(limit.rlim_cur);
}

int ProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}
