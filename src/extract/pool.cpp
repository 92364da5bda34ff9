// pool.cpp -- the extraction's worker pool: member records in a ring, workers that decode and
// write the members handed to them, and the main thread's retirement of every record in order.
#include "extract/pool.h"

#include "archive/aes_member.h"
#include "archive/engine_state.h"
#include "archive/input.h"
#include "archive/records.h"
#include "archive/zip_crypto.h"
#include "extract/decrypt_ahead.h"
#include "extract/kept_lines.h"
#include "extract/member.h"
#include "extract/path_filter.h"
#include "extract/record_ring.h"
#include "extract/wake_policy.h"
#include "platform/codepage.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"

namespace {

// Reader blocks per worker: with a split archive, the main thread's block of each member
// handed out and not yet taken by a worker.
constexpr int kBlocksPerWorker = 4;
// A record's own room for its names; what needs more goes to the heap.
constexpr uint32_t kInlineNames = 320;
// The main thread's wait for a member between two looks at the messages and the progress.
constexpr uint32_t kPumpInterval = 50;

// What the engine state holds of one member. The three names lie one after another at names:
// the member's name, its shown form, then (at wideAt, aligned) the output name's wide form.
struct MemberFields {
    CentralEntry entry;
    LocalHeader local;
    uint32_t keys[3];
    int64_t packedLeft;
    int64_t unpackedSize;
    bool aesEntry;
    bool aesCrcPresent;
    uint8_t aesStrength;
    AesHeader aesHeader;
    // An AES member's password, as the main thread held it when it handed the member out.
    const char* password;
    uint16_t displayAt;
    uint16_t wideAt;
    char* names;  // inlineNames, a heap block, or null before the first capture
    char inlineNames[kInlineNames];
};

enum RecordState : int32_t { RecordFree, RecordOpen, RecordQueued, RecordRunning, RecordDone };

struct Record {
    int32_t state;  // under the pool's lock once queued
    MemberKind kind;
    bool test;
    bool absent;
    bool marked;
    bool remembered;  // its path is in the pool's path filter
    EngineResult result;
    bool writeFailed;
    int32_t exitCode;  // the code of a worker's stop; 0 none
    uint32_t errorsBefore;
    MemberFields fields;
    // Where the member's data go on: with a split archive, the rest of the main thread's block
    // (in the pool's block of this ticket until a worker takes it) and the file position after
    // it; else only the position, from which the worker reads.
    bool hasBlock;
    uint64_t ticket;
    uint32_t blockBytes;
    // The block's first bytes still encrypted (the main thread only checked the password).
    uint32_t encryptedBytes;
    int64_t blockPosition;
    int32_t bufferVolume;
    int32_t fileVolume;
    int64_t filePosition;
    // The member's new file as the main thread created it, until the worker adopts it.
    RawFile* output;
    // The helper decrypting the member's data ahead, from when one is started on it.
    DecryptAhead* ahead;
    uint64_t progress;  // written by the worker (atomic)
    uint32_t mainKept;  // the end of the lines kept by the main thread, before the worker's
    KeptLines lines;
};

}  // namespace

// The ring's records, as the driver holds them while they are open.
struct MemberRecord : Record {};

