// pe_overlay.cpp -- reads the DOS and PE headers of the module file for the security data
// directory; only a table that ends the file exactly is taken, anything else leaves the
// file's length as it is.
#include "archive/pe_overlay.h"

#include "archive/little_endian.h"
#include "platform/file.h"

namespace {

constexpr uint32_t kNewHeaderField = 0x3C;  // e_lfanew in the DOS header
constexpr uint32_t kCoffSize = 20;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kSecurityDirectory = 4;

// Reads count bytes at offset; false when fewer were there.
using ReadAt = bool (*)(void* source, int64_t offset, uint8_t* buffer, uint32_t count);

bool ReadFromFile(void* source, int64_t offset, uint8_t* buffer, uint32_t count) {
    File& file = *static_cast<File*>(source);
    return file.TrySeek(offset, SeekBegin) &&
           file.TryRead(buffer, count) == static_cast<int32_t>(count);
}

bool ReadFromRaw(void* source, int64_t offset, uint8_t* buffer, uint32_t count) {
    RawFile* file = static_cast<RawFile*>(source);
    return RawSeek64(file, offset, SeekBegin) && RawRead(buffer, 1, count, file) == count;
}

int64_t FindDataEnd(void* source, ReadAt read, int64_t fileLength) {
    uint8_t dos[64];
    if (fileLength < static_cast<int64_t>(sizeof dos) || !read(source, 0, dos, sizeof dos) ||
        dos[0] != 'M' || dos[1] != 'Z')
        return fileLength;
    uint32_t pe = Get32(dos + kNewHeaderField);
    // The signature, the COFF header and the optional header up to the end of its data
    // directories in the larger (PE32+) form.
    uint8_t header[4 + kCoffSize + 112 + 16 * 8];
    if (static_cast<int64_t>(pe) > fileLength - static_cast<int64_t>(sizeof header) ||
        !read(source, pe, header, sizeof header))
        return fileLength;
    if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return fileLength;
    const uint8_t* optional = header + 4 + kCoffSize;
    uint16_t optionalSize = Get16(header + 4 + 16);
    uint16_t magic = Get16(optional);
    uint32_t countAt = magic == kMagicPe32Plus ? 108 : magic == kMagicPe32 ? 92 : 0;
    if (countAt == 0) return fileLength;
    uint32_t directories = Get32(optional + countAt);
    uint32_t securityAt = countAt + 4 + kSecurityDirectory * 8;
    if (directories <= kSecurityDirectory || securityAt + 8 > optionalSize) return fileLength;
    // The only directory whose address is a file offset, not a virtual address.
    uint32_t offset = Get32(optional + securityAt);
    uint32_t size = Get32(optional + securityAt + 4);
    if (offset == 0 || size == 0 || static_cast<int64_t>(offset) + size != fileLength)
        return fileLength;
    return offset;
}

}  // namespace

int64_t DataEndBeforeCertificates(File& file, int64_t fileLength) {
    PositionKeeper keep(file);
    return FindDataEnd(&file, ReadFromFile, fileLength);
}

int64_t DataEndBeforeCertificates(RawFile* file, int64_t fileLength) {
    int64_t position = RawTell64(file);
    int64_t end = FindDataEnd(file, ReadFromRaw, fileLength);
    RawSeek64(file, position, SeekBegin);
    return end;
}
