// open.cpp -- the engine's start and stop, and the open sequence: finds where the archive begins
// in the module file, checks the central directory's position and hands over to the driver.
#include "extract/open.h"

#include "archive/central_dir.h"
#include "archive/end_record.h"
#include "archive/engine_state.h"
#include "archive/input.h"
#include "archive/pe_overlay.h"
#include "archive/records.h"
#include "archive/zip_crypto.h"
#include "extract/driver.h"
#include "extract/member.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/ui_hooks.h"

namespace {

// The end-record search looks at no more than the largest comment (65535 bytes) plus the
// 22-byte record, rounded up.
constexpr int64_t kEndSearchWindow = 66000;

// The engine's password buffer has room for this many characters and the terminator.
constexpr int kEnginePasswordLength = 128;

}  // namespace

// The engine's password hook: the front end's question for the member being opened.
bool PasswordCallback(EngineState& engine, char* buffer) {
    return AskPassword(engine.displayName, buffer, kEnginePasswordLength);
}

void ResetEngine(EngineState& engine, ArchiveFacts& archive) {
    FillBytes(&engine, 0, sizeof(engine));
    FillBytes(&archive, 0, sizeof(archive));
    archive.request = &gExtractSettings;
    engine.archive = &archive;
    engine.input.askPassword = PasswordCallback;
    engine.input.currentEntry = &engine.placeholderEntry;
    engine.outputStep = WriteOutput;
}

void ReleaseRunBuffers(EngineState& engine) {
    InputBuffer& in = engine.input;
    ReleasePassword(engine);
    HeapRelease(in.buffer);
    in.buffer = nullptr;
    in.current = nullptr;
    in.available = 0;
}

EngineResult RunArchive(EngineState& engine, ArchiveFacts& archive) {
    InputBuffer& in = engine.input;
    in.buffer = static_cast<uint8_t*>(HeapAllocate(kInputBufferAlloc));
    if (in.buffer == nullptr) {
        ReportMemoryShortage();
        return EngineNoBufferMemory;
    }
    FillBytes(in.buffer, 0, kInputBufferAlloc);
    BuildSignatures(archive);
    EngineResult r = OpenArchive(engine, archive);
    ReleaseRunBuffers(engine);
    return (r == EngineArchiveIsFolder || r <= 0) ? EngineOk : r;
}

