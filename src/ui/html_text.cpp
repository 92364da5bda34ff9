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
    for (const char* in = buffer; *in != 0; ++in) {
        // Only a CR directly before an LF is dropped; a lone CR is copied as it is by the default
        // case.
        if (in[0] == '\r' && in[1] == '\n') continue;  // the LF makes the break
        switch (*in) {
            case '\n':
                out = Put(out, "<br>");
                break;
            case '<':
                out = Put(out, "&lt;");
                break;
            case '>':
                out = Put(out, "&gt;");
                break;
            case '&':
                out = Put(out, "&amp;");
                break;
            case ' ':
                // The browser shows one blank of a run; the others are kept as &nbsp;.
                if (in > buffer && in[-1] == ' ')
                    out = Put(out, "&nbsp;");
                else
                    *out++ = ' ';
                break;
            default:
                *out++ = *in;
        }
    }
    *out = 0;
    // The conversion goes through the work buffer because the output outgrows the input and would
    // overwrite characters not yet read. The + 1 copies the terminator too.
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
    // The input's length is enough because no replacement is longer than its source: "</p>"
    // becomes four characters, "<br>" two and an entity one.
    char* result = static_cast<char*>(HeapAllocate(length + 1));
    if (result == nullptr) return nullptr;
    bool html = LooksLikeHtml(text);
    char* out = result;
    auto endsWithBlank = [&] { return out > result && out[-1] == ' '; };
    const char* in = text;
    while (*in != 0) {
        if (*in == '<') {
            if (StartsNoCase(in, "</p>"))
                out = Put(out, "\r\n\r\n");
            else if (StartsNoCase(in, "<br>"))
                out = Put(out, "\r\n");
            // A style element goes together with its content, any other tag up to its first ">".
            // When the closing text never comes, the rest of the input is dropped.
            const char* closing = StartsNoCase(in, "<style>") ? "</style>" : ">";
            size_t closingLength = TextLength(closing);
            while (*in != 0 && !StartsNoCase(in, closing)) ++in;
            in += *in != 0 ? closingLength : 0;
            continue;
        }
        char c = *in;
        // In HTML a line break counts as a blank, so CR LF gives one blank: the LF finds the one
        // the CR left. In plain text both characters are kept.
        if (html && (c == '\r' || c == '\n')) {
            if (!endsWithBlank()) *out++ = ' ';
            ++in;
            continue;
        }
        if (html && c == '&') {
            char character = 0;
            if (int n = BasicEntity(in, &character)) {
                // A decoded "<" goes straight to the output and is not taken for a tag. A decoded
                // &nbsp; collapses like a typed blank, so "a&nbsp; b" gives "a b".
                if (character != ' ' || !endsWithBlank()) *out++ = character;
                in += n;
                continue;
            }
            // An unknown entity such as "&copy;" vanishes. Without a ";" in reach, as in "Q & A",
            // the "&" falls through and is copied as text.
            if (const char* semicolon = FindWithin(in, ';', 1, kEntityReach)) {
                in = semicolon + 1;
                continue;
            }
        }
        if (c != ' ' || !endsWithBlank()) *out++ = c;
        ++in;
    }
    *out = 0;
    return result;
}
