// translation.cpp -- reads translation files and writes message blocks. The file's lines and
// escapes, the keys and the block's layout are those the installer's message table reads
// (src/run/message_table.cpp); the originals are checked against the module's own texts.
#include "builder/translation.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "builder/script_check.h"

namespace {

// The first line of each block MakeMessageBlock writes, and the text CheckBlockModule looks for in
// a module before a block may follow it.
const char kMarkerLine[] = "***messages***";
const uint8_t kArchiveSignature[6] = {'Z', 'e', 'q', '!', 0x1A, 0x07};
constexpr size_t kMarkerSize = 13;

// White space as the translation file's fields are trimmed of it.
std::string Strip(const std::string& text) { return TrimCharacters(text, " \t\r\n\f\v"); }

// Splits at "|" that is not written "\|"; each field trimmed.
std::vector<std::string> SplitFields(const std::string& body) {
    // The fields number one more than the separating bars, since the text after the last bar is
    // added even when empty. An empty body therefore gives one empty field, not none, and
    // ParseTranslation may read fields[0] without asking first.
    std::vector<std::string> fields;
    std::string current;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] == '|') {
            // The escape stays as two characters here; FieldText turns it into a bare bar later.
            // Resolving it now would let FieldText take a backslash in front of it for a new
            // escape.
            current += "\\|";
            ++i;
        } else if (body[i] == '|') {
            fields.push_back(Strip(current));
            current.clear();
        } else {
            current += body[i];
        }
    }
    fields.push_back(Strip(current));
    return fields;
}

// The text a field stands for: quotes around it keep its blanks; \n \t \\ \| are a line
// break, a tab, a backslash and a bar.
std::string FieldText(std::string field) {
    // SplitFields has trimmed the field, so quotes are the way to keep blanks at its ends: "  OK "
    // in quotes gives two blanks, OK and a blank. A lone quote is shorter than two characters and
    // stays as text.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c == '\\' && i + 1 < field.size()) {
            char n = field[i + 1];
            // The two strings are parallel: the character found at a place in the first is
            // replaced by the one at the same place in the second, so n at place 0 gives a line
            // break.
            const char* from = "nt\\|";
            const char* to = "\n\t\\|";
            const char* hit = n != 0 ? std::char_traits<char>::find(from, 4, n) : nullptr;
            if (hit != nullptr) {
                out += to[hit - from];
                ++i;
                continue;
            }
        }
        // A backslash before any other character is kept as written, and that character is read as
        // ordinary text in the next round.
        out += c;
    }
    return out;
}

// The wvsprintf directives of a text, in order: the translation must keep the original's.
std::vector<std::string> Placeholders(const std::string& text) {
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // From here j moves over flags, width, precision and a size prefix to the letter that ends
        // the directive. In "%-5.2lu of %s" the results are "%-5.2lu" and "%s".
        size_t j = i + 1;
        while (j < text.size() && std::string("-#0").find(text[j]) != std::string::npos) ++j;
        while (j < text.size() && isdigit(static_cast<unsigned char>(text[j]))) ++j;
        // The point counts as a precision only with a digit behind it. Otherwise j stays on the
        // point, which is no letter, and nothing is recorded.
        if (j + 1 < text.size() && text[j] == '.' &&
            isdigit(static_cast<unsigned char>(text[j + 1]))) {
            ++j;
            while (j < text.size() && isdigit(static_cast<unsigned char>(text[j]))) ++j;
        }
        if (j < text.size() && (text[j] == 'h' || text[j] == 'l')) ++j;
        // "%%" is recorded too, so a translation must keep it as well. A percent sign at the end
        // of the text, or before a blank as in "50 % done", is plain text and is passed over.
        if (j < text.size() && (isalpha(static_cast<unsigned char>(text[j])) || text[j] == '%')) {
            found.push_back(text.substr(i, j + 1 - i));
            // Continues behind the directive; otherwise the second sign of "%%" would be taken for
            // the start of another one.
            i = j;
        }
    }
    return found;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out.empty() ? "(none)" : out;
}

