// decrypt_ahead.cpp -- the read-ahead helpers of members of the traditional cipher: each a
// thread and a ring of decrypted chunks it fills, emptied by the reader of the worker that runs
// the member.
#include "extract/decrypt_ahead.h"

#include "archive/zip_crypto.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "platform/strings.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kChunkBytes = 16384;
constexpr uint32_t kChunks = 16;
// Looks at the other side's progress before sleeping: a chunk takes either side some 100
// microseconds, so the wait for the next one is mostly shorter than a sleep and a wake-up.
constexpr int kSpins = 4096;

void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

uint64_t Load(const uint64_t& v) { return __atomic_load_n(&v, __ATOMIC_SEQ_CST); }
void Store(uint64_t& v, uint64_t value) { __atomic_store_n(&v, value, __ATOMIC_SEQ_CST); }

// One side's wait for the other: it says it sleeps in asleep, looks once more, and sleeps on
// the signal; the other side posts the signal only when it finds asleep set, so every post is
// taken by exactly one wait.
struct Waiter {
    int32_t asleep;
    Signal* signal;
};

template <typename Ready>
void WaitFor(Waiter& w, Ready ready) {
    for (int i = 0; i < kSpins; ++i) {
        if (ready()) return;
        CpuPause();
    }
    for (;;) {
        __atomic_store_n(&w.asleep, 1, __ATOMIC_SEQ_CST);
        if (ready()) {
            // Unless the other side posted meanwhile: that post is this wait's to take.
            if (__atomic_exchange_n(&w.asleep, 0, __ATOMIC_SEQ_CST) == 0)
                WaitSignal(w.signal, kWaitForever);
            return;
        }
        WaitSignal(w.signal, kWaitForever);
    }
}

void Wake(Waiter& w) {
    if (__atomic_exchange_n(&w.asleep, 0, __ATOMIC_SEQ_CST) != 0) PostSignal(w.signal);
}

}  // namespace

struct DecryptAhead {
    InputFeed feed;  // first: the reader's callback finds the helper through it
    bool busy;       // a worker holds the helper (atomic)
    Thread* thread;
    File* file;
    uint8_t* chunks;
    char name[kPathSize];
    WideChar wideName[kPathSize];
    // The member, set by the worker before the helper is started on it.
    int64_t readAt;
    int64_t left;
    uint32_t keys[3];
    Signal* start;  // a member to read, or quit
    Signal* ended;  // the helper is through with the member
    bool quit;
    // The ring: chunks made by the helper, and those the worker is through with.
    uint64_t made;
    uint64_t used;
    uint32_t lengths[kChunks];
    uint32_t offset;    // the worker's place in the chunk at used
    uint64_t finished;  // 1 once the helper makes no more chunks of the member
    uint64_t stop;      // set by the worker: make no more
    Waiter worker;      // waits for a chunk
    Waiter helper;      // waits for room
};

