// bytes.h -- the installer builder's byte buffers: little-endian fields appended and patched,
// whole files read and written, and sizes shown to people.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/little_endian.h"

using Bytes = std::vector<uint8_t>;

inline void Append16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Append32(Bytes& b, uint32_t v) {
    Append16(b, v & 0xFFFF);
    Append16(b, v >> 16);
}
inline void Append64(Bytes& b, uint64_t v) {
    Append32(b, static_cast<uint32_t>(v));
    Append32(b, static_cast<uint32_t>(v >> 32));
}
inline void Set16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Set32(uint8_t* p, uint32_t v) {
    Set16(p, v & 0xFFFF);
    Set16(p + 2, v >> 16);
}
inline void AppendText(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}

// The text without the given characters at its ends.
// One code point appended in UTF-8.
void AppendUtf8(std::string& out, uint32_t c);
std::string TrimCharacters(const std::string& text, const char* characters);

// Whole files; false with *error naming the file and the system's reason.
bool ReadFileBytes(const std::string& path, Bytes* data, std::string* error);
bool WriteFileBytes(const std::string& path, const Bytes& data, std::string* error);
// "12.3 MiB", "512 bytes".
std::string HumanSize(uint64_t bytes);
// The system's reason for the last failed call, after "path: ".
std::string SystemError(const std::string& path);
// The text of a number in a fixed form ("%llu").
std::string Decimal(uint64_t value);