EngineResult OpenArchive(EngineState& engine, ArchiveFacts& archive) {
    InputBuffer& in = engine.input;
    EndRecord& end = archive.end;
    const ExtractSettings& settings = *archive.request;
    EngineResult result = EngineOk;

    FoundFile found;
    bool exists = FindFile(settings.archiveName, settings.archiveNameWide, found);
    if (!exists || found.isDirectory) {
        ReportOpenError(settings.archiveName);
        return exists ? EngineArchiveIsFolder : EngineCannotOpen;
    }
    CopyTextBounded(archive.moduleName, settings.archiveName, kPathSize);
    WideCopyN(archive.moduleNameWide, settings.archiveNameWide, kPathSize - 1);
    archive.moduleNameWide[kPathSize - 1] = 0;

    archive.archiveSize = static_cast<int64_t>(found.size);
    if (OpenArchiveFile(engine) != 0) {
        CloseArchiveFile(engine);
        return EngineCannotOpen;
    }
    in.current = in.buffer;
    in.bufferPosition = 0;

    // A signed installer's certificate table follows the archive: the search ends before it.
    archive.archiveSize = DataEndBeforeCertificates(*in.archiveFile, archive.archiveSize);
    int64_t window =
        archive.archiveSize < kEndSearchWindow ? archive.archiveSize : kEndSearchWindow;
    if (FindEndRecord(engine, archive, window) != EndSearch::Found) {
        CloseArchiveFile(engine);
        return EngineCannotOpen;
    }

    archive.multiVolume = end.thisDisk != 0;
    // The module file holds the last disk of a split archive.
    in.currentVolume = archive.multiVolume ? end.thisDisk : -1;
    if (end.centralDisk > end.thisDisk) {
        ReportCorrupt();
        CloseArchiveFile(engine);
        return EngineDamagedArchive;
    }
    // In a split archive the directory may start on an earlier disk and run on through every
    // later one into this file, whose offsets count from where the archive begins in it.
    bool directoryEarlier = end.centralDisk < end.thisDisk;

    // ZIP64 records can hold values up to 2^64 - 1; the sums are taken modulo 2^64 so that
    // no value overflows, and a position they cannot describe fails the checks that follow.
    int64_t centralEnd =
        WrappingAdd(static_cast<int64_t>(end.centralOffset), static_cast<int64_t>(end.centralSize));
    if (directoryEarlier) {
        // The part of the directory in this file is what the earlier volumes do not hold.
        int64_t earlier = WrappingAdd(VolumeLength(engine, end.centralDisk),
                                      WrappingNegate(static_cast<int64_t>(end.centralOffset)));
        for (int disk = end.centralDisk + 1; disk < end.thisDisk; ++disk) {
            earlier = WrappingAdd(earlier, VolumeLength(engine, disk));
        }
        centralEnd = WrappingAdd(static_cast<int64_t>(end.centralSize), WrappingNegate(earlier));
        if (earlier < 0 || centralEnd < 0) {
            ReportCorrupt();
            CloseArchiveFile(engine);
            return EngineDamagedArchive;
        }
    }
    in.prefixLength = WrappingAdd(end.endRecordPosition, WrappingNegate(centralEnd));
    if (in.prefixLength < 0) {
        // The directory ends past where the file holds it: the archive's beginning is not in
        // this file, as with the last piece of an archive cut into pieces (name.zip.001, ...)
        // put behind the module alone. Nothing of it is installed.
        ReportCorrupt();
        CloseArchiveFile(engine);
        return EngineDamagedArchive;
    } else if (in.prefixLength > 0 && end.centralOffset == 0 && end.centralSize != 0 &&
               !directoryEarlier) {
        ReportCorrupt();
        end.centralOffset = static_cast<uint64_t>(in.prefixLength);
        in.prefixLength = 0;
        result = EngineDamagedData;
    }

    if (end.centralOffset == 0 && end.centralSize == 0) {
        if (result != 0) {
            ReportCorrupt();
        }
        CloseArchiveFile(engine);
        return result > EngineWarning ? result : EngineWarning;
    }

    if (directoryEarlier && !OpenVolume(engine, end.centralDisk)) {
        CloseArchiveFile(engine);
        return EngineDamagedArchive;
    }
    int64_t centralOffset = static_cast<int64_t>(end.centralOffset);
    if (SeekArchive(engine, centralOffset) == EngineDamagedArchive) {
        CloseArchiveFile(engine);
        return EngineDamagedArchive;
    }
    uint8_t signature[4];
    if (ReadBlock(engine, signature, 4) != 4 || !IsSignature(signature, archive.centralSignature)) {
        // Some producers count the offsets from the start of the module file.
        EngineResult r = EngineDamagedArchive;
        if (!directoryEarlier) {
            in.prefixLength = 0;
            r = SeekArchive(engine, centralOffset);
        }
        if (directoryEarlier || r != 0 || ReadBlock(engine, signature, 4) != 4 ||
            !IsSignature(signature, archive.centralSignature)) {
            ReportCorrupt();
            CloseArchiveFile(engine);
            return r != 0 ? r : EngineDamagedArchive;
        }
        ReportCorrupt();
        result = EngineDamagedData;
    }

    EngineResult r = SeekArchive(engine, centralOffset);
    // Members that share their bytes with each other or with the directory would let a small
    // archive write without bound: such an archive is damaged as a whole.
    if (r == 0 && DataSpansOverlap(engine)) {
        ReportError(MessageText(kMsgOverlappingData));
        CloseArchiveFile(engine);
        return EngineDamagedArchive;
    }
    // The check may have read on into later volumes.
    if (r == 0 && directoryEarlier) OpenVolume(engine, end.centralDisk);
    if (r == 0) r = SeekArchive(engine, centralOffset);
    if (r != 0) {
        CloseArchiveFile(engine);
        return r;
    }
    r = ExtractArchive(engine);
    if (r > result) {
        result = r;
    }
    CloseArchiveFile(engine);
    return result;
}
