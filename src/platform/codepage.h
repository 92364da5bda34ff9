// codepage.h -- the ANSI and OEM code pages, UTF-8 and UTF-16, and walking narrow strings that
// may hold double-byte characters.
#pragma once

#include <cstddef>

#include "platform/base.h"

struct LeadByteTable {
    bool lead[256];  // true for a lead byte of a double-byte character in the ANSI code page
    bool multiByte;  // the ANSI code page has characters of more than one byte
};

// The process-wide table, filled once at start-up before any name is handled.
extern LeadByteTable gLeadByteTable;

void BuildLeadByteTable(LeadByteTable& table);
// Two bytes on at a lead byte that is not followed by the terminator, else one.
const char* NextChar(const LeadByteTable& table, const char* position);
char* NextChar(const LeadByteTable& table, char* position);
char* FindCharMultiByte(const LeadByteTable& table, const char* text, char c);
char* FindLastCharMultiByte(const LeadByteTable& table, const char* text, char c);

// ANSI <-> UTF-16 through the system code page. Capacities count bytes (narrow) or units
// (wide) of the destination, which is never written beyond. AnsiFromWide never maps a
// character onto a different one that the code page happens to hold ("best fit"): characters
// it cannot hold become "?".
bool AnsiFromWide(const WideChar* wide, char* out, int capacity);
bool WideFromAnsi(const char* narrow, WideChar* out, int capacity);
// Strict UTF-8 decoding; stops silently at the first malformed sequence or a full output.
// The output is always terminated.
void WideFromUtf8(const char* utf8, WideChar* out, int capacity);
// True when the whole text is well-formed UTF-8 (by the rules of WideFromUtf8).
bool IsUtf8(const char* text);
// A name held as UTF-8 in name (kPathSize bytes) becomes its UTF-16 form in wide (kPathSize
// units) and its ANSI twin in name, both terminated within their buffers.
void NameFormsFromUtf8(char* name, WideChar* wide);

// OEM <-> ANSI for whole texts (OemToCharA / CharToOemA). The destination may be the source;
// at most capacity - 1 bytes are written and the result is always terminated.
void OemToAnsiText(const char* source, char* out, size_t capacity);
void AnsiToOemText(const char* source, char* out, size_t capacity);
// A password in the other narrow form its producer may have used: on Windows the UTF-8 form of
// an ANSI text, elsewhere the single-byte (Latin-1) form of a UTF-8 text. False when the text is
// plain ASCII, has no such form, or does not fit in capacity bytes with its terminator.
bool OtherPasswordForm(const char* source, char* out, size_t capacity);
// Upper case of one character of the OEM code page.
char OemUpper(char c);

size_t WideLength(const WideChar* wide);
// Copies through the terminator; returns the position just behind the copied terminator.
WideChar* WideCopy(WideChar* out, const WideChar* wide);
// Copies until a terminator or n units were copied; no terminator added when n ends first.
WideChar* WideCopyN(WideChar* out, const WideChar* wide, size_t n);
const WideChar* WideFindAny(const WideChar* wide, const WideChar* set);
