// central_dir.cpp -- reads central and local headers, member names and extra fields, and
// decides which members can be extracted.
#include "archive/central_dir.h"

#include "archive/engine_state.h"
#include "archive/exact_times.h"
#include "archive/input.h"
#include "archive/little_endian.h"
#include "archive/records.h"
#include "platform/codepage.h"
#include "platform/containers.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/message_table.h"

namespace {

// Each reader takes its bytes from the current input position and leaves the result in the shared
// gEngine, so the calls have to follow the order of the fields on disk. For a directory record the
// fixed header comes first, then the name and the extra field, whose ZIP64 values replace the
// 32-bit markers. AcceptEntry then judges the member and copies what extraction needs into the
// current CentralEntry. The local header is read against that entry later, because its sizes and
// checksum may have to come from there.
constexpr uint32_t kCentralFixedSize = 42;  // after the 4-byte signature
constexpr uint32_t kLocalFixedSize = 26;    // after the 4-byte signature
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kAesExtraId = 0x9901;
constexpr uint16_t kAesVendor = 0x4541;  // "AE" as a little-endian word
constexpr uint16_t kAesMethod = 99;
constexpr uint32_t kHostLimit = 18;

}  // namespace

EngineResult ReadCentralHeader(EngineState& engine) {
    // Field offsets count from the signature, which was read before.
    uint8_t p[4 + kCentralFixedSize];
    if (ReadBlock(engine, p + 4, kCentralFixedSize) != kCentralFixedSize) {
        return EngineEndOfData;
    }
    CentralHeader& c = engine.central;
    c.versionMadeBy = p[4];
    c.hostSystem = p[5];
    c.versionNeeded = p[6];
    c.versionNeededHigh = p[7];
    c.flags = Get16(p + 8);
    c.method = Get16(p + 10);
    c.dosTime = Get16(p + 12);
    c.dosDate = Get16(p + 14);
    c.crc = Get32(p + 16);
    c.packedSize = Get32(p + 20);
    c.unpackedSize = Get32(p + 24);
    c.nameLength = Get16(p + 28);
    c.extraLength = Get16(p + 30);
    c.commentLength = Get16(p + 32);
    c.diskStart = Get16(p + 34);
    c.internalAttributes = Get16(p + 36);
    c.externalAttributes = Get32(p + 38);
    c.localOffset = Get32(p + 42);

    CentralEntry& e = *engine.input.currentEntry;
    e.hostSystem = c.hostSystem < kHostLimit ? c.hostSystem : kHostLimit;
    e.diskNumber = c.diskStart;
    // The MS-DOS volume-label attribute means something only on the hosts that have it.
    bool label = (c.externalAttributes & 0x08) != 0 && (e.hostSystem == 0 || e.hostSystem == 5 ||
                                                        e.hostSystem == 6 || e.hostSystem == 11);
    if (label) {
        e.entryFlags |= kEntryVolumeLabel;
    } else {
        e.entryFlags &= ~kEntryVolumeLabel;
    }
    return EngineOk;
}

EngineResult ReadLocalHeader(EngineState& engine) {
    uint8_t p[4 + kLocalFixedSize];
    if (ReadBlock(engine, p + 4, kLocalFixedSize) != kLocalFixedSize) {
        return EngineEndOfData;
    }
    LocalHeader& h = engine.local;
    h.flags = Get16(p + 6);
    h.method = Get16(p + 8);
    h.dosTime = Get16(p + 10);
    h.dosDate = Get16(p + 12);
    h.crc = Get32(p + 14);
    h.packedSize = Get32(p + 18);
    h.unpackedSize = Get32(p + 22);
    h.nameLength = Get16(p + 26);
    h.extraLength = Get16(p + 28);

    InputBuffer& in = engine.input;
    if ((h.flags & kFlagDataDescriptor) != 0) {
        // The data descriptor after the data is never read: the directory has the values.
        const CentralEntry& e = *in.currentEntry;
        h.crc = e.crc;
        h.packedSize = static_cast<uint64_t>(e.packedSize);
        h.unpackedSize = static_cast<uint64_t>(e.unpackedSize);
    }
    in.packedLeft = static_cast<int64_t>(h.packedSize);
    in.unpackedSize = static_cast<int64_t>(h.unpackedSize);
    return EngineOk;
}

