// input.h -- the engine's buffered reader over the module file and its volumes, the engine
// start and stop, and the open sequence.
#pragma once

#include <cstdint>

// Positions and sizes from the records added modulo 2^64: ZIP64 fields reach 2^64 - 1, and a
// sum they cannot describe must fail the position checks instead of overflowing.
inline int64_t WrappingAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrappingNegate(int64_t a) {
    return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
}

void ResetEngine();
int RunArchive();
// What a run holds until its end: the password state and the input buffer. RunArchive
// releases them itself.
void ReleaseRunBuffers();
int OpenArchive();
int OpenArchiveFile();
void CloseArchiveFile();
uint32_t ReadWithVolumes(uint8_t* destination, uint32_t count);
uint32_t ReadBlock(void* destination, uint32_t count);
// 0..255, or -1 at the end of the member's data. Callers take bytes straight from the buffer
// while available stays non-negative after the decrement, and call this only when it went
// negative.
int ReadByte();
int SeekArchive(int64_t offset);
void SkipBytes(int64_t count);
void LimitToMember();
void ReleaseMemberLimit();
void VolumeName(int disk);
// Closes the open file and opens the one that holds the given disk: name.zNN beside the module
// file, or the module file itself for the last disk (positioned where the archive begins).
// 0, or 1 when it cannot be opened (reported).
int OpenVolume(int disk);
// The correction for offsets in the open file: prefixLength in the module file, 0 in a
// volume file, whose offsets count from its own start.
int64_t VolumePrefix();
