// interpreter.cpp -- the installation script: reading the archive comment, its lines, values,
// fields and text blocks, and the command table run phase by phase.
#include "archive/little_endian.h"
#include "archive/pe_overlay.h"
#include "archive/records.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "platform/strings.h"
#include "run/command_line_options.h"
#include "run/script_decisions.h"
#include "script/script.h"

namespace {

// The comment is read from the last 32 KiB of the module file: an end record with its
// comment (at most 65535 bytes by its length field) is only found when it lies within them.
constexpr int kTailSize = 32768;
// The end record without its comment: signature, four 16-bit counts, two 32-bit fields and
// the 16-bit comment length at offset 20.
constexpr int kEndRecordSize = 22;

// A text block holds at most 64 KiB with its terminator; a line is taken only while the text
// stays within 65531 characters, which leaves room for its CR LF and the NUL.
constexpr size_t kBlockSize = 65536;
constexpr size_t kBlockTextLimit = 65531;

// Each piece of the start text is allocated with this much to spare: "<br>" of the next piece
// and the terminator.
constexpr size_t kStartTextSpare = 5;

enum Command {
    CommandDelete,
    CommandText,
    CommandTitle,
    CommandPath,
    CommandSilent,
    CommandOverwrite,
    CommandSetup,
    CommandTempMode,
    CommandLicense,
    CommandPresetup,
    CommandShortcut,
    CommandSavePath,
    CommandUpdate,
    CommandVerify,
    CommandWaitSetup,
};

// Phase masks; a command acts in the phases whose bits it holds.
constexpr uint32_t Bit(int phase) { return 1u << phase; }
constexpr uint32_t kEveryPhase = 0xFF;

struct CommandEntry {
    const char* keyword;
    Command command;
    uint32_t phases;
};

// Looked up in this order, without regard to case.
const CommandEntry kCommands[] = {
    {"Delete", CommandDelete, Bit(PhaseDelete)},
    {"Text", CommandText, Bit(PhaseStartText)},
    {"Title", CommandTitle, Bit(PhaseStartText)},
    {"Path", CommandPath, Bit(PhaseStartText)},
    {"Silent", CommandSilent, kEveryPhase},
    {"Overwrite", CommandOverwrite, kEveryPhase},
    {"Setup", CommandSetup, Bit(PhaseSetup)},
    {"TempMode", CommandTempMode, Bit(PhasePrepare) | Bit(PhaseAfterLicense)},
    {"License", CommandLicense, Bit(PhaseLicense)},
    {"Presetup", CommandPresetup, Bit(PhasePresetup)},
    {"Shortcut", CommandShortcut, Bit(PhaseShortcuts)},
    {"SavePath", CommandSavePath, Bit(PhasePrepare)},
    {"Update", CommandUpdate, kEveryPhase},
    {"Verify", CommandVerify, Bit(PhasePrepare)},
    {"WaitSetup", CommandWaitSetup, Bit(PhasePrepare)},
};

const CommandEntry* FindCommand(const char* keyword) {
    for (const CommandEntry& entry : kCommands) {
        if (CompareNoCase(keyword, entry.keyword) == 0) return &entry;
    }
    return nullptr;
}

void ExpandValue(const char* value, char* out, int size) {
    if (gScriptHost.expandEnvironment != nullptr)
        gScriptHost.expandEnvironment(value, out, size);
    else
        CopyTextBounded(out, value, static_cast<size_t>(size));
}

// Appends one piece to the start text, "<br>" between pieces. Every growth leaves 4 bytes to
// spare after the terminator, where the next "<br>" goes before the text is grown again.
void AppendStartText(ScriptDecisions& decided, const char* piece) {
    size_t pieceLength = TextLength(piece);
    char* text = decided.startText;
    if (text == nullptr) {
        text = static_cast<char*>(HeapAllocate(pieceLength + kStartTextSpare));
        if (text == nullptr) return;
        CopyText(text, piece);
        decided.startText = text;
        return;
    }
    size_t length = TextLength(text);
    AppendText(text, "<br>");
    char* grown = static_cast<char*>(HeapResize(text, length + 4 + pieceLength + kStartTextSpare));
    if (grown == nullptr) {
        // The old text stays as it was, without a break that nothing follows.
        text[length] = 0;
        return;
    }
    AppendText(grown, piece);
    decided.startText = grown;
}

// The Path command: the default destination, shown in the destination box.
void SetScriptPath(ScriptDecisions& decided, void* window, const char* value) {
    if (TheCommandLine().destination[0] != 0) return;
    const char* text = value[0] == '"' ? value + 1 : value;
    if (TextLength(text) >= static_cast<size_t>(kPathSize)) return;

    char folder[kPathSize];
    // Either separator: a script written for Linux says "./sub" and "/opt/app".
    if (text[0] == '.' && (text[1] == '\\' || text[1] == '/')) {
        // Relative to the folder the program was started in, which is still the current one.
        CopyTextBounded(folder, text + 2, sizeof folder);
    } else if (text[0] == '\\' || text[0] == '/' || (text[0] != 0 && text[1] == ':')) {
        CopyTextBounded(folder, text, sizeof folder);
    } else {
        char base[kPathSize];
        bool haveBase = gScriptHost.readProgramFilesDir != nullptr &&
                        gScriptHost.readProgramFilesDir(base, sizeof base);
        if (!haveBase) base[0] = 0;
        size_t baseLength = TextLength(base);
        if (baseLength > 0 && base[baseLength - 1] != '\\') {
            if (baseLength + 1 < sizeof base) {
                base[baseLength++] = '\\';
                base[baseLength] = 0;
            }
        }
        if (baseLength + TextLength(text) < static_cast<size_t>(kPathSize - 1)) {
            CopyText(folder, base);
            AppendText(folder, text);
        } else {
            CopyText(folder, base);
        }
    }
    // A closing quote of a quoted value.
    char* lastQuote = FindLastChar(folder, '"');
    if (lastQuote != nullptr && lastQuote[1] == 0) *lastQuote = 0;

    CopyTextBounded(decided.scriptPath, folder, sizeof decided.scriptPath);
    if (decided.savePath && gScriptHost.loadSavedDestination != nullptr)
        gScriptHost.loadSavedDestination(folder);
    if (gScriptHost.setDestination != nullptr)
        gScriptHost.setDestination(window, folder, decided.scriptPath);
}

void SetSilentLevel(ScriptDecisions& decided, const char* value) {
    // A -s or -s1 switch is never undone by the script.
    if (decided.silentLevel == 1) return;
    decided.silentLevel = IsDigit(value[0]) ? value[0] - '0' : 2;
}

void SetOverwrite(ScriptDecisions& decided, const char* value) {
    switch (value[0]) {
        case 0:
        case '1':
            decided.overwriteAll = true;
            decided.skipAllExisting = false;
            break;
        case '0':
            decided.overwriteAll = false;
            decided.skipAllExisting = false;
            break;
        case '2':
            decided.overwriteAll = false;
            decided.skipAllExisting = true;
            break;
        default:
            break;
    }
}

void SetUpdate(ScriptDecisions& decided, const char* value) {
    char mode = value[0];
    if (mode == 'U' || mode == 'u') {
        decided.updateNewer = true;
    } else if (mode == 'F' || mode == 'f') {
        decided.freshenExisting = true;
    } else {
        decided.updateNewer = false;
        decided.freshenExisting = false;
    }
}

// A script that starts with the UTF-8 byte-order mark is written in UTF-8: it becomes ANSI
// text, as every other script is, for its texts to show and its paths to be used. Without
// the mark, or when no memory is left for the conversion, the text stays as it is. A script
// with the mark that is not UTF-8 throughout would lose what follows its first malformed
// byte: it loses the mark only, is read in the ANSI code page, and false says so.
bool ConvertUtf8Script(char* comment, uint32_t* length) {
    if (*length < 3 || static_cast<uint8_t>(comment[0]) != 0xEF ||
        static_cast<uint8_t>(comment[1]) != 0xBB || static_cast<uint8_t>(comment[2]) != 0xBF)
        return true;
    if (!IsUtf8(comment + 3)) {
        *length -= 3;
        MoveBytes(comment, comment + 3, *length + 1);
        return false;
    }
    uint32_t units = *length + 1;
    auto* wide = static_cast<WideChar*>(HeapAllocate(units * sizeof(WideChar)));
    // Each UTF-16 unit takes at most three bytes in any ANSI form, UTF-8 included.
    uint32_t capacity = 3 * *length + 1;
    auto* ansi = static_cast<char*>(HeapAllocate(capacity));
    if (wide != nullptr && ansi != nullptr) {
        WideFromUtf8(comment + 3, wide, static_cast<int>(units));
        if (AnsiFromWide(wide, ansi, static_cast<int>(capacity))) {
            uint32_t n = static_cast<uint32_t>(TextLength(ansi));
            // ANSI text is never longer than the UTF-8 it came from, the mark included.
            if (n <= *length) {
                CopyBytes(comment, ansi, n + 1);
                *length = n;
            }
        }
    }
    HeapRelease(wide);
    HeapRelease(ansi);
    return true;
}

}  // namespace

