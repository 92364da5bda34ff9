// end_record.cpp -- finds the end of central directory record, and the ZIP64 one, by a
// backward search of the module file's tail.
#include "archive/end_record.h"

#include "archive/engine_state.h"
#include "archive/input.h"
#include "archive/little_endian.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/message_table.h"

namespace {

// Fixed sizes of the records read here, from their signatures on.
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kZip64RecordRead = 60;
constexpr int64_t kZip64RecordSize = 56;
constexpr int64_t kZip64LocatorSize = 20;
// The ZIP64 record's own size field counts the record without its first 12 bytes.
constexpr uint64_t kZip64RecordSizeField = kZip64RecordSize - 12;

void ReportUnknownFormat() { ReportError(MessageText(kMsgUnknownFormat)); }

// Scans buffer positions from 'from' down to 0 for the signature; the bytes up to three past
// each position must be loaded (the carry supplies them at the block's end). On success the
// reader points at the signature, with 'loaded' bytes in the buffer.
bool ScanBack(EngineState& engine, int64_t from, const uint8_t* signature, int64_t loaded) {
    InputBuffer& in = engine.input;
    const uint8_t* b = in.buffer;
    for (int64_t i = from; i >= 0; --i) {
        if (b[i] == signature[0] && b[i + 1] == signature[1] && b[i + 2] == signature[2] &&
            b[i + 3] == signature[3]) {
            in.current = in.buffer + i;
            in.available = loaded - i;
            return true;
        }
    }
    return false;
}

// The first bytes of a block just scanned become the bytes after the next block, so that a
// signature straddling the boundary is still seen. A zero byte cannot be part of a signature,
// so the copy may stop after one.
void CarryStart(EngineState& engine, bool stopAtZero) {
    uint8_t* b = engine.input.buffer;
    for (uint32_t i = 0; i < 3; ++i) {
        b[kInputBufferSize + i] = b[i];
        if (stopAtZero && b[i] == 0) {
            break;
        }
    }
}

void ClearCarry(EngineState& engine) {
    FillBytes(engine.input.buffer + kInputBufferSize, 0, kInputBufferAlloc - kInputBufferSize);
}

int64_t BlocksBefore(int64_t window, int64_t tail) {
    int64_t rest = window - tail;
    return rest <= 0 ? 0 : (rest + kInputBufferSize - 1) / kInputBufferSize;
}

bool HasMarkers(const EndRecord& end) {
    return end.thisDisk == 0xFFFF || end.centralDisk == 0xFFFF || end.entriesOnDisk == 0xFFFF ||
           end.totalEntries == 0xFFFF || end.centralSize == 0xFFFFFFFFu ||
           end.centralOffset == 0xFFFFFFFFu;
}

// Some producers put a ZIP64 record and its locator in front of an end record that holds no
// marker values. The directory then ends where the ZIP64 record begins, not where the end
// record does; the fixed 56-byte record is the one every producer writes.
void FindUnmarkedZip64(EngineState& engine, ArchiveFacts& archive) {
    InputBuffer& in = engine.input;
    EndRecord& end = archive.end;
    int64_t recordStart = end.endRecordPosition - kZip64LocatorSize - kZip64RecordSize;
    if (recordStart < 0) {
        return;
    }
    uint8_t bytes[kZip64RecordSize + kZip64LocatorSize];
    in.archiveFile->Seek(recordStart, SeekBegin);
    if (in.archiveFile->Read(bytes, sizeof(bytes)) != static_cast<int32_t>(sizeof(bytes))) {
        return;
    }
    const uint8_t* sig = archive.endSignature;
    const uint8_t* locator = bytes + kZip64RecordSize;
    bool isLocator =
        locator[0] == sig[0] && locator[1] == sig[1] && locator[2] == 6 && locator[3] == 7;
    bool isRecord = bytes[0] == sig[0] && bytes[1] == sig[1] && bytes[2] == 6 && bytes[3] == 6 &&
                    Get64(bytes + 4) == kZip64RecordSizeField;
    if (isLocator && isRecord) {
        end.endRecordPosition = recordStart;
        // The directory is now followed by the ZIP64 record, as in any ZIP64 archive.
        archive.endSignature[2] = 6;
    }
}

// Whether the ZIP64 locator stands right before the end record. Without it the marker values
// are what they say: an archive of exactly 65535 members, or a directory at 4 GiB - 1, needs
// no ZIP64 record, and some producers write none.
bool HasZip64Locator(EngineState& engine) {
    InputBuffer& in = engine.input;
    int64_t at = engine.archive->end.endRecordPosition - kZip64LocatorSize;
    if (at < 0) {
        return false;
    }
    uint8_t locator[4];
    // The loaded block may be used again: the file goes on from where it stood.
    PositionKeeper keep(*in.archiveFile);
    in.archiveFile->Seek(at, SeekBegin);
    if (in.archiveFile->Read(locator, sizeof(locator)) != static_cast<int32_t>(sizeof(locator))) {
        return false;
    }
    const uint8_t* sig = engine.archive->endSignature;
    return locator[0] == sig[0] && locator[1] == sig[1] && locator[2] == 6 && locator[3] == 7;
}

}  // namespace

