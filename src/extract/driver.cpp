// driver.cpp -- the extraction request, and the driver that walks the central directory in
// batches and extracts every selected member below the current directory.
#include "extract/driver.h"

#include "archive/central_dir.h"
#include "archive/engine_state.h"
#include "archive/exact_times.h"
#include "archive/input.h"
#include "archive/records.h"
#include "archive/zip_crypto.h"
#include "extract/folded_names.h"
#include "extract/member.h"
#include "extract/pool.h"
#include "extract/pool_size.h"
#include "platform/case_fold.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/filetime.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/ui_hooks.h"

namespace {

constexpr uint32_t kAttrFolder = 0x10;

// The working state of one ExtractArchive call.
struct Driver {
    // The main thread's reader, which walks the directory; the pool hands retired members back
    // to it.
    EngineState* engine;
    DynamicArray<CentralEntry> batchEntries;
    NameList batchNames;
    NameList createdFolders;
    DynamicArray<uint32_t> folderTimes;
    // Unix modes of the folders, given at the end with their times: a folder without the
    // write bit must still take its members.
    DynamicArray<uint32_t> folderModes;
    NameList linkMembers;
    // On a system whose names ignore case: the files this run settled to write, folded.
    FoldedNames madeNames;
    uint64_t centralRecordsRead;
    int32_t batchNumber;
    int32_t lastIndex;
    uint16_t refusedCount;
    uint16_t wrongPasswordCount;
    bool directoryEnded;
    bool unterminated;
    int64_t savedPrefix;
    EngineResult result;

