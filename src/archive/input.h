// input.h -- the engine's buffered reader over the module file and its volumes, the engine
// start and stop, and the open sequence.
#pragma once

#include <cstdint>

void ResetEngine();
int RunArchive();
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
