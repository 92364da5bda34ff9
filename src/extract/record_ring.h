// record_ring.h -- the order of the pool's member records: a ring of slots opened in member
// order and retired in the same order, whatever order their workers finish them in, so that
// the members behind a large one go on only as far as the ring reaches.
#pragma once

#include <cstdint>

// Records per worker: while a large member runs the members after it finish only as far as
// the ring reaches; a large installer's one big file takes as long as a few hundred small ones.
constexpr uint64_t kRecordsPerWorker = 512;
// And in all, whatever the worker count (-j64 would otherwise keep 23 MB of records).
constexpr uint64_t kMostRecords = 4096;

// Members are counted from the pass's start: member n has slot n % size.
struct RecordRing {
    uint64_t size;
    uint64_t head;  // the oldest member not retired
    uint64_t tail;  // the next member to open
};

inline uint64_t RingSizeFor(int workers) {
    const uint64_t n = static_cast<uint64_t>(workers) * kRecordsPerWorker;
    return n < kMostRecords ? n : kMostRecords;
}

inline bool RingFull(const RecordRing& ring) { return ring.tail - ring.head >= ring.size; }
inline bool RingEmpty(const RecordRing& ring) { return ring.head == ring.tail; }
inline uint64_t RingSlot(const RecordRing& ring, uint64_t member) { return member % ring.size; }
// The slot of the next member, opened (the ring must not be full).
inline uint64_t OpenRingSlot(RecordRing& ring) { return RingSlot(ring, ring.tail++); }
// The slot of the oldest member, which is retired next (the ring must not be empty).
inline uint64_t OldestRingSlot(const RecordRing& ring) { return RingSlot(ring, ring.head); }
inline void RetireOldestSlot(RecordRing& ring) { ++ring.head; }
// Every member in the ring given up at once.
inline void DropRingMembers(RecordRing& ring) { ring.head = ring.tail; }
