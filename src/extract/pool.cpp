// pool.cpp -- the extraction's worker pool: member records in a ring, workers that decode and
// write the members handed to them, and the main thread's retirement of every record in order.
#include "extract/pool.h"

#include "archive/engine_state.h"
#include "archive/input.h"
#include "archive/records.h"
#include "archive/zip_crypto.h"
#include "extract/member.h"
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

constexpr int kMaxWorkers = 8;
// Records per worker: room for the members that finish while an earlier one still runs.
constexpr int kRecordsPerWorker = 4;
// The main thread's wait for a member between two looks at the messages and the progress.
constexpr uint32_t kPumpInterval = 50;
// A member's kept lines: a few error lines with the names of their failed calls.
constexpr uint32_t kKeptBytes = 6144;

enum LineKind : uint8_t { KeptError, KeptStatus, KeptMark };

struct KeptHeader {
    uint8_t kind;
    bool skipped;
    uint16_t textLength;  // with the terminator; the failure's name follows
    uint16_t nameLength;
    uint32_t error;
    const char* call;
};

// What the engine state holds of one member.
struct MemberFields {
    CentralEntry entry;
    LocalHeader local;
    char nameBuffer[kPathSize];
    char displayName[kPathSize];
    WideChar outputWideName[kPathSize];
    uint32_t keys[3];
    int64_t packedLeft;
    int64_t unpackedSize;
    bool aesEntry;
    bool aesCrcPresent;
};

enum RecordState : int32_t { RecordFree, RecordOpen, RecordQueued, RecordRunning, RecordDone };

struct Record {
    int32_t state;  // under the pool's lock once queued
    MemberKind kind;
    bool test;
    bool absent;
    bool marked;
    EngineResult result;
    bool writeFailed;
    int32_t exitCode;  // a worker's error exit; 0 none
    uint32_t errorsBefore;
    MemberFields fields;
    // The reader as the main thread left it: its block, and the file position after it.
    uint8_t buffer[kInputBufferAlloc];
    int64_t current;
    int64_t available;
    int64_t bufferPosition;
    int32_t bufferVolume;
    int32_t fileVolume;
    int64_t filePosition;
    uint64_t progress;  // written by the worker (atomic)
    uint32_t keptUsed;
    uint32_t mainKept;  // the lines kept by the main thread, before the worker's
    uint8_t kept[kKeptBytes];
};

// A record's state is read by workers looking for queued records while the main thread moves
// the others on: every access is atomic.
void SetState(Record& r, int32_t state) { __atomic_store_n(&r.state, state, __ATOMIC_RELEASE); }
int32_t StateOf(const Record& r) { return __atomic_load_n(&r.state, __ATOMIC_ACQUIRE); }

struct Worker {
    LineSink sink;  // first: the sink's callbacks find the worker through it
    EngineState* engine;
    Record* record;
    SystemFailure failure;
    char volumeName[kPathSize];
    WideChar volumeNameWide[kPathSize];
    Thread* thread;
    // The worker's own records of what the main thread keeps process-wide.
    SystemFailure lastFailure;
    PendingOutput pending;
    TextBuffers texts;
};

struct Pool {
    int workerCount;
    Worker* workers;
    Record* records;
    uint64_t ringSize;
    uint64_t head;  // the oldest record not retired
    uint64_t tail;  // the next record to open
    // Where the workers look for the next record handed out (under the lock): records are handed
    // out in ring order, so the next queued one is at or after it.
    uint64_t nextRun;
    Record* open;  // the record of the member the main thread prepares
    Lock* lock;
    Signal* work;
    Signal* done;
    Signal* never;
    int32_t stop;
    bool quit;
    int ended;
    RetireStep step;
    void* context;
    LineSink mainSink;
};

Pool* gPool;

void Keep(Record& r, LineKind kind, bool skipped, const char* text, const SystemFailure* f) {
    size_t textLength = TextLength(text) + 1;
    size_t nameLength = f != nullptr && f->call != nullptr ? TextLength(f->name) + 1 : 0;
    size_t need = sizeof(KeptHeader) + textLength + nameLength;
    if (r.keptUsed + need > kKeptBytes) return;
    KeptHeader h = {static_cast<uint8_t>(kind),        skipped,
                    static_cast<uint16_t>(textLength), static_cast<uint16_t>(nameLength),
                    nameLength != 0 ? f->error : 0,    nameLength != 0 ? f->call : nullptr};
    uint8_t* p = r.kept + r.keptUsed;
    CopyBytes(p, &h, sizeof h);
    CopyBytes(p + sizeof h, text, textLength);
    if (nameLength != 0) CopyBytes(p + sizeof h + textLength, f->name, nameLength);
    r.keptUsed += static_cast<uint32_t>(need);
}

