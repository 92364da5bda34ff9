// strings.cpp -- the text primitives that follow the user's locale (Windows).
#include "platform/strings.h"

#include <windows.h>

int CompareNoCase(const char* a, const char* b) {
    // CompareStringA gives 1, 2 or 3 for less, equal, greater and 0 for a failure.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

namespace {

// Characters of text before the terminator, at most n.
int BoundedLength(const char* text, size_t n) {
    size_t length = 0;
    while (length < n && text[length] != 0) ++length;
    return static_cast<int>(length);
}

}  // namespace

int CompareNoCaseMax(const char* a, const char* b, size_t n) {
    const int lengthA = BoundedLength(a, n);
    const int lengthB = BoundedLength(b, n);
    // An empty text sorts before any other; the system is only asked about texts with
    // characters.
    if (lengthA == 0 || lengthB == 0) return lengthA == lengthB ? 0 : (lengthA == 0 ? -1 : 1);
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, lengthA, b,
                          lengthB) -
           2;
}

int FormatTextV(char* target, const char* format, va_list args) {
    // The formatter stops at 1024 characters with the terminator. When it has to cut, it may
    // answer 1024 or -1 rather than the length it left; the text is then ended at its last
    // byte and measured, so a caller never appends behind the buffer.
    constexpr int kLimit = 1024;
    const int n = wvsprintfA(target, format, args);
    if (n >= 0 && n < kLimit) return n;
    target[kLimit - 1] = 0;
    return static_cast<int>(TextLength(target));
}

char* LowerText(char* text) {
    CharLowerA(text);
    return text;
}

char* UpperText(char* text) {
    CharUpperA(text);
    return text;
}
