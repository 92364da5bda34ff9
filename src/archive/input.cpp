// input.cpp -- the engine's buffered reader over the module file and its volumes.
#include "archive/input.h"

#include "archive/engine_state.h"
#include "archive/records.h"
#include "archive/zip_crypto.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/message_table.h"

namespace {

// Serves archive bytes from one 8192-byte block, moving current and available through it and
// refilling from a feed, the open file or the next volume. UseArchiveName, VolumeName or
// OpenVolume must set the names before a file is opened under them. Seeks load the aligned block
// around a position, and marks let a caller return to one. For member data, LimitToMember hides
// the bytes past the member and ReleaseMemberLimit gives them back; packedLeft counts only the
// member bytes not yet visible in the buffer.
bool OpenNamedArchive(EngineState& engine) {
    InputBuffer& in = engine.input;
    in.archiveFile = new File();
    return in.archiveFile->Open(engine.volumeName, engine.volumeNameWide, false, false);
}

// Replaces the extension of the wide path's name part; a path with no room for it is emptied,
// so that the narrow name is used instead. An empty path stays empty.
void SetWideExtension(WideChar* path, const char* extension) {
    if (path[0] == 0) return;
    WideChar* dot = nullptr;
    // The scan starts at the name part, so a dot in a folder name is not taken for the extension;
    // the last dot wins.
    for (WideChar* p = NamePartWide(path); *p != 0; ++p) {
        if (*p == u'.') dot = p;
    }
    if (dot == nullptr) dot = path + WideLength(path);
    // The sum is the index of the terminator: a dot at 10 with "z01" puts it at 14, which must
    // still lie inside the array.
    if (static_cast<size_t>(dot - path) + 1 + TextLength(extension) >= kPathSize) {
        path[0] = 0;
        return;
    }
    *dot++ = u'.';
    for (const char* e = extension; *e != 0; ++e) *dot++ = static_cast<WideChar>(*e);
    *dot = 0;
}

// Loads the next block: from the feed while it gives, else from where the open file stands,
// continuing into the next volume.
uint32_t RefillBuffer(EngineState& engine) {
    InputBuffer& in = engine.input;
    if (in.feed != nullptr) {
        // Taken before the call, while position still names the first byte of the block about to
        // be delivered.
        in.bufferPosition = in.feed->position;
        const uint32_t fed = in.feed->take(in.feed, in.buffer, kInputBufferSize);
        if (fed > 0) {
            in.available = fed;
            in.current = in.buffer;
            return fed;
        }
        // The feed's cipher state belongs to exactly this file position, so keys and seek go
        // together. Clearing the feed also tells ReadByte that the block loaded below is still
        // encrypted.
        CopyBytes(engine.keys, in.feed->keys, sizeof engine.keys);
        in.archiveFile->Seek(in.feed->position, SeekBegin);
        in.feed = nullptr;
    }
    // Volume and position are noted before the read, because ReadWithVolumes may switch to a later
    // volume while filling the block.
    in.bufferVolume = in.currentVolume;
    in.bufferPosition = in.archiveFile->Tell();
    uint32_t n = ReadWithVolumes(engine, in.buffer, kInputBufferSize);
    in.available = n;
    in.current = in.buffer;
    return n;
}

}  // namespace

void UseArchiveName(EngineState& engine) {
    const ExtractSettings& request = *engine.archive->request;
    CopyTextBounded(engine.volumeName, request.archiveName, kPathSize);
    WideCopyN(engine.volumeNameWide, request.archiveNameWide, kPathSize - 1);
    engine.volumeNameWide[kPathSize - 1] = 0;
}

// Returns 0 on success and 1 on failure. No file may be open beforehand, since archiveFile is
// overwritten; after a failure the File object stays there until CloseArchiveFile.
int OpenArchiveFile(EngineState& engine) {
    UseArchiveName(engine);
    if (!OpenNamedArchive(engine)) {
        ReportOpenError(engine.archive->request->archiveName);
        return 1;
    }
    return 0;
}

void CloseArchiveFile(EngineState& engine) {
    delete engine.input.archiveFile;
    engine.input.archiveFile = nullptr;
}

// The prefix applies only to the module file: a single-file archive or the last disk. With
// thisDisk 2 and a prefix of 50000, disk 0 gives 0 and disk 2 gives 50000.
int64_t VolumePrefix(EngineState& engine) {
    const InputBuffer& in = engine.input;
    if (engine.archive->multiVolume && in.currentVolume >= 0 &&
        in.currentVolume != engine.archive->end.thisDisk) {
        return 0;
    }
    return in.prefixLength;
}

