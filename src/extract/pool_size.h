// pool_size.h -- the size of a run's pool for the work its archive holds: no more workers than
// members, and none where one thread finishes before a pool would have started.
#pragma once

#include <cstdint>

// Below this much work one thread is done sooner than the pool. Measured on Linux (15
// processors, tmpfs, Deflate): 8 members of 128 KiB, 1 MiB in all, took 1.2 times as long with
// the pool of 8 as with one thread; 8 members of 512 KiB took 0.64 times as long.
constexpr uint64_t kPoolMinimumWork = uint64_t{2} << 20;
// An encrypted packed byte counts as this many bytes of output: the traditional cipher decrypts
// on one thread some 6 times slower than the decoder writes.
constexpr uint64_t kEncryptedByteWork = 4;

// What the archive asks of a run, as far as its directory has been read.
struct RunWork {
    uint64_t members = 0;   // selected for the run
    uint64_t work = 0;      // their output bytes, encrypted packed bytes weighted
    bool complete = false;  // the directory was read to its end: there are no more
};

// The pool's worker count for a run that would run workers (its WorkerCountFor), or that
// asked for them (requested > 0): no more than the members, and for a run that asked for none
// no pool at all for little work. 1 or less starts no pool: the main thread runs every member.
inline int PoolWorkersFor(int requested, int workers, const RunWork& run) {
    if (!run.complete) return workers;
    if (requested == 0 && run.work < kPoolMinimumWork) return 0;
    return run.members < static_cast<uint64_t>(workers) ? static_cast<int>(run.members) : workers;
}
