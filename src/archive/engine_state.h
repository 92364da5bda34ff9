// engine_state.h -- the archive engine's state: the record every function of the archive and
// extract layers is handed by reference, cleared by ResetEngine at the start of every run. A run
// reads its archive with one on the main thread; each extraction worker has one of its own. With
// it, the engine's results, the central and local headers as read, and the archive's facts that
// every reader of one run shares. The request the run answers is request.h.
#pragma once

#include <cstdint>

#include "archive/exact_times.h"
#include "archive/request.h"
#include "platform/aes.h"
#include "platform/base.h"
#include "platform/containers.h"
#include "platform/file.h"
#include "platform/sha1.h"
#include "run/run_state.h"

constexpr uint32_t kInputBufferSize = 8192;
// The 4 bytes after the input area take the 3-byte carry of the backward signature searches.
constexpr uint32_t kInputBufferAlloc = kInputBufferSize + 4;
// The window is 64 KiB for both methods: Deflate64 reaches that far back, and one size lets
// the output step always see whole windows.
constexpr uint32_t kWindowSize = 65536;
constexpr int kBatchSize = 64;

// Bits of CentralEntry::entryFlags.
constexpr uint32_t kEntryEncrypted = 1u << 0;
constexpr uint32_t kEntryDataDescriptor = 1u << 1;
constexpr uint32_t kEntryVolumeLabel = 1u << 3;

// The engine's outcome codes; a run keeps the largest one it met.
enum EngineResult : int32_t {
    EngineOk = 0,
    EngineWarning = 1,
    EngineDamagedData = 2,
    EngineDamagedArchive = 3,
    EngineNoBufferMemory = 4,
    EngineNoPasswordMemory = 5,
    EngineCannotOpen = 9,
    EngineNothingSelected = 11,
    EngineWriteFailed = 50,
    EngineEndOfData = 51,
    EngineCreateFailed = 52,
    EngineArchiveIsFolder = 76,
    EngineSomeRefused = 81,
    EngineAllWrongPassword = 82,
    // An error the run cannot go on from stopped it; the error state holds its code.
    EngineStopped = 83,
    // A worker's finding for one member, which the driver counts as a wrong password: never a
    // run's result.
    EngineWrongPassword = 84,
};

struct CentralEntry {
    int64_t localOffset;
    int64_t packedSize;
    int64_t unpackedSize;
    uint32_t crc;
    uint32_t hostSystem;  // limited to at most 18
    uint32_t diskNumber;
    uint32_t attributes;
    uint32_t entryFlags;
    // What the central header decides for the member; the local header must agree.
    uint16_t method;
    uint16_t flags;
    // The file type and permission bits of a member from a Unix host, else 0.
    uint32_t unixMode;
    // The times of the central header's extra fields, where it has them.
    ExactTimes times;
    // An AES-encrypted member's strength (1 to 3) as its central header gives it, else 0; and
    // whether its CRC is stored and checked (the block's vendor version 1).
    uint8_t aesStrength;
    bool aesCrcPresent;
};

// What an AES-encrypted member stores before its data.
struct AesHeader {
    uint8_t salt[16];
    uint8_t verifier[2];
};

// An AES-encrypted member's keys once its password fitted: its reader decrypts and
// authenticates with them.
struct AesMemberKeys {
    AesHeader header;
    AesCounterMode cipher;
    HmacSha1 mac;
    bool active;
};

// The member's data already decrypted, from another thread that reads them ahead, in place of
// the archive file.
struct InputFeed {
    // Up to count bytes; 0 when the feed has no more. The reader then reads on from position
    // itself, decrypting with keys: from the member's end, or from where the feed stopped short
    // (a failed read, which the reader then meets and reports as its own).
    uint32_t (*take)(InputFeed* feed, uint8_t* destination, uint32_t count);
    int64_t position;  // in the archive file, of the next byte
    uint32_t keys[3];
};

struct EngineState;
struct ExtractSettings;

struct InputBuffer {
    uint8_t* buffer;  // kInputBufferAlloc bytes
    uint8_t* current;
    int64_t available;
    int64_t bufferPosition;
    // The volume whose file bufferPosition counts in: the loaded block starts there, and may
    // run on into the next volume.
    int32_t bufferVolume;
    File* archiveFile;
    InputFeed* feed;  // null: blocks come from archiveFile
    int64_t prefixLength;
    int64_t packedLeft;
    int64_t unpackedSize;
    int64_t heldBack;
    uint8_t* heldBackStart;
    int32_t currentVolume;
    uint8_t* extraBuffer;
    CentralEntry* currentEntry;
    // The front end's question for the member being opened (extract/open.cpp fills it): true
    // with a password in buffer, false when none was given (an empty or cancelled answer).
    bool (*askPassword)(EngineState& engine, char* buffer);
};

