// case_fold.cpp -- names on POSIX file systems keep their case: every spelling is a name of its
// own. The hash folds ASCII letters only, for the callers' tests.
#include "platform/case_fold.h"

bool NamesIgnoreCase() { return false; }

uint32_t CaseFoldedNameHash(const char* narrow, const WideChar*) {
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(narrow); *p != 0; ++p) {
        unsigned char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c == '\\') c = '/';
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}