namespace {

// A record's state is read by workers looking for queued records while the main thread moves
// the others on: every access is atomic.
void SetState(Record& r, int32_t state) { __atomic_store_n(&r.state, state, __ATOMIC_RELEASE); }
int32_t StateOf(const Record& r) { return __atomic_load_n(&r.state, __ATOMIC_ACQUIRE); }

struct Worker {
    LineSink sink;  // first: the sink's callbacks find the worker through it
    EngineState* engine;
    Record* record;
    SystemFailure failure;
    Thread* thread;
    // The worker's own records of what the main thread keeps process-wide.
    SystemFailure lastFailure;
    TextBuffers texts;
};

struct Pool {
    // The main thread's engine state: the directory walk's reader, whose member the main
    // thread hands out.
    EngineState* main;
    int workerCount;
    Worker* workers;
    MemberRecord* records;
    // The order of the records: opened in member order, retired in the same order.
    RecordRing ring;
    // Where the workers look for the next record handed out (under the lock): records are handed
    // out in ring order, so the next queued one is at or after it.
    uint64_t nextRun;
    // Read members of the traditional cipher ahead of their workers (none with a split
    // archive).
    DecryptAhead* ahead[kMaxHelpers];
    int helperCount;
    Record* open;  // the record of the member the main thread prepares
    // The reader blocks: ticket n uses block n % blockCount; under the lock, taken counts the
    // tickets workers have taken (in ticket order, as records are taken in ring order).
    uint8_t* blocks;
    uint32_t blockCount;
    uint64_t tickets;
    uint64_t taken;
    bool blockAwaited;
    // The paths of the files in flight (main thread only), for ClearPathFor.
    PathFilter paths;
    // Under the lock: records queued and not yet taken, workers asleep for want of work (a
    // wake is counted off here when it is posted), and the record the main thread waits for.
    uint32_t queued;
    uint32_t queuedFiles;  // of them, with a file the main thread created (atomic reads)
    uint32_t filesAhead;   // the most queuedFiles may reach
    uint32_t sleeping;
    uint32_t waking;  // woken and not yet back at the queue
    const Record* awaited;
    Lock* lock;
    Signal* work;
    Signal* done;
    int32_t stop;
    bool quit;
    PassEnd ended;
    RetireStep step;
    void* context;
    LineSink mainSink;
    // The passwords AES members were handed out with, newest first, until the pool ends.
    struct PasswordCopy* passwords;
};

struct PasswordCopy {
    PasswordCopy* next;
    char text[kHeldPasswordSize];
};

Pool* gPool;

void ResetKept(Record& r) { ResetKeptLines(r.lines); }

// The held password as the workers read it: a copy of its own, which the main thread's next
// question cannot change under them.
const char* SharedPassword(const char* held) {
    Pool& p = *gPool;
    if (held == nullptr) held = "";
    if (p.passwords != nullptr && TextEquals(p.passwords->text, held) == 0)
        return p.passwords->text;
    PasswordCopy* copy = static_cast<PasswordCopy*>(HeapAllocate(sizeof(PasswordCopy)));
    if (copy == nullptr) {
        // No memory: the run stops, and the member's worker finds no password that fits.
        StopOnMemoryError();
        return "";
    }
    CopyTextBounded(copy->text, held, sizeof copy->text);
    copy->next = p.passwords;
    p.passwords = copy;
    return copy->text;
}

void FreePasswords(Pool& p) {
    while (p.passwords != nullptr) {
        PasswordCopy* next = p.passwords->next;
        FillBytes(p.passwords, 0, sizeof(PasswordCopy));
        HeapRelease(p.passwords);
        p.passwords = next;
    }
}

void ReleaseNames(MemberFields& m) {
    if (m.names != nullptr && m.names != m.inlineNames) HeapRelease(m.names);
    m.names = nullptr;
}

const char* NameOf(const MemberFields& m) { return m.names; }
const char* DisplayNameOf(const MemberFields& m) { return m.names + m.displayAt; }

void RememberPath(Record& r) {
    AddPathInFlight(gPool->paths, NameOf(r.fields));
    r.remembered = true;
}

void ForgetPath(Record& r) {
    if (!r.remembered) return;
    RemovePathInFlight(gPool->paths, NameOf(r.fields));
    r.remembered = false;
}

void Keep(Record& r, KeptKind kind, bool skipped, const char* text, const SystemFailure* f) {
    KeepLine(r.lines, kind, skipped, text, f);
}

void KeepMainLine(LineSink*, const char* line, const SystemFailure& failure) {
    if (gPool->open != nullptr) Keep(*gPool->open, KeptKind::Error, false, line, &failure);
}

void KeepWorkerLine(LineSink* sink, const char* line, const SystemFailure& failure) {
    Record& r = *reinterpret_cast<Worker*>(sink)->record;
    // After its stop a member says nothing more: the stop's line is its last.
    if (r.exitCode == 0) Keep(r, KeptKind::Error, false, line, &failure);
}

// Marks a record done with the lock held; the main thread is woken only when it waits for it.
void MarkDoneLocked(Record& r) {
    SetState(r, RecordDone);
    if (gPool->awaited == &r) {
        gPool->awaited = nullptr;
        PostSignal(gPool->done);
    }
}

// Wakes sleeping workers, with the lock held, until one is awake or waking for every batch of
// queued records (the batch's size given).
void WakeWorkersLocked(uint32_t batch) {
    Pool& p = *gPool;
    for (uint32_t n = WorkersToWake(p.sleeping, p.waking, p.queued, batch); n > 0; --n) {
        --p.sleeping;
        ++p.waking;
        PostSignal(p.work);
    }
}

// A worker's stop (a missing volume, a read error, no memory): the member's file goes and
// writes nothing more, and the code is kept for the main thread, which stops the run with it
// in the member's turn. The worker's member then ends as its failed reads make it end.
void WorkerStop(LineSink* sink, int32_t code) {
    Worker& w = *reinterpret_cast<Worker*>(sink);
    if (w.record->exitCode != 0) return;
    DiscardOutputFile(*w.engine);
    w.engine->writeFailed = 1;
    w.record->exitCode = code;
}

// The engine state's member fields as a record keeps them (main thread only).
void CaptureFields(const EngineState& e, MemberFields& m) {
    m.entry = *e.input.currentEntry;
    m.local = e.local;
    const size_t nameBytes = TextLength(e.nameBuffer) + 1;
    const size_t displayBytes = TextLength(e.displayName) + 1;
    const size_t wideAt = (nameBytes + displayBytes + 1) & ~static_cast<size_t>(1);
    const size_t wideBytes = (WideLength(e.outputWideName) + 1) * sizeof(WideChar);
    const size_t need = wideAt + wideBytes;
    ReleaseNames(m);
    m.names = need <= kInlineNames ? m.inlineNames : static_cast<char*>(HeapAllocate(need));
    if (m.names != nullptr) {
        CopyBytes(m.names, e.nameBuffer, nameBytes);
        CopyBytes(m.names + nameBytes, e.displayName, displayBytes);
        CopyBytes(m.names + wideAt, e.outputWideName, wideBytes);
        m.displayAt = static_cast<uint16_t>(nameBytes);
        m.wideAt = static_cast<uint16_t>(wideAt);
    } else {
        // No memory for long names: the run stops, and the record keeps empty ones.
        StopOnMemoryError();
        m.names = m.inlineNames;
        FillBytes(m.names, 0, 4);
        m.displayAt = 1;
        m.wideAt = 2;
    }
    CopyBytes(m.keys, e.keys, sizeof m.keys);
    m.packedLeft = e.input.packedLeft;
    m.unpackedSize = e.input.unpackedSize;
    m.aesEntry = e.aesEntry;
    m.aesCrcPresent = e.aesCrcPresent;
    m.aesStrength = e.aesStrength;
    m.aesHeader = e.aes.header;
}

// The output name's wide form, which the record keeps among its bytes, as WideChar units of
// their own (out: kPathSize units).
void CopyWideName(const MemberFields& m, WideChar* out) {
    const char* at = m.names + m.wideAt;
    for (int i = 0; i < kPathSize; ++i, at += sizeof(WideChar)) {
        CopyBytes(&out[i], at, sizeof(WideChar));
        if (out[i] == 0) return;
    }
    out[kPathSize - 1] = 0;
}

// A worker's reader takes its member's fields from the record it was handed.
void ApplyFields(EngineState& e, const MemberFields& m, CentralEntry* entry) {
    e.input.currentEntry = entry;
    e.local = m.local;
    CopyBytes(e.nameBuffer, m.names, m.displayAt);
    CopyBytes(e.displayName, m.names + m.displayAt, m.wideAt - m.displayAt);
    CopyWideName(m, e.outputWideName);
    CopyBytes(e.keys, m.keys, sizeof m.keys);
    e.input.packedLeft = m.packedLeft;
    e.input.unpackedSize = m.unpackedSize;
    e.aesEntry = m.aesEntry;
    e.aesCrcPresent = m.aesCrcPresent;
    e.aesStrength = m.aesStrength;
    e.aes.header = m.aesHeader;
}

bool DropUnrunOutput(Record& r);

// Whether a helper should decrypt the member ahead of its worker.
bool ReadsAhead(const Record& r) {
    const MemberFields& m = r.fields;
    return !r.hasBlock && (m.entry.entryFlags & kEntryEncrypted) != 0 && !m.aesEntry &&
           m.packedLeft >= kDecryptAheadMinimum;
}

void EndAhead(Record& r) {
    if (r.ahead == nullptr) return;
    EndMemberAhead(r.ahead);
    r.ahead = nullptr;
}

// Starts a free helper, if there is one, on the member's data from where its worker reads
// them, with the keys its password gave.
void StartFreeHelper(Record& r) {
    for (int i = 0; i < gPool->helperCount && r.ahead == nullptr; ++i) {
        if (StartMemberAhead(gPool->ahead[i], r.filePosition, r.fields.packedLeft, r.fields.keys))
            r.ahead = gPool->ahead[i];
    }
}

// Starts free helpers on the members queued next, so that their data are decrypted by the
// time a worker takes them (with the pool's lock held).
void StartHelpersLocked() {
    Pool& p = *gPool;
    const uint64_t end = p.nextRun + HelperLookahead(p.helperCount);
    for (uint64_t i = p.nextRun; i < end; ++i) {
        Record& r = p.records[RingSlot(p.ring, i)];
        if (StateOf(r) != RecordQueued || r.ahead != nullptr || !ReadsAhead(r)) continue;
        StartFreeHelper(r);
        if (r.ahead == nullptr) break;  // every helper is busy
    }
}

void RunRecord(EngineState& engine, Record& r) {
    InputBuffer& in = engine.input;
    ApplyFields(engine, r.fields, &r.fields.entry);
    // An AES member's keys are derived here, beside the other workers' members; one whose
    // verifier does not fit goes no further, its new file with it.
    if (r.fields.aesEntry && !StartAesMember(engine, r.fields.password)) {
        static_cast<void>(DropUnrunOutput(r));
        r.result = EngineWrongPassword;
        r.writeFailed = false;
        return;
    }
    if (!OpenReaderAt(engine, r.fileVolume, r.filePosition)) {
        // The file is gone: the worker's stop holds the code.
        r.result = EngineDamagedArchive;
        return;
    }
    // The block's rest was copied to the start of the buffer when the record was taken.
    in.current = in.buffer;
    in.available = r.blockBytes;
    in.bufferPosition = r.blockPosition;
    in.bufferVolume = r.bufferVolume;
    if (r.encryptedBytes != 0) DecryptBuffer(engine, in.current, r.encryptedBytes);
    in.heldBack = 0;
    engine.writeFailed = 0;
    if (r.output != nullptr) {
        AdoptOutputFile(engine, r.output);
        r.output = nullptr;
    }
    // A member of the traditional cipher is decrypted by a helper while this worker decodes it
    // (never with a split archive, whose blocks go with the records), by one started on it
    // while it was queued or else by one free now.
    if (r.ahead == nullptr && ReadsAhead(r)) StartFreeHelper(r);
    if (r.ahead != nullptr) in.feed = FeedOf(r.ahead);
    r.result = r.test ? TestMember(engine) : ExtractMember(engine, r.absent);
    in.feed = nullptr;
    EndAhead(r);
    r.writeFailed = engine.writeFailed != 0;
}

uint8_t* BlockOf(uint64_t ticket) {
    return gPool->blocks + (ticket % gPool->blockCount) * kInputBufferAlloc;
}

void WorkerMain(void* argument) {
    Worker& w = *static_cast<Worker*>(argument);
    EngineState& engine = *w.engine;
    UseOwnFailureRecord(&w.failure);
    KeepFailuresIn(&w.lastFailure);
    UseTextBuffers(&w.texts);
    SetLineSink(&w.sink);
    Pool& p = *gPool;
    TakeLock(p.lock);
    while (!p.quit) {
        if (p.queued == 0) {
            ++p.sleeping;
            DropLock(p.lock);
            WaitSignal(p.work, kWaitForever);
            TakeLock(p.lock);
            if (p.waking > 0) --p.waking;
            continue;
        }
        Record* r = &p.records[RingSlot(p.ring, p.nextRun++)];
        while (StateOf(*r) != RecordQueued) r = &p.records[RingSlot(p.ring, p.nextRun++)];
        SetState(*r, RecordRunning);
        --p.queued;
        if (p.helperCount > 0) StartHelpersLocked();
        if (r->output != nullptr)
            __atomic_store_n(&p.queuedFiles, p.queuedFiles - 1, __ATOMIC_RELAXED);
        if (r->hasBlock) {
            CopyBytes(engine.input.buffer, BlockOf(r->ticket), r->blockBytes);
            p.taken = r->ticket + 1;
        }
        if (p.blockAwaited) {
            p.blockAwaited = false;
            PostSignal(p.done);
        }
        DropLock(p.lock);
        w.record = r;
        engine.progress = &r->progress;
        if (__atomic_load_n(&p.stop, __ATOMIC_RELAXED) == 0)
            RunRecord(engine, *r);
        else
            EndAhead(*r);
        TakeLock(p.lock);
        MarkDoneLocked(*r);
    }
    DropLock(p.lock);
    CloseArchiveFile(engine);
}

// A worker's engine state: a reader, files and buffers of its own over the archive's facts,
// which it shares with the main thread's. Each member's fields come with its record.
// Null when the memory cannot be had.
EngineState* MakeWorkerEngine(const EngineState& main) {
    EngineState* e = static_cast<EngineState*>(HeapAllocate(sizeof(EngineState)));
    uint8_t* buffer = static_cast<uint8_t*>(HeapAllocate(kInputBufferAlloc));
    if (e == nullptr || buffer == nullptr) {
        HeapRelease(e);
        HeapRelease(buffer);
        return nullptr;
    }
    FillBytes(e, 0, sizeof(EngineState));
    e->archive = main.archive;
    e->input.buffer = buffer;
    e->input.currentVolume = -1;  // no file open yet
    // Where the archive begins in the module file, as the directory walk found it.
    e->input.prefixLength = main.input.prefixLength;
    e->input.currentEntry = &e->placeholderEntry;
    UseArchiveName(*e);
    e->outputStep = WriteOutput;
    e->stopFlag = &gPool->stop;
    return e;
}

// True when the record is done (or, with none, a reader block is free); else the main thread
// is now the one that waits for it, and every queued record has a worker woken for it.
bool ReadyElseAwait(const Record* r) {
    Pool& p = *gPool;
    TakeLock(p.lock);
    bool ready = r != nullptr ? StateOf(*r) == RecordDone : p.tickets - p.taken < p.blockCount;
    if (!ready) {
        if (r != nullptr)
            p.awaited = r;
        else
            p.blockAwaited = true;
        WakeWorkersLocked(1);
    }
    DropLock(p.lock);
    return ready;
}

// Waits for a queued record, or with none for a free reader block, keeping the window alive
// and the progress moving.
void Await(const Record* r) {
    while (!ReadyElseAwait(r)) {
        if (WaitSignal(gPool->done, kPumpInterval)) continue;
        PumpOneMessage();
        if (r != nullptr) {
            const uint64_t taken = __atomic_load_n(&r->progress, __ATOMIC_RELAXED);
            ShowProgress(static_cast<uint64_t>(r->fields.entry.localOffset) + taken,
                         static_cast<uint64_t>(gPool->main->archive->archiveSize));
        }
        if (!RunGoesOn()) __atomic_store_n(&gPool->stop, 1, __ATOMIC_RELAXED);
    }
}

void AwaitRecord(const Record& r) { Await(&r); }

void DeleteOutputOf(const Record& r) {
    char name[kPathSize];
    char narrow[kPathSize];
    WideChar wide[kPathSize];
    CopyTextBounded(name, NameOf(r.fields), kPathSize);
    OutputNameForms(name, r.fields.local.flags, narrow, wide);
    DeleteFileByName(narrow, wide[0] != 0 ? wide : nullptr);
}

// The file the main thread created for a member that no worker ran (the pool stopped first)
// is closed and goes. True when there was one.
bool DropUnrunOutput(Record& r) {
    if (r.output == nullptr) return false;
    static_cast<void>(RawClose(r.output));
    r.output = nullptr;
    DeleteOutputOf(r);
    return true;
}

// What a record still holds goes when it is retired or given up: a file created for it that no
// worker took, its place in the path filter, and its heap blocks.
void ReleaseRecord(Record& r) {
    static_cast<void>(DropUnrunOutput(r));
    ForgetPath(r);
    ResetKept(r);
    ReleaseNames(r.fields);
}

// Stops the pool's work: the members in flight are given up (their files removed) or finished,
// none is told. The pass ends as end says.
void Halt(PassEnd end) {
    Pool& p = *gPool;
    __atomic_store_n(&p.stop, 1, __ATOMIC_RELAXED);
    for (uint64_t i = p.ring.head; i < p.ring.tail; ++i) {
        Record& r = p.records[RingSlot(p.ring, i)];
        if (r.kind != MemberKind::File || &r == p.open) {
            ReleaseRecord(r);
            continue;
        }
        AwaitRecord(r);
        // A new file that a later member finished goes, as it would never have been written
        // with one thread; so does one created for a member no worker ran.
        if (!DropUnrunOutput(r) && !r.test && r.absent && r.result == EngineOk && r.exitCode == 0)
            DeleteOutputOf(r);
        ReleaseRecord(r);
    }
    DropRingMembers(p.ring);
    p.open = nullptr;
    p.ended = end;
    SetLineSink(nullptr);
}

// Shows the kept lines of a record from from to end. False when a status found the run
// cancelled.
bool ShowKept(Record& r, uint32_t from, uint32_t end) {
    bool goesOn = true;
    for (uint32_t at = from; at < end;) {
        const KeptLine line = ReadKeptLine(r.lines, &at);
        if (line.kind == KeptKind::Mark) {
            r.errorsBefore = gRunTally.errors;
            r.marked = true;
        } else if (line.kind == KeptKind::Status) {
            if (goesOn && !ShowFileStatus(DisplayNameOf(r.fields), line.skipped)) goesOn = false;
        } else {
            SystemFailure& f = ReportedFailure();
            f.call = line.call;
            f.error = line.error;
            if (line.call != nullptr) CopyTextBounded(f.name, line.failedName, kPathSize);
            ReportError("%s", line.text);
        }
    }
    return goesOn;
}

// Retires the oldest record: its lines and its outcome, with its fields in the engine state.
void RetireOldest() {
    Pool& p = *gPool;
    Record& r = p.records[OldestRingSlot(p.ring)];
    SetLineSink(nullptr);
    if (!r.marked) r.errorsBefore = gRunTally.errors;
    // The main thread's lines (the status) while the worker still runs, then the worker's.
    bool goesOn = ShowKept(r, 0, r.mainKept);
    if (r.kind == MemberKind::File) AwaitRecord(r);
    if (!ShowKept(r, r.mainKept, r.lines.used)) goesOn = false;
    PassEnd end = PassEnd::Done;
    // A worker's stop, made in its member's turn; a stopped run retires nothing more.
    if (r.exitCode != 0) StopRun(r.exitCode);
    if (gErrorState.stopped) goesOn = false;
    if (!goesOn) {
        end = PassEnd::Cancelled;
    } else {
        WideChar wide[kPathSize];
        CopyWideName(r.fields, wide);
        const MemberView view = {NameOf(r.fields), DisplayNameOf(r.fields), wide,
                                 &r.fields.entry,  &r.fields.local,         r.fields.unpackedSize};
        const RetiredMember m = {r.kind,        r.test,         r.absent, r.result,
                                 r.writeFailed, r.errorsBefore, view};
        end = p.step(p.context, m);
        if (r.kind == MemberKind::File) {
            ShowProgress(static_cast<uint64_t>(r.fields.entry.localOffset + r.fields.packedLeft),
                         static_cast<uint64_t>(gPool->main->archive->archiveSize));
        }
    }
    ReleaseRecord(r);
    SetState(r, RecordFree);
    RetireOldestSlot(p.ring);
    if (end != PassEnd::Done) {
        Halt(end);
        return;
    }
    if (p.open != nullptr) SetLineSink(&p.mainSink);
}

// Retires every record before the open one.
void RetireEarlier() {
    Pool& p = *gPool;
    while (p.ended == PassEnd::Done && !RingEmpty(p.ring) &&
           &p.records[OldestRingSlot(p.ring)] != p.open)
        RetireOldest();
}

// Before a question or a stop of the main thread: every earlier member is retired and
// the open record's lines so far are shown, so that what follows comes in its place.
void ShowEverythingSoFar() {
    Pool& p = *gPool;
    RetireEarlier();
    if (p.ended != PassEnd::Done || p.open == nullptr) return;
    SetLineSink(nullptr);
    CaptureFields(*p.main, p.open->fields);
    ShowKept(*p.open, 0, p.open->lines.used);
    p.open->lines.used = 0;
    SetLineSink(&p.mainSink);
}

void BeforeStop() {
    ShowEverythingSoFar();
    SetLineSink(nullptr);
    UsePreludes(nullptr);
}

const Preludes kPoolPreludes = {ShowEverythingSoFar, BeforeStop};

void CloseOpen(MemberKind kind) {
    Pool& p = *gPool;
    if (p.open == nullptr) return;
    CaptureFields(*p.main, p.open->fields);
    p.open->mainKept = p.open->lines.used;
    p.open->kind = kind;
    SetState(*p.open, RecordDone);
    p.open = nullptr;
    SetLineSink(nullptr);
}

void FreePoolMemory(Pool* p) {
    HeapRelease(p->records);
    HeapRelease(p->workers);
    HeapRelease(p->blocks);
    FreePathFilter(p->paths);
    HeapRelease(p);
    gPool = nullptr;
}

}  // namespace

