// switch_table.cpp -- the switches' text as a table of two columns that fits its box.
#include "ui/switch_table.h"

namespace {

// Writes into a bounded buffer; what does not fit is dropped and noted.
struct Writer {
    char* at;
    char* last;  // the byte kept for the terminator
    bool full;

    void Put(char c) {
        if (at < last)
            *at++ = c;
        else
            full = true;
    }
    void Put(const char* text, size_t length) {
        for (size_t i = 0; i < length; ++i) Put(text[i]);
    }
};

const char* LineEnd(const char* p) {
    while (*p != 0 && *p != '\n') ++p;
    return p;
}

const char* FirstTab(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) {
        if (*p == '\t') return p;
    }
    return nullptr;
}

int Width(const TableMetrics& metrics, const char* begin, const char* end) {
    return metrics.measure(begin, static_cast<size_t>(end - begin), metrics.context);
}

// The words of [begin, end) in lines no wider than room; every line after the first starts
// with indent tabs.
void PutWrapped(Writer& out, const char* begin, const char* end, int room, int indent,
                const TableMetrics& metrics) {
    bool first = true;
    for (const char* p = begin;;) {
        while (p < end && *p == ' ') ++p;
        if (p >= end) return;
        const char* lineBegin = p;
        const char* fits = nullptr;  // the end of the last word that fits on this line
        for (const char* word = p; word < end;) {
            const char* wordEnd = word;
            while (wordEnd < end && *wordEnd != ' ') ++wordEnd;
            // The first word stays whatever its width: a line of nothing would never end.
            if (fits != nullptr && Width(metrics, lineBegin, wordEnd) > room) break;
            fits = wordEnd;
            word = wordEnd;
            while (word < end && *word == ' ') ++word;
        }
        if (!first) {
            out.Put('\n');
            for (int i = 0; i < indent; ++i) out.Put('\t');
        }
        out.Put(lineBegin, static_cast<size_t>(fits - lineBegin));
        first = false;
        p = fits;
    }
}

}  // namespace

bool LayOutSwitchTable(const char* text, const TableMetrics& metrics, char* out, size_t outSize) {
    if (outSize == 0) return false;
    const int tab = metrics.tabWidth > 0 ? metrics.tabWidth : 1;
    int widest = 0;
    for (const char* line = text; *line != 0;) {
        const char* end = LineEnd(line);
        const char* split = FirstTab(line, end);
        if (split != nullptr) {
            const int width = Width(metrics, line, split);
            if (width > widest) widest = width;
        }
        line = *end == '\n' ? end + 1 : end;
    }
    // The column starts at the first stop that leaves two blanks after the widest switch.
    static const char kGap[] = "  ";
    const int gap = metrics.measure(kGap, sizeof kGap - 1, metrics.context);
    const int stops = (widest + gap + tab - 1) / tab;
    int room = metrics.maxWidth - stops * tab;
    if (room < tab) room = tab;

    Writer writer{out, out + outSize - 1, false};
    for (const char* line = text; *line != 0;) {
        const char* end = LineEnd(line);
        const char* split = FirstTab(line, end);
        if (split == nullptr) {
            PutWrapped(writer, line, end, metrics.maxWidth, 0, metrics);
        } else {
            writer.Put(line, static_cast<size_t>(split - line));
            // A tab moves on to the next stop: from the switch's end, as many as reach the
            // column.
            for (int i = Width(metrics, line, split) / tab; i < stops; ++i) writer.Put('\t');
            PutWrapped(writer, split + 1, end, room, stops, metrics);
        }
        if (*end == '\n') writer.Put('\n');
        line = *end == '\n' ? end + 1 : end;
    }
    *writer.at = 0;
    return !writer.full;
}