    void Raise(EngineResult code) {
        if (code > result) {
            result = code;
        }
    }
};

bool EndsWithBackslash(const char* name) {
    if (name[0] == 0) {
        return false;
    }
    const char* last = LastCharacter(name);
    return last != nullptr && *last == '\\';
}

uint32_t LocalDosTime(EngineState& engine) {
    return DosDateTime(engine.local.dosDate, engine.local.dosTime);
}

// A colon past the second character cannot be part of a drive prefix; on Windows it would
// open an alternate data stream.
void GuardColons(char* name) {
    const char* p = name;
    for (int i = 0; i < 2 && *p != 0; ++i) {
        p = NextChar(gLeadByteTable, p);
    }
    if (*p == 0) {
        return;
    }
    for (char* q = name + (p - name); *q != 0; q = NextChar(gLeadByteTable, q)) {
        if (*q == ':') {
            *q = '_';
        }
    }
}

// The header-corrupt line, with the name as the user reads it: a UTF-8 name is shown in the
// ANSI code page.
void ReportHeaderCorrupt(EngineState& engine, uint16_t flags) {
    char shown[kPathSize];
    CopyTextBounded(shown, engine.nameBuffer, kPathSize);
    if ((flags & kFlagUtf8) != 0) {
        WideChar wide[kPathSize];
        WideFromUtf8(engine.nameBuffer, wide, kPathSize);
        wide[kPathSize - 1] = 0;
        if (wide[0] != 0 && !AnsiFromWide(wide, shown, kPathSize)) shown[0] = 0;
    }
    ReportError(MessageText(kMsgHeaderCorrupt), shown);
}

// A member whose method is AES without a sound block, or whose block goes without the
// encryption flag.
bool AesBlockUnsound(const EngineState& engine, uint16_t flags) {
    return engine.aesDamaged || (engine.aesEntry && (flags & kFlagEncrypted) == 0);
}

void ReleaseDriver(Driver& d) {
    ReleaseArray(d.batchEntries);
    ReleaseNames(d.batchNames);
    ReleaseNames(d.createdFolders);
    ReleaseArray(d.folderTimes);
    ReleaseArray(d.folderModes);
    ReleaseNames(d.linkMembers);
    ReleaseFolded(d.madeNames);
}

// Hands the current central header to the listing. name is the entry's path with backslashes.
void ListCentralEntry(EngineState& engine, const char* name) {
    const CentralHeader& c = engine.central;
    char shown[kPathSize];
    CopyTextBounded(shown, name, kPathSize);
    bool isFolder = EndsWithBackslash(shown);
    if (isFolder) shown[TextLength(shown) - 1] = 0;
    MemberReport member = {};
    member.name = shown;
    member.size = c.unpackedSize;
    member.packedSize = c.packedSize;
    member.crc = c.crc;
    member.dosDateTime = DosDateTime(c.dosDate, c.dosTime);
    member.method = c.method;
    member.encrypted = (c.flags & kFlagEncrypted) != 0;
    member.aesStrength = engine.aesEntry ? engine.aesStrength : 0;
    member.isFolder = isFolder;
    member.passed = true;
    NoteMember(shown, member.size, member.crc, MemberOutcome::Listed, isFolder, nullptr);
    engine.archive->request->reportMember(member);
}

// The outcome of a file member: counted, logged and, in a test, told to the front end. The
// message of a failure is the error line it caused, when it caused one.
void NoteFileOutcome(const EngineState& engine, const MemberView& v, MemberOutcome outcome,
                     uint32_t errorsBefore) {
    const char* name = v.displayName;
    const uint64_t size = static_cast<uint64_t>(v.unpackedSize);
    const char* message = outcome == MemberOutcome::Failed && gRunTally.errors != errorsBefore
                              ? LastShownError()
                              : nullptr;
    NoteMember(name, size, v.local->crc, outcome, false, message);
    const ExtractSettings& request = *engine.archive->request;
    if (!request.testOnly || request.reportMember == nullptr) return;
    MemberReport member = {};
    member.name = name;
    member.size = size;
    member.packedSize = static_cast<uint64_t>(v.entry->packedSize);
    member.crc = v.local->crc;
    member.dosDateTime = DosDateTime(v.local->dosDate, v.local->dosTime);
    member.method = v.local->method;
    member.encrypted = (v.entry->entryFlags & kEntryEncrypted) != 0;
    member.aesStrength = v.entry->aesStrength;
    member.passed = outcome == MemberOutcome::Tested;
    request.reportMember(member);
}

// Reads central headers until the batch is full or the directory ends; returns the number of
// selected members, whose entries fill the first slots of batchEntries.
int CentralPass(EngineState& engine, Driver& d) {
    InputBuffer& in = engine.input;
    CentralHeader& c = engine.central;
    int selected = 0;
    while (selected < kBatchSize) {
        if (static_cast<uint64_t>(selected) >= d.batchEntries.count && !Grow(d.batchEntries, 1)) {
            d.directoryEnded = true;  // no memory: the run stops
            break;
        }
        in.currentEntry = &d.batchEntries.data[selected];
        FillBytes(in.currentEntry, 0, sizeof(CentralEntry));

        uint8_t signature[4];
        uint32_t got = ReadBlock(engine, signature, 4);
        if (got == 0) {
            d.result = EngineEndOfData;
            d.directoryEnded = true;
            break;
        }
        if (got != 4 || !IsSignature(signature, engine.archive->centralSignature)) {
            uint64_t total = engine.archive->end.totalEntries;
            if ((d.centralRecordsRead & 0xFFFF) != (total & 0xFFFF) && total != 0xFFFF) {
                ReportCorrupt();
                d.result = EngineDamagedArchive;
            } else {
                d.unterminated = got != 4 || !IsSignature(signature, engine.archive->endSignature);
            }
            d.directoryEnded = true;
            break;
        }
        if (ReadCentralHeader(engine) != 0) {
            d.result = EngineEndOfData;
            d.directoryEnded = true;
            break;
        }
        EngineResult r = ReadEntryName(engine, c.nameLength, c.flags);
        d.Raise(r);
        if (r > 1) {
            ReportHeaderCorrupt(engine, c.flags);
            d.directoryEnded = true;
            break;
        }
        // A name past the limit would be written under its cut form: reported and passed over.
        bool nameTooLong = r == EngineWarning;
        r = ReadExtraField(engine, c.extraLength, HeaderKind::Central);
        d.Raise(r);
        if (r > 1) {
            ReportHeaderCorrupt(engine, c.flags);
            d.directoryEnded = true;
            break;
        }
        ParseAesExtra(engine, in.extraBuffer, c.extraLength, &c.method);
        if (c.commentLength != 0) {
            SkipBytes(engine, c.commentLength);
        }

        char* name = engine.nameBuffer;
        if ((c.externalAttributes & kAttrFolder) != 0 && HostHasDosAttributes(c.hostSystem) &&
            !EndsWithBackslash(name) && TextLength(name) < static_cast<size_t>(kPathSize - 1)) {
            AppendText(name, "\\");
        }

        char narrow[kPathSize];
        WideChar wide[kPathSize];
        wide[0] = 0;
        CopyTextBounded(narrow, name, kPathSize);
        if ((c.flags & kFlagUtf8) != 0) NameFormsFromUtf8(narrow, wide);
        const ExtractSettings& request = *engine.archive->request;
        int match = SelectEntry(request, narrow, wide);
        GuardColons(name);
        if (match != 0 && request.reportMember != nullptr && !request.testOnly) {
            // A listing reads the directory only: every member is told, none is selected.
            ListCentralEntry(engine, name);
            ++d.centralRecordsRead;
            continue;
        }
        if (match != 0 && nameTooLong) {
            ReportError(MessageText(kMsgNameTooLong), engine.displayName);
            ++d.refusedCount;
        } else if (match != 0 && AesBlockUnsound(engine, c.flags)) {
            ReportHeaderCorrupt(engine, c.flags);
            d.Raise(EngineDamagedData);
        } else if (match != 0) {
            if (AcceptEntry(engine)) {
                if (!AddNarrowName(d.batchNames, name)) {
                    d.directoryEnded = true;
                    break;
                }
                ++selected;
            } else {
                ++d.refusedCount;
            }
        }
        ++d.centralRecordsRead;
    }
    return selected;
}

// Finds the member's local header, with the recovery for archives whose offsets count from
// another origin than the end records suggest. False: the member is passed over.
bool FindLocalHeader(EngineState& engine, Driver& d) {
    InputBuffer& in = engine.input;
    const CentralEntry& e = *in.currentEntry;
    int64_t p = WrappingAdd(VolumePrefix(engine), e.localOffset);
    if (p < 0) {
        ReportCorrupt();
        d.result = EngineDamagedData;
        if (d.lastIndex != 0 || in.prefixLength == 0) {
            d.result = EngineDamagedArchive;
            return false;
        }
        d.savedPrefix = in.prefixLength;
        in.prefixLength = 0;
        p = e.localOffset;
        if (p < 0) {
            ReportCorrupt();
            d.result = EngineDamagedArchive;
            return false;
        }
    }
    if (!PositionReader(engine, p)) {
        ReportCorrupt();
        d.result = EngineDamagedArchive;
        return false;
    }
    uint8_t signature[4];
    uint32_t got = ReadBlock(engine, signature, 4);
    if (got == 0) {
        ReportCorrupt();
        d.result = EngineDamagedArchive;
        return false;
    }
    if (got == 4 && IsSignature(signature, engine.archive->localSignature)) {
        return true;
    }
    ReportCorrupt();
    d.result = EngineDamagedData;
    if (VolumePrefix(engine) != 0) {
        if (d.lastIndex != 0) {
            return false;
        }
        d.savedPrefix = in.prefixLength;
        in.prefixLength = 0;
    } else if (d.savedPrefix != 0) {
        in.prefixLength = d.savedPrefix;
    } else {
        return false;
    }
    if (SeekArchive(engine, e.localOffset) != 0 || ReadBlock(engine, signature, 4) != 4 ||
        !IsSignature(signature, engine.archive->localSignature)) {
        ReportCorrupt();
        d.result = EngineDamagedArchive;
        return false;
    }
    return true;
}

bool LocalAgreesWithCentral(EngineState& engine, const CentralEntry& e) {
    constexpr uint16_t kDecidingFlags = kFlagEncrypted | kFlagUtf8;
    const uint16_t local = engine.local.flags;
    // An AES member's local block must give the central one's strength; whether its CRC is
    // checked is the central block's to say.
    const bool aes = e.aesStrength != 0;
    if (engine.aesEntry != aes || (aes && engine.aesStrength != e.aesStrength)) return false;
    engine.aesCrcPresent = e.aesCrcPresent;
    return engine.local.method == e.method &&
           (local & kDecidingFlags) == (e.flags & kDecidingFlags);
}

// A member from a Unix host whose file type is a symbolic link.
bool IsLinkMember(const CentralEntry& e) { return (e.unixMode & 0170000) == 0120000; }

// Turns the link members, extracted as plain files holding their targets, into links once every
// file is written; a link that would lead outside the destination stays the plain file.
void MakeLinks(Driver& d) {
    Rewind(d.linkMembers);
    char name[kPathSize];
    WideChar wide[kPathSize];
    for (;;) {
        wide[0] = 0;
        if (!NextNameCopy(d.linkMembers, name, wide, kPathSize)) break;
        const WideChar* w = wide[0] != 0 ? wide : nullptr;
        RawFile* file = RawOpen(name, w, "rb", false);
        if (file == nullptr) continue;
        char target[kPathSize];
        uint32_t got = RawRead(target, 1, kPathSize, file);
        RawClose(file);
        if (got == 0 || got >= static_cast<uint32_t>(kPathSize)) continue;
        target[got] = 0;
        if (TextLength(target) != got) continue;  // a NUL inside: no link target
        // A link that would lead outside stays the plain file it was written as, with a word.
        if (ReplaceWithSymbolicLink(name, w, target) == LinkOutcome::LeadsOutside) {
            char shown[2 * kPathSize + 128];
            FormatText(shown, MessageText(kMsgLinkLeadsOutside), name, target);
            AddInfoLine("%s", shown);
            NoteWarning(shown);
            RecordError(Warning);
        }
    }
}

void MakeOutputWideName(EngineState& engine) {
    engine.outputWideName[0] = 0;
    if ((engine.local.flags & kFlagUtf8) != 0) {
        WideFromUtf8(engine.nameBuffer, engine.outputWideName, kPathSize);
        engine.outputWideName[kPathSize - 1] = 0;
        // Decoding ends at the first malformed sequence, so a name that is safe as bytes
        // ("..", then an overlong slash) can decode to the bare parent step, which names the
        // folder above the destination. The bytes themselves are used for such a name.
        const WideChar* w = engine.outputWideName;
        if (w[0] == '.' && w[1] == '.' && w[2] == 0) engine.outputWideName[0] = 0;
    }
}

enum class FolderOutcome { Made, Failed, LeadsOutside };

// Whether a folder whose creation just failed stands there all the same, made by a worker on the
// way to a member inside it since the look-up. The failed creation's reason is kept for the
// report when it does not.
bool MadeMeanwhile(const char* name, const WideChar* wide) {
    const uint32_t error = LastSystemError();
    const bool made =
        IsDirectoryAttributes(GetAttributes(name, wide)) && StaysInsideCurrentDir(name, wide);
    SetLastSystemError(error);
    return made;
}

// Creates the folder unless it is there, and gives it the member's time. Failed when it
// cannot be created (reported).
FolderOutcome ExtractFolder(EngineState& engine) {
    const CentralEntry& e = *engine.input.currentEntry;
    char* name = engine.nameBuffer;
    WideChar* wide = engine.outputWideName;
    uint32_t attrs = HostHasDosAttributes(e.hostSystem) ? e.attributes : 0;
    // A folder link already there is neither entered nor given a time.
    if (!StaysInsideCurrentDir(name, wide)) {
        ReportError(MessageText(kMsgLeadsOutside), engine.displayName);
        return FolderOutcome::LeadsOutside;
    }
    if (!FileExists(name, wide)) {
        if (CreateDir(name, wide, true, attrs) != 0) {
            CreatePath(name, wide, true);
            if (CreateDir(name, wide, true, attrs) != 0 && !MadeMeanwhile(name, wide)) {
                RecordSystemFailure("mkdir", name);
                gErrorState.failure = LastSystemFailure();
                ReportError(MessageText(kMsgCannotCreateFolder), engine.displayName);
                return FolderOutcome::Failed;
            }
        }
    }
    uint32_t dos = LocalDosTime(engine);
    TimeRecord t;
    TimeFromDos(t, dos);
    SetPathTime(name, wide, &t, nullptr, nullptr);
    return FolderOutcome::Made;
}

enum class ExistingOutcome { Extract, Skip, Cancel };

// Settles what happens to a file that is already there, asking the user when needed.
// *absent tells that the look-up found nothing of the output name, so creating the output
// file need not look again.
ExistingOutcome SettleExisting(EngineState& engine, bool* absent) {
    const ExtractSettings& s = *engine.archive->request;
    bool renamed = false;
    for (;;) {
        ExistingAge age = CompareWithExisting(engine, engine.nameBuffer, engine.outputWideName);
        *absent = age == ExistingAge::Absent;
        if (age == ExistingAge::Absent) {
            return (s.freshenExisting && !renamed) ? ExistingOutcome::Skip
                                                   : ExistingOutcome::Extract;
        }
        if (age == ExistingAge::NotOlder && (s.updateNewer || s.freshenExisting) && !renamed) {
            return ExistingOutcome::Skip;
        }
        char reply = 0;
        char asked[kPathSize];
        for (;;) {
            CopyTextBounded(asked, engine.displayName, kPathSize);
            AskReplace(&reply, asked, static_cast<uint64_t>(engine.input.unpackedSize),
                       LocalDosTime(engine));
            if (reply != kReplyRenamed) {
                break;
            }
            size_t n = TextLength(asked);
            if (n > 0 && asked[n - 1] == '\n') {
                asked[n - 1] = 0;
            }
            if (asked[0] != 0) {
                break;
            }
        }
        switch (reply) {
            case kReplyReplace:
                return ExistingOutcome::Extract;
            case kReplyCancel:
                return ExistingOutcome::Cancel;
            case kReplyRenamed:
                // The rename box gives text in the ANSI code page, whatever the member's name
                // was written in: the output is named as an ANSI name from here on.
                engine.local.flags &= static_cast<uint16_t>(~kFlagUtf8);
                CopyTextBounded(engine.nameBuffer, asked, kPathSize);
                CopyTextBounded(engine.displayName, asked, kPathSize);
                if (!WideFromAnsi(asked, engine.outputWideName, kPathSize))
                    engine.outputWideName[0] = 0;
                renamed = true;
                break;
            default:
                return ExistingOutcome::Skip;
        }
    }
}

// A folder's outcome, noted now or, with a pool, when the member is retired in order.
void NoteFolder(const char* displayName, bool made, bool later, MemberRecord* record) {
    if (later) {
        CloseMemberRecord(record, made ? MemberKind::Folder : MemberKind::FolderFailed);
    } else if (made) {
        NoteMember(displayName, 0, 0, MemberOutcome::Extracted, true, nullptr);
    } else {
        NoteMember(displayName, 0, 0, MemberOutcome::Failed, true, LastShownError());
    }
}

// A member whose password did not fit, by the traditional cipher's check byte or an AES
// member's verifier, found here or by a worker: the one place that tells and counts it.
void NoteWrongPassword(const char* displayName, Driver& d) {
    ReportError(MessageText(kMsgWrongPassword), displayName);
    NoteEncryptedMember(EncryptedOutcome::CheckFailed);
    ++d.wrongPasswordCount;
}

// A file member the main thread finished without decoding it (skipped, refused).
void NoteKeptFile(EngineState& engine, MemberRecord* record, MemberOutcome outcome,
                  uint32_t errorsBefore) {
    if (PoolActive()) {
        CloseMemberRecord(
            record, outcome == MemberOutcome::Skipped ? MemberKind::Skipped : MemberKind::Failed);
    } else {
        NoteFileOutcome(engine, MemberViewOf(engine), outcome, errorsBefore);
    }
}

// What follows a file member's decoding: its outcome, its link, and the end of the pass on a
// write failure.
PassEnd FinishFile(const EngineState& engine, Driver& d, const MemberView& v, bool test,
                   EngineResult r, bool absent, bool writeFailed, uint32_t errorsBefore) {
    // The member a stop ended has no outcome of its own: the run has.
    if (gErrorState.stopped) return PassEnd::Cancelled;
    if (r == EngineWrongPassword) {
        NoteWrongPassword(v.displayName, d);
        NoteFileOutcome(engine, v, MemberOutcome::Failed, errorsBefore);
        return PassEnd::Done;
    }
    if (test) {
        d.Raise(r);
        NoteFileOutcome(engine, v, r == 0 ? MemberOutcome::Tested : MemberOutcome::Failed,
                        errorsBefore);
        return PassEnd::Done;
    }
    NoteFileOutcome(engine, v,
                    r != 0 ? MemberOutcome::Failed
                           : (absent ? MemberOutcome::Extracted : MemberOutcome::Replaced),
                    errorsBefore);
    if (r == EngineOk && IsLinkMember(*v.entry)) {
        char backslashed[kPathSize];
        CopyTextBounded(backslashed, v.name, kPathSize);
        ToBackslashes(backslashed, nullptr, kPathSize);
        // Without memory for the name the run stops; the link is not made.
        static_cast<void>(AddName(d.linkMembers, backslashed, v.wideName));
    }
    if (r != 0) {
        d.Raise(r);
        if (writeFailed) return PassEnd::WriteFailed;
    }
    return PassEnd::Done;
}

// A member retired by the pool, told by the view its record kept.
PassEnd RetireMember(void* context, const RetiredMember& m) {
    Driver& d = *static_cast<Driver*>(context);
    EngineState& engine = *d.engine;
    switch (m.kind) {
        case MemberKind::Lines:
            break;
        case MemberKind::Folder:
        case MemberKind::FolderFailed:
            NoteFolder(m.view.displayName, m.kind == MemberKind::Folder, false, nullptr);
            break;
        case MemberKind::Skipped:
        case MemberKind::Failed:
            NoteFileOutcome(
                engine, m.view,
                m.kind == MemberKind::Skipped ? MemberOutcome::Skipped : MemberOutcome::Failed,
                m.errorsBefore);
            break;
        case MemberKind::File:
            return FinishFile(engine, d, m.view, m.test, m.result, m.absent, m.writeFailed,
                              m.errorsBefore);
    }
    return PassEnd::Done;
}

// One member of an extraction pass as its steps leave it.
struct PassMember {
    MemberRecord* record;  // its record in the pool; null without one
    const char* centralName;
    bool isFolder;
    bool absent;  // the look-up found nothing of the output name
    uint32_t errorsBefore;
    PassEnd end;  // with StepOutcome::EndPass
};

// What a member's step leaves: the member's next step, the next member, or the pass's end.
enum class StepOutcome { NextStep, NextMember, EndPass };

StepOutcome EndPass(PassMember& m, PassEnd end) {
    m.end = end;
    return StepOutcome::EndPass;
}

// Opens the member's record and finds its local header on the disk its entry names.
StepOutcome SelectMember(EngineState& engine, Driver& d, int k, PassMember& m) {
    InputBuffer& in = engine.input;
    if (!OpenMemberRecord(&m.record)) return EndPass(m, PassEndSoFar());
    d.lastIndex = d.batchNumber * kBatchSize + k;
    in.currentEntry = &d.batchEntries.data[k];
    m.centralName = NextNarrowName(d.batchNames);
    const CentralEntry& e = *in.currentEntry;
    if (engine.archive->multiVolume && static_cast<int32_t>(e.diskNumber) != in.currentVolume) {
        if (e.diskNumber > engine.archive->end.thisDisk) {
            ReportCorrupt();
            d.result = EngineDamagedArchive;
            return StepOutcome::NextMember;
        }
        // A missing volume stops the run.
        if (!OpenVolume(engine, static_cast<int>(e.diskNumber))) {
            d.result = EngineDamagedArchive;
            return StepOutcome::NextMember;
        }
    }
    return FindLocalHeader(engine, d) ? StepOutcome::NextStep : StepOutcome::NextMember;
}

// Reads the local header, its name and its extra field, which must agree with the central
// header.
StepOutcome ReadLocalParts(EngineState& engine, Driver& d) {
    InputBuffer& in = engine.input;
    if (ReadLocalHeader(engine) != 0) {
        ReportCorrupt();
        d.result = EngineEndOfData;
        return StepOutcome::NextMember;
    }
    EngineResult r = ReadEntryName(engine, engine.local.nameLength, engine.local.flags);
    d.Raise(r);
    if (r > 1) {
        ReportHeaderCorrupt(engine, engine.local.flags);
        return StepOutcome::NextMember;
    }
    HeapRelease(in.extraBuffer);
    in.extraBuffer = nullptr;
    r = ReadExtraField(engine, engine.local.extraLength, HeaderKind::Local);
    d.Raise(r);
    if (r > 1) {
        ReportHeaderCorrupt(engine, engine.local.flags);
        return StepOutcome::NextMember;
    }
    ParseAesExtra(engine, in.extraBuffer, engine.local.extraLength, &engine.local.method);
    // The central header decides the method, the encryption and the name's encoding; a
    // local header that tells otherwise makes the member damaged.
    if (!LocalAgreesWithCentral(engine, *in.currentEntry)) {
        ReportError(MessageText(kMsgHeaderCorrupt), engine.displayName);
        d.Raise(EngineDamagedData);
        return StepOutcome::NextMember;
    }
    return StepOutcome::NextStep;
}

// Names the output: the central name made safe, its shown and wide forms; and tells whether
// the member is a folder.
void NameOutput(EngineState& engine, PassMember& m) {
    const CentralEntry& e = *engine.input.currentEntry;
    // The output path is the central name; the local one only had to be passed over.
    char* name = engine.nameBuffer;
    CopyTextBounded(name, m.centralName != nullptr ? m.centralName : "", kPathSize);
    m.isFolder = EndsWithBackslash(name);
    if (m.isFolder) {
        name[TextLength(name) - 1] = 0;
    }
    char* safe = SafeRelativePath(name, nullptr, (e.flags & kFlagUtf8) != 0);
    if (safe != name) {
        MoveBytes(name, safe, TextLength(safe) + 1);
    }
    CopyTextBounded(engine.displayName, name, kPathSize);
    MakeOutputWideName(engine);
    if (engine.outputWideName[0] != 0) {
        AnsiFromWide(engine.outputWideName, engine.displayName, kPathSize);
        engine.displayName[kPathSize - 1] = 0;
    }
    if ((e.attributes & kAttrFolder) != 0 && HostHasDosAttributes(e.hostSystem)) {
        m.isFolder = true;
    }
}

// A member in flight that may write the same file or folder finishes first; the member's
// outcome counts the errors from here.
StepOutcome ClaimPath(EngineState& engine, PassMember& m) {
    const ExtractSettings& s = *engine.archive->request;
    if (!s.testOnly && !ClearPathFor(engine.nameBuffer)) return EndPass(m, PassEndSoFar());
    m.errorsBefore = gRunTally.errors;
    MarkMemberErrors(m.record);
    return StepOutcome::NextStep;
}

// A folder is made here and now, in member order; a test has nothing to check of one.
StepOutcome SettleFolder(EngineState& engine, Driver& d, PassMember& m) {
    const ExtractSettings& s = *engine.archive->request;
    if (s.testOnly) {
        // A test writes nothing: folders have nothing to check, no file is compared.
        PumpOneMessage();
        if (!RunGoesOn()) return EndPass(m, PassEnd::Cancelled);
        return m.isFolder ? StepOutcome::NextMember : StepOutcome::NextStep;
    }
    if (!m.isFolder) return StepOutcome::NextStep;
    if (!MemberStatus(m.record, engine.displayName, false)) return EndPass(m, PassEnd::Cancelled);
    const char* name = engine.nameBuffer;
    if (s.freshenExisting || name[0] == 0) return StepOutcome::NextMember;
    FolderOutcome made = ExtractFolder(engine);
    if (made == FolderOutcome::LeadsOutside) d.Raise(EngineCreateFailed);
    if (made == FolderOutcome::Made) {
        const CentralEntry& e = *engine.input.currentEntry;
        // The three lists grow together; without memory the run stops and the folders keep
        // the times and modes they were made with.
        if (AddName(d.createdFolders, name, engine.outputWideName) == kNoName ||
            !AppendValue(d.folderTimes, LocalDosTime(engine)) ||
            !AppendValue(d.folderModes, e.unixMode)) {
            ClearNames(d.createdFolders);
            ReleaseArray(d.folderTimes);
            ReleaseArray(d.folderModes);
        }
    }
    NoteFolder(engine.displayName, made == FolderOutcome::Made, PoolActive(), m.record);
    return StepOutcome::NextMember;
}

bool SameWide(const WideChar* a, const WideChar* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

// On a system whose names ignore case, a member whose name differs only in case from one this
// run wrote lands on that member's file: it is not written, and a warning names both. True then.
bool LandsOnAnEarlierMember(EngineState& engine, Driver& d, PassMember& m, uint32_t folded) {
    if (!HasFolded(d.madeNames, folded)) return false;
    FoundFile found;
    if (!FindFile(engine.nameBuffer, engine.outputWideName, found) || found.isDirectory)
        return false;
    // The same spelling is the same member twice, settled as any file that is there. The
    // search gives the folder as asked and the name as the system keeps it.
    if (engine.outputWideName[0] != 0
            ? SameWide(NamePartWide(engine.outputWideName), NamePartWide(found.wideName))
            : TextEquals(NamePart(engine.nameBuffer), NamePart(found.name)) == 0)
        return false;
    char earlier[kPathSize];
    CopyTextBounded(earlier, engine.displayName, kPathSize);
    char* part = NamePart(earlier);
    CopyTextBounded(part, NamePart(found.name), kPathSize - static_cast<size_t>(part - earlier));
    ReportError(MessageText(kMsgCaseTwin), engine.displayName, earlier);
    d.Raise(EngineWarning);
    if (MemberStatus(m.record, engine.displayName, true))
        NoteKeptFile(engine, m.record, MemberOutcome::Skipped, m.errorsBefore);
    return true;
}

// Settles the file already there (or creates the new one at once) and shows the member's
// status.
StepOutcome SettleExistingFile(EngineState& engine, Driver& d, PassMember& m) {
    const ExtractSettings& s = *engine.archive->request;
    m.absent = true;
    if (s.testOnly) return StepOutcome::NextStep;
    const bool foldsCase = NamesIgnoreCase();
    const uint32_t folded =
        foldsCase ? CaseFoldedNameHash(engine.nameBuffer, engine.outputWideName) : 0;
    if (foldsCase && LandsOnAnEarlierMember(engine, d, m, folded)) return StepOutcome::NextMember;
    const CentralEntry& e = *engine.input.currentEntry;
    // Where a missing file is extracted anyway, the creation of the new file tells whether
    // one is there: only a taken name needs the look-up and the settlement. An encrypted
    // member is created first only where no password question can come between (a password
    // is held): else once its password fits, and a refused one has its file removed. With
    // workers the file is still created here, in member order, and handed to the worker with
    // the member: files created side by side in one folder wait for each other in the system,
    // and a member no worker ran has its file removed.
    const bool noQuestion = (e.entryFlags & kEntryEncrypted) == 0 || RunPassword()[0] != 0;
    const bool opened =
        !s.freshenExisting && noQuestion && MayCreateAhead() && CreateIfAbsent(engine);
    // The status follows the existing file's settlement, so that a kept file says
    // "Skipping" and not "Extracting".
    ExistingOutcome outcome = opened ? ExistingOutcome::Extract : SettleExisting(engine, &m.absent);
    if (PassEndSoFar() != PassEnd::Done) {
        DiscardOutputFile(engine);
        return EndPass(m, PassEndSoFar());
    }
    if (outcome == ExistingOutcome::Cancel) return EndPass(m, PassEnd::Cancelled);
    if (!MemberStatus(m.record, engine.displayName, outcome == ExistingOutcome::Skip)) {
        DiscardOutputFile(engine);
        return EndPass(m, PassEnd::Cancelled);
    }
    if (outcome == ExistingOutcome::Skip) {
        NoteKeptFile(engine, m.record, MemberOutcome::Skipped, m.errorsBefore);
        return StepOutcome::NextMember;
    }
    // Without memory for the set the run stops.
    if (foldsCase) static_cast<void>(AddFolded(d.madeNames, folded));
    return StepOutcome::NextStep;
}

// An encrypted member's password: asked for or checked, and a refused one noted.
StepOutcome PreparePasswordOf(EngineState& engine, Driver& d, PassMember& m) {
    if ((engine.input.currentEntry->entryFlags & kEntryEncrypted) == 0)
        return StepOutcome::NextStep;
    PasswordStep step = PreparePassword(engine);
    if (step != PasswordReady || PassEndSoFar() != PassEnd::Done) DiscardOutputFile(engine);
    if (PassEndSoFar() != PassEnd::Done) return EndPass(m, PassEndSoFar());
    if (step == PasswordReady) return StepOutcome::NextStep;
    if (step == PasswordRefused) {
        NoteWrongPassword(engine.displayName, d);
    } else if (step == PasswordDamaged) {
        ReportError(MessageText(kMsgHeaderCorrupt), engine.displayName);
        d.Raise(EngineDamagedData);
    } else {
        d.Raise(EngineNoPasswordMemory);
        ReportError(MessageText(kMsgWrongPassword), engine.displayName);
    }
    NoteKeptFile(engine, m.record, MemberOutcome::Failed, m.errorsBefore);
    return StepOutcome::NextMember;
}

// With a pool the member goes to a worker (an encrypted member's new file is created here
// too, now that its password fits); else it is decoded here and its outcome noted.
StepOutcome HandOutOrExtract(EngineState& engine, Driver& d, PassMember& m) {
    const ExtractSettings& s = *engine.archive->request;
    const CentralEntry& e = *engine.input.currentEntry;
    engine.writeFailed = 0;
    if (PoolActive()) {
        if (!s.testOnly && m.absent && engine.outputFile == nullptr &&
            (e.entryFlags & kEntryEncrypted) != 0 && MayCreateAhead())
            static_cast<void>(CreateIfAbsent(engine));
        HandOutMember(m.record, s.testOnly, m.absent);
        return StepOutcome::NextMember;
    }
    EngineResult r = s.testOnly ? TestMember(engine) : ExtractMember(engine, m.absent);
    PassEnd end = FinishFile(engine, d, MemberViewOf(engine), s.testOnly, r, m.absent,
                             engine.writeFailed != 0, m.errorsBefore);
    return end != PassEnd::Done ? EndPass(m, end) : StepOutcome::NextMember;
}

// The members of one batch, each through its steps until one leaves it. A record left open
// by a member that went no further keeps its lines: the next member's record closes it.
PassEnd ExtractionPass(EngineState& engine, Driver& d, int selected) {
    for (int k = 0; k < selected; ++k) {
        PassMember m = {};
        StepOutcome o = SelectMember(engine, d, k, m);
        if (o == StepOutcome::NextStep) o = ReadLocalParts(engine, d);
        if (o == StepOutcome::NextStep) {
            NameOutput(engine, m);
            o = ClaimPath(engine, m);
        }
        if (o == StepOutcome::NextStep) o = SettleFolder(engine, d, m);
        if (o == StepOutcome::NextStep) o = SettleExistingFile(engine, d, m);
        if (o == StepOutcome::NextStep) o = PreparePasswordOf(engine, d, m);
        if (o == StepOutcome::NextStep) o = HandOutOrExtract(engine, d, m);
        if (o == StepOutcome::EndPass) return m.end;
    }
    return PassEnd::Done;
}

// The run's result from what its members came to: nothing selected, every password wrong, some
// members refused, or some wrong passwords among sound members (a warning).
void SettleRunResult(Driver& d) {
    int32_t attempted = d.lastIndex + 1;
    if (attempted == d.wrongPasswordCount) {
        ReportError(MessageText(kMsgNoPasswordFitted));
    }
    if (attempted == 0 && d.result <= EngineWarning) {
        d.result = d.refusedCount > 0 ? EngineSomeRefused : EngineNothingSelected;
    } else if (attempted == d.wrongPasswordCount && d.result <= EngineWarning) {
        d.result = EngineAllWrongPassword;
    } else if (d.refusedCount > 0 && d.result <= EngineWarning) {
        d.result = EngineSomeRefused;
    } else if (d.wrongPasswordCount > 0 && d.result == EngineOk) {
        d.result = EngineWarning;
    }
}

}  // namespace

bool MatchesAnyMask(NameList& list, const char* name) {
    char nameCopy[kPathSize];
    CopyTextBounded(nameCopy, name, kPathSize);
    const char* reducedName = SafeRelativePath(nameCopy, nullptr);
    Rewind(list);
    const char* mask;
    while ((mask = NextNarrowName(list)) != nullptr) {
        char maskCopy[kPathSize];
        CopyTextBounded(maskCopy, mask, kPathSize);
        const char* reducedMask = SafeRelativePath(maskCopy, nullptr);
        if (NameMatchesMask(reducedMask, reducedName, MatchFolderPrefixWild)) {
            return true;
        }
    }
    return false;
}

bool IsExcluded(const ExtractSettings& settings, const char* name) {
    if (MatchesAnyMask(*settings.excludeMasks, name)) {
        return true;
    }
    return settings.onlyMasks->nameCount > 0 && !MatchesAnyMask(*settings.onlyMasks, name);
}

int SelectEntry(const ExtractSettings& settings, const char* narrow, const WideChar* wide) {
    (void)wide;  // masks are matched against the narrow form
    if (IsExcluded(settings, narrow)) {
        return 0;
    }
    Rewind(*settings.includeMasks);
    int number = 0;
    const char* mask;
    while ((mask = NextNarrowName(*settings.includeMasks)) != nullptr) {
        ++number;
        if (NameMatchesMask(mask, narrow, MatchFolderPrefixWild)) {
            return number;
        }
    }
    return 0;
}

ExistingAge CompareWithExisting(EngineState& engine, const char* name, const WideChar* wideName) {
    char converted[kPathSize];
    CopyTextBounded(converted, name, kPathSize);
    char backslashed[kPathSize];
    ToBackslashes(converted, backslashed, sizeof(backslashed));
    FoundFile found;
    if (!FindFile(backslashed, wideName, found)) {
        return ExistingAge::Absent;
    }
    // The exact times when the member has one, as the file always has.
    const ExactTimes& exact = engine.input.currentEntry->times;
    if ((exact.known & kExactModified) != 0)
        return found.rawModified >= exact.modified ? ExistingAge::NotOlder : ExistingAge::Older;
    uint32_t existing = TimeToDos(found.modifiedTime);
    return existing >= LocalDosTime(engine) ? ExistingAge::NotOlder : ExistingAge::Older;
}

// The work of the members the first central pass selected; complete when the directory ended
// within it.
RunWork WorkOfBatch(const Driver& d, int selected) {
    RunWork run;
    run.members = static_cast<uint64_t>(selected);
    run.complete = d.directoryEnded;
    for (int i = 0; i < selected; ++i) {
        const CentralEntry& e = d.batchEntries.data[i];
        run.work += e.unpackedSize > 0 ? static_cast<uint64_t>(e.unpackedSize) : 0;
        if ((e.entryFlags & kEntryEncrypted) != 0 && e.packedSize > 0) {
            run.work += kEncryptedByteWork * static_cast<uint64_t>(e.packedSize);
        }
    }
    return run;
}

MemberView MemberViewOf(const EngineState& engine) {
    return {engine.nameBuffer,         engine.displayName, engine.outputWideName,
            engine.input.currentEntry, &engine.local,      engine.input.unpackedSize};
}

EngineResult ExtractArchive(EngineState& engine) {
    InputBuffer& in = engine.input;
    Driver d;
    FillBytes(&d, 0, sizeof(d));
    d.engine = &engine;
    if (!CreateArray(d.batchEntries, kBatchSize)) return EngineNoBufferMemory;
    InitNames(d.batchNames);
    InitNames(d.createdFolders);
    InitNames(d.linkMembers);
    in.currentEntry = &d.batchEntries.data[0];
    d.lastIndex = -1;
    // A listing reads no member data: it runs on the main thread alone.
    const ExtractSettings& request = *engine.archive->request;
    const bool listing = request.reportMember != nullptr && !request.testOnly;
    // The pool starts after the first central pass, sized to what it found.
    bool poolSized = listing;

    while (RunGoesOn()) {
        // The directory's own lines come after those of the members still in flight.
        ReaderMark kept = {};
        PassEnd end = PassEnd::Done;
        MemberRecord* directoryLines = nullptr;
        if (OpenMemberRecord(&directoryLines)) {
            int selected = CentralPass(engine, d);
            if (!poolSized) {
                poolSized = true;
                const int workers = PoolWorkersFor(
                    request.workers, PoolWorkerCount(request.workers), WorkOfBatch(d, selected));
                StartPool(engine, workers, RetireMember, &d);
            }
            kept = MarkReader(engine);
            end = ExtractionPass(engine, d, selected);
        } else {
            end = PassEndSoFar();
        }
        // The members still in flight are retired before the pass's end counts.
        if (end != PassEnd::Done || d.directoryEnded) {
            PassEnd last = FinishPool();
            if (end == PassEnd::Done) end = last;
        }
        if (end == PassEnd::WriteFailed) {
            ReleaseDriver(d);
            in.currentEntry = &engine.placeholderEntry;
            return d.result;
        }
        // The next central pass continues where this one stopped.
        if (!d.directoryEnded && RunGoesOn()) RestoreReader(engine, kept);
        ++d.batchNumber;
        if (d.directoryEnded) {
            break;
        }
    }

    // A cancel seen while members were retired ends the loop with the pool still there.
    static_cast<void>(FinishPool());

    // After every file and before the folders get their times and modes.
    if (RunGoesOn()) MakeLinks(d);
    Rewind(d.createdFolders);
    char folder[kPathSize];
    WideChar folderWide[kPathSize];
    for (uint64_t i = 0; i < d.folderTimes.count; ++i) {
        folderWide[0] = 0;
        if (!NextNameCopy(d.createdFolders, folder, folderWide, kPathSize)) {
            break;
        }
        // Checked again: a folder may have been swapped for a link since it was made.
        if (!StaysInsideCurrentDir(folder, folderWide[0] != 0 ? folderWide : nullptr)) continue;
        if (d.folderModes.data[i] != 0) SetPermissions(folder, folderWide, d.folderModes.data[i]);
        TimeRecord t;
        TimeFromDos(t, d.folderTimes.data[i]);
        SetPathTime(folder, folderWide, &t, nullptr, nullptr);
    }

    if (RunGoesOn() && d.unterminated && !engine.archive->multiVolume) {
        ReportCorrupt();
        d.Raise(EngineWarning);
    }
    SettleRunResult(d);
    ReleaseDriver(d);
    in.currentEntry = &engine.placeholderEntry;
    return d.result;
}