void KeepMainLine(LineSink*, const char* line, const SystemFailure& failure) {
    if (gPool->open != nullptr) Keep(*gPool->open, KeptError, false, line, &failure);
}

void KeepWorkerLine(LineSink* sink, const char* line, const SystemFailure& failure) {
    Keep(*reinterpret_cast<Worker*>(sink)->record, KeptError, false, line, &failure);
}

void MarkDone(Record& r) {
    TakeLock(gPool->lock);
    SetState(r, RecordDone);
    DropLock(gPool->lock);
    PostSignal(gPool->done);
}

// A worker's error exit (a missing volume, a read error, no memory): the member's file goes,
// the exit is kept for the main thread to make in order, and the worker waits for the end of
// the process.
[[noreturn]] void WorkerExit(LineSink* sink, int32_t code) {
    Worker& w = *reinterpret_cast<Worker*>(sink);
    DiscardPendingOutput();
    w.record->exitCode = code;
    MarkDone(*w.record);
    for (;;) WaitSignal(gPool->never, kWaitForever);
}

void CaptureFields(MemberFields& m) {
    const EngineState& e = gEngine;
    m.entry = *e.input.currentEntry;
    m.local = e.local;
    CopyBytes(m.nameBuffer, e.nameBuffer, sizeof m.nameBuffer);
    CopyBytes(m.displayName, e.displayName, sizeof m.displayName);
    CopyBytes(m.outputWideName, e.outputWideName, sizeof m.outputWideName);
    CopyBytes(m.keys, e.keys, sizeof m.keys);
    m.packedLeft = e.input.packedLeft;
    m.unpackedSize = e.input.unpackedSize;
    m.aesEntry = e.aesEntry;
    m.aesCrcPresent = e.aesCrcPresent;
}

void ApplyFields(const MemberFields& m, CentralEntry* entry) {
    EngineState& e = gEngine;
    e.input.currentEntry = entry;
    e.local = m.local;
    CopyBytes(e.nameBuffer, m.nameBuffer, sizeof m.nameBuffer);
    CopyBytes(e.displayName, m.displayName, sizeof m.displayName);
    CopyBytes(e.outputWideName, m.outputWideName, sizeof m.outputWideName);
    CopyBytes(e.keys, m.keys, sizeof m.keys);
    e.input.packedLeft = m.packedLeft;
    e.input.unpackedSize = m.unpackedSize;
    e.aesEntry = m.aesEntry;
    e.aesCrcPresent = m.aesCrcPresent;
}

void RunRecord(Record& r) {
    InputBuffer& in = gEngine.input;
    ApplyFields(r.fields, &r.fields.entry);
    OpenReaderAt(r.fileVolume, r.filePosition);
    CopyBytes(in.buffer, r.buffer, kInputBufferAlloc);
    in.current = in.buffer + r.current;
    in.available = r.available;
    in.bufferPosition = r.bufferPosition;
    in.bufferVolume = r.bufferVolume;
    in.heldBack = 0;
    gEngine.writeFailed = 0;
    r.result = r.test ? TestMember() : ExtractMember(r.absent);
    r.writeFailed = gEngine.writeFailed != 0;
}

void WorkerMain(void* argument) {
    Worker& w = *static_cast<Worker*>(argument);
    UseThreadEngine(w.engine);
    UseOwnFailureRecord(&w.failure);
    KeepFailuresIn(&w.lastFailure);
    KeepPendingOutputIn(&w.pending);
    UseTextBuffers(&w.texts);
    SetLineSink(&w.sink);
    for (;;) {
        WaitSignal(gPool->work, kWaitForever);
        TakeLock(gPool->lock);
        if (gPool->quit) {
            DropLock(gPool->lock);
            break;
        }
        Record* r = &gPool->records[gPool->nextRun++ % gPool->ringSize];
        while (StateOf(*r) != RecordQueued) r = &gPool->records[gPool->nextRun++ % gPool->ringSize];
        SetState(*r, RecordRunning);
        DropLock(gPool->lock);
        w.record = r;
        w.engine->progress = &r->progress;
        if (__atomic_load_n(&gPool->stop, __ATOMIC_RELAXED) == 0) RunRecord(*r);
        MarkDone(*r);
    }
    CloseArchiveFile();
}

