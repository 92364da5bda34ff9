// wake_policy.h -- how many threads the pool runs and when it wakes them: the worker count of a
// run, the workers woken for the members queued, and the decrypting helpers beside them.
#pragma once

#include <cstdint>

// Workers when the run asks for none: the machine's processors, at most this many.
constexpr int kMaxWorkers = 8;
// Threads that decrypt members of the traditional cipher ahead of their workers.
constexpr int kMaxHelpers = 8;
// Queued members for each worker woken. Waking a thread costs the main thread more than
// preparing a small member does, so while the workers keep up they are woken a few members at
// a time, and a woken worker takes whatever is queued before it sleeps again. The main thread
// wakes them for every queued member (a batch of 1) before it waits for one.
constexpr uint32_t kWakeBatch = 8;

// The worker count of a run: the request's (at most 64), or for 0 the processors, at most
// kMaxWorkers.
inline int WorkerCountFor(int requested, int processors) {
    if (requested > 0) return requested < 64 ? requested : 64;
    return processors < kMaxWorkers ? processors : kMaxWorkers;
}

// The sleeping workers to wake so that one is awake, or on its way, for each batch of queued
// members.
inline uint32_t WorkersToWake(uint32_t sleeping, uint32_t waking, uint32_t queued, uint32_t batch) {
    const uint32_t wanted = queued / batch;
    if (wanted <= waking) return 0;
    return wanted - waking < sleeping ? wanted - waking : sleeping;
}

// The decrypting helpers: one for each processor the workers and the main thread leave idle,
// no more than the workers, and none with a split archive (whose data go with the records).
inline int HelperCountFor(int processors, int workers, bool splitArchive) {
    if (splitArchive) return 0;
    const int idle = processors - workers - 1;
    const int n = idle < 0 ? 0 : idle < workers ? idle : workers;
    return n < kMaxHelpers ? n : kMaxHelpers;
}

// How far past the next member a worker takes the helpers are started on queued members.
inline uint32_t HelperLookahead(int helpers) { return static_cast<uint32_t>(2 * helpers); }
