// zip_writer.cpp -- local and central headers, the ZIP64 end record and its locator, the end
// record with the script as its comment. Fields carry nothing of the machine that built the
// archive: no owners, no access times, made on Unix so that the mode bits are read.
#include "builder/zip_writer.h"

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

#include "archive/records.h"
#include "builder/members.h"

namespace {

// Version 3.0 of the format, on Unix: the high half of the external attributes is st_mode.
constexpr uint16_t kMadeBy = (3 << 8) | 30;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kTimestampExtraId = 0x5455;
constexpr uint16_t kTimestampSize = 9;  // with its id and size
constexpr uint16_t kAesExtraId = 0x9901;
constexpr uint16_t kAesMethod = 99;
constexpr uint32_t kAesBlockSize = 4 + 7;
constexpr uint32_t kMarker32 = 0xFFFFFFFFu;
constexpr uint32_t kMarker16 = 0xFFFF;
constexpr uint64_t kZip64EndSize = 56;
constexpr uint64_t kLocatorSize = 20;
constexpr uint64_t kEndSize = 22;

// Version needed: 1.0 stored data and folders, 2.0 Deflate and the traditional cipher, 4.5
// ZIP64 fields, 5.1 AES, 6.3 LZMA.
uint16_t VersionNeeded(const WrittenMember& m, bool zip64) {
    if (m.method == kMethodLzma) return 63;
    if (m.aesStrength != 0) return 51;
    if (m.encrypted && !zip64) return 20;
    if (zip64) return 45;
    return m.method == kMethodDeflated ? 20 : 10;
}

struct CentralZip64 {
    bool unpacked, packed, offset, disk;
    bool Any() const { return unpacked || packed || offset || disk; }
};

CentralZip64 CentralFields(const WrittenMember& m) {
    return {m.unpacked >= kMarker32, m.packed >= kMarker32, m.offset >= kMarker32,
            m.disk >= kMarker16};
}

// The fields both headers have in the same order: version needed, flags, method, time, date,
// CRC.
void AppendSharedFields(Bytes& b, const WrittenMember& m) {
    Append16(b, VersionNeeded(m, m.zip64Local || CentralFields(m).Any()));
    // The LZMA streams of this writer always end with the end marker.
    Append16(b, (!IsAsciiText(m.name) ? kFlagUtf8 : 0) |
                    (m.method == kMethodLzma ? kFlagLzmaEndMarker : 0) |
                    (m.encrypted ? kFlagEncrypted : 0));
    Append16(b, m.aesStrength != 0 ? kAesMethod : m.method);
    Append16(b, m.dosDateTime & 0xFFFF);
    Append16(b, m.dosDateTime >> 16);
    // The second version of the AES block stores no CRC: the authentication code checks the
    // data, and a CRC of the plain data would tell something of them.
    Append32(b, m.aesStrength != 0 ? 0 : m.crc);
}

// The AES block: its second version, "AE", the strength, the real method.
void AppendAesBlock(Bytes& b, const WrittenMember& m) {
    if (m.aesStrength == 0) return;
    Append16(b, kAesExtraId);
    Append16(b, 7);
    Append16(b, 2);
    AppendText(b, "AE");
    b.push_back(m.aesStrength);
    Append16(b, m.method);
}

bool HasTimestamp(const WrittenMember& m) {
    return m.modified >= INT32_MIN && m.modified <= INT32_MAX;
}

// The extended timestamp with the modification time only (flag bit 0), in both headers as
// Info-ZIP's zip writes its central one: the exact second, which the DOS time rounds to two.
void AppendTimestamp(Bytes& b, const WrittenMember& m) {
    if (!HasTimestamp(m)) return;
    Append16(b, kTimestampExtraId);
    Append16(b, 5);
    b.push_back(1);
    Append32(b, static_cast<uint32_t>(static_cast<int32_t>(m.modified)));
}

}  // namespace

uint32_t DosDateTime(int64_t seconds) {
    time_t even = static_cast<time_t>((seconds + 1) & ~int64_t{1});
    struct tm t;
    if (localtime_r(&even, &t) == nullptr || t.tm_year < 80) return (1 << 5 | 1) << 16;
    if (t.tm_year > 207) return ((127u << 9 | 12 << 5 | 31) << 16) | (23 << 11 | 59 << 5 | 29);
    uint32_t date = static_cast<uint32_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    uint32_t time = static_cast<uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    return date << 16 | time;
}

