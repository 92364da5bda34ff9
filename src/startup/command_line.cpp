// command_line.cpp -- splits the command line into tokens and reads the switches into a
// CommandLineOptions record; also gives the command line with its passwords left out.
#include "startup/command_line.h"

#include "platform/codepage.h"
#include "platform/strings.h"

namespace {

// A token keeps at most this many characters; the rest of the text starts the next token.
constexpr size_t kTokenLimit = 1023;

// Where a token lies in the raw text, for CommandLineWithoutPassword.
struct TokenSpan {
    const char* begin;        // its first byte
    const char* end;          // one past its last byte
    const char* afterSecond;  // just past the byte that gave its second character, or null
    bool quotedAfterSecond;   // a quoted part was open at afterSecond
};

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// Reads the next token from position into token (kTokenLimit + 1 bytes) and moves position
// behind it. False when only blanks are left.
bool ReadToken(const char*& position, char* token, TokenSpan& span) {
    const char* p = position;
    while (IsSeparator(*p)) ++p;
    if (*p == 0) {
        position = p;
        return false;
    }
    span.begin = p;
    span.afterSecond = nullptr;
    span.quotedAfterSecond = false;
    bool quoted = false;
    size_t kept = 0;
    while (*p != 0 && kept < kTokenLimit) {
        char c = *p;
        if (c == '"') {
            if (p[1] != '"') {
                // A lone quote opens or closes a quoted part and is dropped.
                quoted = !quoted;
                ++p;
                continue;
            }
            if (p[2] == '"' && !quoted) {
                // """ outside a quoted part: the first opens one, the pair after it is read
                // on the next round as a literal quote.
                quoted = true;
                ++p;
                continue;
            }
            token[kept++] = '"';
            p += 2;
        } else if (IsSeparator(c) && !quoted) {
            break;
        } else {
            token[kept++] = c;
            ++p;
        }
        if (kept == 2) {
            span.afterSecond = p;
            span.quotedAfterSecond = quoted;
        }
    }
    token[kept] = 0;
    span.end = p;
    position = p;
    return true;
}

bool IsSwitch(const char* token) { return token[0] == '/' || token[0] == '-'; }

bool IsPasswordSwitch(const char* token) { return IsSwitch(token) && OemUpper(token[1]) == 'P'; }

// The switches that replace or check the installation and record it: -l (list), -t (test), -v
// (test before installing), -log<file>, --version and --accept. True when token was one.
bool ApplyCheckSwitch(const char* token, CommandLineOptions& options) {
    const char* name = token + 1;
    if (token[0] == '-' && token[1] == '-') {
        if (CompareNoCase(name + 1, "version") == 0) {
            options.showVersion = true;
            return true;
        }
        if (CompareNoCase(name + 1, "accept") == 0) {
            options.acceptLicense = true;
            return true;
        }
        return false;
    }
    if (CompareNoCaseMax(name, "log", 3) == 0 && name[3] != 0) {
        CopyTextBounded(options.logFile, name + 3, sizeof options.logFile);
        return true;
    }
    if (name[0] == 0 || name[1] != 0) return false;
    switch (OemUpper(name[0])) {
        case 'L':
            options.listOnly = true;
            return true;
        case 'T':
            options.testOnly = true;
            return true;
        case 'V':
            options.verifyFirst = true;
            return true;
        default:
            return false;
    }
}

// -y, the help switches and what another installer's switches look like ("/D=folder"); false
// for every other token.
bool ApplyRunControlSwitch(const char* token, CommandLineOptions& options) {
    char letter = OemUpper(token[1]);
    if (letter == 'Y' && token[2] == 0) {
        options.unattended = true;
        return true;
    }
    if (letter == 'Q' && token[2] == 0) {
        options.quiet = true;
        return true;
    }
    if (letter == 'W' && token[2] == 0) {
        options.waitForSetup = true;
        return true;
    }
    if ((letter == '?' || letter == 'H') && token[2] == 0) {
        options.helpWanted = true;
        return true;
    }
    if (token[0] == '-' && CompareNoCase(token, "--help") == 0) {
        options.helpWanted = true;
        return true;
    }
    return false;
}

// Keeps an ignored switch for the log and the warning lines; what no longer fits is left out
// whole.
void NoteIgnoredSwitch(const char* token, CommandLineOptions& options) {
    const size_t used = TextLength(options.ignoredSwitches);
    const size_t length = TextLength(token);
    if (used + length + 2 > sizeof options.ignoredSwitches) return;
    CopyBytes(options.ignoredSwitches + used, token, length);
    options.ignoredSwitches[used + length] = '\n';
    options.ignoredSwitches[used + length + 1] = 0;
}

// True when the switch is one of the program's own.
bool ApplySwitch(const char* token, CommandLineOptions& options) {
    switch (OemUpper(token[1])) {
        case 'D':
            // "-d=x" would install into a folder named "=x": a switch of some other program.
            if (token[2] == '=') return false;
            CopyTextBounded(options.destination, token + 2, sizeof options.destination);
            return true;
        case 'E':
            if (OemUpper(token[2]) != 'L' || token[3] != 0) return false;
            options.noElevation = true;
            return true;
        case 'J': {
            // -j<n>: n members at the same time (1 to 64); -j1 one after another.
            int n = 0;
            const char* digit = token + 2;
            for (; *digit >= '0' && *digit <= '9' && n <= 64; ++digit) n = n * 10 + (*digit - '0');
            if (*digit != 0 || n < 1 || n > 64) return false;
            options.workers = n;
            return true;
        }
        case 'P':
            // The buffer keeps 127 characters; a longer password is cut.
            CopyTextBounded(options.password, token + 2, sizeof options.password);
            return true;
        case 'S': {
            // Only the character right after "s" counts: "-s1x" is -s1.
            char level = token[2];
            if (level == 0 || level == '1') {
                options.silentLevel = 1;
                options.silent = true;
            } else if (level == '2') {
                options.silentLevel = 2;
                options.silent = true;
            } else if (OemUpper(level) == 'P') {
                CopyTextBounded(options.setupParameters, token + 3, sizeof options.setupParameters);
            } else {
                return false;
            }
            return true;
        }
        default:
            return false;
    }
}

// Appends count bytes to out while room is left (one byte always stays for the terminator).
void AppendBytes(char*& out, char* limit, const char* from, size_t count) {
    while (count > 0 && out < limit) {
        *out++ = *from++;
        --count;
    }
}

// A stretch of the raw line to leave out.
struct Cut {
    const char* begin;
    const char* end;
};
constexpr int kCutLimit = 512;

// Reads one argument as a started program's C run-time splits its command line: backslashes
// count only before a quote (2n of them give n and the quote opens or closes a quoted part,
// 2n+1 give n and a literal quote), and inside a quoted part "" is a literal quote. The first
// two characters of its value go to head. Moves position behind the argument; false when only
// blanks are left.
bool ReadRuntimeArgument(const char*& position, const char*& begin, char* head) {
    const char* p = position;
    while (IsSeparator(*p)) ++p;
    if (*p == 0) {
        position = p;
        return false;
    }
    begin = p;
    size_t kept = 0;
    auto keep = [&](char c) {
        if (kept < 2) head[kept] = c;
        ++kept;
    };
    bool quoted = false;
    for (;;) {
        size_t slashes = 0;
        while (*p == '\\') {
            ++slashes;
            ++p;
        }
        bool literal = true;
        if (*p == '"') {
            if (slashes % 2 == 0) {
                if (quoted && p[1] == '"') {
                    ++p;
                } else {
                    quoted = !quoted;
                    literal = false;
                }
            }
            slashes /= 2;
        }
        for (; slashes > 0; --slashes) keep('\\');
        if (*p == 0 || (!quoted && IsSeparator(*p))) break;
        if (literal) keep(*p);
        ++p;
    }
    head[kept < 2 ? kept : 2] = 0;
    position = p;
    return true;
}

// Adds the stretch of a password argument, with the blanks before it, to the cuts.
void AddCut(Cut* cuts, int& count, const char* lineStart, const char* begin, const char* end) {
    while (begin > lineStart && IsSeparator(begin[-1])) --begin;
    if (count < kCutLimit) cuts[count++] = {begin, end};
}

bool IsPasswordHead(const char* head) {
    return (head[0] == '-' || head[0] == '/') && OemUpper(head[1]) == 'P';
}

}  // namespace

