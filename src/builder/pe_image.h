// pe_image.h -- the parts of a PE image the builder reads and changes: headers, sections, data
// directories, the resource tree, and the image checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/bytes.h"

constexpr int kDirectoryResources = 2;
constexpr int kDirectorySecurity = 4;

struct PeSection {
    std::string name;
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
};

struct PeImage {
    uint32_t peOffset = 0;
    uint32_t optionalOffset = 0;
    uint16_t optionalSize = 0;
    bool plus = false;  // PE32+
    uint32_t directoryOffset = 0;
    uint32_t directoryCount = 0;
    uint32_t sectionTableOffset = 0;
    uint32_t fileAlignment = 0;
    uint32_t sectionAlignment = 0;
    uint32_t sizeOfHeaders = 0;
    uint32_t checksumOffset = 0;
    std::vector<PeSection> sections;

    // False with *error for anything but a well-formed PE image.
    bool Parse(const Bytes& file, std::string* error);
    bool Directory(const Bytes& file, int index, uint32_t* address, uint32_t* size) const;
    // The file offset of size bytes at a virtual address, when a section holds them.
    bool Locate(uint32_t rva, uint32_t size, size_t* offset) const;
    // The end of the image's sections in the file: what follows is appended data.
    uint64_t ImageEnd() const;
};

// A resource's type or name: a number, or a name (UTF-16, as stored).
struct ResourceId {
    uint16_t id = 0;
    std::u16string name;
    bool IsName() const { return !name.empty(); }
    static ResourceId Number(uint16_t n) {
        ResourceId r;
        r.id = n;
        return r;
    }
    static ResourceId Named(const std::string& ascii);
    // Names before numbers, names by their code units, numbers ascending: the order of the
    // entries in a resource directory.
    bool operator<(const ResourceId& other) const;
    bool operator==(const ResourceId& other) const { return id == other.id && name == other.name; }
    std::string Text() const;  // "STARTDLG" or "#5"
};

struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    uint32_t codepage = 0;
    Bytes data;
};

constexpr uint16_t kTypeIcon = 3;
constexpr uint16_t kTypeString = 6;
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeGroupIcon = 14;
constexpr uint16_t kTypeVersion = 16;

bool ReadResources(const Bytes& file, const PeImage& image, std::vector<Resource>* resources,
                   std::string* error);
// Puts the resources into a new section at the end of the image and points the resource
// directory at it; the section table, the image size and the checksum follow. The old
// section stays where it is, renamed, no longer referenced.
bool ReplaceResources(Bytes* file, const std::vector<Resource>& resources, std::string* error);
// The PE checksum of a whole file: 16-bit words summed with their carries, plus the length,
// the checksum field itself counted as zero.
uint32_t PeChecksum(const Bytes& file, uint32_t checksumOffset);
// UTF-16 to UTF-8 and back, for resource texts.
std::string Utf8FromUtf16(const std::u16string& text);
std::u16string Utf16FromUtf8(const std::string& text);
