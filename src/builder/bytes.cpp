// bytes.cpp -- whole-file reads and writes and the size and error texts of the builder.
#include "builder/bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Moves whole files between disk and memory and makes the texts the builder prints about sizes,
// numbers and failed calls. The two file functions return false on failure and take the reason
// from SystemError, which reads errno at that moment. ReadFileBytes replaces what the buffer held,
// and WriteFileBytes replaces what the file held.
bool ReadFileBytes(const std::string& path, Bytes* data, std::string* error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = SystemError(path);
        return false;
    }
    data->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        data->insert(data->end(), buffer, buffer + n);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) *error = SystemError(path);
    return !failed;
}

bool WriteFileBytes(const std::string& path, const Bytes& data, std::string* error) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = SystemError(path);
        return false;
    }
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may reach the system only here.
    ok = fclose(file) == 0 && ok;
    if (!ok) *error = SystemError(path);
    return ok;
}

std::string HumanSize(uint64_t bytes) {
    char text[32];
    if (bytes < 1024) {
        snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    } else if (bytes < 1024 * 1024) {
        snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    } else if (bytes < 1024ull * 1024 * 1024) {
        snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024));
    } else {
        snprintf(text, sizeof text, "%.2f GiB", bytes / (1024.0 * 1024 * 1024));
    }
    return text;
}

std::string SystemError(const std::string& path) { return path + ": " + strerror(errno); }

std::string Decimal(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}

std::string TrimCharacters(const std::string& text, const char* characters) {
    size_t begin = text.find_first_not_of(characters);
    if (begin == std::string::npos) return "";
    // For "  a b " and a blank, begin is 2 and the last kept index 4, so 4 - 2 + 1 = 3 characters
    // remain.
    return text.substr(begin, text.find_last_not_of(characters) - begin + 1);
}

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