bool ReadArchiveComment(const char* moduleName, const WideChar* moduleNameWide, char** text,
                        uint64_t* length, bool* endFound, bool* notUtf8) {
    *text = nullptr;
    *length = 0;
    // Unknown until the tail is read: a file that cannot be read leaves the verdict to the
    // open sequence.
    if (endFound != nullptr) *endFound = true;
    // Through the wide name: the narrow one of a folder outside the ANSI code page holds "?".
    RawFile* file = RawOpen(moduleName, moduleNameWide, "rb", false);
    if (file == nullptr) return true;
    auto* tail = static_cast<uint8_t*>(HeapAllocate(kTailSize));
    if (tail == nullptr) {
        RawClose(file);
        return true;
    }
    // 64-bit positions: a module file of 2 GiB or more still has its script in its last bytes.
    int64_t fileLength = RawSeek64(file, 0, SeekEnd) ? RawTell64(file) : -1;
    if (fileLength > 0) fileLength = DataEndBeforeCertificates(file, fileLength);
    int64_t start = fileLength >= kTailSize ? fileLength - kTailSize : 0;
    uint32_t n = 0;
    if (fileLength > 0 && RawSeek64(file, start, SeekBegin))
        n = RawRead(tail, 1, static_cast<uint32_t>(fileLength - start), file);
    RawClose(file);

    // Backwards to the last end record with a comment; offset 0 is never examined.
    bool whole = true;
    bool anyEnd = false;
    for (int64_t i = static_cast<int64_t>(n) - 4; i >= 1; --i) {
        const uint8_t* p = tail + i;
        if (!IsRecordSignature(p, 5, 6)) continue;
        // A record cut by the file's end is none; one that ends the file has no comment.
        if (i > static_cast<int64_t>(n) - kEndRecordSize) continue;
        anyEnd = true;
        if (i == static_cast<int64_t>(n) - kEndRecordSize) continue;
        uint32_t commentLength = Get16(p + 20);
        if (commentLength == 0) continue;
        // The bytes read reach the end of the file: a comment that runs past them was cut
        // off with the file's end.
        uint32_t present = n - static_cast<uint32_t>(i) - kEndRecordSize;
        if (commentLength > present) {
            whole = false;
            break;
        }
        auto* comment = static_cast<char*>(HeapAllocate(commentLength + 1));
        if (comment != nullptr) {
            CopyBytes(comment, p + kEndRecordSize, commentLength);
            comment[commentLength] = 0;
            const bool converted = ConvertUtf8Script(comment, &commentLength);
            if (notUtf8 != nullptr) *notUtf8 = !converted;
            *text = comment;
            *length = commentLength;
        }
        break;
    }
    HeapRelease(tail);
    if (endFound != nullptr && n > 0) *endFound = anyEnd;
    return whole;
}