// Makes a text fit between the quotes of one block line: a bare quote would end the value and a
// bare line break would end the line. It works on UTF-8, where the bytes of a longer character
// never equal one of these ASCII characters.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A text as the file writes it, for the messages that name an original.
std::string Shown(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return "\"" + out + "\"";
}

// The candidate with the smallest KeywordDistance, the first one among equals, or "" when even
// that is too far off to be a useful hint. The limit grows with the text: 3 for a text of 6 bytes,
// 5 for one of 12.
std::string Nearest(const std::string& text, const std::vector<std::string>& candidates) {
    std::string best;
    int bestDistance = 1 << 30;
    for (const std::string& c : candidates) {
        int d = KeywordDistance(text, c);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return bestDistance <= static_cast<int>(text.size() / 3 + 1) ? best : "";
}

std::string DialogNames(const ModuleTexts& texts) {
    std::string names;
    for (const auto& d : texts.dialogs) names += (names.empty() ? "" : ", ") + d.first;
    return names;
}

// The original must be a text of the module; an error that names the line otherwise.
void CheckOriginal(const ModuleTexts& texts, const std::string& head,
                   const std::vector<std::string>& fields, const std::string& original, int line,
                   std::vector<Finding>* findings) {
    auto error = [&](const std::string& text) {
        findings->push_back({Severity::Error, line, 0, text});
    };
    // ParseTranslation has made sure that the id consists of digits before this call, so atoi does
    // not meet other text. Leading zeros do not matter: 007 looks up message 7.
    if (head == "message") {
        int id = atoi(fields[0].c_str());
        auto it = texts.messages.find(id);
        if (it == texts.messages.end()) {
            error("the module has no message " + fields[0]);
        } else if (it->second != original) {
            error("message " + fields[0] + " is " + Shown(it->second) + ", not " + Shown(original));
        }
        return;
    }
    auto dialog = texts.dialogs.find(fields[0]);
    if (dialog == texts.dialogs.end()) {
        error("the module has no dialog " + fields[0] + " (it has " + DialogNames(texts) + ")");
        return;
    }
    // A size line has no original to compare; that its dialog exists is all there is to check.
    if (head == "size") return;
    const DialogTexts& d = dialog->second;
    if (head == "title") {
        if (d.title != original)
            error("the title of " + fields[0] + " is " + Shown(d.title) + ", not " +
                  Shown(original));
        return;
    }
    // A dialog line may name the title as well as a control's text, so the title joins the
    // candidates for both the search and the hint. An empty title is left out, since it could only
    // spoil the hint.
    std::vector<std::string> all = d.controls;
    if (!d.title.empty()) all.push_back(d.title);
    if (std::find(all.begin(), all.end(), original) != all.end()) return;
    std::string near = Nearest(original, all);
    error(fields[0] + " has no text " + Shown(original) +
          (near.empty() ? "" : "; did you mean " + Shown(near) + "?"));
}

}  // namespace

// The three parts are joined without separators, so "Cancel" as a message is hashed as "sCancel".
// The caller passes the text already converted to the code page, because the sum is taken over
// bytes and the same text in UTF-8 may give another key.
std::string TextKey(char kind, const std::string& context, const std::string& text) {
    std::string data = std::string(1, kind) + context + text;
    uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // Eight digits and the closing zero. The mask keeps the number to 32 bits where uLong is
    // wider, and small values are padded: 0x1A2B becomes 00001a2b.
    char key[9];
    snprintf(key, sizeof key, "%08lx", crc & 0xFFFFFFFFul);
    return key;
}