struct EndRecord {
    uint16_t thisDisk;
    uint16_t centralDisk;
    uint64_t entriesOnDisk;
    uint64_t totalEntries;
    uint64_t centralSize;
    uint64_t centralOffset;
    uint16_t commentLength;
    int64_t endRecordPosition;
    int64_t centralEnd;
};

struct CentralHeader {
    uint8_t versionMadeBy;
    uint8_t hostSystem;
    uint8_t versionNeeded;
    uint8_t versionNeededHigh;
    uint16_t flags;
    uint16_t method;
    uint16_t dosTime;
    uint16_t dosDate;
    uint32_t crc;
    uint64_t packedSize;
    uint64_t unpackedSize;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t commentLength;
    uint16_t diskStart;
    uint16_t internalAttributes;
    uint32_t externalAttributes;
    uint64_t localOffset;
};

struct LocalHeader {
    uint16_t flags;
    uint16_t method;
    uint16_t dosTime;
    uint16_t dosDate;
    uint32_t crc;
    uint64_t packedSize;
    uint64_t unpackedSize;
    uint16_t nameLength;
    uint16_t extraLength;
};

// Where the member's bytes go. A file that already exists is not touched until the new data
// have passed every check: they are written under a temporary name beside it, which then
// replaces it.
struct OutputTarget {
    char name[kPathSize];  // the name the member is extracted as
    WideChar wideName[kPathSize];
    bool replacing;
    char tempName[kPathSize];
    WideChar tempWideName[kPathSize];
};

// What the open sequence finds out about the archive: written while it opens the archive, read
// only from then on, by the main thread's engine state and every worker's through the same
// reference.
struct ArchiveFacts {
    // What to do, with which archive: the run's request (gExtractSettings).
    const ExtractSettings* request;
    EndRecord end;
    // Record signatures, assembled at engine start so that the program's own file never holds
    // them (the end-record search scans that file).
    uint8_t localSignature[4];
    uint8_t centralSignature[4];
    uint8_t endSignature[4];  // becomes the ZIP64 end signature when the archive needs it
    // The module file's own names, kept when the archive is opened: the last disk of a split
    // archive is the module file itself, whatever the volumes beside it are called.
    char moduleName[kPathSize];
    WideChar moduleNameWide[kPathSize];
    // Where the archive's data end in the module file (before a certificate table).
    int64_t archiveSize;
    bool multiVolume;
};

struct EngineState {
    const ArchiveFacts* archive;
    InputBuffer input;
    // The names the reader opens its files under: the archive's as the request gives them,
    // then each volume's as the reader goes on into it.
    char volumeName[kPathSize];
    WideChar volumeNameWide[kPathSize];
    CentralHeader central;
    LocalHeader local;
    CentralEntry placeholderEntry;

    char nameBuffer[kPathSize];
    char displayName[kPathSize];
    WideChar outputWideName[kPathSize];
    // The member is AES-encrypted: its extra block, as the header just read gives it.
    bool aesEntry;
    bool aesCrcPresent;
    uint8_t aesStrength;
    // Method 99 without a sound AES block (its vendor, version or strength unknown, or none).
    bool aesDamaged;
    AesMemberKeys aes;

    // Member pipeline.
    uint8_t outputWindow[kWindowSize];  // shared with the decoder
    uint32_t windowFill;
    uint32_t crcRegister;
    RawFile* outputFile;
    int32_t writeFailed;
    // The output step the decoder and the stored copy hand each window to; WriteOutput unless
    // a test captures the output.
    int (*outputStep)(EngineState& engine, const uint8_t* data, uint32_t count);

    // Traditional decryption.
    uint32_t keys[3];
    char* heldPassword;  // 129-byte heap buffer or null
    bool passwordFixed;
    // The held password fitted an AES member's verifier: with workers, the keys of the members
    // that follow are derived by the worker that takes each one.
    bool aesPasswordFitted;
    // The member's bytes already in the buffer when its password fits are left encrypted, for
    // the worker that takes the member to decrypt (the main thread's, while a pool runs).
    bool deferBufferedDecrypt;

    // An extraction worker's: the pool's stop flag, which ends the member it works on. Null on
    // the main thread, where the user's cancel does that.
    const int32_t* stopFlag;
    // A worker's: where it leaves the packed bytes of its member it has taken so far, which
    // the main thread shows as progress.
    uint64_t* progress;
    OutputTarget target;
};

// True on an extraction worker, which leaves progress, messages and lines to the main thread.
inline bool OnWorker(const EngineState& engine) { return engine.stopFlag != nullptr; }
// The member being decoded is to be given up: the run was cancelled, or the pool stopped.
inline bool MemberCancelled(const EngineState& engine) {
    if (OnWorker(engine)) return __atomic_load_n(engine.stopFlag, __ATOMIC_RELAXED) != 0;
    return !RunGoesOn();
}