// False just for hosts 10 and 11 with a version from 21 to 27, whose names are taken as they
// stand: host 11 with version 25 gives false, with version 20 true.
bool NeedsOemConversion(uint32_t host, uint32_t versionMadeBy) {
    return !(versionMadeBy >= 21 && versionMadeBy <= 27 && (host == 10 || host == 11));
}

EngineResult ReadEntryName(EngineState& engine, uint32_t length, uint32_t flags) {
    if (length == 0) {
        return EngineOk;
    }
    EngineResult result = EngineOk;
    uint32_t count = length;
    if (length >= static_cast<uint32_t>(kPathSize)) {
        count = kPathSize - 1;
        result = EngineWarning;
    }
    char* name = engine.nameBuffer;
    if (ReadBlock(engine, name, count) != count) {
        return EngineEndOfData;
    }
    name[count] = 0;
    if ((flags & kFlagUtf8) == 0 &&
        NeedsOemConversion(engine.input.currentEntry->hostSystem, engine.central.versionMadeBy)) {
        OemToAnsiText(name, name, kPathSize);
    }
    char converted[kPathSize];
    ToBackslashes(name, converted, sizeof(converted));
    CopyTextBounded(name, converted, kPathSize);
    // An 8.3 volume label keeps its eleven characters without the dot.
    if ((engine.input.currentEntry->entryFlags & kEntryVolumeLabel) != 0 && count > 8 &&
        name[8] == '.') {
        MoveBytes(name + 8, name + 9, TextLength(name + 9) + 1);
    }
    CopyTextBounded(engine.displayName, name, kPathSize);
    if (count < length) {
        SkipBytes(engine, length - count);
    }
    return result;
}

EngineResult ReadExtraField(EngineState& engine, uint32_t length, HeaderKind kind) {
    if (length == 0) {
        return EngineOk;
    }
    InputBuffer& in = engine.input;
    HeapRelease(in.extraBuffer);
    in.extraBuffer = static_cast<uint8_t*>(HeapAllocate(length));
    if (in.extraBuffer == nullptr) {
        SkipBytes(engine, length);
        return EngineOk;
    }
    if (ReadBlock(engine, in.extraBuffer, length) != length) {
        return EngineEndOfData;
    }
    ParseZip64Extra(engine, in.extraBuffer, length, kind == HeaderKind::Central);
    return EngineOk;
}

void ParseZip64Extra(EngineState& engine, const uint8_t* data, uint32_t length, bool central) {
    CentralHeader& c = engine.central;
    LocalHeader& h = engine.local;
    InputBuffer& in = engine.input;
    uint64_t* unpacked = central ? &c.unpackedSize : &h.unpackedSize;
    uint64_t* packed = central ? &c.packedSize : &h.packedSize;
    uint32_t pos = 0;
    while (length - pos >= 4) {
        uint16_t id = Get16(data + pos);
        uint16_t size = Get16(data + pos + 2);
        if (size > length - pos - 4) {
            break;
        }
        if (id == kZip64ExtraId) {
            const uint8_t* block = data + pos + 4;
            uint32_t at = 0;
            // Each value is there only when its field in the header holds the marker.
            if (*unpacked == 0xFFFFFFFFu) {
                if (at + 8 <= size) {
                    *unpacked = Get64(block + at);
                    in.unpackedSize = static_cast<int64_t>(*unpacked);
                }
                at += 8;
            }
            if (*packed == 0xFFFFFFFFu) {
                if (at + 8 <= size) {
                    *packed = Get64(block + at);
                    in.packedLeft = static_cast<int64_t>(*packed);
                }
                at += 8;
            }
            if (central && c.localOffset == 0xFFFFFFFFu) {
                if (at + 8 <= size) {
                    c.localOffset = Get64(block + at);
                }
                at += 8;
            }
            if (central && c.diskStart == 0xFFFF) {
                if (at + 4 <= size) {
                    c.diskStart = static_cast<uint16_t>(Get32(block + at));
                }
                at += 4;
            }
        }
        pos += 4u + size;
    }
}