bool ParseTranslation(const std::string& content, const ModuleTexts* texts,
                      std::vector<TranslationRecord>* records, std::vector<Finding>* findings) {
    // The findings may hold entries from earlier steps; only errors added after this point decide
    // the result.
    size_t errorsBefore = findings->size();
    std::string text = content;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // When the last line has no line feed, end is the size of the text, so start passes it and
        // the loop ends.
        start = end + 1;
        // Counted before blank and comment lines are skipped, so that the numbers in the errors
        // match those an editor shows.
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        std::string stripped = Strip(line);
        if (stripped.empty() || stripped[0] == '#') continue;
        auto error = [&](const std::string& message) {
            findings->push_back({Severity::Error, number, 0, message});
        };
        // The head is taken from the untrimmed line, so an indented line has an empty head and is
        // reported as unknown, while an indented comment was skipped above.
        size_t space = line.find(' ');
        std::string head = Strip(line.substr(0, space));
        std::vector<std::string> fields =
            SplitFields(space == std::string::npos ? "" : line.substr(space + 1));
        // Guards the indexing of fields below: each kind of line calls it before it reads one. A
        // bare "title" is reported as having 1 field, the empty one SplitFields returns.
        auto need = [&](size_t count) {
            if (fields.size() == count) return true;
            error(head + " takes " + std::to_string(count) + " fields separated by |, has " +
                  std::to_string(fields.size()));
            return false;
        };
        TranslationRecord record{'$', "", "", "", number};
        std::string value;
        if (head == "message") {
            if (!need(3)) continue;
            // all_of is true for an empty range, so the empty id needs its own test.
            if (fields[0].empty() || !std::all_of(fields[0].begin(), fields[0].end(), [](char c) {
                    return isdigit(static_cast<unsigned char>(c));
                })) {
                error("message id \"" + fields[0] + "\" is not a number");
                continue;
            }
            // The id serves only the check against the module. It does not enter the record, since
            // a message's key is made from its text with an empty context.
            record.kind = 's';
            record.original = FieldText(fields[1]);
            value = fields[2];
        } else if (head == "dialog" || head == "title") {
            if (!need(3)) continue;
            if (fields[0].empty()) {
                error(head + " without a dialog name");
                continue;
            }
            record.context = fields[0];
            record.original = FieldText(fields[1]);
            value = fields[2];
            // With an empty original the key would be made of "$" and the dialog's name alone,
            // which is the key of that dialog's size line.
            if (record.original.empty()) {
                error("an empty original; use a size line for sizes");
                continue;
            }
        } else if (head == "size") {
            if (!need(2)) continue;
            const std::string& f = fields[1];
            size_t star = f.find('*');
            auto digits = [](const std::string& s) {
                return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
                    return isdigit(static_cast<unsigned char>(c));
                });
            };
            // For 120*110 the star is at 3, and "120" and "110" must each be digits and not empty.
            // A second star fails the test of the right half.
            if (star == std::string::npos || !digits(f.substr(0, star)) ||
                !digits(f.substr(star + 1))) {
                error("size \"" + f + "\" is not WIDTH*HEIGHT in percent");
                continue;
            }
            record.context = fields[0];
            value = f;
        } else if (head == "direction") {
            if (!need(2)) continue;
            // The line is written "direction | RTL": nothing stands before the bar, so the first
            // field must be empty.
            if (!fields[0].empty() || (fields[1] != "RTL" && fields[1] != "LTR")) {
                error("direction is RTL or LTR, not \"" + fields[1] + "\"");
                continue;
            }
            // The direction travels as an ordinary record whose context and original are both
            // fixed, so MakeMessageBlock needs no case for it. As it is no text of the module,
            // CheckOriginal is not asked about it.
            record.context = "LTR";
            record.original = "LTR";
            value = fields[1];
        } else {
            error("unknown line \"" + line + "\"");
            continue;
        }
        // An original that fails the check does not end the work on this line, so a wrong
        // placeholder in the same line is reported in the same run.
        if (texts != nullptr && head != "direction") {
            CheckOriginal(*texts, head, fields, record.original, number, findings);
        }
        // The test is on the field before FieldText: a field left blank is skipped, but a pair of
        // quotes with nothing between them is a translation to the empty text.
        if (value.empty()) continue;  // not translated yet: the original stays
        record.text = FieldText(value);
        // wvsprintf takes its arguments by position, so "%d of %s" for "%s of %d" would read each
        // argument as the wrong type. Order and spelling must both agree.
        if (Placeholders(record.original) != Placeholders(record.text)) {
            error("the translation must keep the placeholders " +
                  Join(Placeholders(record.original)) + " in order");
            continue;
        }
        records->push_back(record);
    }
    for (size_t i = errorsBefore; i < findings->size(); ++i) {
        if ((*findings)[i].severity == Severity::Error) return false;
    }
    return true;
}

