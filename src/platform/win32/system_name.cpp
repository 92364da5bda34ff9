// system_name.cpp -- the long form of full paths past the plain limit.
#include "platform/win32/system_name.h"

#include <windows.h>

#include "platform/codepage.h"
#include "platform/file_backend.h"
#include "platform/path.h"

namespace {

size_t Length(const wchar_t* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

bool FormLongPath(const wchar_t* full, wchar_t* out, size_t outSize) {
    const size_t length = Length(full);
    if (length <= kPlainPathLimit) return false;
    const wchar_t* prefix;
    const wchar_t* rest;
    if (IsLetter(full[0]) && full[1] == L':' && full[2] == L'\\') {
        prefix = L"\\\\?\\";
        rest = full;
    } else if (full[0] == L'\\' && full[1] == L'\\' && full[2] != 0 && full[2] != L'?' &&
               full[2] != L'.' && full[2] != L'\\') {
        prefix = L"\\\\?\\UNC\\";
        rest = full + 2;
    } else {
        return false;
    }
    const size_t prefixLength = Length(prefix);
    const size_t restLength = length - static_cast<size_t>(rest - full);
    if (prefixLength + restLength + 1 > outSize) return false;
    for (size_t i = 0; i < prefixLength; ++i) out[i] = prefix[i];
    for (size_t i = 0; i <= restLength; ++i) out[prefixLength + i] = rest[i];
    return true;
}

SystemName::SystemName(const char* name, const WideChar* wideName) : wide_(nullptr) {
    if (OsMajorVersion() == 0) return;
    if (UseWideCall(wideName)) {
        Form(reinterpret_cast<const wchar_t*>(wideName));
        return;
    }
    // A narrow name is converted only to be measured; a short one keeps the narrow call.
    if (name == nullptr || !WideFromAnsi(name, reinterpret_cast<WideChar*>(buffer_), kPathSize))
        return;
    if (!Form(buffer_)) wide_ = nullptr;
}

SystemName::SystemName(const wchar_t* wideName) : wide_(nullptr) { Form(wideName); }

bool SystemName::Form(const wchar_t* given) {
    wide_ = given;
    wchar_t full[kSystemNameSize];
    const DWORD length = GetFullPathNameW(given, kSystemNameSize, full, nullptr);
    if (length == 0 || length >= kSystemNameSize || !FormLongPath(full, buffer_, kSystemNameSize))
        return false;
    wide_ = buffer_;
    return true;
}
