// cpu_features.h -- the processor features the fast paths choose by, read straight from CPUID.
// The compiler's own feature check brings in a run-time table of every feature it knows, some
// 5 KiB of the module, for the three bits these paths ask about. Header-only, so that the
// decoder's own test and benchmark programs, which link it alone, have it too.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

// Carry-less multiply with SSE4.1 (the folding CRC).
inline bool CpuHasClmul() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
}

// The flag-less shifts of BMI2 (the decoder's fast loop).
inline bool CpuHasBmi2() {
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & bit_BMI2) != 0;
}
#endif
