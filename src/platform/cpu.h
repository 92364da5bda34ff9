// cpu.h -- the processor's instruction-set extensions that the CRC and the decoder use when
// they are there. Read with CPUID once, before main runs (workers ask at the same time), and
// without the runtime library's full feature table, which would weigh some 5 KiB in the module.
#pragma once

// Carry-less multiplication and SSE 4.1 (the folded CRC).
bool CpuHasClmul();
// BMI2 (the decoder's shifts).
bool CpuHasBmi2();
// The AES round instructions with SSE 4.1 (AES in counter mode).
bool CpuHasAes();
// The SHA-1 instructions with SSSE3 and SSE 4.1 (HMAC-SHA1 and the key derivation).
bool CpuHasSha();