bool OpenVolume(EngineState& engine, int disk) {
    InputBuffer& in = engine.input;
    in.currentVolume = disk;
    bool lastDisk = disk == engine.archive->end.thisDisk;
    if (lastDisk) {
        CopyTextBounded(engine.volumeName, engine.archive->moduleName, kPathSize);
        WideCopy(engine.volumeNameWide, engine.archive->moduleNameWide);
    } else {
        VolumeName(engine, disk);
    }
    CloseArchiveFile(engine);
    if (!OpenNamedArchive(engine)) {
        StopOnOpenError(engine.volumeName);
        return false;
    }
    // The last disk is the part of the module file from where the archive begins.
    if (lastDisk && in.prefixLength > 0) return in.archiveFile->Seek(in.prefixLength, SeekBegin);
    return true;
}

// Always asks for the numbered volume name, even for the last disk, and leaves it in volumeName
// while the open file stays as it was. Returns -1 on failure.
int64_t VolumeLength(EngineState& engine, int disk) {
    VolumeName(engine, disk);
    FoundFile found;
    if (!FindFile(engine.volumeName, engine.volumeNameWide, found) || found.isDirectory) {
        StopOnOpenError(engine.volumeName);
        return -1;
    }
    return static_cast<int64_t>(found.size);
}

uint32_t ReadWithVolumes(EngineState& engine, uint8_t* destination, uint32_t count) {
    InputBuffer& in = engine.input;
    uint32_t n = 0;
    for (;;) {
        // A short or failed read counts as the end of the volume. With 3000 bytes left of 8192
        // wanted, the next volume is asked for the other 5192.
        int32_t got = in.archiveFile->Read(destination + n, count - n);
        n += got > 0 ? static_cast<uint32_t>(got) : 0;
        // A full count returns before any switch, so a read ending exactly at a volume's end
        // leaves that volume current.
        if (!engine.archive->multiVolume || n == count || in.currentVolume < 0 ||
            in.currentVolume >= engine.archive->end.thisDisk) {
            return n;
        }
        // The end of a volume: the data go on at the start of the next one, which must be
        // there (an empty volume is passed through).
        if (!OpenVolume(engine, in.currentVolume + 1)) return n;
    }
}

void VolumeName(EngineState& engine, int disk) {
    char extension[16];
    // Disks count from 0 and extensions from 1: disk 0 is z01, disk 98 is z99 and disk 99 is z100.
    FormatText(extension, disk <= 98 ? "z%02d" : "z%03d", disk + 1);
    CopyTextBounded(engine.volumeName, engine.archive->moduleName, kPathSize);
    SetExtension(engine.volumeName, extension);
    WideCopy(engine.volumeNameWide, engine.archive->moduleNameWide);
    SetWideExtension(engine.volumeNameWide, extension);
}

// The position is absolute in the file, without the prefix added. Only the file moves: bytes still
// in the buffer are served before anything read from here.
bool OpenReaderAt(EngineState& engine, int32_t volume, int64_t position) {
    InputBuffer& in = engine.input;
    if (engine.archive->multiVolume && volume >= 0) {
        if ((in.archiveFile == nullptr || in.currentVolume != volume) &&
            !OpenVolume(engine, volume))
            return false;
    } else if (in.archiveFile == nullptr && !OpenNamedArchive(engine)) {
        StopOnOpenError(engine.volumeName);
        return false;
    }
    return in.archiveFile->Seek(position, SeekBegin);
}