const char* ReadScriptLine(const char* cursor, char* keyword, char* value, bool* hasValue,
                           bool* cut, int limit) {
    if (hasValue != nullptr) *hasValue = false;
    if (cut != nullptr) *cut = false;
    if (cursor == nullptr || *cursor == 0) return nullptr;

    int taken = 0;
    int stored = 0;
    int valueStart = -1;
    const char* p = cursor;
    for (;;) {
        char c = *p;
        if (c == 0) break;  // the cursor stays on the terminator: the next call reports the end
        ++p;
        if (c == '\r') {
            if (*p != 0) ++p;  // the LF of a CR LF pair, or whatever follows the CR
            break;
        }
        if (c == '\n') break;
        if (c == '=' && value != nullptr && valueStart < 0) {
            valueStart = stored;
            if (hasValue != nullptr) *hasValue = true;
        } else {
            keyword[stored++] = c;
        }
        // The "=" counts as well: a line keeps limit - 1 characters, the rest is the next line.
        if (++taken >= limit - 1) {
            if (cut != nullptr) *cut = true;
            break;
        }
    }
    keyword[stored] = 0;

    if (value != nullptr) {
        value[0] = 0;
        if (valueStart >= 0) {
            char expanded[kScriptLineLimit];
            ExpandValue(keyword + valueStart, expanded, sizeof expanded);
            CopyTextBounded(value, expanded, static_cast<size_t>(limit));
            keyword[valueStart] = 0;
        }
    }
    return p;
}