Bytes LocalHeader(const WrittenMember& m) {
    Bytes b;
    Append32(b, kLocalSignature);
    AppendSharedFields(b, m);
    Append32(b, m.zip64Local ? kMarker32 : static_cast<uint32_t>(m.packed));
    Append32(b, m.zip64Local ? kMarker32 : static_cast<uint32_t>(m.unpacked));
    Append16(b, static_cast<uint32_t>(m.name.size()));
    Append16(b, (m.zip64Local ? 20 : 0) + (HasTimestamp(m) ? kTimestampSize : 0) +
                    (m.aesStrength != 0 ? kAesBlockSize : 0));
    AppendText(b, m.name);
    if (m.zip64Local) {
        // In a local header the ZIP64 field holds both sizes, the original one first.
        Append16(b, kZip64ExtraId);
        Append16(b, 16);
        Append64(b, m.unpacked);
        Append64(b, m.packed);
    }
    AppendTimestamp(b, m);
    AppendAesBlock(b, m);
    return b;
}

Bytes CentralHeader(const WrittenMember& m) {
    CentralZip64 z = CentralFields(m);
    Bytes extra;
    if (z.Any()) {
        // Only the values whose fields hold the marker, in this order.
        Append16(extra, kZip64ExtraId);
        Append16(extra, (z.unpacked + z.packed + z.offset) * 8 + z.disk * 4);
        if (z.unpacked) Append64(extra, m.unpacked);
        if (z.packed) Append64(extra, m.packed);
        if (z.offset) Append64(extra, m.offset);
        if (z.disk) Append32(extra, m.disk);
    }
    AppendTimestamp(extra, m);
    AppendAesBlock(extra, m);
    // MS-DOS attributes in the low byte for the readers that look there: folder, read-only.
    uint32_t dosAttributes = (m.isFolder ? 0x10 : 0) | ((m.mode & S_IWUSR) == 0 ? 0x01 : 0);
    Bytes b;
    Append32(b, kCentralSignature);
    Append16(b, kMadeBy);
    AppendSharedFields(b, m);
    Append32(b, z.packed ? kMarker32 : static_cast<uint32_t>(m.packed));
    Append32(b, z.unpacked ? kMarker32 : static_cast<uint32_t>(m.unpacked));
    Append16(b, static_cast<uint32_t>(m.name.size()));
    Append16(b, static_cast<uint32_t>(extra.size()));
    Append16(b, 0);  // comment
    Append16(b, z.disk ? kMarker16 : m.disk);
    Append16(b, 0);  // internal attributes
    Append32(b, m.mode << 16 | dosAttributes);
    Append32(b, z.offset ? kMarker32 : static_cast<uint32_t>(m.offset));
    AppendText(b, m.name);
    b.insert(b.end(), extra.begin(), extra.end());
    return b;
}

bool ZipWriter::BeginMember(const Member& member, uint16_t method, uint32_t crc, uint64_t packed,
                            bool sizesKnown, bool mayReachZip64) {
    WrittenMember m;
    m.name = member.name;
    m.isFolder = member.isFolder;
    m.mode = member.mode;
    m.dosDateTime = DosDateTime(member.modified);
    m.modified = member.modified;
    m.method = method;
    m.crc = crc;
    m.packed = packed;
    m.unpacked = member.size;
    m.zip64Local =
        member.size >= kMarker32 || packed >= kMarker32 || (!sizesKnown && mayReachZip64);
    if (!member.isFolder) {
        m.encrypted = encrypted_;
        m.aesStrength = aesStrength_;
    }
    Bytes header = LocalHeader(m);
    if (!out_.Reserve(header.size())) return false;
    m.disk = out_.Disk();
    m.offset = out_.Position();
    written_.push_back(m);
    patchPending_ = !sizesKnown;
    return out_.Write(header.data(), header.size());
}

