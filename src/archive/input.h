// input.h -- the engine's buffered reader over the module file and its volumes.
#pragma once

#include <cstdint>

#include "archive/engine_state.h"

// Positions and sizes from the records added modulo 2^64: ZIP64 fields reach 2^64 - 1, and a
// sum they cannot describe must fail the position checks instead of overflowing.
inline int64_t WrappingAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrappingNegate(int64_t a) {
    return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
}

// The reader's file names from now on: the archive's, as the request names it.
void UseArchiveName(EngineState& engine);
// Opens the archive the request names; 1, with the open error shown, when it will not open.
[[nodiscard]] int OpenArchiveFile(EngineState& engine);
void CloseArchiveFile(EngineState& engine);
uint32_t ReadWithVolumes(EngineState& engine, uint8_t* destination, uint32_t count);
uint32_t ReadBlock(EngineState& engine, void* destination, uint32_t count);
// 0..255, or -1 at the end of the member's data. Callers take bytes straight from the buffer
// while available stays non-negative after the decrement, and call this only when it went
// negative.
int ReadByte(EngineState& engine);
[[nodiscard]] EngineResult SeekArchive(EngineState& engine, int64_t offset);
// Loads the block holding absolute position p of the open file (continuing into the next volume)
// and points the reader at p. False when nothing could be read there.
[[nodiscard]] bool PositionReader(EngineState& engine, int64_t p);
// A place in the archive to come back to after reading elsewhere: the volume the loaded block
// starts in, and where.
struct ReaderMark {
    int32_t volume;
    int64_t blockPosition;
    int64_t offset;
    int64_t available;
};
[[nodiscard]] ReaderMark MarkReader(EngineState& engine);
// Loads the marked block again, from the volume it was read from, and points the reader where
// the mark was taken; with the volume gone the run stops and nothing is left to read.
void RestoreReader(EngineState& engine, const ReaderMark& mark);
// Passes over count bytes; in a split archive it reads through them, since they may run on
// into the next volume.
void SkipBytes(EngineState& engine, int64_t count);
void LimitToMember(EngineState& engine);
void ReleaseMemberLimit(EngineState& engine);
// The name of the file that holds the given disk (not the last one) into the reader's file
// names: name.zNN beside the module file, narrow and wide.
void VolumeName(EngineState& engine, int disk);
// Closes the open file and opens the one that holds the given disk: name.zNN beside the module
// file, or the module file itself for the last disk (positioned where the archive begins).
// A volume that cannot be opened stops the run with a fatal error that names it: false.
bool OpenVolume(EngineState& engine, int disk);
// Points the open file at position of the file that holds the given volume (-1: the archive
// file as named), opening that file first unless it is open already. A worker's reader starts
// this way where the main thread's stood, with the reader's buffer copied from it. False, with
// the run stopped, when the file will not open or the position cannot be reached.
bool OpenReaderAt(EngineState& engine, int32_t volume, int64_t position);
// The length of the file that holds the given disk; a missing one stops the run as above: -1.
int64_t VolumeLength(EngineState& engine, int disk);
// The correction for offsets in the open file: prefixLength in the module file, 0 in a
// volume file, whose offsets count from its own start.
int64_t VolumePrefix(EngineState& engine);