CommandLineOptions ParseCommandLine(const char* commandLine) {
    CommandLineOptions options{};
    if (commandLine == nullptr) return options;
    // A program run extracts on as many threads as the machine has processors unless -j says.
    options.workers = kWorkersOfMachine;
    char token[kTokenLimit + 1];
    TokenSpan span;
    const char* position = commandLine;
    // The first token is the program's own path, whatever it holds.
    if (!ReadToken(position, token, span)) return options;
    while (ReadToken(position, token, span)) {
        // Words that are no switches are left alone, as they always were.
        if (!IsSwitch(token) || ApplyRunControlSwitch(token, options) ||
            ApplyCheckSwitch(token, options))
            continue;
        // A malformed or unknown switch changes nothing: a silent run goes on without it.
        if (!ApplySwitch(token, options)) NoteIgnoredSwitch(token, options);
    }
    return options;
}

// The lines of the switches' text, the description after a tab: a message box lines the tabs
// up and wraps nothing. The two programs share all but the silent and elevation lines.
#define VELKOR_SWITCHES_HEAD                   \
    "Switches (each may also start with /):\n" \
    "-d<folder>\tinstall into this folder\n"
#define VELKOR_SWITCHES_RUN                       \
    "-y\tunattended: never waits\n"               \
    "-j<n>\tn files at once (-j1: one by one)\n"  \
    "-p<password>\tpassword of encrypted files\n" \
    "-sp<args>\tparameters for Setup\n"