EndSearch FindZip64EndRecord(EngineState& engine, int64_t window, const uint8_t* signature,
                             int length) {
    InputBuffer& in = engine.input;
    int64_t size = engine.archive->archiveSize;
    int64_t tail = size % kInputBufferSize;
    int64_t blockStart = size - tail;
    in.bufferPosition = blockStart;
    ClearCarry(engine);
    if (tail > length) {
        in.archiveFile->Seek(blockStart, SeekBegin);
        int32_t n = in.archiveFile->Read(in.buffer, static_cast<uint32_t>(tail));
        if (n != tail) {
            return EndSearch::Missing;
        }
        if (ScanBack(engine, tail - (length + 4), signature, tail)) {
            return EndSearch::Found;
        }
        CarryStart(engine, false);
    }
    int64_t blocks = BlocksBefore(window, tail);
    for (int64_t i = 0; i < blocks; ++i) {
        if (in.bufferPosition < kInputBufferSize) {
            break;
        }
        in.bufferPosition -= kInputBufferSize;
        in.archiveFile->Seek(in.bufferPosition, SeekBegin);
        int32_t n = in.archiveFile->Read(in.buffer, kInputBufferSize);
        if (n != static_cast<int32_t>(kInputBufferSize)) {
            return EndSearch::Missing;
        }
        if (ScanBack(engine, kInputBufferSize - 1, signature, kInputBufferSize)) {
            return EndSearch::Found;
        }
        CarryStart(engine, false);
    }
    return EndSearch::Missing;
}

EndSearch FindEndRecord(EngineState& engine, ArchiveFacts& archive, int64_t window) {
    InputBuffer& in = engine.input;
    EndRecord& end = archive.end;
    const uint8_t* signature = archive.endSignature;
    int64_t size = engine.archive->archiveSize;
    bool found = false;
    ClearCarry(engine);

    if (size <= kInputBufferSize) {
        in.bufferPosition = 0;
        in.archiveFile->Seek(0, SeekBegin);
        uint32_t n = ReadWithVolumes(engine, in.buffer, static_cast<uint32_t>(size));
        if (n < size) {
            ReportUnknownFormat();
            return EndSearch::Missing;
        }
        found = ScanBack(engine, size - kEndRecordSize, signature, size);
    } else {
        int64_t tail = size % kInputBufferSize;
        int64_t blockStart = size - tail;
        in.bufferPosition = blockStart;
        // A tail of 18 bytes or less cannot hold the start of a 22-byte record (nor the last
        // three bytes of a signature that begins before it), so it is not read.
        if (tail > 18) {
            in.archiveFile->Seek(blockStart, SeekBegin);
            uint32_t n = ReadWithVolumes(engine, in.buffer, static_cast<uint32_t>(tail));
            if (n < tail) {
                ReportUnknownFormat();
                return EndSearch::Missing;
            }
            found = ScanBack(engine, tail - kEndRecordSize, signature, tail);
            if (!found) {
                CarryStart(engine, true);
            }
        }
        int64_t blocks = BlocksBefore(window, tail);
        for (int64_t i = 0; i < blocks && !found; ++i) {
            if (in.bufferPosition < kInputBufferSize) {
                break;
            }
            in.bufferPosition -= kInputBufferSize;
            in.archiveFile->Seek(in.bufferPosition, SeekBegin);
            uint32_t n = ReadWithVolumes(engine, in.buffer, kInputBufferSize);
            if (n < kInputBufferSize) {
                break;
            }
            found = ScanBack(engine, kInputBufferSize - 1, signature, kInputBufferSize);
            if (!found) {
                CarryStart(engine, true);
            }
        }
    }
    if (!found) {
        ReportUnknownFormat();
        return EndSearch::Missing;
    }

    end.endRecordPosition = in.bufferPosition + (in.current - in.buffer);
    uint8_t record[kZip64RecordRead];
    if (ReadBlock(engine, record, kEndRecordSize) != kEndRecordSize) {
        return EndSearch::Cut;
    }
    end.thisDisk = Get16(record + 4);
    end.centralDisk = Get16(record + 6);
    end.entriesOnDisk = Get16(record + 8);
    end.totalEntries = Get16(record + 10);
    end.centralSize = Get32(record + 12);
    end.centralOffset = Get32(record + 16);
    end.commentLength = Get16(record + 20);

    if (HasMarkers(end) && HasZip64Locator(engine)) {
        // From here on the same signature stands for the ZIP64 end record, also for the
        // check that the directory is followed by it.
        archive.endSignature[2] = 6;
        if (FindZip64EndRecord(engine, window + kZip64RecordSize + kZip64LocatorSize,
                               archive.endSignature,
                               static_cast<int>(kZip64RecordSize)) != EndSearch::Found) {
            return EndSearch::Missing;
        }
        end.endRecordPosition = in.bufferPosition + (in.current - in.buffer);
        if (ReadBlock(engine, record, kZip64RecordRead) != kZip64RecordRead) {
            return EndSearch::Cut;
        }
        if (end.thisDisk == 0xFFFF) {
            end.thisDisk = static_cast<uint16_t>(Get32(record + 16));
        }
        if (end.centralDisk == 0xFFFF) {
            end.centralDisk = static_cast<uint16_t>(Get32(record + 20));
        }
        if (end.entriesOnDisk == 0xFFFF) {
            end.entriesOnDisk = Get64(record + 24);
        }
        if (end.totalEntries == 0xFFFF) {
            end.totalEntries = Get64(record + 32);
        }
        if (end.centralSize == 0xFFFFFFFFu) {
            end.centralSize = Get64(record + 40);
        }
        if (end.centralOffset == 0xFFFFFFFFu) {
            end.centralOffset = Get64(record + 48);
        }
    } else if (!HasMarkers(end)) {
        FindUnmarkedZip64(engine, archive);
    }
    end.centralEnd = static_cast<int64_t>(end.centralOffset + end.centralSize);
    return EndSearch::Found;
}