bool ParseAesExtra(EngineState& engine, const uint8_t* data, uint32_t length, uint16_t* method) {
    engine.aesEntry = false;
    engine.aesDamaged = false;
    if (*method != kAesMethod) return false;
    // Method 99 stands for the block's method: without a sound block the member is damaged.
    engine.aesDamaged = true;
    uint32_t pos = 0;
    while (data != nullptr && length - pos >= 4) {
        uint16_t id = Get16(data + pos);
        uint16_t size = Get16(data + pos + 2);
        if (size > length - pos - 4) {
            break;
        }
        const uint8_t* block = data + pos + 4;
        // The vendor version (1 or 2), "AE", the strength (1 to 3) and the method; a longer
        // block keeps what it adds to itself.
        if (id == kAesExtraId && size >= 7) {
            const uint16_t version = Get16(block);
            const uint8_t strength = block[4];
            if ((version == 1 || version == 2) && Get16(block + 2) == kAesVendor && strength >= 1 &&
                strength <= 3) {
                engine.aesCrcPresent = version == 1;
                engine.aesStrength = strength;
                *method = Get16(block + 5);
                engine.aesEntry = true;
                engine.aesDamaged = false;
            }
            break;
        }
        pos += 4u + size;
    }
    return engine.aesEntry;
}

uint32_t EntryAttributes(EngineState& engine) {
    const CentralHeader& c = engine.central;
    if (IsDosLikeHost(c.hostSystem)) {
        return c.externalAttributes & 0xFF;
    }
    const char* name = engine.nameBuffer;
    if (name[0] != 0) {
        const char* last = LastCharacter(name);
        if (last != nullptr && (*last == '\\' || *last == '/')) {
            return 0;
        }
    }
    return 0x20;
}

bool AcceptEntry(EngineState& engine) {
    const CentralHeader& c = engine.central;
    CentralEntry& e = *engine.input.currentEntry;
    e.entryFlags &= kEntryVolumeLabel;
    if ((c.flags & kFlagEncrypted) != 0) {
        e.entryFlags |= kEntryEncrypted;
    }
    if ((c.flags & kFlagDataDescriptor) != 0) {
        e.entryFlags |= kEntryDataDescriptor;
    }
    e.crc = c.crc;
    e.packedSize = static_cast<int64_t>(c.packedSize);
    e.unpackedSize = static_cast<int64_t>(c.unpackedSize);

    bool refused = c.versionNeededHigh == 2 && c.versionNeeded > 42;
    uint16_t m = c.method;
    if (m == 2 || m == 3 || m == 4 || m == 5 || m == 7 || (m > 9 && m != 14)) {
        refused = true;
    }
    if (refused) {
        ReportError(MessageText(kMsgUnknownMethod), engine.displayName);
        return false;
    }
    e.attributes = EntryAttributes(engine);
    e.localOffset = static_cast<int64_t>(c.localOffset);
    e.method = c.method;
    e.flags = c.flags;
    constexpr uint32_t kUnixHost = 3;
    e.unixMode = c.hostSystem == kUnixHost ? c.externalAttributes >> 16 : 0;
    e.times = ParseExactTimes(engine.input.extraBuffer, c.extraLength, c.dosDate);
    e.aesStrength = engine.aesEntry ? engine.aesStrength : 0;
    e.aesCrcPresent = engine.aesCrcPresent;
    return true;
}

