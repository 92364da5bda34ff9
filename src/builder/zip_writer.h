// zip_writer.h -- the records of the archive: local headers before each member's data, the
// central directory and the end records, with ZIP64 fields only where a value needs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/bytes.h"
#include "builder/members.h"
#include "builder/volumes.h"

// The records' signatures, as little-endian words.
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kMethodLzma = 14;
// General-purpose flag bit 1 of an LZMA member: its stream ends with the end marker.
constexpr uint16_t kFlagLzmaEndMarker = 0x0002;

// What the central header of a member needs.
struct WrittenMember {
    std::string name;
    bool isFolder = false;
    uint32_t mode = 0;
    uint32_t dosDateTime = 0;  // date in the high half
    // The modification time in Unix seconds for the extended-timestamp field of both headers;
    // a time that field cannot hold (before 1901 or after 2038) leaves it out.
    int64_t modified = 0;
    uint16_t method = kMethodStored;
    uint32_t crc = 0;
    uint64_t packed = 0;
    uint64_t unpacked = 0;
    uint32_t disk = 0;
    uint64_t offset = 0;      // of the local header on its volume
    bool zip64Local = false;  // the local header carries both sizes in a ZIP64 field
    // Encrypted: by AES of this strength (1 AES-128, 3 AES-256; the headers then say method 99
    // and the AES block the real one, and no CRC is stored), or with 0 by the traditional cipher.
    bool encrypted = false;
    uint8_t aesStrength = 0;
};

// The MS-DOS date and time of a moment taken in local time, as Info-ZIP stores it: rounded up
// to an even second, held to 1980..2107.
uint32_t DosDateTime(int64_t seconds);

class ZipWriter {
  public:
    explicit ZipWriter(VolumeWriter& out) : out_(out) {}
    // The local header. When the packed size is not known yet (a member packed in pieces),
    // mayReachZip64 says whether it could reach 4 GiB, and EndMember patches the header.
    bool BeginMember(const Member& member, uint16_t method, uint32_t crc, uint64_t packed,
                     bool sizesKnown, bool mayReachZip64);
    // The members' files from now on are encrypted so (folders never are).
    void EncryptFiles(bool encrypted, uint8_t aesStrength) {
        encrypted_ = encrypted;
        aesStrength_ = aesStrength;
    }
    bool WriteData(const void* data, size_t count) { return out_.Write(data, count); }
    bool EndMember(uint32_t crc, uint64_t packed);
    // The central directory and the end records; comment is the installation script.
    bool Finish(const Bytes& comment);
    const std::vector<WrittenMember>& Members() const { return written_; }
    const std::string& Error() const { return out_.Error().empty() ? error_ : out_.Error(); }

  private:
    VolumeWriter& out_;
    std::vector<WrittenMember> written_;
    bool patchPending_ = false;
    bool encrypted_ = false;
    uint8_t aesStrength_ = 0;
    std::string error_;
};

// The bytes of the records, for the writer and for tests that read them back.
Bytes LocalHeader(const WrittenMember& member);
Bytes CentralHeader(const WrittenMember& member);
