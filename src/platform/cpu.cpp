// cpu.cpp -- the instruction-set extensions, from CPUID leaves 1 and 7.
#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

struct CpuFeatures {
    bool clmul;
    bool bmi2;
    bool aes;
    bool sha;
};

CpuFeatures ReadFeatures() {
    CpuFeatures f = {false, false, false, false};
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    bool sse41 = false;
    bool ssse3 = false;
    // When the processor lacks the leaf the call returns 0 and the flags stay false.
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        sse41 = (c & bit_SSE4_1) != 0;
        ssse3 = (c & bit_SSSE3) != 0;
        // CrcFolded is compiled for SSE 4.1 as well, so the multiplication alone is not enough.
        f.clmul = (c & bit_PCLMUL) != 0 && sse41;
        f.aes = (c & bit_AES) != 0 && sse41;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        f.bmi2 = (b & bit_BMI2) != 0;
        // sse41 and ssse3 come from leaf 1, which therefore has to be read first.
        f.sha = (b & bit_SHA) != 0 && sse41 && ssse3;
    }
#endif
    return f;
}

// Initialisers of other source files may run before this one and would then read every feature as
// false.
const CpuFeatures gFeatures = ReadFeatures();

}  // namespace

bool CpuHasClmul() { return gFeatures.clmul; }
bool CpuHasBmi2() { return gFeatures.bmi2; }
bool CpuHasAes() { return gFeatures.aes; }
bool CpuHasSha() { return gFeatures.sha; }
