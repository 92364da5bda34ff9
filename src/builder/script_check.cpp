// script_check.cpp -- the findings on an installation script. The walk over its lines is the
// interpreter's (WalkScript); the checks here judge the keywords and values it hands over
// against what the installer does with them.
#include "builder/script_check.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "builder/members.h"
#include "script/script.h"

namespace {

// What the installer reads of a comment: the end record and its comment must lie within the
// last 32 KiB of the file (ReadArchiveComment), and the record takes 22 bytes of them.
constexpr size_t kReadableScript = 32768 - 22;
// The comparison is >=, so a Path of 1023 bytes passes and one of 1024 is reported. Quotes around
// the value count.
constexpr size_t kPathLimit = 1024;

// PrepareScript compares these with the first three bytes and cuts them off before any position is
// counted, so a marked and an unmarked script give the same columns.
const unsigned char kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

// Programs every Windows has, which a Setup or Presetup line may start without shipping them.
const char* const kSystemPrograms[] = {
    "attrib",   "certutil", "cmd",      "control",  "cscript", "explorer",   "icacls",
    "msiexec",  "mshta",    "net",      "netsh",    "notepad", "powershell", "reg",
    "regedit",  "regsvr32", "robocopy", "rundll32", "sc",      "schtasks",   "shutdown",
    "taskkill", "timeout",  "wscript",  "xcopy",
};

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and bytes from 0x80 are negative where char is signed.
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Blanks as the interpreter's lines hold them.
std::string Trim(const std::string& text) { return TrimCharacters(text, " \t"); }

// The column of a byte offset on a line, counting UTF-8 characters.
int ColumnOf(const char* lineStart, size_t offset) {
    int column = 1;
    for (size_t i = 0; i < offset; ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. In "é=" the "=" is
        // at byte offset 2, but only the first byte of "é" adds to the column, which gives 2.
        if ((static_cast<unsigned char>(lineStart[i]) & 0xC0) != 0x80) ++column;
    }
    return column;
}

// The state of one CheckScript run, handed through WalkScript to Visit as a void pointer. The
// context is held by reference and must outlive the checker. CheckScript initialises the fields by
// position, so a change in their order must be made there too.
struct Checker {
    const ScriptCheckContext& context;
    std::vector<Finding> findings;
    // 0 means not seen. Only the first line of each of the two commands is kept, and CheckScript
    // compares them after the walk.
    int tempModeLine = 0;
    int savePathLine = 0;
    std::vector<std::string> lowerMembers;

