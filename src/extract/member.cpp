// member.cpp -- the member data pipeline: output file, stored copy or decoder, CRC check, time
// and attributes, and the replacement of an existing file once the new one is complete.
#include "extract/member.h"

#include "archive/aes_member.h"
#include "archive/engine_state.h"
#include "archive/exact_times.h"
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

const char* WrittenName(EngineState& engine) {
    return engine.target.replacing ? engine.target.tempName : engine.target.name;
}
const WideChar* WrittenWideName(EngineState& engine) {
    return engine.target.replacing ? engine.target.tempWideName : engine.target.wideName;
}

uint32_t MemberDosTime(EngineState& engine) {
    return DosDateTime(engine.local.dosDate, engine.local.dosTime);
}

// The output names as the file system sees them: backslashes, and for a UTF-8 name its
// UTF-16 form with the ANSI narrow twin.
void OutputNames(EngineState& engine, char* narrow, WideChar* wide) {
    OutputNameForms(engine.nameBuffer, engine.local.flags, narrow, wide);
}

// Writes the baseLength (wideBaseLength) characters of name (wide), then suffix, into out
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
bool MakeTempName(EngineState& engine) {
    static uint32_t gSerial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t serial = __atomic_add_fetch(&gSerial, 1, __ATOMIC_RELAXED);
        if (!TemporaryName(engine.target.name, engine.target.wideName, serial,
                           engine.target.tempName, engine.target.tempWideName)) {
            return false;
        }
        if (!FileExists(engine.target.tempName, engine.target.tempWideName)) {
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

bool TemporaryName(const char* name, const WideChar* wide, uint32_t serial, char* out,
                   WideChar* wideOut) {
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
    return true;
}

namespace {

// The output file that the end of a stopped run closes and deletes: the main thread's is kept in
// the platform's record (CloseAllFiles); a worker's stop discards its own through its engine
// state (DiscardOutputFile).
void NotePendingOutput(const EngineState& engine, RawFile* file, const char* name,
                       const WideChar* wideName) {
    if (!OnWorker(engine)) SetPendingOutput(file, name, wideName);
}

void DeleteWritten(EngineState& engine) {
    DeleteFileByName(WrittenName(engine), WrittenWideName(engine));
}

void CloseOutput(EngineState& engine) {
    NotePendingOutput(engine, nullptr, nullptr, nullptr);
    RawClose(engine.outputFile);
    engine.outputFile = nullptr;
}

enum class Replaced { Done, Failed, KeptShared };

bool MoveOntoTarget(EngineState& engine) {
    return MoveFileReplacing(engine.target.tempName, engine.target.tempWideName, engine.target.name,
                             engine.target.wideName);
}

// The replacement step: the complete new file takes the old one's name. A system that refuses
// to move onto a protected file (read-only) has the protection cleared first, as a deletion
// would need, and back when the move fails all the same; never for a file that has other
// names, which share its attributes (KeptShared: the old file stays as it is).
Replaced ReplaceExisting(EngineState& engine) {
    if (MoveOntoTarget(engine)) return Replaced::Done;
    const uint32_t old = GetAttributes(engine.target.name, engine.target.wideName);
    if (old == kInvalidAttributes || HasNoProtection(old)) return Replaced::Failed;
    if (HasOtherLinks(engine.target.name, engine.target.wideName)) return Replaced::KeptShared;
    if (!ClearAttributes(engine.target.name, engine.target.wideName)) return Replaced::Failed;
    if (MoveOntoTarget(engine)) return Replaced::Done;
    SetAttributes(engine.target.name, engine.target.wideName, old);
    return Replaced::Failed;
}

void StoredCopy(EngineState& engine) {
    InputBuffer& in = engine.input;
    uint8_t* window = engine.outputWindow;
    uint64_t written = 0;
    for (;;) {
        uint32_t fill = 0;
        bool ended = false;
        while (fill < kWindowSize && engine.writeFailed == 0) {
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
            int b = ReadByte(engine);
            if (b < 0) {
                ended = true;
                break;
            }
            window[fill++] = static_cast<uint8_t>(b);
        }
        engine.windowFill = fill;
        if (fill < kWindowSize || ended) {
            break;
        }
        written += kWindowSize;
        if (OnWorker(engine)) {
            __atomic_store_n(engine.progress, written, __ATOMIC_RELAXED);
        } else {
            ShowProgress(static_cast<uint64_t>(in.currentEntry->localOffset) + written,
                         static_cast<uint64_t>(engine.archive->archiveSize));
            PumpOneMessage();
        }
        if (MemberCancelled(engine)) {
            break;
        }
        engine.outputStep(engine, window, kWindowSize);
        engine.windowFill = 0;
    }
    if (engine.windowFill != 0) {
        engine.outputStep(engine, window, engine.windowFill);
    }
}

// The decoder's side of the archive reader: the member's bytes in the reader's buffer, then
// each refill through ReadByte (which also decrypts), its byte put back for the decoder.
bool RefillFromArchive(InflateStream& stream) {
    EngineState& engine = *static_cast<EngineState*>(stream.context);
    InputBuffer& in = engine.input;
    in.current = const_cast<uint8_t*>(stream.next);
    in.available = 0;
    if (ReadByte(engine) < 0) return false;
    stream.next = in.current - 1;
    stream.available = static_cast<size_t>(in.available) + 1;
    return true;
}

bool WriteDecoded(InflateStream& stream, const uint8_t* data, uint32_t count) {
    EngineState& engine = *static_cast<EngineState*>(stream.context);
    return engine.outputStep(engine, data, count) == 0;
}

bool DecodedBlock(InflateStream& stream, uint64_t consumed) {
    const EngineState& engine = *static_cast<const EngineState*>(stream.context);
    if (MemberCancelled(engine)) return false;
    if (OnWorker(engine)) {
        __atomic_store_n(engine.progress, consumed, __ATOMIC_RELAXED);
        return true;
    }
    const InputBuffer& in = engine.input;
    ShowProgress(static_cast<uint64_t>(in.currentEntry->localOffset) + consumed,
                 static_cast<uint64_t>(engine.archive->archiveSize));
    return true;
}

static_assert(kWindowSize == kInflateWindowSize, "the decoder works in the output window");

constexpr uint16_t kMethodLzma = 14;

// An LZMA member through the Deflate decoder's stream, its results given as that decoder's;
// properties out of range and a window not to be had get a line of their own.
InflateResult LzmaMember(EngineState& engine, InflateStream& stream) {
    const InputBuffer& in = engine.input;
    // Flag bit 1: the stream ends with an end marker.
    const bool marker = (in.currentEntry->flags & 0x0002) != 0;
    const LzmaResult r = DecodeLzma(stream, static_cast<uint64_t>(in.unpackedSize), marker);
    if (r == LzmaResult::Done) return InflateResult::Done;
    if (r == LzmaResult::OutputFailed) return InflateResult::OutputFailed;
    if (r == LzmaResult::Cancelled) return InflateResult::Cancelled;
    if (r == LzmaResult::BadProperties || r == LzmaResult::NoMemory) {
        ReportError(MessageText(r == LzmaResult::NoMemory ? kMsgNoMemory : kMsgLzmaProperties),
                    engine.displayName);
    }
    return InflateResult::DamagedData;
}

// Decodes the member's data into the output step; the one place that turns the decoder's
// results into the engine's.
EngineResult InflateMember(EngineState& engine, uint16_t method) {
    InputBuffer& in = engine.input;
    InflateStream stream;
    stream.next = in.current;
    stream.available = in.available > 0 ? static_cast<size_t>(in.available) : 0;
    stream.refill = RefillFromArchive;
    stream.window = engine.outputWindow;
    stream.write = WriteDecoded;
    stream.blockDone = DecodedBlock;
    stream.context = &engine;
    const InflateResult r =
        method == kMethodLzma ? LzmaMember(engine, stream) : Inflate(stream, method == 9);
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

// A member's data failed their check (its CRC or an AES member's authentication code): told
// unless a worse fault already was, and *result raised to damaged data. Under a password that
// may be the wrong one as well.
void ReportCheckFailed(EngineState& engine, EngineResult* result) {
    const bool encrypted = (engine.input.currentEntry->entryFlags & kEntryEncrypted) != 0;
    if (*result <= EngineDamagedData) {
        ReportError(MessageText(encrypted ? kMsgCrcFailedEncrypted : kMsgCrcFailed),
                    engine.displayName);
        if (encrypted) NoteEncryptedMember(EncryptedOutcome::CrcFailed);
    }
    if (*result < EngineDamagedData) *result = EngineDamagedData;
}

// The checks after the data; false on a mismatch, reported. An AES member's authentication code
// is always checked, and its CRC too where its block says it is stored; every other member's
// CRC is checked, no header field can switch that off.
bool DataChecksPass(EngineState& engine, EngineResult* result) {
    if (engine.aesEntry) {
        if (!AesCodeMatches(engine)) {
            ReportCheckFailed(engine, result);
            return false;
        }
        if (!engine.aesCrcPresent) {
            NoteEncryptedMember(EncryptedOutcome::Sound);
            return true;
        }
    }
    if (~engine.crcRegister == engine.local.crc) {
        if ((engine.input.currentEntry->entryFlags & kEntryEncrypted) != 0)
            NoteEncryptedMember(EncryptedOutcome::Sound);
        return true;
    }
    ReportCheckFailed(engine, result);
    return false;
}

// The output step of a test: the CRC only.
int CheckOutput(EngineState& engine, const uint8_t* data, uint32_t count) {
    engine.crcRegister = Crc32Update(engine.crcRegister, data, count);
    return 0;
}

// Decodes the member's data through the current output step.
EngineResult DecodeMember(EngineState& engine) {
    uint16_t method = engine.local.method;
    if (method == 0) {
        StoredCopy(engine);
        return EngineOk;
    }
    if (method == 8 || method == 9 || method == kMethodLzma) {
        return InflateMember(engine, method);
    }
    ReportError(MessageText(kMsgUnknownMethod), engine.displayName);
    return EngineWarning;
}

}  // namespace

EngineResult TestMember(EngineState& engine) {
    engine.crcRegister = 0xFFFFFFFFu;
    engine.outputStep = CheckOutput;
    LimitToMember(engine);
    EngineResult result = DecodeMember(engine);
    if (result != EngineWarning) static_cast<void>(DataChecksPass(engine, &result));
    ReleaseMemberLimit(engine);
    engine.outputStep = WriteOutput;
    return result;
}

OutputStart CreateOutputFile(EngineState& engine, bool knownAbsent) {
    OutputNames(engine, engine.target.name, engine.target.wideName);
    engine.target.replacing = false;
    // A link or junction already in the destination is never written through: not in the
    // folders on the way, and not at the name itself. A name the look-up found free is made
    // as a new file below, which fails on whatever stands there by then, a link included: only
    // the folders on the way need the check, which spares a search at the name.
    const bool inside =
        (knownAbsent && NewFileStaysInside(engine.target.name, engine.target.wideName)) ||
        StaysInsideCurrentDir(engine.target.name, engine.target.wideName);
    if (!inside) {
        return OutputStart::LeadsOutside;
    }
    FoundFile found;
    if (!knownAbsent && FindFile(engine.target.name, engine.target.wideName, found)) {
        if (!found.isDirectory) {
            // A proposed name that something else holds by the time it is created, a link
            // planted there included, is passed over for the next one.
            for (int attempt = 0; attempt < 100 && MakeTempName(engine); ++attempt) {
                engine.outputFile =
                    RawOpen(engine.target.tempName, engine.target.tempWideName, "wx", false);
                if (engine.outputFile != nullptr) {
                    engine.target.replacing = true;
                    NotePendingOutput(engine, engine.outputFile, engine.target.tempName,
                                      engine.target.tempWideName);
                    return OutputStart::Created;
                }
            }
        }
        // A folder in the way, or no temporary name to be had: the entry goes first, unless
        // its protection is shared with other names of the same file.
        if (!HasNoProtection(found.attributes)) {
            if (HasOtherLinks(engine.target.name, engine.target.wideName))
                return OutputStart::KeptShared;
            ClearAttributes(engine.target.name, engine.target.wideName);
        }
        if (!DeleteFileByName(engine.target.name, engine.target.wideName)) {
            return OutputStart::Failed;
        }
    }
    // Always a new file: a name that something took meanwhile, a link planted there
    // included, makes the creation fail rather than be followed or reused.
    engine.outputFile = RawOpen(WrittenName(engine), WrittenWideName(engine), "wx", false);
    if (engine.outputFile == nullptr) return OutputStart::Failed;
    NotePendingOutput(engine, engine.outputFile, WrittenName(engine), WrittenWideName(engine));
    return OutputStart::Created;
}

bool CreateIfAbsent(EngineState& engine) {
    OutputNames(engine, engine.target.name, engine.target.wideName);
    engine.target.replacing = false;
    if (!NewFileStaysInside(engine.target.name, engine.target.wideName)) return false;
    engine.outputFile = RawOpen(engine.target.name, engine.target.wideName, "wx", false);
    if (engine.outputFile == nullptr) return false;
    NotePendingOutput(engine, engine.outputFile, engine.target.name, engine.target.wideName);
    return true;
}

RawFile* TakeOutputFile(EngineState& engine) {
    RawFile* file = engine.outputFile;
    if (file == nullptr) return nullptr;
    NotePendingOutput(engine, nullptr, nullptr, nullptr);
    engine.outputFile = nullptr;
    return file;
}

void AdoptOutputFile(EngineState& engine, RawFile* file) {
    OutputNames(engine, engine.target.name, engine.target.wideName);
    engine.target.replacing = false;
    engine.outputFile = file;
    NotePendingOutput(engine, file, engine.target.name, engine.target.wideName);
}

void DiscardOutputFile(EngineState& engine) {
    if (engine.outputFile == nullptr) return;
    CloseOutput(engine);
    DeleteWritten(engine);
}

int WriteOutput(EngineState& engine, const uint8_t* data, uint32_t count) {
    engine.crcRegister = Crc32Update(engine.crcRegister, data, count);
    if (count == 0) {
        return 0;
    }
    if (engine.writeFailed != 0) {
        return EngineWriteFailed;
    }
    if (RawWrite(data, 1, count, engine.outputFile) < count) {
        RecordSystemFailure("write", WrittenName(engine));
        ReportWriteError(engine.displayName);
        engine.writeFailed = 2;
        return EngineWriteFailed;
    }
    return 0;
}

void FinishOutputFile(EngineState& engine) {
    // The time goes on through the open handle: reopening the file by name only for this
    // would cost two more system calls per member.
    File borrowed;
    borrowed.handle = RawHandle(engine.outputFile);
    const ExactTimes& exact = engine.input.currentEntry->times;
    if ((exact.known & kExactModified) != 0) {
        borrowed.SetSystemTimes(&exact.modified,
                                (exact.known & kExactCreated) != 0 ? &exact.created : nullptr,
                                (exact.known & kExactAccessed) != 0 ? &exact.accessed : nullptr);
    } else {
        TimeRecord modified;
        TimeFromDos(modified, MemberDosTime(engine));
        borrowed.SetTime(&modified, nullptr, nullptr);
    }
    borrowed.handle = kInvalidHandle;
    uint32_t unixMode = engine.input.currentEntry->unixMode;
    if (unixMode != 0) RawSetPermissions(engine.outputFile, unixMode);
    CloseOutput(engine);
    uint32_t attributes = engine.input.currentEntry->attributes & 0x7F;
    if (attributes != kFreshFileAttributes) {
        SetAttributes(WrittenName(engine), WrittenWideName(engine), attributes);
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

EngineResult ExtractMember(EngineState& engine, bool outputKnownAbsent) {
    InputBuffer& in = engine.input;
    engine.crcRegister = 0xFFFFFFFFu;

    // CreateIfAbsent may have opened the file already.
    OutputStart start = engine.outputFile != nullptr ? OutputStart::Created
                                                     : CreateOutputFile(engine, outputKnownAbsent);
    if (start == OutputStart::Failed) {
        CreatePath(engine.nameBuffer, engine.outputWideName, true);
        start = CreateOutputFile(engine, false);
    }
    if (start == OutputStart::LeadsOutside) {
        ReportError(MessageText(kMsgLeadsOutside), engine.displayName);
        return EngineCreateFailed;
    }
    if (start == OutputStart::KeptShared) {
        ReportError(MessageText(kMsgSharedFileKept), engine.displayName);
        return EngineWarning;
    }
    if (start != OutputStart::Created) {
        ReportCreateError(engine.displayName);
        return EngineCreateFailed;
    }

    int64_t unpacked = in.unpackedSize;
    int64_t packed = in.packedLeft;
    bool presized = false;
    if (unpacked > kPresizeMinimum && unpacked / kPresizeRatio < packed &&
        (unpacked <= kPresizeTrustedSize || in.archiveFile->Length() > packed)) {
        presized = RawReserve(engine.outputFile, unpacked);
    }

    LimitToMember(engine);
    EngineResult result = DecodeMember(engine);
    if (result == EngineWarning) {
        ReleaseMemberLimit(engine);
        CloseOutput(engine);
        DeleteWritten(engine);
        return EngineWarning;
    }

    if (engine.outputFile == nullptr) {
        // A stop on this worker discarded the file already: nothing of it stays.
        engine.target.replacing = false;
        ReleaseMemberLimit(engine);
        return EngineWriteFailed;
    }
    bool deleteFile = MemberCancelled(engine);
    if (engine.writeFailed != 0) {
        // WriteOutput reported it: one line per failure.
        deleteFile = true;
        result = EngineWriteFailed;
    }

    if (!DataChecksPass(engine, &result)) deleteFile = true;

    if (result != 0 || presized) {
        // Removes a reserved tail that was never written. A header may claim more than the
        // data give while the CRC of the data still matches; the file is what was written,
        // not zeros up to the claimed size.
        RawSetEndOfFile(engine.outputFile);
    }
    // An existing file is replaced only by a member that passed everything.
    if (engine.target.replacing && result != 0) {
        deleteFile = true;
    }
    if (deleteFile) {
        CloseOutput(engine);
        DeleteWritten(engine);
    } else {
        FinishOutputFile(engine);
        const Replaced replaced =
            engine.target.replacing ? ReplaceExisting(engine) : Replaced::Done;
        if (replaced == Replaced::KeptShared) {
            ReportError(MessageText(kMsgSharedFileKept), engine.displayName);
            DeleteWritten(engine);
            result = EngineWarning;
        } else if (replaced == Replaced::Failed) {
            ReportCreateError(engine.displayName);
            DeleteWritten(engine);
            result = EngineCreateFailed;
        }
    }
    engine.target.replacing = false;
    ReleaseMemberLimit(engine);
    return result;
}
