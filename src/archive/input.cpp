// input.cpp -- the engine's buffered reader over the module file and its volumes, the engine
// start and stop, and the open sequence that finds where the archive begins.
#include "archive/input.h"

#include "archive/end_record.h"
#include "archive/engine_state.h"
#include "archive/pe_overlay.h"
#include "extract/driver.h"
#include "extract/inflate.h"
#include "extract/member.h"
#include "extract/zip_crypto.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "startup/error_state.h"
#include "ui/message_table.h"
#include "ui/ui_hooks.h"

namespace {

// The end-record search looks at no more than the largest comment (65535 bytes) plus the
// 22-byte record, rounded up.
constexpr int64_t kEndSearchWindow = 66000;

// The two-byte tails of the local, central and end signatures. The letters in front of them
// are stored one byte at a time, so the program's own file never holds a whole signature
// that the backward search could mistake for the archive's.
const uint8_t kSignatureTails[3][2] = {{3, 4}, {1, 2}, {5, 6}};

void BuildSignatures() {
    uint8_t* targets[3] = {gEngine.localSignature, gEngine.centralSignature, gEngine.endSignature};
    for (int i = 0; i < 3; ++i) {
        volatile uint8_t* s = targets[i];
        s[0] = 'P';
        s[1] = 'K';
        s[2] = kSignatureTails[i][0];
        s[3] = kSignatureTails[i][1];
    }
}

void ReportCorrupt() { ReportError(MessageText(kMsgArchiveCorrupt)); }

bool IsSignature(const uint8_t* bytes, const uint8_t* signature) {
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] != signature[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void ResetEngine() {
    FillBytes(&gEngine, 0, sizeof(gEngine));
    gEngine.input.askPassword = PasswordCallback;
    gEngine.input.currentEntry = &gEngine.placeholderEntry;
    gEngine.outputStep = WriteOutput;
}

void ReleaseRunBuffers() {
    InputBuffer& in = gEngine.input;
    ReleaseFixedTables();
    ReleasePassword();
    HeapRelease(in.buffer);
    in.buffer = nullptr;
    in.current = nullptr;
    in.available = 0;
}

int RunArchive() {
    InputBuffer& in = gEngine.input;
    in.buffer = static_cast<uint8_t*>(HeapAllocate(kInputBufferAlloc));
    if (in.buffer == nullptr) {
        ReportMemoryShortage();
        return EngineNoBufferMemory;
    }
    FillBytes(in.buffer, 0, kInputBufferAlloc);
    BuildSignatures();
    int r = OpenArchive();
    ReleaseRunBuffers();
    return (r == EngineArchiveIsFolder || r <= 0) ? EngineOk : r;
}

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

int OpenArchive() {
    InputBuffer& in = gEngine.input;
    EndRecord& end = gEngine.end;
    ExtractSettings& settings = gExtractSettings;
    int result = 0;

    FoundFile found;
    bool exists = FindFile(settings.archiveName, settings.archiveNameWide, found);
    if (!exists || found.isDirectory) {
        ReportOpenError(settings.archiveName);
        return exists ? EngineArchiveIsFolder : EngineCannotOpen;
    }
    CopyTextBounded(gEngine.moduleName, settings.archiveName, kPathSize);
    WideCopyN(gEngine.moduleNameWide, settings.archiveNameWide, kPathSize - 1);
    gEngine.moduleNameWide[kPathSize - 1] = 0;

    in.archiveSize = static_cast<int64_t>(found.size);
    if (OpenArchiveFile() != 0) {
        CloseArchiveFile();
        return EngineCannotOpen;
    }
    in.current = in.buffer;
    in.bufferPosition = 0;

    in.archiveSize = DataEndBeforeCertificates(*in.archiveFile, in.archiveSize);
    int64_t window = in.archiveSize < kEndSearchWindow ? in.archiveSize : kEndSearchWindow;
    if (FindEndRecord(window) != 0) {
        CloseArchiveFile();
        return EngineCannotOpen;
    }

    in.multiVolume = end.thisDisk != 0;
    in.currentVolume = -1;

    // ZIP64 records can hold values up to 2^64 - 1; the sums are taken modulo 2^64 so that
    // no value overflows, and a position they cannot describe fails the checks that follow.
    int64_t centralEnd =
        WrappingAdd(static_cast<int64_t>(end.centralOffset), static_cast<int64_t>(end.centralSize));
    in.prefixLength = WrappingAdd(end.endRecordPosition, WrappingNegate(centralEnd));
    if (in.prefixLength < 0) {
        ReportCorrupt();
        result = EngineDamagedData;
    } else if (in.prefixLength > 0 && end.centralOffset == 0 && end.centralSize != 0) {
        ReportCorrupt();
        end.centralOffset = static_cast<uint64_t>(in.prefixLength);
        in.prefixLength = 0;
        result = EngineDamagedData;
    }

    if (end.centralOffset == 0 && end.centralSize == 0) {
        if (result != 0) {
            ReportCorrupt();
        }
        CloseArchiveFile();
        return result > EngineWarning ? result : EngineWarning;
    }

    int64_t centralOffset = static_cast<int64_t>(end.centralOffset);
    if (SeekArchive(centralOffset) == EngineDamagedArchive) {
        CloseArchiveFile();
        return EngineDamagedArchive;
    }
    uint8_t signature[4];
    if (ReadBlock(signature, 4) != 4 || !IsSignature(signature, gEngine.centralSignature)) {
        // Some producers count the offsets from the start of the module file.
        in.prefixLength = 0;
        int r = SeekArchive(centralOffset);
        if (r != 0 || ReadBlock(signature, 4) != 4 ||
            !IsSignature(signature, gEngine.centralSignature)) {
            ReportCorrupt();
            CloseArchiveFile();
            return r != 0 ? r : EngineDamagedArchive;
        }
        ReportCorrupt();
        result = EngineDamagedData;
    }

    int r = SeekArchive(centralOffset);
    if (r != 0) {
        CloseArchiveFile();
        return r;
    }
    r = ExtractArchive();
    if (r > result) {
        result = r;
    }
    CloseArchiveFile();
    return result;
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

int SeekArchive(int64_t offset) {
    InputBuffer& in = gEngine.input;
    int64_t p = WrappingAdd(offset, VolumePrefix());
    if (p < 0) {
        return EngineDamagedArchive;
    }
    int64_t r = p % kInputBufferSize;
    int64_t block = p - r;
    if (block == in.bufferPosition) {
        in.available = in.available + (in.current - in.buffer) - r;
        in.current = in.buffer + r;
        return 0;
    }
    in.archiveFile->Seek(block, SeekBegin);
    in.bufferPosition = in.archiveFile->Tell();
    int32_t n = in.archiveFile->Read(in.buffer, kInputBufferSize);
    in.available = n;
    if (n <= 0) {
        return EngineEndOfData;
    }
    in.current = in.buffer + r;
    in.available = n - r;
    return 0;
}

void SkipBytes(int64_t count) {
    const InputBuffer& in = gEngine.input;
    int64_t here =
        WrappingAdd(in.bufferPosition + (in.current - in.buffer), WrappingNegate(VolumePrefix()));
    SeekArchive(WrappingAdd(here, count));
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
