// strings.cpp -- the text primitives that would follow the user's locale (POSIX). Narrow text is
// UTF-8 here; case is folded for ASCII letters only, which leaves every multi-byte sequence
// intact.
#include "platform/strings.h"

#include <cstdio>

namespace {

unsigned char FoldLower(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Compares at most n characters; UTF-8 bytes compared unsigned keep code-point order.
int CompareFolded(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldLower(a[i]);
        const unsigned char y = FoldLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

}  // namespace

int CompareNoCase(const char* a, const char* b) {
    return CompareFolded(a, b, static_cast<size_t>(-1));
}

int CompareNoCaseMax(const char* a, const char* b, size_t n) { return CompareFolded(a, b, n); }

int FormatTextV(char* target, const char* format, va_list args) {
    // The Windows formatter writes at most 1024 characters including the terminator.
    constexpr int kLimit = 1024;
    const int n = std::vsnprintf(target, kLimit, format, args);
    if (n < 0) {
        target[0] = 0;
        return 0;
    }
    return n < kLimit ? n : kLimit - 1;
}

char* LowerText(char* text) {
    for (char* p = text; *p != 0; ++p) *p = static_cast<char>(FoldLower(*p));
    return text;
}

char* UpperText(char* text) {
    for (char* p = text; *p != 0; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - ('a' - 'A'));
    }
    return text;
}
