// codepage.cpp -- walking double-byte narrow text, the strict UTF-8 decoder and the UTF-16
// string helpers; the conversions that need the system live in the backends.
#include "platform/codepage.h"

LeadByteTable gLeadByteTable;

#include <cstdint>

const char* NextChar(const LeadByteTable& table, const char* position) {
    // A lead byte right before the terminator is a broken character: step over the lead byte
    // alone so the walk still ends on the terminator.
    if (table.lead[static_cast<unsigned char>(position[0])] && position[1] != 0) {
        return position + 2;
    }
    return position + 1;
}

char* NextChar(const LeadByteTable& table, char* position) {
    return const_cast<char*>(NextChar(table, static_cast<const char*>(position)));
}

char* FindCharMultiByte(const LeadByteTable& table, const char* text, char c) {
    for (const char* p = text; *p != 0; p = NextChar(table, p)) {
        if (*p == c && !table.lead[static_cast<unsigned char>(*p)]) return const_cast<char*>(p);
    }
    return nullptr;
}

char* FindLastCharMultiByte(const LeadByteTable& table, const char* text, char c) {
    const char* found = nullptr;
    for (const char* p = text; *p != 0; p = NextChar(table, p)) {
        if (*p == c && !table.lead[static_cast<unsigned char>(*p)]) found = p;
    }
    return const_cast<char*>(found);
}

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point of the UTF-8 sequence at in into *code, and the bytes it takes; 0 when the
// sequence is malformed, over-long, a surrogate or beyond U+10FFFF, and at the terminator.
int DecodeUtf8(const unsigned char* in, uint32_t* code) {
    const unsigned char b = *in;
    int trail = 0;
    uint32_t least = 0;  // smallest code point that needs this many bytes
    if (b == 0) return 0;
    if (b < 0x80) {
        *code = b;
        return 1;
    }
    if (b >= 0xC0 && b <= 0xDF) {
        *code = b & 0x1F;
        trail = 1;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        *code = b & 0x0F;
        trail = 2;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF7) {
        *code = b & 0x07;
        trail = 3;
        least = 0x10000;
    } else {
        return 0;  // a stray continuation byte or 0xF8..0xFF
    }
    for (int i = 1; i <= trail; ++i) {
        // The terminator is not a continuation byte, so this never reads past it.
        if (!IsContinuation(in[i])) return 0;
        *code = *code * 64 + (in[i] & 0x3F);
    }
    if (*code < least || (*code >= 0xD800 && *code <= 0xDFFF) || *code > 0x10FFFF) return 0;
    return 1 + trail;
}

}  // namespace

void WideFromUtf8(const char* utf8, WideChar* out, int capacity) {
    if (capacity <= 0) return;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(utf8);
    int room = capacity - 1;  // one unit stays for the terminator
    WideChar* put = out;
    uint32_t code = 0;
    while (int taken = DecodeUtf8(in, &code)) {
        if (--room < 0) break;
        if (code <= 0xFFFF) {
            *put++ = static_cast<WideChar>(code);
        } else {
            if (--room < 0) break;
            *put++ = static_cast<WideChar>(0xD800 + ((code - 0x10000) >> 10));
            *put++ = static_cast<WideChar>(0xDC00 + (code & 0x3FF));
        }
        in += taken;
    }
    *put = 0;
}

bool IsUtf8(const char* text) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    uint32_t code = 0;
    while (int taken = DecodeUtf8(in, &code)) in += taken;
    return *in == 0;
}

size_t WideLength(const WideChar* wide) {
    size_t n = 0;
    while (wide[n] != 0) ++n;
    return n;
}

WideChar* WideCopy(WideChar* out, const WideChar* wide) {
    while ((*out++ = *wide++) != 0) {
    }
    return out;
}

WideChar* WideCopyN(WideChar* out, const WideChar* wide, size_t n) {
    while (n > 0) {
        --n;
        if ((*out++ = *wide++) == 0) break;
    }
    return out;
}

const WideChar* WideFindAny(const WideChar* wide, const WideChar* set) {
    for (; *wide != 0; ++wide) {
        for (const WideChar* s = set; *s != 0; ++s) {
            if (*s == *wide) return wide;
        }
    }
    return nullptr;
}

void NameFormsFromUtf8(char* name, WideChar* wide) {
    WideFromUtf8(name, wide, kPathSize);
    wide[kPathSize - 1] = 0;
    AnsiFromWide(wide, name, kPathSize);
    name[kPathSize - 1] = 0;
}
