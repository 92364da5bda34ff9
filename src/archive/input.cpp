// input.cpp -- the engine's buffered reader over the module file and its volumes.
#include "archive/input.h"

#include "archive/engine_state.h"
#include "archive/records.h"
#include "archive/zip_crypto.h"
#include "platform/codepage.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/message_table.h"

int OpenArchiveFile() {
    InputBuffer& in = gEngine.input;
    in.archiveFile = new File();
    if (!in.archiveFile->Open(gExtractSettings.archiveName, gExtractSettings.archiveNameWide, false,
                              false)) {
        ReportOpenError(gExtractSettings.archiveName);
        return 1;
    }
    return 0;
}

void CloseArchiveFile() {
    delete gEngine.input.archiveFile;
    gEngine.input.archiveFile = nullptr;
}

int64_t VolumePrefix() {
    const InputBuffer& in = gEngine.input;
    if (in.multiVolume && in.currentVolume >= 0 && in.currentVolume != gEngine.end.thisDisk) {
        return 0;
    }
    return in.prefixLength;
}

int OpenVolume(int disk) {
    InputBuffer& in = gEngine.input;
    ExtractSettings& settings = gExtractSettings;
    in.currentVolume = disk;
    bool lastDisk = disk == gEngine.end.thisDisk;
    if (lastDisk) {
        CopyTextBounded(settings.archiveName, gEngine.moduleName, kPathSize);
        WideCopy(settings.archiveNameWide, gEngine.moduleNameWide);
    } else {
        CopyTextBounded(settings.archiveName, gEngine.moduleName, kPathSize);
        VolumeName(disk);
        settings.archiveNameWide[0] = 0;
    }
    CloseArchiveFile();
    if (OpenArchiveFile() != 0) {
        return 1;
    }
    // The last disk is the part of the module file from where the archive begins.
    if (lastDisk && in.prefixLength > 0) {
        in.archiveFile->Seek(in.prefixLength, SeekBegin);
    }
    return 0;
}

uint32_t ReadWithVolumes(uint8_t* destination, uint32_t count) {
    InputBuffer& in = gEngine.input;
    int32_t got = in.archiveFile->Read(destination, count);
    uint32_t n = got > 0 ? static_cast<uint32_t>(got) : 0;
    if (!in.multiVolume || n == count || in.currentVolume == -1 ||
        in.currentVolume >= gEngine.end.thisDisk) {
        return n;
    }
    if (OpenVolume(in.currentVolume + 1) != 0) {
        return n;
    }
    int32_t more = in.archiveFile->Read(destination + n, count - n);
    return n + (more > 0 ? static_cast<uint32_t>(more) : 0);
}

void VolumeName(int disk) {
    char extension[16];
    FormatText(extension, disk <= 98 ? "z%02d" : "z%03d", disk + 1);
    SetExtension(gExtractSettings.archiveName, extension);
}