namespace {

// Where a member's local header and data lie in its volume: from the header's offset to at
// least the fixed part and the packed data after it (the names and extra fields only add).
struct DataSpan {
    uint32_t disk;
    uint64_t start;
    uint64_t end;
};

bool Before(const DataSpan& a, const DataSpan& b) {
    return a.disk != b.disk ? a.disk < b.disk : a.start < b.start;
}

void SiftDown(DataSpan* spans, size_t root, size_t count) {
    for (;;) {
        size_t child = 2 * root + 1;
        if (child >= count) return;
        if (child + 1 < count && Before(spans[child], spans[child + 1])) ++child;
        if (!Before(spans[root], spans[child])) return;
        const DataSpan kept = spans[root];
        spans[root] = spans[child];
        spans[child] = kept;
        root = child;
    }
}

// Heap sort: no order of the directory, however made, costs more than n log n.
void SortSpans(DataSpan* spans, size_t count) {
    bool sorted = true;
    for (size_t i = 1; i < count && sorted; ++i) sorted = !Before(spans[i], spans[i - 1]);
    if (sorted) return;
    for (size_t i = count / 2; i-- > 0;) SiftDown(spans, i, count);
    for (size_t last = count; last-- > 1;) {
        const DataSpan kept = spans[0];
        spans[0] = spans[last];
        spans[last] = kept;
        SiftDown(spans, 0, last);
    }
}

// Each member's span as the directory gives it, read from the reader's position (the
// directory's first header, its signature not yet read) to the directory's end.
void CollectSpans(EngineState& engine, DynamicArray<DataSpan>& spans) {
    const CentralHeader& c = engine.central;
    const uint8_t* signature = engine.archive->centralSignature;
    CentralEntry scratch;
    CentralEntry* kept = engine.input.currentEntry;
    engine.input.currentEntry = &scratch;
    for (;;) {
        FillBytes(&scratch, 0, sizeof scratch);
        uint8_t found[4];
        if (ReadBlock(engine, found, 4) != 4 || !IsSignature(found, signature) ||
            ReadCentralHeader(engine) != EngineOk) {
            break;
        }
        SkipBytes(engine, c.nameLength);
        if (ReadExtraField(engine, c.extraLength, HeaderKind::Central) > EngineWarning) break;
        SkipBytes(engine, c.commentLength);
        const uint64_t end = c.localOffset + kLocalFixedSize + 4 + c.packedSize;
        // Without memory for the list the run stops; the spans read so far are checked.
        if (!AppendValue(spans, DataSpan{c.diskStart, c.localOffset,
                                         end < c.localOffset ? ~uint64_t{0} : end}))
            break;
    }
    engine.input.currentEntry = kept;
}

bool LocalHeaderAt(EngineState& engine, int64_t position) {
    uint8_t found[4];
    return position >= 0 && position + 4 <= engine.archive->archiveSize &&
           PositionReader(engine, position) && ReadBlock(engine, found, 4) == 4 &&
           IsSignature(found, engine.archive->localSignature);
}

// Where the directory starts in the count the local offsets use: the directory's own, unless
// the first header is found only with its offset counted from the file's start, as some
// producers write them behind a program; the directory then starts the program's length later.
uint64_t DirectoryStartForLocals(EngineState& engine, const DataSpan& first) {
    const uint64_t start = engine.archive->end.centralOffset;
    const int64_t prefix = engine.input.prefixLength;
    if (engine.archive->multiVolume || prefix <= 0 ||
        LocalHeaderAt(engine, static_cast<int64_t>(first.start) + prefix) ||
        !LocalHeaderAt(engine, static_cast<int64_t>(first.start)))
        return start;
    return start + static_cast<uint64_t>(prefix);
}

}  // namespace

bool DataSpansOverlap(EngineState& engine) {
    DynamicArray<DataSpan> spans{};
    CollectSpans(engine, spans);
    EndRecord end = engine.archive->end;
    SortSpans(spans.data, spans.count);
    if (spans.count > 0) end.centralOffset = DirectoryStartForLocals(engine, spans.data[0]);
    bool overlap = false;
    uint64_t reached = 0;
    for (uint64_t i = 0; i < spans.count && !overlap; ++i) {
        const DataSpan& s = spans.data[i];
        const bool sameDisk = i > 0 && spans.data[i - 1].disk == s.disk;
        // A header that starts past the directory is no overlap: the member is not there.
        overlap = (sameDisk && s.start < reached) ||
                  (s.disk == end.centralDisk && s.end > end.centralOffset &&
                   s.start < end.centralOffset + end.centralSize);
        reached = sameDisk && reached > s.end ? reached : s.end;
    }
    ReleaseArray(spans);
    return overlap;
}