// Copies across as many blocks as needed; a result below count means the input ended. Unlike
// ReadByte, it neither counts down packedLeft nor decrypts.
uint32_t ReadBlock(EngineState& engine, void* destination, uint32_t count) {
    InputBuffer& in = engine.input;
    if (count == 0) {
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t remaining = count;
    while (remaining > 0) {
        if (in.available <= 0 && RefillBuffer(engine) == 0) {
            return count - remaining;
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

int ReadByte(EngineState& engine) {
    InputBuffer& in = engine.input;
    // Callers use up the visible bytes before calling: with packedLeft at 0 the call reports the
    // end and drops whatever is still available.
    if (in.packedLeft <= 0) {
        // A ZIP64 packed size of 2^63 or more arrives here negative already; it stays there.
        if (in.packedLeft > INT64_MIN) in.packedLeft -= 1;
        in.available = 0;
        return -1;
    }
    bool refilled = false;
    if (in.available <= 0) {
        const bool fed = in.feed != nullptr;
        if (RefillBuffer(engine) == 0) {
            // The same -1 as at the member's end, but packedLeft is still positive here.
            return -1;
        }
        // The limit comes before decryption, so that the keys advance over this member's bytes
        // only and the headers behind it stay as stored.
        LimitToMember(engine);
        // A block from the feed is decrypted already; one the reader read itself is not.
        refilled = !fed || in.feed == nullptr;
    }
    if (refilled && (in.currentEntry->entryFlags & kEntryEncrypted) != 0) {
        DecryptBuffer(engine, in.current, static_cast<size_t>(in.available));
    }
    in.available -= 1;
    return *in.current++;
}

namespace {

// Points the reader at absolute position p of the open file, loading the block that holds it
// unless that block is loaded already and may be reused. A load continues into the next volume
// when asked. False when nothing could be read there.
bool LoadBlockAt(EngineState& engine, int64_t p, bool reuse, bool acrossVolumes) {
    InputBuffer& in = engine.input;
    // For p = 20000, r is 3616 and the block starts at 16384.
    int64_t r = p % kInputBufferSize;
    int64_t block = p - r;
    if (reuse && block == in.bufferPosition) {
        // Available plus consumed bytes is the loaded size, so 8192 loaded bytes and r = 3616
        // leave 4576. This holds only with no member limit in force, as held-back bytes are
        // missing from available.
        in.available = in.available + (in.current - in.buffer) - r;
        in.current = in.buffer + r;
        return true;
    }
    in.archiveFile->Seek(block, SeekBegin);
    in.bufferVolume = in.currentVolume;
    in.bufferPosition = in.archiveFile->Tell();
    int64_t n;
    if (acrossVolumes) {
        n = ReadWithVolumes(engine, in.buffer, kInputBufferSize);
    } else {
        n = in.archiveFile->Read(in.buffer, kInputBufferSize);
        in.available = n;
    }
    if (n <= 0) return false;
    in.current = in.buffer + r;
    // A block that ends before r still counts as success, with available at zero or below, which
    // the read functions treat as empty.
    in.available = n - r;
    return true;
}

}  // namespace

// Takes an offset relative to the archive and stays within the current volume. With a prefix of
// 50000, offset 1000 becomes 51000: block 49152, byte 1848. A sum that is negative or wraps to
// negative is reported as damage.
EngineResult SeekArchive(EngineState& engine, int64_t offset) {
    int64_t p = WrappingAdd(offset, VolumePrefix(engine));
    if (p < 0) {
        return EngineDamagedArchive;
    }
    return LoadBlockAt(engine, p, true, false) ? EngineOk : EngineEndOfData;
}

bool PositionReader(EngineState& engine, int64_t p) {
    // Split archives change files under the same positions: their blocks are always loaded anew.
    return LoadBlockAt(engine, p, !engine.archive->multiVolume, true);
}

// Stores an offset into the block instead of a pointer's target, since later loads overwrite the
// buffer.
ReaderMark MarkReader(EngineState& engine) {
    const InputBuffer& in = engine.input;
    return ReaderMark{in.bufferVolume, in.bufferPosition, in.current - in.buffer, in.available};
}

void RestoreReader(EngineState& engine, const ReaderMark& mark) {
    InputBuffer& in = engine.input;
    // Compared with the open volume, not bufferVolume: the marked block may have run on into the
    // next volume, and its start must then be reopened.
    if (engine.archive->multiVolume && mark.volume != in.currentVolume &&
        !OpenVolume(engine, mark.volume)) {
        in.available = 0;
        return;
    }
    in.archiveFile->Seek(mark.blockPosition, SeekBegin);
    ReadWithVolumes(engine, in.buffer, kInputBufferSize);
    in.bufferVolume = mark.volume;
    in.bufferPosition = mark.blockPosition;
    in.current = in.buffer + mark.offset;
    // Comes from the mark, not from the reload, so a limit on the visible bytes survives.
    in.available = mark.available;
}

void SkipBytes(EngineState& engine, int64_t count) {
    const InputBuffer& in = engine.input;
    if (engine.archive->multiVolume) {
        uint8_t scrap[256];
        // A seek cannot cross volumes, so the bytes are read and dropped; a count of zero or less
        // does nothing here.
        while (count > 0) {
            uint32_t step = count < static_cast<int64_t>(sizeof(scrap))
                                ? static_cast<uint32_t>(count)
                                : static_cast<uint32_t>(sizeof(scrap));
            if (ReadBlock(engine, scrap, step) != step) return;
            count -= step;
        }
        return;
    }
    // Turns the absolute position back into an archive offset, because SeekArchive adds the prefix
    // again.
    int64_t here = WrappingAdd(in.bufferPosition + (in.current - in.buffer),
                               WrappingNegate(VolumePrefix(engine)));
    static_cast<void>(SeekArchive(engine, WrappingAdd(here, count)));
}

// With 8192 bytes available and packedLeft 5000, 5000 stay visible, 3192 are held back and
// packedLeft becomes 0. With packedLeft 20000 all stay visible and 11808 remain.
void LimitToMember(EngineState& engine) {
    InputBuffer& in = engine.input;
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

// Undoes LimitToMember for what was not consumed: with 100 bytes unread and 3192 held back,
// packedLeft regains 100 and available becomes 3292.
void ReleaseMemberLimit(EngineState& engine) {
    InputBuffer& in = engine.input;
    int64_t unread = in.available > 0 ? in.available : 0;
    in.packedLeft += unread;
    if (in.heldBack > 0) {
        // Counted back from the held-back bytes, so after ReadByte has zeroed available the reader
        // stands on the first byte past the member.
        in.current = in.heldBackStart - unread;
        in.available = unread + in.heldBack;
        in.heldBack = 0;
    } else {
        in.available = unread;
    }
}