int PoolWorkerCount(int requested) { return WorkerCountFor(requested, ProcessorCount()); }

bool StartPool(EngineState& engine, int workers, RetireStep step, void* context) {
    if (workers <= 1) return false;
    // Tables that are built on first use are built now, before any worker uses them.
    uint8_t warm[64] = {};
    static_cast<void>(Crc32Update(0, warm, sizeof warm));
    uint32_t keys[3] = {};
    DecryptWithKeys(keys, warm, 0);
    Pool* p = static_cast<Pool*>(HeapAllocate(sizeof(Pool)));
    if (p == nullptr) return false;
    FillBytes(p, 0, sizeof(Pool));
    gPool = p;
    p->main = &engine;
    p->workerCount = workers;
    p->ring.size = RingSizeFor(workers);
    // Each file the main thread creates ahead of the workers stays open until a worker takes
    // its member: a quarter of the process's open files at most (a thousand or so is common).
    const uint64_t quarter = static_cast<uint64_t>(OpenFileLimit()) / 4;
    p->filesAhead = static_cast<uint32_t>(quarter < p->ring.size ? quarter : p->ring.size);
    p->records = static_cast<MemberRecord*>(HeapAllocate(sizeof(MemberRecord) * p->ring.size));
    p->workers = static_cast<Worker*>(HeapAllocate(sizeof(Worker) * workers));
    p->blockCount = static_cast<uint32_t>(workers) * kBlocksPerWorker;
    p->blocks = static_cast<uint8_t*>(HeapAllocate(size_t{kInputBufferAlloc} * p->blockCount));
    if (p->records == nullptr || p->workers == nullptr || p->blocks == nullptr ||
        !StartPathFilter(p->paths)) {
        StopOnMemoryError();
        FreePoolMemory(p);
        return false;
    }
    FillBytes(p->records, 0, sizeof(MemberRecord) * p->ring.size);
    FillBytes(p->workers, 0, sizeof(Worker) * workers);
    p->lock = NewLock();
    p->work = NewSignal();
    p->done = NewSignal();
    p->step = step;
    p->context = context;
    p->mainSink.record = KeepMainLine;
    // The helpers' threads start with their first member, on processors the workers leave idle.
    p->helperCount = HelperCountFor(ProcessorCount(), workers, engine.archive->multiVolume);
    const ExtractSettings& request = *engine.archive->request;
    for (int i = 0; i < p->helperCount; ++i) {
        p->ahead[i] = NewDecryptAhead(request.archiveName, request.archiveNameWide);
    }
    for (int i = 0; i < workers; ++i) {
        Worker& w = p->workers[i];
        w.sink.record = KeepWorkerLine;
        w.sink.stop = WorkerStop;
        w.engine = MakeWorkerEngine(engine);
        w.thread = w.engine != nullptr ? StartThread(WorkerMain, &w) : nullptr;
        if (w.thread == nullptr) {
            // The run stops; the workers started so far end with the pool.
            if (w.engine != nullptr) HeapRelease(w.engine->input.buffer);
            HeapRelease(w.engine);
            p->workerCount = i;
            StopOnMemoryError();
            break;
        }
    }
    UsePreludes(&kPoolPreludes);
    engine.deferBufferedDecrypt = true;
    return true;
}

