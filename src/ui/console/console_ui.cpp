// console_ui.cpp -- the console front end of the engine's questions and lines: answers come from
// standard input (a terminal, or whatever is piped in), lines go to standard error with "/"
// between folders and the system's reason after a failure, and a progress line is redrawn on a
// terminal.
#include "ui/console/console_ui.h"

#include <cstdio>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/message_table.h"
#include "run/run_control.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/script_decisions.h"
#include "run/ui_hooks.h"
#include "script/actions.h"
#include "ui/listing.h"
#include "ui/prompt_answers.h"

namespace {

// The progress line: redrawn at most ten times a second, first after half a second of work,
// and only on a terminal.
constexpr uint32_t kRedrawInterval = 100;
constexpr uint32_t kFirstDrawDelay = 500;

struct ProgressLine {
    bool started;
    bool shown;
    uint32_t startTick;
    uint32_t lastDraw;
    uint64_t startDone;
};

ProgressLine gProgress;

void ClearProgressLine() {
    if (!gProgress.shown) return;
    fputs("\r\033[K", stderr);
    gProgress.shown = false;
}

// A question's line from standard input. Off a terminal the answer read is echoed, so that a
// record of the run shows what was answered. False at the end of the input.
bool ReadAnswer(char* line, int size) {
    ClearProgressLine();
    fflush(stderr);
    if (!ReadInputLine(line, size)) {
        fputs("\n", stderr);
        return false;
    }
    if (!StandardInputIsTerminal()) fprintf(stderr, "%s\n", line);
    return true;
}

// "1234 bytes, modified 2024-03-05 14:07".
void DescribeVersion(uint64_t size, uint32_t dosDateTime, char* out) {
    char sizeText[24];
    DecimalDigits(size, sizeText);
    char date[32];
    FormatDosDateTime(dosDateTime, date);
    FormatText(out, "%s %s, %s %s", sizeText, MessageText(kMsgBytes), MessageText(kMsgModifiedOn),
               date);
}

// The question with both files described; the letters are case-sensitive where two answers
// share one. The end of the input keeps the file, and says so.
int AskReplaceQuestion(const ReplaceQuestionText& question) {
    char shown[kPathSize];
    SlashedPath(question.name, shown, sizeof shown);
    char existing[128];
    FoundFile found;
    if (FindFile(question.name, nullptr, found))
        DescribeVersion(found.size, found.dosDateTime, existing);
    else
        CopyText(existing, "?");
    char incoming[128];
    DescribeVersion(question.newSize, question.newDosDateTime, incoming);
    ClearProgressLine();
    fprintf(stderr, "%s exists.\n  existing: %s\n  new:      %s\n", shown, existing, incoming);
    for (;;) {
        fputs("Replace it? [y]es, [A]ll, [n]o, [N]one, [r]ename, [c]ancel: ", stderr);
        char line[64];
        if (!ReadAnswer(line, sizeof line)) {
            char text[kPathSize + 64];
            FormatText(text, "No answer (end of input): keeping %s", shown);
            fprintf(stderr, "%s\n", text);
            NoteWarning(text);
            RecordError(Warning);
            return AnswerNo;
        }
        switch (line[0]) {
            case 'y':
            case 'Y':
                return AnswerYes;
            case 'A':
            case 'a':
                return AnswerYesToAll;
            case 'n':
                return AnswerNo;
            case 'N':
                return AnswerNoToAll;
            case 'r':
            case 'R':
                return AnswerRename;
            case 'c':
            case 'C':
                return AnswerCancel;
            default:
                break;
        }
    }
}

// The new name into nameBuffer, which holds the current one; false when it is empty or the
// input ended. A bare name stays in the member's folder; "/" in it separates folders.
bool AskNewName(char* nameBuffer) {
    char shown[kPathSize];
    SlashedPath(nameBuffer, shown, sizeof shown);
    fprintf(stderr, "New name for %s: ", shown);
    char line[kPathSize];
    if (!ReadAnswer(line, sizeof line) || line[0] == 0) return false;
    char typed[kRenameSize];
    CopyTextBounded(typed, line, sizeof typed);
    for (char* p = typed; *p != 0; ++p) {
        if (*p == '/') *p = '\\';
    }
    char renamed[kPathSize];
    renamed[0] = 0;
    if (FindChar(typed, '\\') == nullptr) {
        const char* slash = FindLastChar(nameBuffer, '\\');
        if (slash != nullptr) {
            const size_t folderLength = static_cast<size_t>(slash - nameBuffer) + 1;
            CopyBytes(renamed, nameBuffer, folderLength);
            renamed[folderLength] = 0;
        }
    }
    const size_t used = TextLength(renamed);
    CopyTextBounded(renamed + used, typed, sizeof renamed - used);
    CopyTextBounded(nameBuffer, renamed, kPathSize);
    return true;
}

// The typed password into typed; false when the input ended.
bool AskTypedPassword(const char* memberName, bool again, char* typed) {
    char shown[kPathSize];
    SlashedPath(memberName != nullptr ? memberName : "", shown, sizeof shown);
    ClearProgressLine();
    if (again) {
        fprintf(stderr, MessageText(kMsgWrongPassword), shown);
        fputc('\n', stderr);
    }
    fprintf(stderr, "Password for %s: ", shown);
    fflush(stderr);
    char line[kPathSize];
    const bool read = ReadHiddenInputLine(line, sizeof line);
    CopyTextBounded(typed, read ? line : "", kTypedPasswordSize);
    FillBytes(line, 0, sizeof line);
    return read;
}

void ConsoleAskReplace(char* reply, char* nameBuffer, uint64_t newSize, uint32_t newDosDateTime) {
    AnswerReplace(reply, nameBuffer, newSize, newDosDateTime, AskReplaceQuestion, AskNewName);
}

bool ConsoleAskPassword(const char* memberName, char* buffer, int length) {
    // At a terminal a mistyped password is asked for again; from a pipe the next line may be
    // anything, so the one answer stands.
    return AnswerPassword(memberName, buffer, length, AskTypedPassword, StandardInputIsTerminal());
}

// Under -s a member's line is not shown: warnings, errors and the summary are.
bool ConsoleShowFileStatus(const char* name, bool skipped) {
    if (!TheCommandLine().silent)
        AddInfoLine(MessageText(skipped ? kMsgSkipping : kMsgExtracting), name);
    return RunGoesOn();
}

// "2:05" or "1:02:05".
void FormatDuration(uint32_t seconds, char* out) {
    if (seconds >= 3600)
        FormatText(out, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        FormatText(out, "%u:%02u", seconds / 60, seconds % 60);
}

// done and total are positions in the archive: the share of its bytes read so far.
void ConsoleShowProgress(uint64_t done, uint64_t total) {
    if (!StandardErrorIsTerminal() || total == 0) return;
    const uint32_t now = TickCount();
    if (!gProgress.started) {
        gProgress.started = true;
        gProgress.startTick = now;
        gProgress.lastDraw = now;
        gProgress.startDone = done;
        return;
    }
    const uint32_t elapsed = now - gProgress.startTick;
    if (elapsed < kFirstDrawDelay || now - gProgress.lastDraw < kRedrawInterval) return;
    gProgress.lastDraw = now;
    const uint64_t moved = done > gProgress.startDone ? done - gProgress.startDone : 0;
    const uint64_t rate = moved * 1000 / (elapsed != 0 ? elapsed : 1);
    char rateText[32];
    FormatByteCount(rate, rateText);
    char left[32];
    if (rate > 0 && total > done)
        FormatDuration(static_cast<uint32_t>((total - done) / rate), left);
    else
        CopyText(left, "0:00");
    fprintf(stderr, "\r\033[K%3u%%  %s/s  %s left", ProgressPercent(done, total), rateText, left);
    fflush(stderr);
    gProgress.shown = true;
}

void ConsolePumpOneMessage() {}

// Off a terminal standard error is fully buffered (see InstallConsoleFrontEnd): a run of many
// members writes its lines in a few large writes, at most this long after they came.
constexpr uint32_t kHeldLinesInterval = 100;
uint32_t gLastLinesFlush;

void ConsoleFlushLines() {
    fflush(stderr);
    gLastLinesFlush = TickCount();
}

void* ConsoleHasNoWindow() { return nullptr; }

// The console shows "/" between folders; an error line gets the system's reason after it.
void ConsoleAppendLine(bool isError, const char* text) {
    NoteLinesShown();
    ClearProgressLine();
    char shown[2048];
    SlashedPath(text, shown, 1024);
    char reason[256];
    if (isError && FailureReason(reason, sizeof reason)) {
        const size_t used = TextLength(shown);
        FormatText(shown + used, ": %s", reason);
    }
    // One call, so that an unbuffered standard error gets each line in one write.
    fprintf(stderr, "%s\n", shown);
    if (TickCount() - gLastLinesFlush >= kHeldLinesInterval) ConsoleFlushLines();
}

// The lines are already on standard error; the temporary folder goes, the exit is explained.
void ConsoleFinishAfterFatalError() {
    ClearProgressLine();
    if (ScriptDecided().tempMode) RemoveTempFolder();
    ReportConsoleExit(gErrorState.code);
}

}  // namespace

void InstallConsoleFrontEnd() {
    // Before anything is written to it. On a terminal every line shows as it comes; a file or a
    // pipe gets the lines in blocks, flushed before every question, program run and exit.
    if (!StandardErrorIsTerminal()) setvbuf(stderr, nullptr, _IOFBF, 16384);
    gLastLinesFlush = TickCount();
    static const FrontEnd kConsoleFrontEnd = {ConsoleAskReplace,
                                              ConsoleAskPassword,
                                              ConsoleShowFileStatus,
                                              ConsoleShowProgress,
                                              ConsolePumpOneMessage,
                                              ConsoleAppendLine,
                                              ConsoleFinishAfterFatalError,
                                              ConsoleFlushLines,
                                              ConsoleHasNoWindow,
                                              SettledReplaceReply};
    UseFrontEnd(&kConsoleFrontEnd);
}

void EndConsoleProgress() {
    ClearProgressLine();
    gProgress = ProgressLine{};
}

void ReportConsoleExit(int32_t code) {
    const char* what = nullptr;
    switch (code) {
        case Success:
            return;
        case Warning:
            what = "finished with warnings";
            break;
        case FatalError:
            what = "a fatal error stopped the installation";
            break;
        case CrcError:
            // An encrypted member decrypted with a wrong password fails its CRC as well.
            what = FailuresAreWrongPassword() ? "encrypted members failed under a wrong password"
                                              : "a member or the archive is damaged";
            break;
        case WriteError:
            what = "a file could not be written";
            break;
        case OpenError:
            what = "the archive cannot be opened or is in no known format";
            break;
        case MemoryError:
            what = "not enough memory";
            break;
        case CreateError:
            what = "a file could not be created";
            break;
        case UserBreak:
            what = "cancelled";
            break;
        default:
            what = "failed";
            break;
    }
    fprintf(stderr, "Exit code %d: %s\n", static_cast<int>(code), what);
    fflush(stderr);
}
