// codepage.cpp -- the ANSI and OEM code pages and their conversions to and from UTF-16
// (Windows).
#include "platform/codepage.h"

#include <windows.h>

void BuildLeadByteTable(LeadByteTable& table) {
    for (int b = 0; b < 256; ++b) table.lead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
    CPINFO info;
    table.multiByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
}

bool AnsiFromWide(const WideChar* wide, char* out, int capacity) {
    // With a capacity of 0 the call would only measure and still report success.
    if (capacity <= 0) return false;
    // No best fit: U+FF3C or U+2215 must not turn into a path separator, nor U+FF0E into a
    // dot. Characters the code page lacks become "?". UTF-8 holds every character and takes
    // neither the flag nor a default character.
    const UINT acp = GetACP();
    const DWORD flags = acp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* fallback = acp == CP_UTF8 ? nullptr : "?";
    if (WideCharToMultiByte(CP_ACP, flags, reinterpret_cast<const wchar_t*>(wide), -1, out,
                            capacity, fallback, nullptr) != 0) {
        return true;
    }
    // A text too long for out was written only in part and without its terminator.
    out[0] = 0;
    return false;
}

bool WideFromAnsi(const char* narrow, WideChar* out, int capacity) {
    if (capacity <= 0) return false;
    if (MultiByteToWideChar(CP_ACP, 0, narrow, -1, reinterpret_cast<wchar_t*>(out), capacity) !=
        0) {
        return true;
    }
    out[0] = 0;
    return false;
}

namespace {

// Bytes of source that fit into a destination of capacity bytes with its terminator.
DWORD FittingLength(const char* source, size_t capacity) {
    size_t length = 0;
    while (length + 1 < capacity && source[length] != 0) ++length;
    return static_cast<DWORD>(length);
}

}  // namespace

// Both conversion calls accept the source as their destination.
void OemToAnsiText(const char* source, char* out, size_t capacity) {
    if (capacity == 0) return;
    const DWORD length = FittingLength(source, capacity);
    if (length > 0) OemToCharBuffA(source, out, length);
    out[length] = 0;
}

void AnsiToOemText(const char* source, char* out, size_t capacity) {
    if (capacity == 0) return;
    const DWORD length = FittingLength(source, capacity);
    if (length > 0) CharToOemBuffA(source, out, length);
    out[length] = 0;
}

char OemUpper(char c) {
    char ansi = c;
    OemToCharBuffA(&c, &ansi, 1);
    // A "pointer" whose high bits are zero makes CharUpperA convert that single character and
    // return it in the low byte.
    const ULONG_PTR upper = reinterpret_cast<ULONG_PTR>(
        CharUpperA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<BYTE>(ansi)))));
    ansi = static_cast<char>(upper & 0xFF);
    char oem = ansi;
    CharToOemBuffA(&ansi, &oem, 1);
    return oem;
}

bool OtherPasswordForm(const char* source, char* out, size_t capacity) {
    bool ascii = true;
    for (const char* p = source; *p != 0; ++p)
        ascii = ascii && static_cast<unsigned char>(*p) < 0x80;
    if (ascii || capacity == 0 || GetACP() == CP_UTF8) return false;
    wchar_t wide[256];
    if (MultiByteToWideChar(CP_ACP, 0, source, -1, wide, 256) == 0) return false;
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, static_cast<int>(capacity), nullptr,
                               nullptr) != 0;
}
