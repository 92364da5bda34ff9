// zip_builder.cpp -- writes hand-built ZIP archives field by field for the tests.
#include "support/zip_builder.h"

namespace {

// Builds ZIP archives as byte vectors, along with the CRC, deflate, encryption and extra-field
// pieces that test members need. BuildZip first writes the local headers with their data, then the
// central directory, then the end records, and carries each member's CRC, sizes and offset from
// the first pass to the second. The Put functions append numbers low byte first. The CRC table is
// filled on first use and serves, through CrcStep, both ZipCrc32 and the cipher keys.
const uint32_t* CrcTable() {
    static uint32_t table[256];
    static bool built = false;
    if (!built) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        built = true;
    }
    return table;
}

// Advances the bare CRC register by one byte. The inversions before and after belong to ZipCrc32;
// the cipher keys use the register without them.
uint32_t CrcStep(uint32_t crc, uint8_t byte) {
    return CrcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// The three-key stream cipher of traditional ZIP encryption.
struct Keys {
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    // The order matters: k1 takes in the new k0, and k2 takes in the top byte of the new k1. The
    // key is fed the plain byte, so a decryptor must decrypt a byte before it can update.
    void Update(uint8_t plain) {
        k0 = CrcStep(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = CrcStep(k2, static_cast<uint8_t>(k1 >> 24));
    }
    uint8_t Stream() const {
        // Cutting t to 16 bits keeps the product below within 32 bits: at most 0xFFFF * 0xFFFE.
        uint32_t t = (k2 | 2) & 0xFFFF;
        return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    }
    uint8_t Encrypt(uint8_t plain) {
        // The stream byte must be taken before Update, because it depends on the bytes before this
        // one only.
        uint8_t c = plain ^ Stream();
        Update(plain);
        return c;
    }
};

constexpr uint32_t kMarker32 = 0xFFFFFFFFu;
constexpr uint16_t kMarker16 = 0xFFFF;

void PutSignature(Bytes& out, uint8_t third, uint8_t fourth) {
    out.push_back('P');
    out.push_back('K');
    out.push_back(third);
    out.push_back(fourth);
}

}  // namespace

// Low byte first: 0x1234 is appended as 34 12. Put32 and Put64 build on this by sending their low
// half first.
void Put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

void Put64(Bytes& out, uint64_t value) {
    Put32(out, static_cast<uint32_t>(value));
    Put32(out, static_cast<uint32_t>(value >> 32));
}

void PutText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

uint32_t ZipCrc32(const uint8_t* data, size_t length, uint32_t crc) {
    // Inverting on entry undoes the inversion on return, so a result can be passed back in as crc
    // to continue over the next piece. Starting from 0 with no data gives 0.
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = CrcStep(crc, data[i]);
    return ~crc;
}

uint32_t ZipCrc32(const Bytes& data) { return ZipCrc32(data.data(), data.size()); }

// For example 2024-02-29 gives 44 << 9 | 2 << 5 | 29 = 0x585D. Nothing is range-checked, so a year
// before 1980 or a month above 15 spills into other bits.
uint16_t DosDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are kept in steps of two: 13:45:30 and 13:45:31 both give 0x6DAF.
uint16_t DosTime(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

Bytes DeflateStoredBlocks(const Bytes& plain) {
    Bytes out;
    size_t pos = 0;
    // The body runs once even for empty input, which gives the single final block 01 00 00 FF FF.
    // 70000 bytes give blocks of 65535 and 4465, each with 5 bytes in front.
    do {
        size_t n = plain.size() - pos;
        if (n > 65535) n = 65535;
        bool last = pos + n == plain.size();
        // Block header bits: BFINAL, then BTYPE 00; the rest of the byte is padding.
        out.push_back(last ? 1 : 0);
        Put16(out, static_cast<uint16_t>(n));
        // Deflate stores the length a second time with its bits inverted, and a decoder checks the
        // pair.
        Put16(out, static_cast<uint16_t>(~n));
        out.insert(out.end(), plain.begin() + pos, plain.begin() + pos + n);
        pos += n;
    } while (pos < plain.size());
    return out;
}

Bytes EncryptTraditional(const std::string& password, const Bytes& packed, uint8_t checkByte,
                         uint32_t seed) {
    Keys keys;
    // The password goes through the keys before any output, so the same password, seed and input
    // give the same bytes each time.
    for (char c : password) keys.Update(static_cast<uint8_t>(c));
    Bytes out;
    uint32_t r = seed;
    for (int i = 0; i < 11; ++i) {
        // A fixed generator instead of real random numbers keeps the archives reproducible. Bits
        // 16 to 23 of each state become the header byte.
        r = r * 1103515245u + 12345u;
        out.push_back(keys.Encrypt(static_cast<uint8_t>(r >> 16)));
    }
    // The check byte ends the 12-byte header and is encrypted in sequence like the rest, so the
    // result is 12 bytes longer than packed.
    out.push_back(keys.Encrypt(checkByte));
    for (uint8_t b : packed) out.push_back(keys.Encrypt(b));
    return out;
}

Bytes ExtraBlock(uint16_t id, const Bytes& data) {
    Bytes out;
    Put16(out, id);
    // The size field counts the data without the 4 bytes of id and size. For the AES block that is
    // 2 + 2 + 1 + 2 = 7, and the whole block takes 11 bytes.
    Put16(out, static_cast<uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes AesExtraBlock(uint16_t vendorVersion, uint8_t strength, uint16_t realMethod) {
    Bytes data;
    Put16(data, vendorVersion);
    data.push_back('A');
    data.push_back('E');
    data.push_back(strength);
    Put16(data, realMethod);
    return ExtraBlock(0x9901, data);
}

ZipMember StoredMember(const std::string& name, const std::string& text) {
    ZipMember m;
    m.name = name;
    m.data.assign(text.begin(), text.end());
    return m;
}

Bytes BuildZip(const ZipArchive& archive, ZipLayout* layout) {
    ZipLayout local;
    ZipLayout& lay = layout ? *layout : local;
    // Clears positions left from an earlier call when the caller reuses its layout.
    lay = ZipLayout();

    Bytes out = archive.prefix;
    // Stored offsets are positions in out less base. With a 100-byte prefix the first local header
    // is stored as offset 0, or as 100 when offsets count from the file's start.
    const size_t base = archive.offsetsFromFileStart ? 0 : archive.prefix.size();

    struct Computed {
        uint32_t crc;
        uint64_t packed, unpacked, offset;
    };
    std::vector<Computed> computed;

    for (const ZipMember& m : archive.members) {
        // A compressed member with plain left empty is described as having zero uncompressed
        // bytes; data is not unpacked to find out.
        const Bytes& plain = (m.plain.empty() && m.method == 0) ? m.data : m.plain;
        Computed c;
        c.crc = m.crc.value_or(ZipCrc32(plain));
        c.packed = m.data.size();
        c.unpacked = plain.size();
        c.offset = out.size() - base;
        computed.push_back(c);
        // Recorded before the omission check, so localHeaders keeps one entry per member. An
        // omitted member has the position where the next part begins, and its central header is
        // still written.
        lay.localHeaders.push_back(out.size());
        if (m.omitLocalHeader) continue;

        const uint16_t flags = m.localFlags.value_or(m.flags);
        const bool zeroed = (flags & 0x08) && m.localZeroWhenDescriptor;
        uint32_t crc = zeroed ? 0 : c.crc;
        uint32_t packed = zeroed ? 0 : m.packedSize.value_or(static_cast<uint32_t>(c.packed));
        uint32_t unpacked = zeroed ? 0 : m.unpackedSize.value_or(static_cast<uint32_t>(c.unpacked));
        Bytes extra;
        if (m.zip64) {
            // This replaces the zeros of a descriptor member too. The block holds the true sizes,
            // not the packedSize or unpackedSize overrides.
            packed = unpacked = kMarker32;
            Bytes z;
            Put64(z, c.unpacked);
            Put64(z, c.packed);
            extra = ExtraBlock(0x0001, z);
        }
        extra.insert(extra.end(), m.localExtra.begin(), m.localExtra.end());
        const std::string& name = m.localName ? *m.localName : m.name;

        PutSignature(out, 3, 4);
        Put16(out, m.versionNeeded);
        Put16(out, flags);
        Put16(out, m.localMethod.value_or(m.method));
        Put16(out, m.localDosTime.value_or(m.dosTime));
        Put16(out, m.localDosDate.value_or(m.dosDate));
        // The overrides for the local header are applied last, so they win over both the
        // descriptor's zeros and the ZIP64 markers.
        Put32(out, m.localCrc.value_or(crc));
        Put32(out, m.localPackedSize.value_or(packed));
        Put32(out, m.localUnpackedSize.value_or(unpacked));
        Put16(out, m.nameLength.value_or(static_cast<uint16_t>(name.size())));
        Put16(out, static_cast<uint16_t>(extra.size()));
        PutText(out, name);
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), m.data.begin(), m.data.end());

        // Depends on writeDescriptor alone, not on bit 3 of the flags, so a test can have either
        // without the other. The CRC follows its override, but the sizes are the true ones.
        if (m.writeDescriptor) {
            if (m.descriptorSignature) PutSignature(out, 7, 8);
            Put32(out, c.crc);
            if (m.descriptorZip64) {
                Put64(out, c.packed);
                Put64(out, c.unpacked);
            } else {
                Put32(out, static_cast<uint32_t>(c.packed));
                Put32(out, static_cast<uint32_t>(c.unpacked));
            }
        }
    }

    lay.centralDirectory = out.size();
    for (size_t i = 0; i < archive.members.size(); ++i) {
        const ZipMember& m = archive.members[i];
        const Computed& c = computed[i];
        uint32_t packed = m.packedSize.value_or(static_cast<uint32_t>(c.packed));
        uint32_t unpacked = m.unpackedSize.value_or(static_cast<uint32_t>(c.unpacked));
        uint32_t offset = m.localOffset.value_or(static_cast<uint32_t>(c.offset));
        Bytes extra;
        if (m.zip64) {
            packed = unpacked = offset = kMarker32;
            Bytes z;
            Put64(z, c.unpacked);
            Put64(z, c.packed);
            // Unlike the sizes, the offset here follows its override, so a wrong localOffset
            // reaches a reader of the ZIP64 value too.
            Put64(z, m.localOffset.value_or(c.offset));
            extra = ExtraBlock(0x0001, z);
        }
        extra.insert(extra.end(), m.centralExtra.begin(), m.centralExtra.end());

        PutSignature(out, 1, 2);
        out.push_back(m.versionMadeBy);
        out.push_back(m.hostSystem);
        Put16(out, m.versionNeeded);
        Put16(out, m.flags);
        Put16(out, m.method);
        Put16(out, m.dosTime);
        Put16(out, m.dosDate);
        // The central header has the CRC even when the local one holds zeros, since localCrc and
        // the zeroing act on the local header only.
        Put32(out, c.crc);
        Put32(out, packed);
        Put32(out, unpacked);
        Put16(out, m.nameLength.value_or(static_cast<uint16_t>(m.name.size())));
        Put16(out, static_cast<uint16_t>(extra.size()));
        Put16(out, static_cast<uint16_t>(m.comment.size()));
        Put16(out, m.diskStart);
        Put16(out, m.internalAttributes);
        Put32(out, m.externalAttributes);
        Put32(out, offset);
        PutText(out, m.name);
        out.insert(out.end(), extra.begin(), extra.end());
        PutText(out, m.comment);
    }
    // Measured before afterDirectory is appended, so those bytes lie between the directory and the
    // end records without counting in its size.
    lay.centralSize = out.size() - lay.centralDirectory;
    out.insert(out.end(), archive.afterDirectory.begin(), archive.afterDirectory.end());

    const uint64_t count = archive.members.size();
    const uint64_t cdOffset = lay.centralDirectory - base;
    const uint16_t total = archive.totalEntries.value_or(static_cast<uint16_t>(count));
    // Falls back to total rather than to the real count, so one totalEntries override keeps the
    // two fields equal.
    const uint16_t onDisk = archive.entriesOnDisk.value_or(total);
    const uint16_t thisDisk = archive.thisDisk.value_or(0);
    const uint16_t centralDisk = archive.centralDisk.value_or(0);

    if (archive.zip64End) {
        lay.zip64EndRecord = out.size();
        PutSignature(out, 6, 6);
        Put64(out, 44);  // the record's size after this field
        Put16(out, 45);
        Put16(out, 45);
        Put32(out, thisDisk);
        Put32(out, centralDisk);
        // The ZIP64 record states the real count, size and offset; the overrides for those fields
        // act on the plain end record only.
        Put64(out, count);
        Put64(out, count);
        Put64(out, lay.centralSize);
        Put64(out, cdOffset);
        PutSignature(out, 6, 7);
        Put32(out, thisDisk);
        Put64(out, lay.zip64EndRecord - base);
        // The locator's last field is the number of disks, one more than the highest disk number:
        // 1 when thisDisk is 0.
        Put32(out, thisDisk + 1u);
    }

    if (!archive.omitEndRecord) {
        // With markers on, the disk, count, size and offset overrides do not show in the end
        // record; of its fields only the comment length can still be overridden.
        const bool mark = archive.zip64End && archive.zip64Markers;
        lay.endRecord = out.size();
        PutSignature(out, 5, 6);
        Put16(out, mark ? kMarker16 : thisDisk);
        Put16(out, mark ? kMarker16 : centralDisk);
        Put16(out, mark ? kMarker16 : onDisk);
        Put16(out, mark ? kMarker16 : total);
        Put32(out, mark ? kMarker32
                        : archive.centralSize.value_or(static_cast<uint32_t>(lay.centralSize)));
        Put32(out,
              mark ? kMarker32 : archive.centralOffset.value_or(static_cast<uint32_t>(cdOffset)));
        Put16(out, archive.commentLength.value_or(static_cast<uint16_t>(archive.comment.size())));
        PutText(out, archive.comment);
    }
    out.insert(out.end(), archive.trailer.begin(), archive.trailer.end());
    return out;
}