const char* SplitField(const char* cursor, char* field) {
    field[0] = 0;
    if (cursor == nullptr || *cursor == 0) return nullptr;

    bool quoted = false;
    char* out = field;
    const char* p = cursor;
    while (*p != 0) {
        char c = *p;
        if (c == '"') {
            if (p[1] == '"') {
                // "" alone as the whole field is an empty quoted field; anywhere else it is
                // one literal quote.
                if (p == cursor && !quoted && (p[2] == ',' || p[2] == 0)) {
                    p += 2;
                    continue;
                }
                *out++ = '"';
                p += 2;
                continue;
            }
            if (quoted) {
                quoted = false;
            } else if (FindChar(p + 1, '"') != nullptr) {
                quoted = true;
            } else {
                *out++ = '"';  // no quote follows: nothing to pair it with
            }
            ++p;
            continue;
        }
        if (c == ',' && !quoted) {
            *out = 0;
            ++p;
            while (*p == ' ' || *p == '\t') ++p;
            return p;
        }
        *out++ = c;
        ++p;
    }
    *out = 0;
    return p;
}

char* ReadTextBlock(const char** cursor) {
    auto* block = static_cast<char*>(HeapAllocate(kBlockSize));
    if (block == nullptr) return nullptr;
    block[0] = 0;
    // trimmed: the text's length without the spaces ending the last line, where its CR LF
    // goes; length: the text's true length, which differs after a cut line that ended in
    // spaces (they stay, the continuation follows them).
    size_t trimmed = 0;
    size_t length = 0;
    char line[kScriptLineLimit];
    for (;;) {
        bool cut = false;
        const char* next = ReadScriptLine(*cursor, line, nullptr, nullptr, &cut, kScriptLineLimit);
        if (next == nullptr) break;
        *cursor = next;
        if (block[0] == 0 && line[0] == '{') continue;
        if (line[0] == '}') break;
        size_t lineLength = TextLength(line);
        // The second test keeps a cut line's retained spaces from pushing the CR LF and the
        // terminator past the buffer.
        if (trimmed + lineLength > kBlockTextLimit || length + lineLength > kBlockTextLimit + 2)
            break;
        CopyBytes(block + length, line, lineLength + 1);
        length += lineLength;
        trimmed = length;
        while (trimmed > 0 && block[trimmed - 1] == ' ') --trimmed;
        if (!cut) {
            block[trimmed] = '\r';
            block[trimmed + 1] = '\n';
            block[trimmed + 2] = 0;
            length = trimmed + 2;
        }
    }
    return block;
}

void RunScriptPhase(void* window, const char* text, int phase, ScriptDecisions* decisions) {
    if (text == nullptr) return;
    ScriptDecisions& decided = *decisions;
    // Static: the six fields alone take 24 KiB, and the interpreter never runs twice at once.
    static char keyword[kScriptLineLimit];
    static char value[kScriptLineLimit];
    static char fields[kScriptFieldCount][kScriptLineLimit];

    const char* cursor = text;
    bool hasValue = false;
    bool cut = false;
    while ((cursor = ReadScriptLine(cursor, keyword, value, &hasValue, &cut, kScriptLineLimit)) !=
           nullptr) {
        const char* field = value;
        for (auto& f : fields) field = SplitField(field, f);

        const CommandEntry* entry = FindCommand(keyword);
        if (entry == nullptr || (entry->phases & Bit(phase)) == 0) continue;

        switch (entry->command) {
            case CommandDelete:
                if (gScriptHost.deleteFiles != nullptr) gScriptHost.deleteFiles(value);
                break;
            case CommandText:
                if (hasValue) {
                    AppendStartText(decided, value);
                } else if (char* block = ReadTextBlock(&cursor)) {
                    AppendStartText(decided, block);
                    HeapRelease(block);
                }
                break;
            case CommandTitle:
                if (gScriptHost.setCaption != nullptr) gScriptHost.setCaption(window, value);
                break;
            case CommandPath:
                SetScriptPath(decided, window, value);
                break;
            case CommandSilent:
                SetSilentLevel(decided, value);
                break;
            case CommandOverwrite:
                SetOverwrite(decided, value);
                break;
            case CommandSetup:
                if (gScriptHost.runProgram != nullptr) gScriptHost.runProgram(value, false);
                break;
            case CommandTempMode:
                if (phase == PhasePrepare) {
                    decided.tempMode = true;
                    if (decided.silentLevel == 0) decided.silentLevel = 2;
                }
                if (gScriptHost.tempMode != nullptr)
                    gScriptHost.tempMode(window, value, fields, phase);
                break;
            case CommandLicense:
                if (value[0] != 0 && gScriptHost.setCaption != nullptr)
                    gScriptHost.setCaption(window, value);
                if (char* block = ReadTextBlock(&cursor)) {
                    HeapRelease(decided.licenseText);
                    decided.licenseText = block;
                }
                break;
            case CommandPresetup:
                if (gScriptHost.runProgram != nullptr) gScriptHost.runProgram(value, true);
                break;
            case CommandShortcut:
                if (gScriptHost.shortcut != nullptr) gScriptHost.shortcut(fields);
                break;
            case CommandSavePath:
                decided.savePath = true;
                if (gScriptHost.savePath != nullptr) gScriptHost.savePath();
                break;
            case CommandUpdate:
                SetUpdate(decided, value);
                break;
            case CommandVerify:
                decided.verifyFirst = true;
                break;
            case CommandWaitSetup:
                decided.waitForSetup = true;
                break;
        }
    }
}

