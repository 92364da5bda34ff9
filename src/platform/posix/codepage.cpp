// codepage.cpp -- the code pages of the POSIX build: narrow text is UTF-8, the OEM code page
// is CP437 by a table of our own, and the UTF-16 conversions are done here.
#include "platform/codepage.h"

#include <cstdint>

void BuildLeadByteTable(LeadByteTable& table) {
    // UTF-8 has characters of up to four bytes but no lead bytes in the double-byte sense:
    // every byte of a multi-byte sequence is 0x80 or above, so no ASCII character can hide
    // inside one.
    for (bool& entry : table.lead) entry = false;
    table.multiByte = true;
}

namespace {

// The code point of a strict UTF-8 sequence at text, or -1 when it is malformed (overlong,
// a surrogate, beyond U+10FFFF, a missing or stray continuation byte). *length receives the
// bytes of the sequence, 1 for a malformed one.
int32_t DecodeUtf8(const unsigned char* text, int* length) {
    *length = 1;
    const unsigned char b = text[0];
    if (b < 0x80) return b;
    int trail;
    uint32_t code;
    uint32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
        trail = 1, code = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        trail = 2, code = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        trail = 3, code = b & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    for (int i = 1; i <= trail; ++i) {
        if ((text[i] & 0xC0) != 0x80) return -1;  // the terminator stops here too
        code = code * 64 + (text[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    *length = 1 + trail;
    return static_cast<int32_t>(code);
}

// Bytes of the UTF-8 form of a code point.
int Utf8Length(uint32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

char* PutUtf8(char* out, uint32_t code) {
    switch (Utf8Length(code)) {
        case 1:
            *out++ = static_cast<char>(code);
            break;
        case 2:
            *out++ = static_cast<char>(0xC0 | (code >> 6));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
            break;
        case 3:
            *out++ = static_cast<char>(0xE0 | (code >> 12));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
            break;
        default:
            *out++ = static_cast<char>(0xF0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
            break;
    }
    return out;
}

// The code point of the UTF-16 character at wide and its units in *units; an unpaired
// surrogate gives "?".
uint32_t DecodeUtf16(const WideChar* wide, int* units) {
    *units = 1;
    const uint32_t u = wide[0];
    if (u >= 0xD800 && u <= 0xDBFF && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF) {
        *units = 2;
        return 0x10000 + ((u - 0xD800) << 10) + (wide[1] - 0xDC00);
    }
    if (u >= 0xD800 && u <= 0xDFFF) return '?';
    return u;
}

}  // namespace

// A failed conversion leaves an empty text rather than a cut-off, unterminated one.
bool AnsiFromWide(const WideChar* wide, char* out, int capacity) {
    if (capacity <= 0) return false;
    int units;
    int needed = 1;  // the terminator
    for (const WideChar* p = wide; *p != 0; p += units)
        needed += Utf8Length(DecodeUtf16(p, &units));
    if (needed > capacity) {
        out[0] = 0;
        return false;
    }
    char* put = out;
    for (const WideChar* p = wide; *p != 0; p += units) put = PutUtf8(put, DecodeUtf16(p, &units));
    *put = 0;
    return true;
}

bool WideFromAnsi(const char* narrow, WideChar* out, int capacity) {
    if (capacity <= 0) return false;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(narrow);
    int room = capacity - 1;  // one unit stays for the terminator
    WideChar* put = out;
    int length;
    for (; *in != 0; in += length) {
        const int32_t code = DecodeUtf8(in, &length);
        const int units = code > 0xFFFF ? 2 : 1;
        if (code < 0 || room < units) {
            out[0] = 0;
            return false;
        }
        room -= units;
        if (units == 1) {
            *put++ = static_cast<WideChar>(code);
        } else {
            *put++ = static_cast<WideChar>(0xD800 + ((code - 0x10000) >> 10));
            *put++ = static_cast<WideChar>(0xDC00 + (code & 0x3FF));
        }
    }
    *put = 0;
    return true;
}

namespace {

// Code page 437, bytes 0x80 to 0xFF: accented Latin letters, currency signs, box drawing,
// Greek letters and mathematical signs. The lower half is ASCII.
constexpr uint16_t kCp437Upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

uint32_t CodeFromOem(unsigned char b) { return b < 0x80 ? b : kCp437Upper[b - 0x80]; }

// The CP437 byte of a code point, or -1 when the code page lacks it.
int OemFromCode(uint32_t code) {
    if (code < 0x80) return static_cast<int>(code);
    for (int i = 0; i < 128; ++i) {
        if (kCp437Upper[i] == code) return 0x80 + i;
    }
    return -1;
}

// Source bytes that fit into capacity - 1 output bytes, each mapped as a whole character.
size_t OemBytesThatFit(const unsigned char* source, size_t capacity, size_t* outLength) {
    size_t n = 0;
    size_t length = 0;
    for (; source[n] != 0; ++n) {
        const size_t step = static_cast<size_t>(Utf8Length(CodeFromOem(source[n])));
        if (length + step + 1 > capacity) break;
        length += step;
    }
    *outLength = length;
    return n;
}

}  // namespace

void OemToAnsiText(const char* source, char* out, size_t capacity) {
    if (capacity == 0) return;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(source);
    size_t length;
    size_t n = OemBytesThatFit(in, capacity, &length);
    // The UTF-8 text is never shorter than its CP437 source, so filling the output from the
    // back never overwrites a source byte still to be read, also when out is the source.
    out[length] = 0;
    char* end = out + length;
    while (n > 0) {
        --n;
        const uint32_t code = CodeFromOem(in[n]);
        const int step = Utf8Length(code);
        end -= step;
        PutUtf8(end, code);
    }
}

void AnsiToOemText(const char* source, char* out, size_t capacity) {
    if (capacity == 0) return;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(source);
    // Every character shrinks to one byte, so the write position never passes the read
    // position and the text can be converted where it stands.
    size_t length = 0;
    int step;
    for (; *in != 0 && length + 1 < capacity; in += step) {
        const int32_t code = DecodeUtf8(in, &step);
        const int oem = code < 0 ? -1 : OemFromCode(static_cast<uint32_t>(code));
        out[length++] = oem < 0 ? '?' : static_cast<char>(oem);
    }
    out[length] = 0;
}

namespace {

// The upper case of the lower-case letters CP437 holds; other code points stay as they are.
uint32_t UpperCode(uint32_t code) {
    if (code >= 'a' && code <= 'z') return code - 0x20;
    if (code >= 0xE0 && code <= 0xFE && code != 0xF7) return code - 0x20;     // Latin-1 letters
    if (code >= 0x3B1 && code <= 0x3C9 && code != 0x3C2) return code - 0x20;  // Greek
    return code;
}

}  // namespace

char OemUpper(char c) {
    // Through the ANSI side as the Windows build does: a letter whose upper case CP437 lacks
    // stays as it is rather than turning into "?".
    const int oem = OemFromCode(UpperCode(CodeFromOem(static_cast<unsigned char>(c))));
    return oem < 0 ? c : static_cast<char>(oem);
}

bool OtherPasswordForm(const char* source, char* out, size_t capacity) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(source);
    bool ascii = true;
    size_t length = 0;
    int step;
    for (; *in != 0; in += step) {
        const int32_t code = DecodeUtf8(in, &step);
        if (code < 0 || code > 0xFF || length + 1 >= capacity) return false;
        ascii = ascii && code < 0x80;
        out[length++] = static_cast<char>(code);
    }
    out[length] = 0;
    return !ascii;
}
