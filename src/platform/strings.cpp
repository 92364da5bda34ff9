// strings.cpp -- the portable narrow-text and memory primitives; nothing here allocates.
#include "platform/strings.h"

#include <cstring>

#include "platform/codepage.h"

// These three carry the stored copy and every buffer move, so they go through the C
// library's tuned routines; the results are those of the plain loops.
void* FillBytes(void* block, int value, size_t count) {
    if (count != 0) memset(block, value, count);
    return block;
}

void* CopyBytes(void* target, const void* source, size_t count) {
    unsigned char* t = static_cast<unsigned char*>(target);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    // With the target 2 bytes past a source that starts with "ab", a count of 6 writes "ababab";
    // MoveBytes would carry over the original source bytes instead.
    if (t > s && t < s + count) {
        // A target inside the source: copying from the front repeats what was copied.
        for (size_t i = 0; i < count; ++i) t[i] = s[i];
    } else if (count != 0) {
        memcpy(t, s, count);
    }
    return target;
}

void* MoveBytes(void* target, const void* source, size_t count) {
    if (count != 0) memmove(target, source, count);
    return target;
}

size_t TextLength(const char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

char* FindChar(const char* text, char c) {
    if (c == 0) return nullptr;
    for (; *text != 0; ++text) {
        if (*text == c) return const_cast<char*>(text);
    }
    return nullptr;
}

char* FindLastChar(const char* text, char c) {
    const char* found = nullptr;
    if (c == 0) return nullptr;
    for (; *text != 0; ++text) {
        if (*text == c) found = text;
    }
    return const_cast<char*>(found);
}

char* FindAnyChar(const char* text, const char* set) {
    for (; *text != 0; ++text) {
        // The earliest match in text wins, whatever the order of set: "a:b/c" with the set "/:"
        // gives the colon.
        if (FindChar(set, *text) != nullptr) return const_cast<char*>(text);
    }
    return nullptr;
}

char* CopyText(char* target, const char* source) {
    // The zero is copied before the test ends the loop, so target is left standing on it. The
    // target needs TextLength(source) + 1 bytes.
    while ((*target = *source) != 0) {
        ++target;
        ++source;
    }
    return target;
}

char* CopyTextMax(char* target, const char* source, size_t n) {
    while (n > 0) {
        --n;
        // "abc" with n = 5 copies the zero too and returns target + 4, one past it; n = 2 returns
        // target + 2 with no zero written.
        if ((*target++ = *source++) == 0) break;
    }
    return target;
}

void CopyTextBounded(char* target, const char* source, size_t size) {
    if (size == 0) return;
    size_t i = 0;
    // Testing i + 1 keeps one byte for the zero: size 4 turns "abcdef" into "abc".
    for (; i + 1 < size && source[i] != 0; ++i) target[i] = source[i];
    target[i] = 0;
}

char* AppendText(char* target, const char* source) {
    // source must not be target itself: its zero would be overwritten before the copy reached it.
    CopyText(target + TextLength(target), source);
    return target;
}

int TextEquals(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return -1;
        if (*a == 0) return 0;
    }
}

int TextEqualsMax(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return -1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

int FormatText(char* target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = FormatTextV(target, format, args);
    va_end(args);
    return length;
}

uint32_t ParseDecimal(const char* text) {
    uint32_t value = 0;
    // "12ab" gives 12, and a text without a leading digit gives 0. The value wraps at 32 bits, so
    // "4294967296" gives 0.
    for (; IsDigit(*text); ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
    return value;
}

void DecimalDigits(uint64_t value, char* target) {
    // 2^64 - 1 has 20 digits.
    char reversed[20];
    int n = 0;
    // Digits come out lowest first: 507 is stored as 7, 0, 5 and then written back to front.
    // Running once before the test makes 0 give "0". The target needs up to 21 bytes.
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *target++ = reversed[--n];
    *target = 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsPlainAscii(const char* text) {
    for (; *text != 0; ++text) {
        const unsigned char u = static_cast<unsigned char>(*text);
        // Tabs and line breaks fail, 0x7F passes, and an empty text counts as plain.
        if (u < 0x20 || u > 0x7F) return false;
    }
    return true;
}

bool IsPlainAsciiWide(const WideChar* text) {
    for (; *text != 0; ++text) {
        if (*text < 0x20 || *text > 0x7F) return false;
    }
    return true;
}

// OemUpper can follow the system's language, and Turkish rules turn "i" into a dotted capital.
char UpperLetter(char c) { return c == 'i' ? 'I' : OemUpper(c); }

const WideChar* WideOrEmpty(const WideChar* text) {
    // Static, so the returned pointer stays valid after the call; the caller does not own it.
    static const WideChar kEmpty[1] = {0};
    return text != nullptr ? text : kEmpty;
}
