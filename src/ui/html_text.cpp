// html_text.cpp -- the text rules of the start and licence texts: telling HTML from plain text,
// turning plain text into simple HTML, and rendering HTML as plain text.
#include "ui/html_text.h"

#include "platform/heap.h"
#include "platform/strings.h"

namespace {

// TextToHtml writes this ahead of every converted text, even an empty one. It has to fit, with the
// terminator, in the 256 spare bytes of HtmlWorkSize. Its closing tag also makes LooksLikeHtml
// true for the converted text.
const char kStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

// How far past a "<" a closing tag's ">" may come, and past an "&" its ";".
constexpr int kTagReach = 19;
constexpr int kEntityReach = 19;

bool StartsNoCase(const char* text, const char* prefix) {
    return CompareNoCaseMax(text, prefix, TextLength(prefix)) == 0;
}

// The first c within the reach characters after text[0], or null; never reads past the end.
const char* FindWithin(const char* text, char c, int first, int reach) {
    // The scan starts after text[0], so text must not be at its terminator already. Positions
    // below first are passed over without a match but still end the scan if the text stops there.
    for (int i = 1; i <= reach && text[i] != 0; ++i) {
        if (i >= first && text[i] == c) return text + i;
    }
    return nullptr;
}

// Returns the new end so that calls can be chained. No terminator is written; the caller adds it
// once after the last piece.
char* Put(char* out, const char* piece) {
    while (*piece != 0) *out++ = *piece++;
    return out;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when the "<" at text opens markup: a letter, "/" and a letter, or "!" follows it, and a
// ">" comes before the next "<" or the end.
bool OpensTag(const char* text) {
    char next = text[1];
    if (!IsLetter(next) && next != '!' && !(next == '/' && IsLetter(text[2]))) return false;
    for (const char* p = text + 1; *p != 0 && *p != '<'; ++p) {
        if (*p == '>') return true;
    }
    return false;
}

// True when the "&" at text starts an entity: a name or "#" and digits, closed by ";" within
// reach.
bool StartsEntity(const char* text) {
    const char* p = text + 1;
    if (*p == '#') ++p;
    const char* first = p;
    while (p - text <= kEntityReach && (IsLetter(*p) || IsDigit(*p))) ++p;
    return p > first && *p == ';' && p - text <= kEntityReach;
}

// The number of line breaks (CR LF or LF) in a row at text; *end is set behind them.
int LineBreakRun(const char* text, const char** end) {
    int count = 0;
    for (;;) {
        if (text[0] == '\r' && text[1] == '\n')
            text += 2;
        else if (text[0] == '\n')
            text += 1;
        else
            break;
        ++count;
    }
    *end = text;
    return count;
}

// How a tag shapes the plain rendering: it ends a line, ends a paragraph (an empty line
// follows), is a break of its own, or parts table cells.
enum class TagKind { Inline, EndsLine, EndsParagraph, Break, Cell };

TagKind KindOfTag(const char* tag) {
    const char* name = tag + 1;
    bool closing = *name == '/';
    if (closing) ++name;
    char lowered[8];
    int n = 0;
    while (n < 7 && (IsLetter(name[n]) || IsDigit(name[n]))) {
        lowered[n] = name[n] | 0x20;
        ++n;
    }
    lowered[n] = 0;
    if (IsLetter(name[n]) || IsDigit(name[n])) return TagKind::Inline;
    bool heading = n == 2 && lowered[0] == 'h' && lowered[1] >= '1' && lowered[1] <= '6';
    if (TextEquals(lowered, "br") == 0) return TagKind::Break;
    if (heading || TextEquals(lowered, "p") == 0)
        return closing ? TagKind::EndsParagraph : TagKind::EndsLine;
    static const char* const kLineBlocks[] = {"li", "tr", "div", "ul", "ol", "table", "dt", "dd"};
    for (const char* block : kLineBlocks) {
        if (TextEquals(lowered, block) == 0) return TagKind::EndsLine;
    }
    if (closing && (TextEquals(lowered, "td") == 0 || TextEquals(lowered, "th") == 0))
        return TagKind::Cell;
    return TagKind::Inline;
}

}  // namespace

bool LooksLikeHtml(const char* text) {
    if (text == nullptr) return false;
    for (const char* p = text; *p != 0; ++p) {
        if (p[0] == '<' && p[1] == '/' && FindWithin(p, '>', 2, kTagReach) != nullptr) return true;
    }
    return false;
}

void TextToHtml(char* buffer) {
    size_t length = TextLength(buffer);
    char* work = static_cast<char*>(HeapAllocate(HtmlWorkSize(length)));
    if (work == nullptr) return;
    char* out = Put(work, kStyle);
    for (const char* in = buffer; *in != 0;) {
        const char* run = in;
        if (int breaks = LineBreakRun(run, &in)) {
            if (breaks == 1) {
                while (run < in) *out++ = *run++;
            }
            // One line break is kept, and the browser flows the lines together; a run of N
            // breaks ends the line N - 1 times.
            for (int i = 1; i < breaks; ++i) out = Put(out, "<br>");
            continue;
        }
        char c = *in++;
        if (c == '<' && !OpensTag(in - 1))
            out = Put(out, "&lt;");
        else if (c == '&' && !StartsEntity(in - 1))
            out = Put(out, "&amp;");
        else if (c == ' ' && in - 1 > buffer && in[-2] == ' ')
            out = Put(out, "&nbsp;");  // the browser shows one blank of a run
        else
            *out++ = c;
    }
    *out = 0;
    CopyBytes(buffer, work, static_cast<size_t>(out - work) + 1);
    HeapRelease(work);
}

int BasicEntity(const char* text, char* character) {
    struct Entity {
        const char* name;
        char character;
    };
    static const Entity kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
    for (const Entity& e : kEntities) {
        // No name in the table is a prefix of another, so the order of the entries does not
        // matter. character is written only on a match.
        if (StartsNoCase(text, e.name)) {
            *character = e.character;
            return static_cast<int>(TextLength(e.name));
        }
    }
    return 0;
}

char* HtmlToPlainText(const char* text) {
    size_t length = TextLength(text);
    char* result = static_cast<char*>(HeapAllocate(length + 1));
    if (result == nullptr) return nullptr;
    bool html = LooksLikeHtml(text);
    char* out = result;
    auto endsWithBlank = [&] { return out > result && out[-1] == ' '; };
    auto atLineStart = [&] { return out == result || out[-1] == '\n'; };
    // A blank is never doubled; in HTML it neither opens a line nor ends one.
    auto putBlank = [&] {
        if (!endsWithBlank() && !(html && atLineStart())) *out++ = ' ';
    };
    auto endLine = [&] {
        if (html && endsWithBlank()) --out;
        out = Put(out, "\r\n");
    };
    // Each tag writes no more than its own length, so the result fits the input's.
    auto ensureLineEnd = [&] {
        if (!atLineStart()) endLine();
    };
    const char* in = text;
    while (*in != 0) {
        if (*in == '<') {
            switch (KindOfTag(in)) {
                case TagKind::Break:
                    endLine();
                    break;
                case TagKind::EndsParagraph:
                    ensureLineEnd();
                    if (out - result >= 2 && (out - result < 3 || out[-3] != '\n')) endLine();
                    break;
                case TagKind::EndsLine:
                    ensureLineEnd();
                    break;
                case TagKind::Cell:
                    putBlank();
                    break;
                case TagKind::Inline:
                    break;
            }
            const char* closing = StartsNoCase(in, "<style>") ? "</style>" : ">";
            size_t closingLength = TextLength(closing);
            while (*in != 0 && !StartsNoCase(in, closing)) ++in;
            in += *in != 0 ? closingLength : 0;
            continue;
        }
        char c = *in;
        if (html && (c == '\r' || c == '\n' || c == '\t')) {
            putBlank();
            ++in;
            continue;
        }
        if (html && c == '&') {
            char character = 0;
            if (int n = BasicEntity(in, &character)) {
                if (character == ' ')
                    putBlank();
                else
                    *out++ = character;
                in += n;
                continue;
            }
            if (const char* semicolon = FindWithin(in, ';', 1, kEntityReach)) {
                in = semicolon + 1;
                continue;
            }
        }
        if (c == ' ')
            putBlank();
        else
            *out++ = c;
        ++in;
    }
    // In HTML the text ends with its last word.
    while (html && out > result && (out[-1] == ' ' || out[-1] == '\r' || out[-1] == '\n')) --out;
    *out = 0;
    return result;
}
