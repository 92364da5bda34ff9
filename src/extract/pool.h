// pool.h -- the extraction's worker pool. The main thread walks the directory, takes every
// decision and asks every question; each member's reading, decoding, checking and writing goes
// to a worker. Every member's lines (status, errors) are kept with its record and shown on the
// main thread in member order, with its outcome, so that a run shows what it shows with one
// thread. Without a pool (one thread) every call below does what the inline run does.
#pragma once

#include <cstdint>

#include "archive/engine_state.h"

// What the main thread decided about a member whose record it closes.
enum class MemberKind : uint8_t { Lines, Folder, FolderFailed, Skipped, Failed, File };

// How an extraction pass ends: it goes on (and at last ends) as Done until the run is
// cancelled or a member's file cannot be written in full.
enum class PassEnd { Done, Cancelled, WriteFailed };

// What a member's outcome is told by: its names and the header values its line and its log
// record give. On one thread they are the engine state's current member (MemberViewOf); in the
// pool, the record's, as the main thread handed the member out.
struct MemberView {
    const char* name;  // the output name
    const char* displayName;
    const WideChar* wideName;  // the output name's wide form; empty when none
    const CentralEntry* entry;
    const LocalHeader* local;
    int64_t unpackedSize;
};
MemberView MemberViewOf(const EngineState& engine);

// A member given back to the driver in order, with the view of it the record kept.
struct RetiredMember {
    MemberKind kind;
    bool test;
    bool absent;
    EngineResult result;
    bool writeFailed;
    uint32_t errorsBefore;  // the error count where the member's outcome counts from
    MemberView view;
};
// Returns PassEnd::Done, or the pass end the member brings (a write failure).
using RetireStep = PassEnd (*)(void* context, const RetiredMember& member);

// The worker count of a run: the request's, or 0 for the machine's processors, at most 8.
int PoolWorkerCount(int requested);
// Starts the pool for an ExtractArchive call; false (and nothing started) for one worker.
bool StartPool(EngineState& engine, int workers, RetireStep step, void* context);
bool PoolActive();
// False while the main thread has created the files of many members no worker has taken yet:
// the next member's file is then left to its worker.
bool MayCreateAhead();
// Retires every member, stops the threads and frees the pool; the pass end a member brought.
PassEnd FinishPool();

// The record of a member the main thread prepares: it keeps the member's lines (the line sink
// of the main thread points at it while it is open) and, once closed or handed out, what
// retiring it in order does. Null without a pool, where every call below does what the inline
// run does; a record the pool has since given up (retiring an earlier member ended the pass)
// takes no more lines or outcome.
struct MemberRecord;

// Opens the record of the next member in *record (closing the last one's as lines only, if
// still open); false when retiring an earlier member ended the pass (PassEndSoFar says how).
bool OpenMemberRecord(MemberRecord** record);
// The error count the member's outcome starts from is taken here.
void MarkMemberErrors(MemberRecord* record);
// ShowFileStatus, kept with the record.
bool MemberStatus(MemberRecord* record, const char* name, bool skipped);
// Closes the record of a member that the main thread finished.
void CloseMemberRecord(MemberRecord* record, MemberKind kind);
// Hands the member prepared in the engine state to a worker (extract, or test when test).
void HandOutMember(MemberRecord* record, bool test, bool absent);
// Retires the members in flight first when one of them may touch the same file or folder as
// name (the same path, or one a folder of the other). False when that ended the pass.
bool ClearPathFor(const char* name);
// How retiring the members so far ended the pass: PassEnd::Done while it goes on.
PassEnd PassEndSoFar();