namespace {

void ReadMember(DecryptAhead& a) {
    uint32_t keys[3];
    CopyBytes(keys, a.keys, sizeof keys);
    bool readable = a.file->TrySeek(a.readAt, SeekBegin);
    while (readable && a.left > 0 && Load(a.stop) == 0) {
        WaitFor(a.helper, [&a] { return Load(a.made) - Load(a.used) < kChunks || Load(a.stop); });
        if (Load(a.stop) != 0) break;
        const uint64_t made = Load(a.made);
        uint8_t* chunk = a.chunks + (made % kChunks) * kChunkBytes;
        const uint32_t want = a.left < kChunkBytes ? static_cast<uint32_t>(a.left) : kChunkBytes;
        const int32_t got = a.file->TryRead(chunk, want);
        // A failed read ends the feed where it failed: the worker reads on from there itself
        // and meets the failure as it would alone.
        if (got <= 0) break;
        DecryptWithKeys(keys, chunk, static_cast<size_t>(got));
        a.lengths[made % kChunks] = static_cast<uint32_t>(got);
        a.left -= got;
        Store(a.made, made + 1);
        Wake(a.worker);
    }
    // The keys as they stand after the last chunk made, for the reader that reads on.
    CopyBytes(a.feed.keys, keys, sizeof keys);
    Store(a.finished, 1);
    Wake(a.worker);
}

void HelperMain(void* argument) {
    DecryptAhead& a = *static_cast<DecryptAhead*>(argument);
    for (;;) {
        WaitSignal(a.start, kWaitForever);
        if (__atomic_load_n(&a.quit, __ATOMIC_ACQUIRE)) return;
        ReadMember(a);
        PostSignal(a.ended);
    }
}

uint32_t TakeDecrypted(InputFeed* feed, uint8_t* destination, uint32_t count) {
    DecryptAhead& a = *reinterpret_cast<DecryptAhead*>(feed);
    uint32_t n = 0;
    while (n < count) {
        if (Load(a.used) == Load(a.made)) {
            if (n > 0) break;
            WaitFor(a.worker, [&a] { return Load(a.used) != Load(a.made) || Load(a.finished); });
            if (Load(a.used) == Load(a.made)) break;
        }
        const uint64_t used = Load(a.used);
        const uint32_t length = a.lengths[used % kChunks];
        uint32_t take = length - a.offset;
        if (take > count - n) take = count - n;
        CopyBytes(destination + n, a.chunks + (used % kChunks) * kChunkBytes + a.offset, take);
        n += take;
        a.offset += take;
        if (a.offset == length) {
            a.offset = 0;
            Store(a.used, used + 1);
            Wake(a.helper);
        }
    }
    a.feed.position += n;
    return n;
}

bool StartHelper(DecryptAhead& a) {
    if (a.thread != nullptr) return true;
    a.file = new File();
    a.chunks = static_cast<uint8_t*>(HeapAllocate(size_t{kChunkBytes} * kChunks));
    if (a.chunks == nullptr || !a.file->Open(a.name, a.wideName, false, false)) return false;
    a.file->reportErrors = false;
    a.start = NewSignal();
    a.ended = NewSignal();
    a.worker.signal = NewSignal();
    a.helper.signal = NewSignal();
    a.thread = StartThread(HelperMain, &a);
    return a.thread != nullptr;
}

}  // namespace

DecryptAhead* NewDecryptAhead(const char* archiveName, const WideChar* archiveWideName) {
    DecryptAhead* a = static_cast<DecryptAhead*>(HeapAllocate(sizeof(DecryptAhead)));
    if (a == nullptr) return nullptr;
    FillBytes(a, 0, sizeof(DecryptAhead));
    a->feed.take = TakeDecrypted;
    CopyTextBounded(a->name, archiveName, kPathSize);
    WideCopyN(a->wideName, archiveWideName, kPathSize - 1);
    return a;
}

void FreeDecryptAhead(DecryptAhead* a) {
    if (a == nullptr) return;
    if (a->thread != nullptr) {
        // A worker whose member a stop ended may have left it in the member.
        Store(a->stop, 1);
        Wake(a->helper);
        __atomic_store_n(&a->quit, true, __ATOMIC_RELEASE);
        PostSignal(a->start);
        JoinThread(a->thread);
    }
    if (a->start != nullptr) {
        FreeSignal(a->start);
        FreeSignal(a->ended);
        FreeSignal(a->worker.signal);
        FreeSignal(a->helper.signal);
    }
    delete a->file;
    if (a->chunks != nullptr) HeapRelease(a->chunks);
    HeapRelease(a);
}

bool StartMemberAhead(DecryptAhead* a, int64_t position, int64_t bytes, const uint32_t keys[3]) {
    if (a == nullptr || __atomic_exchange_n(&a->busy, true, __ATOMIC_ACQUIRE)) return false;
    // A helper that could not be started stays taken: it is not tried again.
    if (!StartHelper(*a)) return false;
    a->readAt = position;
    a->left = bytes;
    CopyBytes(a->keys, keys, sizeof a->keys);
    a->made = 0;
    a->used = 0;
    a->offset = 0;
    a->finished = 0;
    a->stop = 0;
    a->feed.position = position;
    PostSignal(a->start);
    return true;
}

InputFeed* FeedOf(DecryptAhead* a) { return &a->feed; }

void EndMemberAhead(DecryptAhead* a) {
    Store(a->stop, 1);
    Wake(a->helper);
    WaitSignal(a->ended, kWaitForever);
    __atomic_store_n(&a->busy, false, __ATOMIC_RELEASE);
}