bool PoolActive() { return gPool != nullptr; }

bool MayCreateAhead() {
    return gPool == nullptr ||
           __atomic_load_n(&gPool->queuedFiles, __ATOMIC_RELAXED) < gPool->filesAhead;
}

PassEnd FinishPool() {
    Pool* p = gPool;
    if (p == nullptr) return PassEnd::Done;
    CloseOpen(MemberKind::Lines);
    while (p->ended == PassEnd::Done && !RingEmpty(p->ring)) RetireOldest();
    if (p->ended != PassEnd::Done) Halt(p->ended);
    UsePreludes(nullptr);
    p->main->deferBufferedDecrypt = false;
    TakeLock(p->lock);
    p->quit = true;
    DropLock(p->lock);
    for (int i = 0; i < p->workerCount; ++i) PostSignal(p->work);
    for (int i = 0; i < p->workerCount; ++i) {
        Worker& w = p->workers[i];
        JoinThread(w.thread);
        HeapRelease(w.engine->input.buffer);
        HeapRelease(w.engine);
    }
    for (int i = 0; i < p->helperCount; ++i) FreeDecryptAhead(p->ahead[i]);
    PassEnd end = p->ended;
    FreeLock(p->lock);
    FreeSignal(p->work);
    FreeSignal(p->done);
    FreePasswords(*p);
    FreePoolMemory(p);
    return end;
}

