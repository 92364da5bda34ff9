// crc32.h -- the ZIP CRC-32 (reflected, polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>

void BuildCrcTable();
// No inversion inside: start with 0xFFFFFFFF and complement the final value.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);
// One table step over one byte, as the key schedule of the traditional cipher uses it.
uint32_t Crc32Step(uint32_t crc, uint8_t byte);
// The byte table behind Crc32Step (256 entries, built on first use), for loops that take one
// step per byte themselves.
const uint32_t* Crc32ByteTable();
