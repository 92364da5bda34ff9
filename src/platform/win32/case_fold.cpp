// case_fold.cpp -- names on Windows ignore case: folded with the system's own upper-casing.
#include "platform/case_fold.h"

#include <windows.h>

#include "platform/codepage.h"

bool NamesIgnoreCase() { return true; }

// The wide name wins when it is non-empty; "a/b" and "A\B" give the same hash.
uint32_t CaseFoldedNameHash(const char* narrow, const WideChar* wide) {
    WideChar folded[kPathSize];
    if (wide != nullptr && wide[0] != 0) {
        WideCopyN(folded, wide, kPathSize - 1);
        folded[kPathSize - 1] = 0;
    } else if (!WideFromAnsi(narrow, folded, kPathSize)) {
        // A name that cannot be converted hashes as empty, giving the bare starting value, so
        // equal hashes do not prove equal names.
        folded[0] = 0;
    }
    const int length = static_cast<int>(WideLength(folded));
    CharUpperBuffW(reinterpret_cast<wchar_t*>(folded), static_cast<DWORD>(length));
    uint32_t hash = 2166136261u;
    for (int i = 0; i < length; ++i) {
        uint32_t c = folded[i] == u'/' ? u'\\' : folded[i];
        // FNV-1a over each UTF-16 unit's two bytes, low byte first.
        hash = (hash ^ (c & 0xFF)) * 16777619u;
        hash = (hash ^ (c >> 8)) * 16777619u;
    }
    return hash;
}
