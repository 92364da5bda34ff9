// run_log.cpp -- the JSON-lines log of a run and the run's counts. Each line is built whole and
// written with one call, straight to the file: a run that crashes leaves every line before.
#include "run/run_log.h"

#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/strings.h"

#ifndef VELKOR_VERSION
// Stands in when the build defines no VELKOR_VERSION, so ProgramVersion always has a text to
// return.
#define VELKOR_VERSION "0.0.0"
#endif

RunTally gRunTally;

namespace {

RawFile* gLog = nullptr;
char gLastError[1024];
char gClosingText[256];

// One line under construction; what does not fit in it is cut (a path is at most 1023 bytes,
// so only a line with several long texts can lose its tail, never its closing brace).
class JsonLine {
  public:
    // The event pair goes in without a leading comma, so Key can put one before every later pair:
    // JsonLine("action").Text("kind", "x") gives {"event":"action","kind":"x" and Write adds the
    // brace.
    explicit JsonLine(const char* event) {
        Raw("{\"event\":");
        Quoted(event);
    }
    JsonLine& Text(const char* key, const char* value) {
        Key(key);
        Quoted(value != nullptr ? value : "");
        return *this;
    }
    // A path as the system writes it.
    JsonLine& Path(const char* key, const char* value) {
        char native[1024];
        NativePathText(value != nullptr ? value : "", native, sizeof native);
        return Text(key, native);
    }
    JsonLine& Number(const char* key, uint64_t value) {
        Key(key);
        char digits[24];
        DecimalDigits(value, digits);
        Raw(digits);
        return *this;
    }
    JsonLine& Signed(const char* key, int32_t value) {
        Key(key);
        char digits[24];
        // Signed formatting keeps a negative code readable: -1 is logged as -1, where Number would
        // turn it into a huge unsigned value.
        FormatText(digits, "%d", static_cast<int>(value));
        Raw(digits);
        return *this;
    }
    JsonLine& Flag(const char* key, bool value) {
        Key(key);
        Raw(value ? "true" : "false");
        return *this;
    }
    void Write() {
        // Cutting the length back to kRoom (6142) first puts the brace and the line break at
        // offsets 6142 and 6143 at the latest, inside text_.
        length_ = length_ < kRoom ? length_ : kRoom;
        text_[length_++] = '}';
        text_[length_++] = '\n';
        RawWrite(text_, 1, static_cast<uint32_t>(length_), gLog);
    }

  private:
    // Two bytes stay for the closing brace and the line break.
    static constexpr size_t kRoom = 6 * 1024 - 2;

    void Put(char c) {
        if (length_ < kRoom) text_[length_++] = c;
    }
    void Raw(const char* text) {
        for (; *text != 0; ++text) Put(*text);
    }
    void Key(const char* key) {
        Put(',');
        Quoted(key);
        Put(':');
    }
    // Quotes, backslashes and control characters escaped; other bytes as they are (names are
    // UTF-8 on Linux; on Windows they come in the ANSI code page and are given as such).
    void Quoted(const char* text) {
        // A string is only begun when its closing quote still fits.
        Put('"');
        // Read as unsigned bytes: with a signed char, a UTF-8 byte such as 0xC3 would be negative,
        // pass the test for less than 0x20 and be escaped as a control character.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
            // The longest escape takes 6 bytes. The last character accepted starts at 6133 at the
            // latest and ends by 6139, which leaves room for the closing quote, so no escape is
            // cut in half.
            if (length_ + 8 >= kRoom) break;
            if (*p == '"' || *p == '\\') {
                Put('\\');
                Put(static_cast<char>(*p));
            } else if (*p == '\n') {
                Raw("\\n");
            } else if (*p < 0x20) {
                char escaped[8];
                FormatText(escaped, "\\u%04x", static_cast<unsigned>(*p));
                Raw(escaped);
            } else {
                Put(static_cast<char>(*p));
            }
        }
        text_[length_++] = '"';
    }

    char text_[kRoom + 8];
    size_t length_ = 0;
};

const char* OutcomeName(MemberOutcome outcome) {
    switch (outcome) {
        case MemberOutcome::Extracted:
            return "extracted";
        case MemberOutcome::Replaced:
            return "replaced";
        case MemberOutcome::Skipped:
            return "skipped";
        case MemberOutcome::Failed:
            return "failed";
        case MemberOutcome::Tested:
            return "tested";
        case MemberOutcome::Listed:
            break;
    }
    return "listed";
}

}  // namespace

const char* ProgramVersion() { return VELKOR_VERSION; }

bool OpenRunLog(const char* path) {
    // Closing first keeps a second call from losing the handle of the earlier log.
    CloseRunLog();
    gLog = RawOpenNarrow(path, "wb");
    return gLog != nullptr;
}