bool ZipWriter::EndMember(uint32_t crc, uint64_t packed) {
    WrittenMember& m = written_.back();
    if (!patchPending_) return true;
    patchPending_ = false;
    if (!m.zip64Local && packed >= kMarker32) {
        error_ = m.name + ": the packed size passed 4 GiB, which its header cannot hold";
        return false;
    }
    m.crc = crc;
    m.packed = packed;
    // The header keeps its length: only the CRC and size fields change. Its offset is the
    // position in its own file, as Patch takes it.
    Bytes header = LocalHeader(m);
    return out_.Patch(m.disk, m.offset, header.data(), header.size());
}

bool ZipWriter::Finish(const Bytes& comment) {
    if (comment.size() > 0xFFFF) {
        error_ =
            "the script has " + Decimal(comment.size()) + " bytes; an archive comment holds 65535";
        return false;
    }
    bool started = false;
    uint32_t centralDisk = 0;
    uint64_t centralOffset = 0;
    uint64_t centralSize = 0;
    std::vector<uint32_t> entryDisks;
    entryDisks.reserve(written_.size());
    for (const WrittenMember& m : written_) {
        Bytes header = CentralHeader(m);
        if (!out_.Reserve(header.size())) return false;
        if (!started) {
            started = true;
            centralDisk = out_.Disk();
            centralOffset = out_.Position();
        }
        entryDisks.push_back(out_.Disk());
        centralSize += header.size();
        if (!out_.Write(header.data(), header.size())) return false;
    }
    if (!started) {
        centralDisk = out_.Disk();
        centralOffset = out_.Position();
    }
    uint64_t total = written_.size();

    // The end records stay together on the last volume; the counts depend on which one that
    // is, so it is settled first. ZIP64 records can only be needed when values are large,
    // which a first estimate with the current volume tells.
    auto needsZip64 = [&](uint32_t disk, uint64_t onDisk) {
        return total >= kMarker16 || onDisk >= kMarker16 || centralSize >= kMarker32 ||
               centralOffset >= kMarker32 || disk >= kMarker16 || centralDisk >= kMarker16;
    };
    auto entriesOn = [&](uint32_t disk) {
        uint64_t n = 0;
        for (uint32_t d : entryDisks) n += d == disk;
        return n;
    };
    bool zip64 = needsZip64(out_.Disk(), entriesOn(out_.Disk()));
    uint64_t groupSize = (zip64 ? kZip64EndSize + kLocatorSize : 0) + kEndSize + comment.size();
    if (!out_.Reserve(groupSize)) return false;
    uint32_t disk = out_.Disk();
    uint64_t onDisk = entriesOn(disk);
    if (!zip64 && needsZip64(disk, onDisk)) {
        // A new volume made a disk number large: the group grows and must fit again.
        zip64 = true;
        groupSize += kZip64EndSize + kLocatorSize;
        if (!out_.Reserve(groupSize)) return false;
        disk = out_.Disk();
        onDisk = entriesOn(disk);
    }

    Bytes b;
    if (zip64) {
        uint64_t recordOffset = out_.Position();
        Append32(b, kZip64EndSignature);
        Append64(b, kZip64EndSize - 12);
        Append16(b, kMadeBy);
        Append16(b, 45);
        Append32(b, disk);
        Append32(b, centralDisk);
        Append64(b, onDisk);
        Append64(b, total);
        Append64(b, centralSize);
        Append64(b, centralOffset);
        Append32(b, kZip64LocatorSignature);
        Append32(b, disk);
        Append64(b, recordOffset);
        Append32(b, disk + 1);
    }
    auto field16 = [](uint64_t v) { return v >= kMarker16 ? kMarker16 : static_cast<uint32_t>(v); };
    auto field32 = [](uint64_t v) { return v >= kMarker32 ? kMarker32 : static_cast<uint32_t>(v); };
    Append32(b, kEndSignature);
    Append16(b, field16(disk));
    Append16(b, field16(centralDisk));
    Append16(b, field16(onDisk));
    Append16(b, field16(total));
    Append32(b, field32(centralSize));
    Append32(b, field32(centralOffset));
    Append16(b, static_cast<uint32_t>(comment.size()));
    b.insert(b.end(), comment.begin(), comment.end());
    return out_.Write(b.data(), b.size());
}