#define VELKOR_SWITCHES_TAIL                             \
    "-l\tlist the files; nothing is installed\n"         \
    "-t\ttest the files; nothing is written\n"           \
    "-v\ttest everything first, then install\n"          \
    "-log<file>\ta log of the run, one JSON line each\n" \
    "--accept\tthe licence counts as accepted\n"         \
    "--version\tthe version\n"                           \
    "-?, -h, --help\tthis text; nothing is installed\n"  \
    "Unknown and malformed switches are ignored; the log names them.\n"

const char* LinuxSwitchHelpText() {
    return VELKOR_SWITCHES_HEAD
        "-s\tsilent: only warnings, errors and the summary\n"
        "-q\twith -s: nothing at all on success\n" VELKOR_SWITCHES_RUN VELKOR_SWITCHES_TAIL;
}

const char* SwitchHelpText() {
    return VELKOR_SWITCHES_HEAD
        "-s, -s1\tsilent: no dialog\n"
        "-s2\tthe dialog installs by itself\n" VELKOR_SWITCHES_RUN
        "-w\twait for Setup; its exit code ends the run\n"
        "-el\tno elevation\n" VELKOR_SWITCHES_TAIL;
}

#undef VELKOR_SWITCHES_HEAD
#undef VELKOR_SWITCHES_RUN
#undef VELKOR_SWITCHES_TAIL

void CommandLineWithoutPassword(const char* commandLine, char* out, size_t outSize) {
    if (outSize == 0) return;
    char* limit = out + outSize - 1;
    if (commandLine == nullptr) {
        *out = 0;
        return;
    }
    // Every argument that either reading takes for a password goes whole: the installer's own
    // (its tokens stop at 1023 characters) and a started program's C run-time (its quotes and
    // backslashes differ), so that no part of the value reaches a program however it splits
    // the line.
    static Cut cuts[kCutLimit];
    int cutCount = 0;
    char token[kTokenLimit + 1];
    TokenSpan span;
    const char* position = commandLine;
    if (!ReadToken(position, token, span)) {
        AppendBytes(out, limit, commandLine, TextLength(commandLine));
        *out = 0;
        return;
    }
    const char* arguments = position;  // the program path ends here for both readings
    while (ReadToken(position, token, span)) {
        if (IsPasswordSwitch(token)) AddCut(cuts, cutCount, commandLine, span.begin, span.end);
    }
    position = arguments;
    const char* begin = nullptr;
    char head[3];
    while (ReadRuntimeArgument(position, begin, head)) {
        if (IsPasswordHead(head)) AddCut(cuts, cutCount, commandLine, begin, position);
    }

    const char* at = commandLine;
    for (;;) {
        // The cut that starts first at or after at, or that covers at.
        const Cut* next = nullptr;
        for (int i = 0; i < cutCount; ++i) {
            if (cuts[i].end <= at) continue;
            if (next == nullptr || cuts[i].begin < next->begin) next = &cuts[i];
        }
        if (next == nullptr) break;
        if (next->begin > at) {
            AppendBytes(out, limit, at, static_cast<size_t>(next->begin - at));
            at = next->begin;
        }
        // Overlapping cuts join into one.
        const char* end = next->end;
        for (bool grown = true; grown;) {
            grown = false;
            for (int i = 0; i < cutCount; ++i) {
                if (cuts[i].begin <= end && cuts[i].end > end) {
                    end = cuts[i].end;
                    grown = true;
                }
            }
        }
        at = end;
        // What follows a cut must not join what came before it.
        if (*at != 0 && !IsSeparator(*at)) AppendBytes(out, limit, " ", 1);
    }
    AppendBytes(out, limit, at, TextLength(at));
    *out = 0;
}
