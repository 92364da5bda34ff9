// zip_builder.h -- a small ZIP writer for hand-built test archives: every header field is a
// member of a record, so a test sets the one it wants wrong and says so beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/test_files.h"

// Little-endian appends.
void Put16(Bytes& out, uint16_t value);
void Put32(Bytes& out, uint32_t value);
void Put64(Bytes& out, uint64_t value);
void PutText(Bytes& out, const std::string& text);

// The ZIP CRC-32 (reflected, polynomial 0xEDB88320), computed here so that expectations never
// come from the code under test.
uint32_t ZipCrc32(const Bytes& data);
uint32_t ZipCrc32(const uint8_t* data, size_t length, uint32_t crc = 0);

// MS-DOS date and time words: date = (year - 1980) << 9 | month << 5 | day, time = hour << 11 |
// minute << 5 | second / 2.
uint16_t DosDate(int year, int month, int day);
uint16_t DosTime(int hour, int minute, int second);

// Deflate data made only of stored blocks (each at most 65535 bytes), for method 8 members
// whose packed bytes a test wants to know exactly.
Bytes DeflateStoredBlocks(const Bytes& plain);

// Traditional ZIP encryption: the 12-byte encryption header (its last byte is checkByte, the
// others come from seed) followed by the encrypted data.
Bytes EncryptTraditional(const std::string& password, const Bytes& packed, uint8_t checkByte,
                         uint32_t seed = 1);

// Extra-field blocks.
Bytes ExtraBlock(uint16_t id, const Bytes& data);
// The AES block 0x9901: vendor version (1 or 2), "AE", strength, the real method.
Bytes AesExtraBlock(uint16_t vendorVersion, uint8_t strength, uint16_t realMethod);

struct ZipMember {
    std::string name;  // stored bytes, both headers (localName overrides the local copy)
    Bytes data;        // packed bytes exactly as stored after the local header
    // The uncompressed bytes that CRC and uncompressed size are computed from; when it is
    // empty and the method is 0 (stored), data is used.
    Bytes plain;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint16_t versionNeeded = 20;
    uint8_t versionMadeBy = 20;  // the ZIP version byte of "version made by"
    uint8_t hostSystem = 0;      // its host byte: 0 MS-DOS, 3 Unix, 10 NTFS, 11 VFAT
    uint16_t dosTime = 0;
    uint16_t dosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint16_t diskStart = 0;
    Bytes localExtra;
    Bytes centralExtra;
    std::string comment;

    // ZIP64: both headers carry 0xFFFFFFFF sizes (and the central one the offset) and an
    // extended-information block with the 8-byte values, put before the extras above.
    bool zip64 = false;

    // Data descriptor: with bit 3 in flags the local header normally holds zeros for CRC and
    // sizes (localZeroWhenDescriptor); writeDescriptor appends the descriptor after the data.
    bool writeDescriptor = false;
    bool descriptorSignature = true;
    bool descriptorZip64 = false;  // 8-byte sizes in the descriptor
    bool localZeroWhenDescriptor = true;

    // Overrides of computed values; unset means "what the data says".
    std::optional<uint32_t> crc;           // both headers and the descriptor
    std::optional<uint32_t> packedSize;    // both headers
    std::optional<uint32_t> unpackedSize;  // both headers
    std::optional<uint32_t> localCrc;
    std::optional<uint32_t> localPackedSize;
    std::optional<uint32_t> localUnpackedSize;
    std::optional<uint16_t> localFlags;
    std::optional<uint16_t> localMethod;
    std::optional<uint16_t> localDosTime;
    std::optional<uint16_t> localDosDate;
    std::optional<std::string> localName;
    std::optional<uint16_t> nameLength;   // both headers' length field
    std::optional<uint32_t> localOffset;  // the central header's offset field
    bool omitLocalHeader = false;         // no local header and no data at all
};

struct ZipArchive {
    // Bytes in front of the archive: the stand-in for the program's own code.
    Bytes prefix;
    // Offsets count from the file's start (as after zip -A) instead of the archive's start.
    bool offsetsFromFileStart = false;
    std::vector<ZipMember> members;

    // End record fields; unset means the true value.
    std::optional<uint16_t> thisDisk;
    std::optional<uint16_t> centralDisk;
    std::optional<uint16_t> entriesOnDisk;
    std::optional<uint16_t> totalEntries;  // also sets entriesOnDisk unless that is set
    std::optional<uint32_t> centralSize;
    std::optional<uint32_t> centralOffset;
    std::optional<uint16_t> commentLength;
    std::string comment;

    // Bytes written between the last central header and the (ZIP64) end records.
    Bytes afterDirectory;

    // A ZIP64 end record and locator before the end record. zip64Markers puts 0xFFFF and
    // 0xFFFFFFFF in the end record so that a reader must take the values from the ZIP64 one.
    bool zip64End = false;
    bool zip64Markers = true;
    bool omitEndRecord = false;
    // Bytes after the end record and its comment.
    Bytes trailer;
};

// Where the parts landed, as offsets in the returned bytes (prefix included).
struct ZipLayout {
    std::vector<size_t> localHeaders;
    size_t centralDirectory = 0;
    size_t centralSize = 0;
    size_t zip64EndRecord = 0;  // 0 when none
    size_t endRecord = 0;
};

Bytes BuildZip(const ZipArchive& archive, ZipLayout* layout = nullptr);

// Convenience: a stored member with the given name and text.
ZipMember StoredMember(const std::string& name, const std::string& text);