namespace {

// The characters of the piece ReadScriptLine takes from start: up to its line break, the end
// of the text, or the interpreter's limit.
int PieceLength(const char* start) {
    int n = 0;
    while (start[n] != 0 && start[n] != '\r' && start[n] != '\n' && n < kScriptLineLimit - 1) ++n;
    return n;
}

// A cut piece continues on the same line; any other ends it.
void Advance(int* line, int* column, int length, bool cut) {
    if (cut) {
        *column += length;
    } else {
        ++*line;
        *column = 1;
    }
}

// The two commands of RunScriptPhase that go on with a text block: Text without a value, and
// License always.
bool ReadsBlock(Command command, bool hasValue) {
    return command == CommandLicense || (command == CommandText && !hasValue);
}

}  // namespace

const char* ScriptKeyword(int index) {
    constexpr int count = sizeof kCommands / sizeof kCommands[0];
    return index >= 0 && index < count ? kCommands[index].keyword : nullptr;
}

void WalkScript(const char* text, void (*visit)(const ScriptLineView& line, void* context),
                void* context) {
    if (text == nullptr) return;
    // Values are handed over as written: nothing of the walking process's environment.
    void (*expand)(const char*, char*, int) = gScriptHost.expandEnvironment;
    gScriptHost.expandEnvironment = nullptr;
    static char keyword[kScriptLineLimit];
    static char value[kScriptLineLimit];
    static char blockKeyword[kScriptLineLimit];
    static char blockValue[kScriptLineLimit];

    int line = 1;
    int column = 1;
    const char* cursor = text;
    for (;;) {
        const char* start = cursor;
        bool hasValue = false;
        bool cut = false;
        cursor = ReadScriptLine(cursor, keyword, value, &hasValue, &cut, kScriptLineLimit);
        if (cursor == nullptr) break;
        const CommandEntry* entry = FindCommand(keyword);
        ScriptLineView view = {
            line,    column,   start,    PieceLength(start),
            keyword, value,    hasValue, entry != nullptr ? entry->keyword : nullptr,
            0,       BlockNone};
        Advance(&line, &column, view.length, cut);
        if (entry == nullptr || !ReadsBlock(entry->command, hasValue)) {
            visit(view, context);
            continue;
        }

        // The block as the interpreter takes it, then how it ended: at a "}" line, at the end
        // of the text, or earlier when the next line would not fit.
        const char* blockStart = cursor;
        const char* blockEnd = cursor;
        HeapRelease(ReadTextBlock(&blockEnd));
        const char* last = nullptr;
        for (const char* p = blockStart; p < blockEnd;) {
            last = p;
            p = ReadScriptLine(p, blockKeyword, nullptr, nullptr, nullptr, kScriptLineLimit);
            if (p == nullptr) break;
        }
        if (last != nullptr && last[0] == '}')
            view.block = BlockClosed;
        else
            view.block = *blockEnd == 0 ? BlockUnclosed : BlockFull;
        visit(view, context);

        // Its lines, split as the passes that do not read the block read them.
        int owner = view.line;
        while (cursor != nullptr && cursor < blockEnd) {
            const char* piece = cursor;
            cursor =
                ReadScriptLine(cursor, blockKeyword, blockValue, &hasValue, &cut, kScriptLineLimit);
            if (cursor == nullptr) break;
            const CommandEntry* inner = FindCommand(blockKeyword);
            ScriptLineView lineView = {
                line,         column,     piece,    PieceLength(piece),
                blockKeyword, blockValue, hasValue, inner != nullptr ? inner->keyword : nullptr,
                owner,        BlockNone};
            Advance(&line, &column, lineView.length, cut);
            visit(lineView, context);
        }
        if (cursor == nullptr) break;
    }
    gScriptHost.expandEnvironment = expand;
}
