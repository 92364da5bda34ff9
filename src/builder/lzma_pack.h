// lzma_pack.h -- one member's LZMA data (ZIP method 14) with liblzma's raw LZMA1 encoder: the
// member header (encoder version, property size, the five property bytes), then the stream with
// its end marker. The file is read in pieces, so that only the packed bytes are held whole.
#pragma once

#include <cstdint>
#include <string>

#include "builder/bytes.h"

// The memory the encoder takes for a member of size bytes at a level (1..12).
uint64_t LzmaEncoderMemory(uint64_t size, int level);

// Packs the first length bytes of the open file fd at a level (1..12: liblzma's presets 1..9,
// 10..12 its extreme 9) into out, with the CRC-32 of the bytes read. A file that ends earlier or
// goes on beyond length fails with "the file changed while it was packed".
bool LzmaPackFile(int fd, const std::string& name, uint64_t length, int level, Bytes* out,
                  uint32_t* crc, std::string* error);