bool RunLogIsOpen() { return gLog != nullptr; }

void CloseRunLog() {
    if (gLog != nullptr) RawClose(gLog);
    // Back to null, so that a repeated close does nothing and later log calls write nothing.
    gLog = nullptr;
}

void LogStart(const char* commandLine, const char* moduleName, const char* destination) {
    gRunTally = RunTally{};
    gRunTally.startTick = TickCount();
    gLastError[0] = 0;
    gClosingText[0] = 0;
    if (gLog == nullptr) return;
    JsonLine("start")
        .Text("version", ProgramVersion())
        .Text("command_line", commandLine)
        .Path("module", moduleName)
        .Path("destination", destination)
        .Write();
}

void LogIgnoredSwitch(const char* token) {
    if (gLog == nullptr) return;
    JsonLine("switch").Text("switch", token).Text("result", "ignored").Write();
}

void LogDestination(const char* folder) {
    if (gLog == nullptr) return;
    JsonLine("destination").Path("folder", folder).Write();
}

void NoteMember(const char* name, uint64_t size, uint32_t crc, MemberOutcome outcome, bool isFolder,
                const char* message) {
    // Replaced falls through, so a replaced file of 500 bytes adds 1 to replaced, 1 to files and
    // 500 to bytes; a replaced folder adds to replaced and folders only. A listed member changes
    // no count but still gets its log line.
    switch (outcome) {
        case MemberOutcome::Replaced:
            ++gRunTally.replaced;
            [[fallthrough]];
        case MemberOutcome::Extracted:
            if (isFolder) {
                ++gRunTally.folders;
            } else {
                ++gRunTally.files;
                gRunTally.bytes += size;
            }
            break;
        case MemberOutcome::Skipped:
            ++gRunTally.skipped;
            break;
        case MemberOutcome::Failed:
            ++gRunTally.failed;
            break;
        case MemberOutcome::Tested:
            ++gRunTally.tested;
            gRunTally.bytes += size;
            break;
        case MemberOutcome::Listed:
            break;
    }
    if (gLog == nullptr) return;
    char crcText[12];
    // Padded to eight digits, so 0x1a2b is logged as 00001a2b; a string, since JSON numbers have
    // no hex form.
    FormatText(crcText, "%08x", static_cast<unsigned>(crc));
    JsonLine line("member");
    line.Path("name", name).Number("size", size).Text("crc", crcText).Flag("folder", isFolder);
    line.Text("result", OutcomeName(outcome));
    // The key is left out altogether when there is no message, rather than written empty.
    if (message != nullptr && message[0] != 0) line.Text("message", message);
    line.Write();
}

void LogAction(const char* kind, const char* target, const char* result) {
    if (gLog == nullptr) return;
    JsonLine("action").Text("kind", kind).Path("target", target).Text("result", result).Write();
}

void NoteErrorLine(const char* text, const char* reason) {
    // Counting and keeping the text come before the log check, so LastShownError and the summary
    // also work without a log.
    ++gRunTally.errors;
    CopyTextBounded(gLastError, text, sizeof gLastError);
    if (gLog == nullptr) return;
    JsonLine line("error");
    line.Text("level", "error").Text("text", text);
    if (reason != nullptr) line.Text("reason", reason);
    line.Write();
}

void NoteWarning(const char* text) {
    // Leaves gLastError alone, so a warning never takes the place of the last error's text.
    ++gRunTally.warnings;
    if (gLog == nullptr) return;
    JsonLine("error").Text("level", "warning").Text("text", text).Write();
}

void NoteClosingText(const char* text) { CopyTextBounded(gClosingText, text, sizeof gClosingText); }

void LogEnd(int32_t exitCode) {
    if (gLog == nullptr) return;
    JsonLine line("end");
    line.Signed("exit_code", exitCode)
        .Number("files", gRunTally.files)
        .Number("replaced", gRunTally.replaced)
        .Number("folders", gRunTally.folders)
        .Number("skipped", gRunTally.skipped)
        .Number("failed", gRunTally.failed)
        .Number("tested", gRunTally.tested)
        .Number("bytes", gRunTally.bytes)
        .Number("errors", gRunTally.errors)
        .Number("warnings", gRunTally.warnings);
    if (gClosingText[0] != 0) line.Text("closing", gClosingText);
    line.Number("milliseconds", static_cast<uint32_t>(TickCount() - gRunTally.startTick)).Write();
}

// Points at the shared buffer: the next NoteErrorLine or LogStart changes the text under a caller
// that keeps the pointer.
const char* LastShownError() { return gLastError; }
