// open.cpp -- the engine's start and stop, and the open sequence: finds where the archive begins
// in the module file, checks the central directory's position and hands over to the driver.
#include "extract/open.h"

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
#include "run/ui_hooks.h"

namespace {

// The end-record search looks at no more than the largest comment (65535 bytes) plus the
// 22-byte record, rounded up.
constexpr int64_t kEndSearchWindow = 66000;

// The engine's password buffer has room for this many characters and the terminator.
constexpr int kEnginePasswordLength = 128;

}  // namespace

// The engine's password hook: the front end's question for the member being opened.
int PasswordCallback(char* buffer) {
    return AskPassword(gEngine.displayName, buffer, kEnginePasswordLength) ? 0 : -2;
}

void ResetEngine() {
    FillBytes(&gEngine, 0, sizeof(gEngine));
    gEngine.input.askPassword = PasswordCallback;
    gEngine.input.currentEntry = &gEngine.placeholderEntry;
    gEngine.outputStep = WriteOutput;
}

void ReleaseRunBuffers() {
    InputBuffer& in = gEngine.input;
    ReleasePassword();
    HeapRelease(in.buffer);
    in.buffer = nullptr;
    in.current = nullptr;
    in.available = 0;
}

EngineResult RunArchive() {
    InputBuffer& in = gEngine.input;
    in.buffer = static_cast<uint8_t*>(HeapAllocate(kInputBufferAlloc));
    if (in.buffer == nullptr) {
        ReportMemoryShortage();
        return EngineNoBufferMemory;
    }
    FillBytes(in.buffer, 0, kInputBufferAlloc);
    BuildSignatures();
    EngineResult r = OpenArchive();
    ReleaseRunBuffers();
    return (r == EngineArchiveIsFolder || r <= 0) ? EngineOk : r;
}

EngineResult OpenArchive() {
    InputBuffer& in = gEngine.input;
    EndRecord& end = gEngine.end;
    ExtractSettings& settings = gExtractSettings;
    EngineResult result = EngineOk;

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

    // A signed installer's certificate table follows the archive: the search ends before it.
    in.archiveSize = DataEndBeforeCertificates(*in.archiveFile, in.archiveSize);
    int64_t window = in.archiveSize < kEndSearchWindow ? in.archiveSize : kEndSearchWindow;
    if (FindEndRecord(window) != EndSearch::Found) {
        CloseArchiveFile();
        return EngineCannotOpen;
    }

    in.multiVolume = end.thisDisk != 0;
    // The module file holds the last disk of a split archive.
    in.currentVolume = in.multiVolume ? end.thisDisk : -1;
    if (end.centralDisk > end.thisDisk) {
        ReportCorrupt();
        CloseArchiveFile();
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
        int64_t earlier = WrappingAdd(VolumeLength(end.centralDisk),
                                      WrappingNegate(static_cast<int64_t>(end.centralOffset)));
        for (int disk = end.centralDisk + 1; disk < end.thisDisk; ++disk) {
            earlier = WrappingAdd(earlier, VolumeLength(disk));
        }
        centralEnd = WrappingAdd(static_cast<int64_t>(end.centralSize), WrappingNegate(earlier));
        if (earlier < 0 || centralEnd < 0) {
            ReportCorrupt();
            CloseArchiveFile();
            return EngineDamagedArchive;
        }
    }
    in.prefixLength = WrappingAdd(end.endRecordPosition, WrappingNegate(centralEnd));
    if (in.prefixLength < 0) {
        // The directory ends past where the file holds it: the archive's beginning is not in
        // this file, as with the last piece of an archive cut into pieces (name.zip.001, ...)
        // put behind the module alone. Nothing of it is installed.
        ReportCorrupt();
        CloseArchiveFile();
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
        CloseArchiveFile();
        return result > EngineWarning ? result : EngineWarning;
    }

    if (directoryEarlier) {
        OpenVolume(end.centralDisk);
    }
    int64_t centralOffset = static_cast<int64_t>(end.centralOffset);
    if (SeekArchive(centralOffset) == EngineDamagedArchive) {
        CloseArchiveFile();
        return EngineDamagedArchive;
    }
    uint8_t signature[4];
    if (ReadBlock(signature, 4) != 4 || !IsSignature(signature, gEngine.centralSignature)) {
        // Some producers count the offsets from the start of the module file.
        EngineResult r = EngineDamagedArchive;
        if (!directoryEarlier) {
            in.prefixLength = 0;
            r = SeekArchive(centralOffset);
        }
        if (directoryEarlier || r != 0 || ReadBlock(signature, 4) != 4 ||
            !IsSignature(signature, gEngine.centralSignature)) {
            ReportCorrupt();
            CloseArchiveFile();
            return r != 0 ? r : EngineDamagedArchive;
        }
        ReportCorrupt();
        result = EngineDamagedData;
    }

    EngineResult r = SeekArchive(centralOffset);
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
