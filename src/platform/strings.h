// strings.h -- zero-terminated narrow text and memory primitives. None of them allocates.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/base.h"

void* FillBytes(void* block, int value, size_t count);
void* CopyBytes(void* target, const void* source, size_t count);
// Correct for overlapping blocks in either direction.
void* MoveBytes(void* target, const void* source, size_t count);

size_t TextLength(const char* text);
// The terminating zero is never found.
char* FindChar(const char* text, char c);
char* FindLastChar(const char* text, char c);
char* FindAnyChar(const char* text, const char* set);
// Returns the position of the terminating zero in the target.
char* CopyText(char* target, const char* source);
// Copies until n characters or a terminator have been copied; no padding, no terminator added
// when n runs out. Returns the position after the last character copied.
char* CopyTextMax(char* target, const char* source, size_t n);
// size > 0: at most size - 1 characters, always terminated. size 0 does nothing.
void CopyTextBounded(char* target, const char* source, size_t size);
char* AppendText(char* target, const char* source);
// 0 when equal byte for byte, -1 otherwise.
int TextEquals(const char* a, const char* b);
// 0 when the first n characters are equal or both texts end equal before n.
int TextEqualsMax(const char* a, const char* b, size_t n);
// Locale-aware case-insensitive order: 0 equal, -1 a before b, 1 a after b, -2 failure.
int CompareNoCase(const char* a, const char* b);
// The same over exactly n characters of each text (fewer when a text is shorter).
int CompareNoCaseMax(const char* a, const char* b, size_t n);
// wvsprintfA-style formatting into a 1024-byte target; returns the length of the result.
int FormatText(char* target, const char* format, ...);
int FormatTextV(char* target, const char* format, va_list args);
// Leading decimal digits; no sign, no blanks, no overflow check.
uint32_t ParseDecimal(const char* text);
void DecimalDigits(uint64_t value, char* target);
bool IsDigit(char c);
bool IsBlank(char c);
bool IsPlainAscii(const char* text);
bool IsPlainAsciiWide(const WideChar* text);
char* LowerText(char* text);
char* UpperText(char* text);
// "i" gives "I" directly; anything else goes through OemUpper.
char UpperLetter(char c);
const WideChar* WideOrEmpty(const WideChar* text);