bool OpenMemberRecord(MemberRecord** record) {
    *record = nullptr;
    Pool* p = gPool;
    if (p == nullptr) return true;
    CloseOpen(MemberKind::Lines);
    while (p->ended == PassEnd::Done && RingFull(p->ring)) RetireOldest();
    if (p->ended != PassEnd::Done) return false;
    MemberRecord& r = p->records[OpenRingSlot(p->ring)];
    SetState(r, RecordOpen);
    r.kind = MemberKind::Lines;
    r.marked = false;
    r.exitCode = 0;
    r.remembered = false;
    ResetKept(r);
    p->open = &r;
    SetLineSink(&p->mainSink);
    *record = &r;
    return true;
}

namespace {

// The record while the pool still has it open; null without a pool or once given up.
Record* StillOpen(MemberRecord* record) {
    return gPool != nullptr && record != nullptr && gPool->open == record ? record : nullptr;
}

}  // namespace

void MarkMemberErrors(MemberRecord* record) {
    if (Record* r = StillOpen(record)) Keep(*r, KeptKind::Mark, false, "", nullptr);
}

bool MemberStatus(MemberRecord* record, const char* name, bool skipped) {
    Record* r = StillOpen(record);
    if (r == nullptr) return ShowFileStatus(name, skipped);
    Keep(*r, KeptKind::Status, skipped, "", nullptr);
    return RunGoesOn();
}