bool MakeMessageBlock(const std::vector<TranslationRecord>& records, const std::string& codepage,
                      Bytes* block, std::vector<Finding>* findings) {
    std::string out = kMarkerLine;
    out += "\r\n";
    std::map<std::string, int> seen;
    bool ok = true;
    for (const TranslationRecord& r : records) {
        // Stays empty when the conversion fails for the code page itself and not for a character;
        // the message below tells the two apart by it.
        std::string bad;
        std::string original;
        std::string value;
        // The text is escaped before it is converted. In some double-byte code pages the second
        // byte of a character can equal a backslash, and escaping afterwards would split such a
        // character. The original is converted unescaped, as its key is made from the plain text.
        if (!ConvertFromUtf8(r.original, codepage, &original, &bad) ||
            !ConvertFromUtf8(Escape(r.text), codepage, &value, &bad)) {
            findings->push_back({Severity::Error, r.line, 0,
                                 bad.empty() ? "unknown code page " + codepage
                                             : bad + " cannot be written in " + codepage});
            ok = false;
            continue;
        }
        std::string key = TextKey(r.kind, r.context, original);
        auto it = seen.find(key);
        // Records of the same kind, context and original share a key, even messages with different
        // ids. The first one stands and the error on the later names its line.
        if (it != seen.end()) {
            findings->push_back({Severity::Error, r.line, 0,
                                 Shown(r.original) + " is translated already on line " +
                                     std::to_string(it->second)});
            ok = false;
            continue;
        }
        seen[key] = r.line;
        // The block ends at its first zero byte, so one inside a value would cut off all lines
        // after it.
        if (value.find('\0') != std::string::npos) {
            findings->push_back({Severity::Error, r.line, 0, "a zero byte would end the block"});
            ok = false;
            continue;
        }
        // Every line ends in CR LF, so that whatever follows starts a line of its own.
        out += key + "=\"" + value + "\"\r\n";
    }
    if (out.size() > kBlockLimit) {
        findings->push_back({Severity::Error, 0, 0,
                             "the block has " + std::to_string(out.size()) +
                                 " bytes; the installer reads " + std::to_string(kBlockLimit)});
        ok = false;
    }
    // The block is filled even when errors were found, so the caller must go by the result and not
    // by whether there are bytes. Without records it holds just the marker line and the zero.
    block->assign(out.begin(), out.end());
    block->push_back(0);  // ends the block before the archive
    return ok;
}

bool CheckBlockModule(const Bytes& module, std::string* error) {
    // The block is put directly behind the module, so the module's size is the offset at which the
    // marker will start. The limit is 64 * 8176 = 523264 bytes.
    if (module.size() > kBlockSearchLimit) {
        *error = "the module has " + std::to_string(module.size()) +
                 " bytes; the message block must start within " + std::to_string(kBlockSearchLimit);
        return false;
    }
    // The installer's search stops at this signature, so one inside the module would keep it from
    // reaching a block that comes later.
    if (std::search(module.begin(), module.end(), kArchiveSignature, kArchiveSignature + 6) !=
        module.end()) {
        *error = "the module holds an archive signature before the block";
        return false;
    }
    if (std::search(module.begin(), module.end(), kMarkerLine, kMarkerLine + kMarkerSize) !=
        module.end()) {
        *error = "the module holds a message block already";
        return false;
    }
    return true;
}
