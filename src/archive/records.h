// records.h -- facts about the archive's records that the reader, the directory walk and the
// member pipeline share: the signatures, the general-purpose flags, the host systems, the DOS
// time of a header, and the one line every damaged record reports.
#pragma once

#include <cstdint>

// General-purpose flag: the name and comment are UTF-8.
constexpr uint16_t kFlagUtf8 = 0x0800;
// General-purpose flag: the member's data are encrypted.
constexpr uint16_t kFlagEncrypted = 0x0001;

// Puts the local, central and end signatures into the archive's facts. They are assembled at run
// time, so that the program's own file never holds them (the end-record search scans it).
struct ArchiveFacts;
void BuildSignatures(ArchiveFacts& archive);
bool IsSignature(const uint8_t* bytes, const uint8_t* signature);
// The plain signature test for callers without an engine: "PK" and the two given bytes.
bool IsRecordSignature(const uint8_t* bytes, uint8_t third, uint8_t fourth);

// Hosts whose names and attributes follow DOS rules (FAT, HPFS, NTFS, VFAT).
inline bool IsDosLikeHost(uint32_t host) {
    return host == 0 || host == 6 || host == 11 || host == 14;
}
// Hosts whose external attributes are DOS attributes the member may carry over (FAT, NTFS).
inline bool HostHasDosAttributes(uint32_t host) { return host == 0 || host == 11; }

// Date in the high 16 bits, time in the low, as the headers split them.
inline uint32_t DosDateTime(uint16_t date, uint16_t time) {
    return (static_cast<uint32_t>(date) << 16) | time;
}

// "The archive is corrupt" as an error line.
void ReportCorrupt();