// A worker's engine state: the archive's facts (end record, signatures, sizes, the module's
// names) from the main thread's, and a reader, files and buffers of its own.
EngineState* NewWorkerEngine(Worker& w) {
    EngineState* e = static_cast<EngineState*>(HeapAllocate(sizeof(EngineState)));
    uint8_t* buffer = static_cast<uint8_t*>(HeapAllocate(kInputBufferAlloc));
    if (e == nullptr || buffer == nullptr) ExitOnMemoryError();
    CopyBytes(e, &gEngine, sizeof(EngineState));
    e->input.buffer = buffer;
    e->input.archiveFile = nullptr;
    e->input.extraBuffer = nullptr;
    e->input.currentVolume = -1;
    e->outputFile = nullptr;
    e->heldPassword = nullptr;
    e->progress = nullptr;  // each record's, from when the worker takes it
    CopyTextBounded(w.volumeName, gExtractSettings.archiveName, kPathSize);
    WideCopyN(w.volumeNameWide, gExtractSettings.archiveNameWide, kPathSize - 1);
    w.volumeNameWide[kPathSize - 1] = 0;
    e->input.volumeName = w.volumeName;
    e->input.volumeNameWide = w.volumeNameWide;
    e->outputStep = WriteOutput;
    e->stopFlag = &gPool->stop;
    return e;
}

bool IsDone(const Record& r) {
    TakeLock(gPool->lock);
    bool done = StateOf(r) == RecordDone;
    DropLock(gPool->lock);
    return done;
}

// Waits for a queued record, keeping the window alive and the progress moving.
void AwaitRecord(const Record& r) {
    while (!IsDone(r)) {
        if (WaitSignal(gPool->done, kPumpInterval)) continue;
        PumpOneMessage();
        const uint64_t taken = __atomic_load_n(&r.progress, __ATOMIC_RELAXED);
        ShowProgress(static_cast<uint64_t>(r.fields.entry.localOffset) + taken,
                     static_cast<uint64_t>(gEngine.input.archiveSize));
        if (gRunState.cancelState != CancelNone)
            __atomic_store_n(&gPool->stop, 1, __ATOMIC_RELAXED);
    }
}

// Stops the pool's work: the members in flight are given up (their files removed) or finished,
// none is told. The pass ends as end says.
void Halt(int end) {
    Pool& p = *gPool;
    __atomic_store_n(&p.stop, 1, __ATOMIC_RELAXED);
    for (uint64_t i = p.head; i < p.tail; ++i) {
        Record& r = p.records[i % p.ringSize];
        if (r.kind != MemberKind::File || &r == p.open) continue;
        AwaitRecord(r);
        // A new file that a later member finished goes, as it would never have been written
        // with one thread.
        if (!r.test && r.absent && r.result == EngineOk && r.exitCode == 0) {
            char narrow[kPathSize];
            WideChar wide[kPathSize];
            OutputNameForms(r.fields.nameBuffer, r.fields.local.flags, narrow, wide);
            DeleteFileByName(narrow, wide[0] != 0 ? wide : nullptr);
        }
    }
    p.head = p.tail;
    p.open = nullptr;
    p.ended = end;
    SetLineSink(nullptr);
}

// Shows the kept lines of a record from from to end. False when a status found the run
// cancelled.
bool ShowKept(Record& r, uint32_t from, uint32_t end) {
    bool goesOn = true;
    for (uint32_t at = from; at < end;) {
        KeptHeader h;
        CopyBytes(&h, r.kept + at, sizeof h);
        const char* text = reinterpret_cast<const char*>(r.kept + at + sizeof h);
        at += static_cast<uint32_t>(sizeof h + h.textLength + h.nameLength);
        if (h.kind == KeptMark) {
            r.errorsBefore = gRunTally.errors;
            r.marked = true;
        } else if (h.kind == KeptStatus) {
            if (goesOn && !ShowFileStatus(r.fields.displayName, h.skipped)) goesOn = false;
        } else {
            SystemFailure& f = ReportedFailure();
            f.call = h.call;
            f.error = h.error;
            if (h.call != nullptr) CopyTextBounded(f.name, text + h.textLength, kPathSize);
            ReportError("%s", text);
        }
    }
    return goesOn;
}