    // The offset is in bytes from the start of v.text and must lie within it or at its end. Both
    // v.column and ColumnOf count from 1, hence the minus one: a text starting in column 5 and an
    // ASCII offset of 2 give 5 + 3 - 1 = 7.
    void Add(Severity s, const ScriptLineView& v, size_t offset, const std::string& text) {
        findings.push_back({s, v.line, v.column + ColumnOf(v.text, offset) - 1, text});
    }
};

// The nearest command to a keyword that is none, or "" when none is near: at most two edits,
// and fewer than half the keyword's letters.
std::string Suggestion(const std::string& keyword) {
    std::string best;
    // Starting at 3 together with the strict comparison below lets distances 0 to 2 through.
    int bestDistance = 3;
    for (int i = 0; const char* known = ScriptKeyword(i); ++i) {
        int d = KeywordDistance(keyword, known);
        // Of equally near commands the first in the keyword table wins. The length rule keeps
        // short words from matching nearly anything: four letters allow one edit (2 < 4), and two
        // edits need at least five letters (4 < 5).
        if (d < bestDistance && d * 2 < static_cast<int>(keyword.size())) {
            best = known;
            bestDistance = d;
        }
    }
    return best;
}

// The program a Setup or Presetup value starts, split as PrepareProgramCall splits it: a
// quoted name, or up to the first blank, or up to a "/" that starts the parameters.
std::string ProgramOf(const std::string& value) {
    if (!value.empty() && value[0] == '"') {
        // The closing quote's index less one is the length of the name, since the name starts at
        // index 1. Without a closing quote the rest of the value is the name.
        size_t close = value.find('"', 1);
        return value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // A "/" in first place does not end the name, so the scan gets past it; "setup.exe/s" gives
    // "setup.exe".
    size_t end = 0;
    while (end < value.size() && value[end] != ' ' && !(end > 0 && value[end] == '/')) ++end;
    return value.substr(0, end);
}

// Looks the program up first among the archive's members, then among the Windows programs, and
// reports it only when both fail and the member list is known. CheckCommand calls this for the
// Windows module only.
void CheckProgram(Checker& c, const ScriptLineView& v, const std::string& command) {
    std::string value = v.value;
    if (Trim(value).empty()) {
        c.Add(Severity::Error, v, 0, command + " without a program");
        return;
    }
    // The name can be empty here, for a value that starts with a blank or is just "". Index 0 then
    // reads the terminating null character, which matches none of the tests below.
    std::string program = ProgramOf(value);
    // A program named through the environment, or by a full path, is not checked.
    if (program.find('%') != std::string::npos || program[0] == '\\' ||
        (program.size() > 1 && program[1] == ':'))
        return;
    std::string name = program;
    // The name is brought to the form it is compared in: ".\Bin\Setup.exe" becomes
    // "./Bin/Setup.exe", then "Bin/Setup.exe", then all lower case.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    std::string lower = Lower(name);
    if (c.context.members != nullptr) {
        for (const std::string& member : c.lowerMembers) {
            // Both sides are in lower case, so case does not matter, and a program written without
            // its extension still finds the member that has it.
            if (member == lower || member == lower + ".exe") return;
        }
    }
    std::string stem = lower;
    // "cmd.exe" and "cmd" are to match the same table entry. A name that is only ".exe" stays as
    // it is, and a name with a folder matches no entry.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".exe") == 0)
        stem.resize(stem.size() - 4);
    for (const char* known : kSystemPrograms) {
        if (stem == known) return;
    }
    if (c.context.members == nullptr) return;  // nothing to look it up in
    size_t at = std::string(v.text, static_cast<size_t>(v.length)).find('=');
    // With an unquoted "bin/setup.exe" the split ends at the slash and the program is "bin". The
    // character after it then shows that a folder was probably meant, and the message gets the
    // hint.
    bool slash = value.size() > program.size() && value[program.size()] == '/';
    c.Add(Severity::Error, v, at == std::string::npos ? 0 : at + 1,
          command + " program \"" + program +
              "\" is neither in the archive nor a program every Windows has" +
              (slash ? " (a \"/\" starts the parameters: folders are separated by \\)" : ""));
}

void CheckPath(Checker& c, const ScriptLineView& v, size_t valueAt) {
    std::string value = v.value;
    if (value.empty()) {
        c.Add(Severity::Warning, v, valueAt,
              c.context.windows ? "an empty Path: the destination is the program files folder"
                                : "an empty Path: the destination is /opt, or ~/.local/opt for "
                                  "a user other than root");
        return;
    }
    if (value.size() >= kPathLimit) {
        c.Add(Severity::Error, v, valueAt,
              "the Path has " + Decimal(value.size()) +
                  " characters; the installer ignores a path of 1024 or more");
        return;
    }
    std::string text = value[0] == '"' ? value.substr(1) : value;
    if (!text.empty() && text.back() == '"') text.pop_back();
    // The Linux program takes "/" and "\\" alike, "./" as relative, and any name its system
    // takes: the rules below are the Windows module's.
    if (!c.context.windows) return;
    if (text.compare(0, 2, "./") == 0) {
        c.Add(Severity::Error, v, valueAt,
              "\"./\" is not read as relative: write .\\" + text.substr(2) +
                  " for a folder below the one the installer starts in");
        return;
    }
    size_t bad = text.find_first_of("<>|*?");
    if (bad != std::string::npos) {
        c.Add(Severity::Error, v, valueAt + bad,
              std::string("\"") + text[bad] + "\" cannot be part of a Windows folder name");
    }
    if (text.find('/') != std::string::npos) {
        c.Add(Severity::Warning, v, valueAt + text.find('/'),
              "Windows folders are separated by \\, not /");
    }
    if (text.size() >= 2 && text[1] == ':' && (text.size() == 2 || text[2] != '\\')) {
        c.Add(Severity::Warning, v, valueAt,
              "\"" + text.substr(0, 2) + "\" without \\ names the drive's current folder; write " +
                  text.substr(0, 2) + "\\" + text.substr(2));
    }
    if (text.find('"') != std::string::npos) {
        c.Add(Severity::Warning, v, valueAt + text.find('"') + (value[0] == '"'),
              "a quote inside the Path stays part of the folder name");
    }
}

void CheckShortcut(Checker& c, const ScriptLineView& v, size_t valueAt) {
    // The fields as the interpreter splits them.
    static char field[kScriptLineLimit];
    // SplitField writes each field into the same static buffer, so the field is copied into the
    // vector before the next call. The buffer also makes this function unfit for use from two
    // threads at once.
    std::vector<std::string> fields;
    for (const char* p = v.value; (p = SplitField(p, field)) != nullptr;) fields.push_back(field);
    // This return guarantees at least two fields, which the access to fields[0] further down
    // relies on.
    if (fields.size() < 2 || fields[1].empty()) {
        c.Add(Severity::Error, v, valueAt,
              "Shortcut needs at least kind,target (kind,target,folder,description,name,icon)");
        return;
    }
    // Too many fields do not end the check; the kind is still judged.
    if (fields.size() > static_cast<size_t>(kScriptFieldCount)) {
        c.Add(Severity::Error, v, valueAt,
              "Shortcut has " + Decimal(fields.size()) +
                  " fields; the installer reads six (kind,target,folder,description,name,icon)");
    }
    const std::string& kind = fields[0];
    // The length is tested first, so an empty kind, as in ",target", never reaches kind[0]. Either
    // case of the four letters is accepted.
    if (kind.size() != 1 || std::string("PpSsTtDd").find(kind[0]) == std::string::npos) {
        c.Add(Severity::Error, v, valueAt,
              "unknown Shortcut kind \"" + kind +
                  "\": P (programs), S (start menu), T (startup) or D (desktop); the installer "
                  "puts it on the desktop");
    }
}

// Expects a line whose command is not null; Visit sees to that. A finding on the text block does
// not stop the checks of the value that follow.
void CheckCommand(Checker& c, const ScriptLineView& v) {
    std::string command = v.command;
    std::string line(v.text, static_cast<size_t>(v.length));
    size_t equals = line.find('=');
    // Points just past the first "=", or to the end of the line when there is none. For "Silent=x"
    // the "=" is at 6 and the value at 7.
    size_t valueAt = equals == std::string::npos ? line.size() : equals + 1;
    std::string value = v.value;
    if (v.block == BlockUnclosed) {
        c.Add(Severity::Error, v, 0,
              "the text block of " + command + " is never closed: a line \"}\" must end it");
    } else if (v.block == BlockFull) {
        c.Add(Severity::Error, v, 0,
              "the text block of " + command +
                  " passes 64 KiB; the installer reads the lines after that as commands");
    }
    if (command == "Silent") {
        // The first character decides: "Silent=yes" is an error, while "Silent=12" starts with a
        // valid digit and draws only a warning.
        if (value.empty() || !isdigit(static_cast<unsigned char>(value[0]))) {
            c.Add(Severity::Error, v, valueAt,
                  "Silent takes a digit (1 no dialog, 2 a dialog that starts by itself); \"" +
                      value + "\" is read as 2");
        } else if (value.size() > 1 || value[0] > '2') {
            c.Add(
                Severity::Warning, v, valueAt,
                "Silent=" + value + " is read as Silent=" + value.substr(0, 1) + "; use 0, 1 or 2");
        }
    } else if (command == "Overwrite") {
        // An empty value gives no finding here, unlike Silent and Update. The warning for a longer
        // value points at its second character, the first one without effect.
        if (!value.empty() && std::string("012").find(value[0]) == std::string::npos) {
            c.Add(Severity::Error, v, valueAt,
                  "Overwrite takes 0 (ask), 1 (replace) or 2 (keep); the installer ignores \"" +
                      value + "\"");
        } else if (value.size() > 1) {
            c.Add(Severity::Warning, v, valueAt + 1,
                  "only the first character of the value counts");
        }
    } else if (command == "Update") {
        if (value.empty() || std::string("UuFf").find(value[0]) == std::string::npos) {
            c.Add(Severity::Error, v, valueAt,
                  "Update takes U (only older files) or F (only existing files); \"" + value +
                      "\" turns both off");
        } else if (value.size() > 1) {
            c.Add(Severity::Warning, v, valueAt + 1,
                  "only the first character of the value counts");
        }
    } else if (command == "Path") {
        CheckPath(c, v, valueAt);
    } else if (command == "Shortcut") {
        CheckShortcut(c, v, valueAt);
    } else if (command == "Setup" || command == "Presetup") {
        if (c.context.windows) CheckProgram(c, v, command);
    } else if (command == "TempMode") {
        // A repeated TempMode does not move the remembered line; the same goes for SavePath.
        if (c.tempModeLine == 0) c.tempModeLine = v.line;
    } else if (command == "SavePath") {
        if (c.savePathLine == 0) c.savePathLine = v.line;
    }
}

// The callback WalkScript gets from CheckScript. The order of the tests matters: lines inside a
// text block first, then recognised commands, then blank lines and notes, and only what remains is
// treated as a mistake in the keyword.
void Visit(const ScriptLineView& v, void* context) {
    Checker& c = *static_cast<Checker*>(context);
    std::string keyword = v.keyword;
    if (v.blockOf != 0) {
        // The passes that do not read this block read its lines as commands.
        if (v.command != nullptr) {
            c.Add(Severity::Warning, v, 0,
                  "this line of the text block of line " + std::to_string(v.blockOf) +
                      " is read as the command " + v.command +
                      " by the installer's other passes; indent it or change its first word");
        }
        return;
    }
    if (v.command != nullptr) {
        CheckCommand(c, v);
        return;
    }
    // Blanks are removed only for judging the line. The untrimmed keyword is kept, since its
    // blanks are what the loop below reports.
    std::string trimmed = Trim(keyword);
    if (trimmed.empty() && !v.hasValue) return;
    if (!trimmed.empty() && trimmed[0] == ';') return;
    if (trimmed.empty()) {
        c.Add(Severity::Warning, v, 0,
              "a line without a keyword before \"=\"; the installer ignores it");
        return;
    }
    // The line was not taken as a command, yet its trimmed keyword is one, so the blanks are to
    // blame. "Path = C:\A" has the keyword "Path ", the finding points at the blank, and the
    // message proposes "Path=C:\A".
    for (int i = 0; const char* known = ScriptKeyword(i); ++i) {
        if (strcasecmp(trimmed.c_str(), known) != 0) continue;
        size_t blank = keyword.find_first_of(" \t");
        // The trimmed keyword is not empty here, so the search always finds a character, and a
        // result above 0 means leading blanks.
        bool before = keyword.find_first_not_of(" \t") > 0;
        c.Add(Severity::Error, v, before ? 0 : blank,
              std::string(before ? "blanks before the keyword" : "blanks before \"=\"") +
                  ": the installer ignores the line; write " + known + (v.hasValue ? "=" : "") +
                  Trim(v.value));
        return;
    }
    // Without a near command, a line of several words and no "=" passes without a finding, as it
    // reads like prose; a single word or a line with a value gets the warning.
    std::string suggestion = Suggestion(trimmed);
    if (!suggestion.empty()) {
        c.Add(Severity::Error, v, 0,
              "unknown keyword \"" + trimmed + "\": did you mean " + suggestion + "?");
    } else if (v.hasValue || trimmed.find_first_of(" \t") == std::string::npos) {
        c.Add(Severity::Warning, v, 0,
              "unknown keyword \"" + trimmed +
                  "\": the installer ignores this line (a note "
                  "starts with ;)");
    }
}

// Where the first byte of a kind lies in the text, as a line and column.
void Locate(const Bytes& text, size_t offset, int* line, int* column) {
    *line = 1;
    size_t start = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++*line;
            start = i + 1;
        }
    }
    *column = ColumnOf(reinterpret_cast<const char*>(text.data()) + start, offset - start);
}

}  // namespace

