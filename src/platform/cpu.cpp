// cpu.cpp -- the instruction-set extensions, from CPUID leaves 1 and 7.
#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

struct CpuFeatures {
    bool clmul;
    bool bmi2;
};

CpuFeatures ReadFeatures() {
    CpuFeatures f = {false, false};
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    // Both bits are required because the folded CRC mixes carry-less multiplication with an SSE
    // 4.1 extract.
    if (__get_cpuid(1, &a, &b, &c, &d)) f.clmul = (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
    // The call returns 0 when the processor has no leaf 7, which leaves bmi2 false.
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) f.bmi2 = (b & bit_BMI2) != 0;
#endif
    return f;
}

const CpuFeatures gFeatures = ReadFeatures();

}  // namespace

bool CpuHasClmul() { return gFeatures.clmul; }
bool CpuHasBmi2() { return gFeatures.bmi2; }