// Retires the oldest record: its lines and its outcome, with its fields in the engine state.
void RetireOldest() {
    Pool& p = *gPool;
    Record& r = p.records[p.head % p.ringSize];
    SetLineSink(nullptr);
    MemberFields saved;
    CentralEntry* savedEntry = gEngine.input.currentEntry;
    CaptureFields(saved);
    ApplyFields(r.fields, &r.fields.entry);
    if (!r.marked) r.errorsBefore = gRunTally.errors;
    // The main thread's lines (the status) while the worker still runs, then the worker's.
    bool goesOn = ShowKept(r, 0, r.mainKept);
    if (r.kind == MemberKind::File) AwaitRecord(r);
    if (!ShowKept(r, r.mainKept, r.keptUsed)) goesOn = false;
    int end = kPoolGoesOn;
    if (r.exitCode != 0) {
        Halt(end);
        FinishErrorExit(r.exitCode);
    }
    if (!goesOn) {
        end = 1;  // cancelled
    } else {
        RetiredMember m = {r.kind, r.test, r.absent, r.result, r.writeFailed, r.errorsBefore};
        end = p.step(p.context, m);
        if (r.kind == MemberKind::File) {
            ShowProgress(static_cast<uint64_t>(r.fields.entry.localOffset + r.fields.packedLeft),
                         static_cast<uint64_t>(gEngine.input.archiveSize));
        }
    }
    ApplyFields(saved, savedEntry);
    SetState(r, RecordFree);
    ++p.head;
    if (end != kPoolGoesOn) {
        Halt(end);
        return;
    }
    if (p.open != nullptr) SetLineSink(&p.mainSink);
}

// Retires every record before the open one.
void RetireEarlier() {
    Pool& p = *gPool;
    while (p.ended == kPoolGoesOn && p.head < p.tail && &p.records[p.head % p.ringSize] != p.open)
        RetireOldest();
}

// Before a question or an error exit of the main thread: every earlier member is retired and
// the open record's lines so far are shown, so that what follows comes in its place.
void ShowEverythingSoFar() {
    Pool& p = *gPool;
    RetireEarlier();
    if (p.ended != kPoolGoesOn || p.open == nullptr) return;
    SetLineSink(nullptr);
    CaptureFields(p.open->fields);
    ShowKept(*p.open, 0, p.open->keptUsed);
    p.open->keptUsed = 0;
    SetLineSink(&p.mainSink);
}

void BeforeExit() {
    ShowEverythingSoFar();
    SetLineSink(nullptr);
    SetQuestionPrelude(nullptr);
}

void CloseOpen(MemberKind kind) {
    Pool& p = *gPool;
    if (p.open == nullptr) return;
    CaptureFields(p.open->fields);
    p.open->mainKept = p.open->keptUsed;
    p.open->kind = kind;
    SetState(*p.open, RecordDone);
    p.open = nullptr;
    SetLineSink(nullptr);
}

// A path's part, compared as the file systems might: ASCII letters in either case, trailing
// dots and spaces left out. A part with any other byte (a letter of another alphabet, a short
// name's '~') may name the same thing as any part.
bool PartsMayMeet(const char* a, size_t an, const char* b, size_t bn) {
    auto wild = [](const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<unsigned char>(s[i]) >= 0x80 || s[i] == '~') return true;
        }
        return false;
    };
    if (wild(a, an) || wild(b, bn)) return true;
    while (an > 0 && (a[an - 1] == '.' || a[an - 1] == ' ')) --an;
    while (bn > 0 && (b[bn - 1] == '.' || b[bn - 1] == ' ')) --bn;
    if (an != bn) return false;
    for (size_t i = 0; i < an; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

size_t PartLength(const char* s) {
    size_t n = 0;
    while (s[n] != 0 && s[n] != '/' && s[n] != '\\') ++n;
    return n;
}

// True when the paths may be the same, or one may be a folder on the way to the other.
bool PathsMayMeet(const char* a, const char* b) {
    for (;;) {
        size_t an = PartLength(a);
        size_t bn = PartLength(b);
        if (!PartsMayMeet(a, an, b, bn)) return false;
        a += an;
        b += bn;
        while (*a == '/' || *a == '\\') ++a;
        while (*b == '/' || *b == '\\') ++b;
        if (*a == 0 || *b == 0) return true;
    }
}

}  // namespace

int PoolWorkerCount(int requested) {
    if (requested > 0) return requested < 64 ? requested : 64;
    int n = ProcessorCount();
    return n < kMaxWorkers ? n : kMaxWorkers;
}