// Fills a table in which d[i][j] is the number of edits between the first i letters of one word
// and the first j of the other; the last cell is the result. "Slient" and "Silent" are 1 apart,
// thanks to the swap rule.
int KeywordDistance(const std::string& a, const std::string& b) {
    std::string x = Lower(a);
    std::string y = Lower(b);
    size_t n = x.size();
    size_t m = y.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    // The table's borders: against an empty word, each letter costs one edit.
    for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            int cost = x[i - 1] == y[j - 1] ? 0 : 1;
            // The cheapest of dropping a letter, adding one, or replacing one, the last being free
            // when the letters are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two letters swapped count as one edit.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

bool ConvertFromUtf8(const std::string& text, const std::string& codepage, std::string* out,
                     std::string* bad) {
    std::string name = Lower(codepage);
    // Only the prefix is put back into capitals; the rest of the name, and any name without "cp",
    // goes to iconv in lower case.
    if (name.compare(0, 2, "cp") == 0) name = "CP" + name.substr(2);
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    // An empty *bad tells the caller that the code page itself is unknown, as opposed to a
    // character it lacks. *out is left untouched in this case.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *bad = "";
        return false;
    }
    out->clear();
    // iconv takes a pointer to non-const characters, so it works on a copy.
    std::string input = text;
    char* in = input.empty() ? nullptr : &input[0];
    size_t inLeft = input.size();
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        // Each call moves the input pointer and count forward. E2BIG only says that the buffer is
        // full: what it holds is appended and the loop goes on with an empty buffer. Any other
        // failure leaves the input pointer at the character that could not be converted.
        size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out->append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // The character that failed: one UTF-8 sequence.
            size_t length = 1;
            while (length < inLeft && (static_cast<unsigned char>(in[length]) & 0xC0) == 0x80)
                ++length;
            *bad = std::string(in, length);
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

// The result is false only for marked text that is not UTF-8 or cannot be converted. A zero byte
// or an oversized script adds an error finding but still returns true, so callers must look at the
// findings too. *packed is set in every case, after a failure with the unconverted text.
bool PrepareScript(const Bytes& raw, bool windows, const std::string& codepage, Bytes* packed,
                   std::vector<Finding>* findings) {
    bool marked = raw.size() >= 3 && std::equal(kByteOrderMark, kByteOrderMark + 3, raw.begin());
    Bytes text(raw.begin() + (marked ? 3 : 0), raw.end());
    auto zero = std::find(text.begin(), text.end(), 0);
    if (zero != text.end()) {
        int line, column;
        Locate(text, static_cast<size_t>(zero - text.begin()), &line, &column);
        findings->push_back({Severity::Error, line, column,
                             "a zero byte: the installer reads the script only up to it"});
    }
    auto high = std::find_if(text.begin(), text.end(), [](uint8_t b) { return b >= 0x80; });
    std::string asText(text.begin(), text.end());
    bool ok = true;
    // Pure ASCII text needs no conversion, and the code page's name is not looked at then.
    if (high != text.end()) {
        int line, column;
        Locate(text, static_cast<size_t>(high - text.begin()), &line, &column);
        if (!marked) {
            findings->push_back(
                {Severity::Warning, line, column,
                 windows ? "non-ASCII text without the UTF-8 mark: the installer shows these bytes "
                           "in the code page of the system it runs on; save the script as UTF-8 "
                           "with a byte-order mark, and velkor-build writes it in the code page "
                           "of --codepage (" +
                               codepage + ")"
                         : "non-ASCII text without the UTF-8 mark: the Linux program reads the "
                           "script as UTF-8; save it as UTF-8 with a byte-order mark"});
        } else if (!IsValidUtf8(asText)) {
            // The position is that of the first non-ASCII byte, which may come before the
            // malformed one.
            findings->push_back(
                {Severity::Error, line, column, "the script has the UTF-8 mark but is not UTF-8"});
            ok = false;
        } else if (windows) {
            std::string converted;
            std::string bad;
            if (!ConvertFromUtf8(asText, codepage, &converted, &bad)) {
                // Conversion stops at the first character the code page lacks, so the first
                // occurrence of its bytes is the one that failed. An unknown code page is reported
                // at the start of the text.
                size_t at = bad.empty() ? 0 : asText.find(bad);
                Locate(text, at, &line, &column);
                findings->push_back({Severity::Error, line, column,
                                     bad.empty()
                                         ? "unknown code page " + codepage
                                         : "\"" + bad + "\" cannot be written in " + codepage +
                                               "; give the installer's code page with --codepage"});
                ok = false;
            } else {
                text.assign(converted.begin(), converted.end());
            }
        }
    }
    // Measured after the conversion, because the converted bytes are what gets packed: "é" takes
    // two bytes in UTF-8 and one in CP1252. Line and column 0 mark a finding about the whole
    // script.
    if (text.size() > kReadableScript) {
        findings->push_back({Severity::Error, 0, 0,
                             "the script has " + Decimal(text.size()) +
                                 " bytes; the installer reads at most " +
                                 Decimal(kReadableScript)});
    }
    *packed = text;
    return ok;
}

// Runs in three steps: the search for a lone CR on the raw bytes, the walk that calls Visit for
// the lines, and the check of two commands against each other, which needs the whole walk behind
// it.
std::vector<Finding> CheckScript(const Bytes& script, const ScriptCheckContext& context) {
    Checker c{context, {}, 0, 0, {}};
    if (context.members != nullptr) {
        for (const std::string& m : *context.members) c.lowerMembers.push_back(Lower(m));
    }
    std::string text(script.begin(), script.end());
    // ReadScriptLine takes the character after a CR as the LF of a CR LF pair, whatever it is.
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '\r' || (i + 1 < script.size() && script[i + 1] == '\n')) continue;
        // A CR as the very last byte has no character after it to be lost, so it is not reported.
        // Otherwise only the first lone CR is.
        if (i + 1 == script.size()) break;
        int line, column;
        Locate(script, i, &line, &column);
        c.findings.push_back({Severity::Error, line, column,
                              "a line break of a lone CR: the installer takes the character "
                              "after it as part of the break; end the lines with CR LF or LF"});
        break;
    }
    // The walk gets a null-terminated string, so it sees nothing after a zero byte; PrepareScript
    // is where such a byte is reported.
    WalkScript(text.c_str(), Visit, &c);
    if (c.tempModeLine != 0 && c.savePathLine != 0) {
        c.findings.push_back({Severity::Error, std::max(c.tempModeLine, c.savePathLine), 0,
                              "TempMode (line " + std::to_string(c.tempModeLine) +
                                  ") and SavePath (line " + std::to_string(c.savePathLine) +
                                  ") together: a temporary folder is removed, there is no "
                                  "destination to remember"});
    }
    // The sort has to be stable so that findings on the same line keep the order in which the
    // checks added them.
    std::stable_sort(c.findings.begin(), c.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return c.findings;
}