uint32_t ReadBlock(void* destination, uint32_t count) {
    InputBuffer& in = gEngine.input;
    if (count == 0) {
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t remaining = count;
    while (remaining > 0) {
        if (in.available <= 0) {
            uint32_t n = ReadWithVolumes(in.buffer, kInputBufferSize);
            in.available = n;
            if (n == 0) {
                return count - remaining;
            }
            in.current = in.buffer;
            in.bufferPosition += kInputBufferSize;
        }
        uint32_t take = remaining;
        if (static_cast<int64_t>(take) > in.available) {
            take = static_cast<uint32_t>(in.available);
        }
        CopyBytes(out, in.current, take);
        in.current += take;
        out += take;
        in.available -= take;
        remaining -= take;
    }
    return count;
}

int ReadByte() {
    InputBuffer& in = gEngine.input;
    if (in.packedLeft <= 0) {
        // A ZIP64 packed size of 2^63 or more arrives here negative already; it stays there.
        if (in.packedLeft > INT64_MIN) in.packedLeft -= 1;
        in.available = 0;
        return -1;
    }
    bool refilled = false;
    if (in.available <= 0) {
        uint32_t n = ReadWithVolumes(in.buffer, kInputBufferSize);
        in.available = n;
        if (n == 0) {
            in.available = 0;
            return -1;
        }
        in.current = in.buffer;
        in.bufferPosition += kInputBufferSize;
        LimitToMember();
        refilled = true;
    }
    if (refilled && (in.currentEntry->entryFlags & kEntryEncrypted) != 0) {
        DecryptBuffer(in.current, static_cast<size_t>(in.available));
    }
    in.available -= 1;
    return *in.current++;
}

namespace {

// Points the reader at absolute position p of the open file, loading the block that holds it
// unless that block is loaded already and may be reused. A load continues into the next volume
// when asked. False when nothing could be read there.
bool LoadBlockAt(int64_t p, bool reuse, bool acrossVolumes) {
    InputBuffer& in = gEngine.input;
    int64_t r = p % kInputBufferSize;
    int64_t block = p - r;
    if (reuse && block == in.bufferPosition) {
        in.available = in.available + (in.current - in.buffer) - r;
        in.current = in.buffer + r;
        return true;
    }
    in.archiveFile->Seek(block, SeekBegin);
    in.bufferPosition = in.archiveFile->Tell();
    int64_t n;
    if (acrossVolumes) {
        n = ReadWithVolumes(in.buffer, kInputBufferSize);
    } else {
        n = in.archiveFile->Read(in.buffer, kInputBufferSize);
        in.available = n;
    }
    if (n <= 0) return false;
    in.current = in.buffer + r;
    in.available = n - r;
    return true;
}

}  // namespace

EngineResult SeekArchive(int64_t offset) {
    int64_t p = WrappingAdd(offset, VolumePrefix());
    if (p < 0) {
        return EngineDamagedArchive;
    }
    return LoadBlockAt(p, true, false) ? EngineOk : EngineEndOfData;
}

bool PositionReader(int64_t p) {
    // Split archives change files under the same positions: their blocks are always loaded anew.
    return LoadBlockAt(p, !gEngine.input.multiVolume, true);
}

ReaderMark MarkReader() {
    const InputBuffer& in = gEngine.input;
    return ReaderMark{in.bufferPosition, in.current - in.buffer, in.available};
}

void RestoreReader(const ReaderMark& mark) {
    InputBuffer& in = gEngine.input;
    in.archiveFile->Seek(mark.blockPosition, SeekBegin);
    ReadWithVolumes(in.buffer, kInputBufferSize);
    in.bufferPosition = mark.blockPosition;
    in.current = in.buffer + mark.offset;
    in.available = mark.available;
}

void SkipBytes(int64_t count) {
    const InputBuffer& in = gEngine.input;
    int64_t here =
        WrappingAdd(in.bufferPosition + (in.current - in.buffer), WrappingNegate(VolumePrefix()));
    static_cast<void>(SeekArchive(WrappingAdd(here, count)));
}

void LimitToMember() {
    InputBuffer& in = gEngine.input;
    int32_t v = static_cast<int32_t>(in.available);
    int64_t visible;
    if (v > in.packedLeft) {
        visible = in.packedLeft > 0 ? in.packedLeft : 0;
        in.heldBack = v - visible;
        in.heldBackStart = in.current + visible;
        in.available = visible;
    } else {
        in.heldBack = 0;
        visible = v > 0 ? v : 0;
    }
    in.packedLeft -= visible;
}

void ReleaseMemberLimit() {
    InputBuffer& in = gEngine.input;
    int64_t unread = in.available > 0 ? in.available : 0;
    in.packedLeft += unread;
    if (in.heldBack > 0) {
        in.current = in.heldBackStart - unread;
        in.available = unread + in.heldBack;
        in.heldBack = 0;
    } else {
        in.available = unread;
    }
}