bool StartPool(int workers, RetireStep step, void* context) {
    if (workers <= 1) return false;
    // Tables that are built on first use are built now, before any worker uses them.
    uint8_t warm[64] = {};
    static_cast<void>(Crc32Update(0, warm, sizeof warm));
    DecryptBuffer(warm, 0);
    Pool* p = static_cast<Pool*>(HeapAllocate(sizeof(Pool)));
    if (p == nullptr) return false;
    FillBytes(p, 0, sizeof(Pool));
    gPool = p;
    p->workerCount = workers;
    p->ringSize = static_cast<uint64_t>(workers) * kRecordsPerWorker;
    p->records = static_cast<Record*>(HeapAllocate(sizeof(Record) * p->ringSize));
    p->workers = static_cast<Worker*>(HeapAllocate(sizeof(Worker) * workers));
    if (p->records == nullptr || p->workers == nullptr) ExitOnMemoryError();
    FillBytes(p->records, 0, sizeof(Record) * p->ringSize);
    FillBytes(p->workers, 0, sizeof(Worker) * workers);
    p->lock = NewLock();
    p->work = NewSignal();
    p->done = NewSignal();
    p->never = NewSignal();
    p->step = step;
    p->context = context;
    p->mainSink.record = KeepMainLine;
    for (int i = 0; i < workers; ++i) {
        Worker& w = p->workers[i];
        w.sink.record = KeepWorkerLine;
        w.sink.exit = WorkerExit;
        w.engine = NewWorkerEngine(w);
        w.thread = StartThread(WorkerMain, &w);
        if (w.thread == nullptr) ExitOnMemoryError();
    }
    SetErrorExitPrelude(BeforeExit);
    SetQuestionPrelude(ShowEverythingSoFar);
    return true;
}

bool PoolActive() { return gPool != nullptr; }

int FinishPool() {
    Pool* p = gPool;
    if (p == nullptr) return kPoolGoesOn;
    CloseOpen(MemberKind::Lines);
    while (p->ended == kPoolGoesOn && p->head < p->tail) RetireOldest();
    if (p->ended != kPoolGoesOn) Halt(p->ended);
    SetErrorExitPrelude(nullptr);
    SetQuestionPrelude(nullptr);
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
    int end = p->ended;
    FreeLock(p->lock);
    FreeSignal(p->work);
    FreeSignal(p->done);
    FreeSignal(p->never);
    HeapRelease(p->records);
    HeapRelease(p->workers);
    HeapRelease(p);
    gPool = nullptr;
    return end;
}

bool OpenMemberRecord() {
    Pool* p = gPool;
    if (p == nullptr) return true;
    CloseOpen(MemberKind::Lines);
    while (p->ended == kPoolGoesOn && p->tail - p->head >= p->ringSize) RetireOldest();
    if (p->ended != kPoolGoesOn) return false;
    Record& r = p->records[p->tail++ % p->ringSize];
    SetState(r, RecordOpen);
    r.kind = MemberKind::Lines;
    r.marked = false;
    r.exitCode = 0;
    r.keptUsed = 0;
    p->open = &r;
    SetLineSink(&p->mainSink);
    return true;
}

void MarkMemberErrors() {
    if (gPool != nullptr && gPool->open != nullptr)
        Keep(*gPool->open, KeptMark, false, "", nullptr);
}

bool MemberStatus(const char* name, bool skipped) {
    if (gPool == nullptr || gPool->open == nullptr) return ShowFileStatus(name, skipped);
    Keep(*gPool->open, KeptStatus, skipped, "", nullptr);
    return gRunState.cancelState == CancelNone;
}

void CloseMemberRecord(MemberKind kind) {
    if (gPool != nullptr) CloseOpen(kind);
}

void HandOutMember(bool test, bool absent) {
    Pool& p = *gPool;
    Record& r = *p.open;
    const InputBuffer& in = gEngine.input;
    CaptureFields(r.fields);
    r.kind = MemberKind::File;
    r.test = test;
    r.absent = absent;
    r.result = EngineOk;
    r.writeFailed = false;
    r.progress = 0;
    r.mainKept = r.keptUsed;
    CopyBytes(r.buffer, in.buffer, kInputBufferAlloc);
    r.current = in.current - in.buffer;
    r.available = in.available;
    r.bufferPosition = in.bufferPosition;
    r.bufferVolume = in.bufferVolume;
    r.fileVolume = in.multiVolume ? in.currentVolume : -1;
    r.filePosition = in.archiveFile->Tell();
    p.open = nullptr;
    SetLineSink(nullptr);
    TakeLock(p.lock);
    SetState(r, RecordQueued);
    DropLock(p.lock);
    PostSignal(p.work);
}

bool ClearPathFor(const char* name) {
    Pool* p = gPool;
    if (p == nullptr) return true;
    for (uint64_t i = p->head; i < p->tail; ++i) {
        const Record& r = p->records[i % p->ringSize];
        if (&r == p->open || r.kind != MemberKind::File || r.test) continue;
        if (PathsMayMeet(r.fields.nameBuffer, name)) {
            RetireEarlier();
            break;
        }
    }
    return p->ended == kPoolGoesOn;
}

int PoolEnd() { return gPool != nullptr ? gPool->ended : kPoolGoesOn; }
