// member.cpp -- the member data pipeline: output file, stored copy or decoder, CRC check, time
// and attributes, and the replacement of an existing file once the new one is complete.
#include "extract/member.h"

#include "archive/engine_state.h"
#include "archive/input.h"
#include "archive/records.h"
#include "extract/inflate.h"
#include "extract/lzma.h"
#include "platform/codepage.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/filetime.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"

namespace {

// A header that claims more than 2048 bytes of output per packed byte is not believed enough
// to reserve the space.
constexpr int64_t kPresizeRatio = 2048;
constexpr int64_t kPresizeTrustedSize = 100000000;
// A member that fits in one output window goes to the file in one write, which the system
// places as well as a reservation would: reserving it would only add four calls.
constexpr int64_t kPresizeMinimum = kWindowSize;
// Attributes a file has right after it was created on either backend.
constexpr uint32_t kFreshFileAttributes = kAttrArchive;

// The running thread's target: each extraction worker writes a member of its own.
#define gTarget (gEngine.target)

const char* WrittenName() { return gTarget.replacing ? gTarget.tempName : gTarget.name; }
const WideChar* WrittenWideName() {
    return gTarget.replacing ? gTarget.tempWideName : gTarget.wideName;
}

uint32_t MemberDosTime() { return DosDateTime(gEngine.local.dosDate, gEngine.local.dosTime); }

// The output names as the file system sees them: backslashes, and for a UTF-8 name its
// UTF-16 form with the ANSI narrow twin.
void OutputNames(char* narrow, WideChar* wide) {
    OutputNameForms(gEngine.nameBuffer, gEngine.local.flags, narrow, wide);
}

// The longest full path the system's ordinary calls take (MAX_PATH less its terminator). A
// temporary name that would pass it while the final name does not is made shorter.
constexpr size_t kFullPathLimit = 259;

// Length of the name as a full path below a folder of folderLength characters: the folder, a
// separator and the name, in the units the system counts (UTF-16 units for a wide name).
size_t FullLength(size_t folderLength, const char* name, const WideChar* wide) {
    size_t length = wide != nullptr && wide[0] != 0 ? WideLength(wide) : TextLength(name);
    return folderLength + 1 + length;
}

// Writes the first baseLength (wideBaseLength) characters of name (wide), then suffix, into out
// (wideOut; the wide one only when there is a wide name).
void ComposeTempName(const char* name, const WideChar* wide, size_t baseLength,
                     size_t wideBaseLength, const char* suffix, char* out, WideChar* wideOut) {
    CopyBytes(out, name, baseLength);
    CopyText(out + baseLength, suffix);
    wideOut[0] = 0;
    if (wide == nullptr || wide[0] == 0) return;
    WideCopyN(wideOut, wide, wideBaseLength);
    size_t n = TextLength(suffix);
    for (size_t i = 0; i <= n; ++i) {
        wideOut[wideBaseLength + i] = static_cast<unsigned char>(suffix[i]);
    }
}

// A name beside the target that nothing uses yet. It is only proposed here; the exclusive
// creation decides. False when none fits in a path buffer.
bool MakeTempName() {
    static uint32_t gSerial = 0;
    char current[kPathSize];
    size_t currentLength = GetCurrentDir(current, sizeof current) ? TextLength(current) : 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t serial = __atomic_add_fetch(&gSerial, 1, __ATOMIC_RELAXED);
        if (!TemporaryName(gTarget.name, gTarget.wideName, currentLength, serial, gTarget.tempName,
                           gTarget.tempWideName)) {
            return false;
        }
        if (!FileExists(gTarget.tempName, gTarget.tempWideName)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void OutputNameForms(char* name, uint16_t flags, char* narrow, WideChar* wide) {
    ToBackslashes(name, narrow, kPathSize);
    wide[0] = 0;
    if ((flags & kFlagUtf8) != 0) NameFormsFromUtf8(narrow, wide);
}

bool TemporaryName(const char* name, const WideChar* wide, size_t currentLength, uint32_t serial,
                   char* out, WideChar* wideOut) {
    size_t narrowLength = TextLength(name);
    size_t wideLength = wide != nullptr ? WideLength(wide) : 0;
    char suffix[32];
    size_t n =
        static_cast<size_t>(FormatText(suffix, ".~%lu.tmp", static_cast<unsigned long>(serial)));
    if (narrowLength + n >= static_cast<size_t>(kPathSize) ||
        wideLength + n >= static_cast<size_t>(kPathSize)) {
        return false;
    }
    ComposeTempName(name, wide, narrowLength, wideLength, suffix, out, wideOut);
    if (FullLength(currentLength, name, wide) <= kFullPathLimit &&
        FullLength(currentLength, out, wideOut) > kFullPathLimit) {
        // "~<n>.tmp" in place of the name, the suffix without its dot.
        size_t folderLength = static_cast<size_t>(NamePart(name) - name);
        size_t wideFolderLength =
            wideLength > 0 ? static_cast<size_t>(NamePartWide(wide) - wide) : 0;
        ComposeTempName(name, wide, folderLength, wideFolderLength, suffix + 1, out, wideOut);
    }
    return true;
}

namespace {

void DeleteWritten() { DeleteFileByName(WrittenName(), WrittenWideName()); }

void CloseOutput() {
    SetPendingOutput(nullptr, nullptr, nullptr);
    RawClose(gEngine.outputFile);
    gEngine.outputFile = nullptr;
}

// The replacement step: the old file's protection is cleared, as its deletion would need,
// and the complete new file takes its name. False when the move failed; the old file then
// has its attributes back.
bool ReplaceExisting() {
    uint32_t old = GetAttributes(gTarget.name, gTarget.wideName);
    bool cleared = old != kInvalidAttributes && !HasNoProtection(old) &&
                   ClearAttributes(gTarget.name, gTarget.wideName);
    if (MoveFileReplacing(gTarget.tempName, gTarget.tempWideName, gTarget.name, gTarget.wideName)) {
        return true;
    }
    if (cleared) SetAttributes(gTarget.name, gTarget.wideName, old);
    return false;
}

void StoredCopy() {
    InputBuffer& in = gEngine.input;
    uint8_t* window = gEngine.outputWindow;
    uint64_t written = 0;
    for (;;) {
        uint32_t fill = 0;
        bool ended = false;
        while (fill < kWindowSize && gEngine.writeFailed == 0) {
            if (in.available > 0) {
                uint32_t take = kWindowSize - fill;
                if (static_cast<int64_t>(take) > in.available) {
                    take = static_cast<uint32_t>(in.available);
                }
                CopyBytes(window + fill, in.current, take);
                in.current += take;
                in.available -= take;
                fill += take;
                continue;
            }
            int b = ReadByte();
            if (b < 0) {
                ended = true;
                break;
            }
            window[fill++] = static_cast<uint8_t>(b);
        }
        gEngine.windowFill = fill;
        if (fill < kWindowSize || ended) {
            break;
        }
        written += kWindowSize;
        if (OnWorker()) {
            __atomic_store_n(gEngine.progress, written, __ATOMIC_RELAXED);
        } else {
            ShowProgress(static_cast<uint64_t>(in.currentEntry->localOffset) + written,
                         static_cast<uint64_t>(in.archiveSize));
            PumpOneMessage();
        }
        if (MemberCancelled()) {
            break;
        }
        gEngine.outputStep(window, kWindowSize);
        gEngine.windowFill = 0;
    }
    if (gEngine.windowFill != 0) {
        gEngine.outputStep(window, gEngine.windowFill);
    }
}

// The decoder's side of the archive reader: the member's bytes in the reader's buffer, then
// each refill through ReadByte (which also decrypts), its byte put back for the decoder.
bool RefillFromArchive(InflateStream& stream) {
    InputBuffer& in = gEngine.input;
    in.current = const_cast<uint8_t*>(stream.next);
    in.available = 0;
    if (ReadByte() < 0) return false;
    stream.next = in.current - 1;
    stream.available = static_cast<size_t>(in.available) + 1;
    return true;
}

bool WriteDecoded(InflateStream&, const uint8_t* data, uint32_t count) {
    return gEngine.outputStep(data, count) == 0;
}

bool DecodedBlock(InflateStream&, uint64_t consumed) {
    if (MemberCancelled()) return false;
    if (OnWorker()) {
        __atomic_store_n(gEngine.progress, consumed, __ATOMIC_RELAXED);
        return true;
    }
    const InputBuffer& in = gEngine.input;
    ShowProgress(static_cast<uint64_t>(in.currentEntry->localOffset) + consumed,
                 static_cast<uint64_t>(in.archiveSize));
    return true;
}

static_assert(kWindowSize == kInflateWindowSize, "the decoder works in the output window");

constexpr uint16_t kMethodLzma = 14;

// An LZMA member through the Deflate decoder's stream, its results given as that decoder's;
// properties out of range and a window not to be had get a line of their own.
InflateResult LzmaMember(InflateStream& stream) {
    const InputBuffer& in = gEngine.input;
    // Flag bit 1: the stream ends with an end marker.
    const bool marker = (in.currentEntry->flags & 0x0002) != 0;
    const LzmaResult r = DecodeLzma(stream, static_cast<uint64_t>(in.unpackedSize), marker);
    if (r == LzmaResult::Done) return InflateResult::Done;
    if (r == LzmaResult::OutputFailed) return InflateResult::OutputFailed;
    if (r == LzmaResult::Cancelled) return InflateResult::Cancelled;
    if (r == LzmaResult::BadProperties || r == LzmaResult::NoMemory) {
        ReportError(MessageText(r == LzmaResult::NoMemory ? kMsgNoMemory : kMsgLzmaProperties),
                    gEngine.displayName);
    }
    return InflateResult::DamagedData;
}

// Decodes the member's data into the output step; the one place that turns the decoder's
// results into the engine's.
EngineResult InflateMember(uint16_t method) {
    InputBuffer& in = gEngine.input;
    InflateStream stream;
    stream.next = in.current;
    stream.available = in.available > 0 ? static_cast<size_t>(in.available) : 0;
    stream.refill = RefillFromArchive;
    stream.window = gEngine.outputWindow;
    stream.write = WriteDecoded;
    stream.blockDone = DecodedBlock;
    const InflateResult r =
        method == kMethodLzma ? LzmaMember(stream) : Inflate(stream, method == 9);
    in.current = const_cast<uint8_t*>(stream.next);
    in.available = static_cast<int64_t>(stream.available);
    switch (r) {
        case InflateResult::Done:
            return EngineOk;
        case InflateResult::OutputFailed:
            return EngineWriteFailed;
        case InflateResult::DamagedData:
        case InflateResult::BadBlock:
        case InflateResult::Cancelled:
            break;
    }
    return EngineDamagedData;
}

// The CRC check after the data: a mismatch is reported (unless a worse fault already was) and
// raises *result to damaged data. False on a mismatch.
// Every member's CRC is checked: no header field can switch the check off.
bool CrcMatches(EngineResult* result) {
    if (~gEngine.crcRegister == gEngine.local.crc) return true;
    if (*result <= EngineDamagedData) {
        bool encrypted = (gEngine.input.currentEntry->entryFlags & kEntryEncrypted) != 0;
        ReportError(MessageText(encrypted ? kMsgCrcFailedEncrypted : kMsgCrcFailed),
                    gEngine.displayName);
    }
    if (*result < EngineDamagedData) *result = EngineDamagedData;
    return false;
}

// The output step of a test: the CRC only.
int CheckOutput(const uint8_t* data, uint32_t count) {
    gEngine.crcRegister = Crc32Update(gEngine.crcRegister, data, count);
    return 0;
}

// Decodes the member's data through the current output step.
EngineResult DecodeMember() {
    uint16_t method = gEngine.local.method;
    if (method == 0) {
        StoredCopy();
        return EngineOk;
    }
    if (method == 8 || method == 9 || method == kMethodLzma) {
        return InflateMember(method);
    }
    ReportError(MessageText(kMsgUnknownMethod), gEngine.displayName);
    return EngineWarning;
}

}  // namespace

EngineResult TestMember() {
    gEngine.crcRegister = 0xFFFFFFFFu;
    gEngine.outputStep = CheckOutput;
    LimitToMember();
    EngineResult result = DecodeMember();
    if (result != EngineWarning) static_cast<void>(CrcMatches(&result));
    ReleaseMemberLimit();
    gEngine.outputStep = WriteOutput;
    return result;
}

OutputStart CreateOutputFile(bool knownAbsent) {
    OutputNames(gTarget.name, gTarget.wideName);
    gTarget.replacing = false;
    // A link or junction already in the destination is never written through: not in the
    // folders on the way, and not at the name itself. A name the look-up found free is made
    // as a new file below, which fails on whatever stands there by then, a link included: only
    // the folders on the way need the check, which spares a search at the name.
    const bool inside = (knownAbsent && NewFileStaysInside(gTarget.name, gTarget.wideName)) ||
                        StaysInsideCurrentDir(gTarget.name, gTarget.wideName);
    if (!inside) {
        return OutputStart::LeadsOutside;
    }
    FoundFile found;
    if (!knownAbsent && FindFile(gTarget.name, gTarget.wideName, found)) {
        if (!found.isDirectory) {
            // A proposed name that something else holds by the time it is created, a link
            // planted there included, is passed over for the next one.
            for (int attempt = 0; attempt < 100 && MakeTempName(); ++attempt) {
                gEngine.outputFile = RawOpen(gTarget.tempName, gTarget.tempWideName, "wx", false);
                if (gEngine.outputFile != nullptr) {
                    gTarget.replacing = true;
                    SetPendingOutput(gEngine.outputFile, gTarget.tempName, gTarget.tempWideName);
                    return OutputStart::Created;
                }
            }
        }
        // A folder in the way, or no temporary name to be had: the entry goes first.
        if (!HasNoProtection(found.attributes)) {
            ClearAttributes(gTarget.name, gTarget.wideName);
        }
        if (!DeleteFileByName(gTarget.name, gTarget.wideName)) {
            return OutputStart::Failed;
        }
    }
    // Always a new file: a name that something took meanwhile, a link planted there
    // included, makes the creation fail rather than be followed or reused.
    gEngine.outputFile = RawOpen(WrittenName(), WrittenWideName(), "wx", false);
    if (gEngine.outputFile == nullptr) return OutputStart::Failed;
    SetPendingOutput(gEngine.outputFile, WrittenName(), WrittenWideName());
    return OutputStart::Created;
}

bool CreateIfAbsent() {
    OutputNames(gTarget.name, gTarget.wideName);
    gTarget.replacing = false;
    if (!NewFileStaysInside(gTarget.name, gTarget.wideName)) return false;
    gEngine.outputFile = RawOpen(gTarget.name, gTarget.wideName, "wx", false);
    if (gEngine.outputFile == nullptr) return false;
    SetPendingOutput(gEngine.outputFile, gTarget.name, gTarget.wideName);
    return true;
}

RawFile* TakeOutputFile() {
    RawFile* file = gEngine.outputFile;
    if (file == nullptr) return nullptr;
    SetPendingOutput(nullptr, nullptr, nullptr);
    gEngine.outputFile = nullptr;
    return file;
}

void AdoptOutputFile(RawFile* file) {
    OutputNames(gTarget.name, gTarget.wideName);
    gTarget.replacing = false;
    gEngine.outputFile = file;
    SetPendingOutput(file, gTarget.name, gTarget.wideName);
}

void DiscardOutputFile() {
    if (gEngine.outputFile == nullptr) return;
    CloseOutput();
    DeleteWritten();
}

int WriteOutput(const uint8_t* data, uint32_t count) {
    gEngine.crcRegister = Crc32Update(gEngine.crcRegister, data, count);
    if (count == 0) {
        return 0;
    }
    if (gEngine.writeFailed != 0) {
        return EngineWriteFailed;
    }
    if (RawWrite(data, 1, count, gEngine.outputFile) < count) {
        RecordSystemFailure("write", WrittenName());
        ReportWriteError(gEngine.displayName);
        gEngine.writeFailed = 2;
        return EngineWriteFailed;
    }
    return 0;
}

void FinishOutputFile() {
    // The time goes on through the open handle: reopening the file by name only for this
    // would cost two more system calls per member.
    TimeRecord modified;
    TimeFromDos(modified, MemberDosTime());
    File borrowed;
    borrowed.handle = RawHandle(gEngine.outputFile);
    borrowed.SetTime(&modified, nullptr, nullptr);
    borrowed.handle = kInvalidHandle;
    uint32_t unixMode = gEngine.input.currentEntry->unixMode;
    if (unixMode != 0) RawSetPermissions(gEngine.outputFile, unixMode);
    CloseOutput();
    uint32_t attributes = gEngine.input.currentEntry->attributes & 0x7F;
    if (attributes != kFreshFileAttributes) {
        SetAttributes(WrittenName(), WrittenWideName(), attributes);
    }
}

void SetFileTimeByName(const char* name, const WideChar* wideName, uint32_t dosDateTime) {
    File file;
    if (!file.Open(name, wideName, false, true)) {
        return;
    }
    TimeRecord modified;
    TimeFromDos(modified, dosDateTime);
    file.SetTime(&modified, nullptr, nullptr);
    file.Close();
}

EngineResult ExtractMember(bool outputKnownAbsent) {
    InputBuffer& in = gEngine.input;
    gEngine.crcRegister = 0xFFFFFFFFu;

    // CreateIfAbsent may have opened the file already.
    OutputStart start =
        gEngine.outputFile != nullptr ? OutputStart::Created : CreateOutputFile(outputKnownAbsent);
    if (start == OutputStart::Failed) {
        CreatePath(gEngine.nameBuffer, gEngine.outputWideName, true);
        start = CreateOutputFile(false);
    }
    if (start == OutputStart::LeadsOutside) {
        ReportError(MessageText(kMsgLeadsOutside), gEngine.displayName);
        return EngineCreateFailed;
    }
    if (start != OutputStart::Created) {
        ReportCreateError(gEngine.displayName);
        return EngineCreateFailed;
    }

    int64_t unpacked = in.unpackedSize;
    int64_t packed = in.packedLeft;
    bool presized = false;
    if (unpacked > kPresizeMinimum && unpacked / kPresizeRatio < packed &&
        (unpacked <= kPresizeTrustedSize || in.archiveFile->Length() > packed)) {
        presized = RawReserve(gEngine.outputFile, unpacked);
    }

    LimitToMember();
    EngineResult result = DecodeMember();
    if (result == EngineWarning) {
        ReleaseMemberLimit();
        CloseOutput();
        DeleteWritten();
        return EngineWarning;
    }

    bool deleteFile = MemberCancelled();
    if (gEngine.writeFailed != 0) {
        // WriteOutput reported it: one line per failure.
        deleteFile = true;
        result = EngineWriteFailed;
    }

    if (!CrcMatches(&result)) deleteFile = true;

    if (result != 0 || presized) {
        // Removes a reserved tail that was never written. A header may claim more than the
        // data give while the CRC of the data still matches; the file is what was written,
        // not zeros up to the claimed size.
        RawSetEndOfFile(gEngine.outputFile);
    }
    // An existing file is replaced only by a member that passed everything.
    if (gTarget.replacing && result != 0) {
        deleteFile = true;
    }
    if (deleteFile) {
        CloseOutput();
        DeleteWritten();
    } else {
        FinishOutputFile();
        if (gTarget.replacing && !ReplaceExisting()) {
            ReportCreateError(gEngine.displayName);
            DeleteWritten();
            result = EngineCreateFailed;
        }
    }
    gTarget.replacing = false;
    ReleaseMemberLimit();
    return result;
}