void CloseMemberRecord(MemberRecord* record, MemberKind kind) {
    if (StillOpen(record) != nullptr) CloseOpen(kind);
}

void HandOutMember(MemberRecord* record, bool test, bool absent) {
    Pool& p = *gPool;
    Record& r = *record;
    EngineState& engine = *p.main;
    const InputBuffer& in = engine.input;
    CaptureFields(engine, r.fields);
    r.fields.password = r.fields.aesEntry ? SharedPassword(engine.heldPassword) : nullptr;
    r.kind = MemberKind::File;
    r.test = test;
    r.absent = absent;
    r.result = EngineOk;
    r.writeFailed = false;
    r.progress = 0;
    r.mainKept = r.lines.used;
    r.output = TakeOutputFile(engine);
    r.blockPosition = in.bufferPosition + (in.current - in.buffer);
    r.bufferVolume = in.bufferVolume;
    r.hasBlock = false;
    r.blockBytes = 0;
    r.encryptedBytes = 0;
    r.ahead = nullptr;
    if (engine.archive->multiVolume) {
        // A block of a split archive may run on into the next volume: the rest of it goes
        // with the member, in the ticket's block once a worker has taken the member that had
        // it before, and the worker reads on from where the main thread stopped.
        Await(nullptr);
        r.hasBlock = true;
        r.ticket = p.tickets++;
        r.blockBytes = in.available > 0 ? static_cast<uint32_t>(in.available) : 0;
        // The worker decrypts them, with the keys of either cipher.
        const bool encrypted = (r.fields.entry.entryFlags & kEntryEncrypted) != 0;
        r.encryptedBytes = encrypted ? static_cast<uint32_t>(BufferedMemberBytes(engine)) : 0;
        CopyBytes(BlockOf(r.ticket), in.current, r.blockBytes);
        r.fileVolume = in.currentVolume;
        r.filePosition = in.archiveFile->Tell();
    } else {
        // Otherwise the worker reads the member from its start itself: the main thread goes
        // on at once, whatever the workers have yet to take.
        r.fileVolume = -1;
        r.filePosition = r.blockPosition;
    }
    p.open = nullptr;
    SetLineSink(nullptr);
    if (!test) RememberPath(r);
    TakeLock(p.lock);
    SetState(r, RecordQueued);
    ++p.queued;
    if (r.output != nullptr) __atomic_store_n(&p.queuedFiles, p.queuedFiles + 1, __ATOMIC_RELAXED);
    // One worker for each batch of queued members while they wait.
    WakeWorkersLocked(kWakeBatch);
    DropLock(p.lock);
}

bool ClearPathFor(const char* name) {
    Pool* p = gPool;
    if (p == nullptr) return true;
    if (!MayMeetInFlight(p->paths, name)) return true;
    for (uint64_t i = p->ring.head; i < p->ring.tail; ++i) {
        const Record& r = p->records[RingSlot(p->ring, i)];
        if (&r == p->open || r.kind != MemberKind::File || r.test) continue;
        if (PathsMayMeet(NameOf(r.fields), name)) {
            RetireEarlier();
            break;
        }
    }
    return p->ended == PassEnd::Done;
}

PassEnd PassEndSoFar() { return gPool != nullptr ? gPool->ended : PassEnd::Done; }
