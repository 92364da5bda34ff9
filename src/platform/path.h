// path.h -- the system check, wildcard matching, mask tests and the splitting, joining and
// sanitising of path texts. Narrow paths are ANSI texts of at most 1023 characters; walks step
// by characters when the ANSI code page has double-byte characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base.h"

// Major version of an NT-family system, 0 on any other; the system is asked once.
uint32_t OsMajorVersion();

// Match modes of NameMatchesMask: the low 16 bits; bit 31 asks for byte-exact comparison.
enum MatchMode : uint32_t {
    MatchNamesOnly = 0,
    MatchPathOrParent = 1,
    MatchSameFolder = 2,
    MatchFolderPrefix = 3,
    MatchFolderPrefixWild = 4,
};
constexpr uint32_t MatchCaseSensitive = 0x80000000u;

bool WildcardMatch(const char* mask, const char* name, bool caseSensitive);
bool NameMatchesMask(const char* mask, const char* name, uint32_t mode);
bool HasWildcards(const char* narrow, const WideChar* wide);
bool IsPathSeparator(char c);
bool IsDriveSpec(const char* text);
void PathRoot(const char* path, char* out);
char* NamePart(const char* path);
WideChar* NamePartWide(const WideChar* path);
char* LastCharacter(const char* text);
char* ExtensionOf(const char* path);
void SetExtension(char* path, const char* extension);
void AddTrailingSeparator(char* path);
void FolderPart(const char* path, char* out, size_t outSize);
void RemoveNamePart(char* path);
char* ToBackslashes(char* path, char* out, size_t outSize);
// The path as the system writes it, for texts meant for people or tools: backslashes become
// slashes on POSIX and stay on Windows. out holds size bytes.
void NativePathText(const char* path, char* out, size_t size);
WideChar* ToBackslashesWide(WideChar* source, WideChar* out, size_t outSize);
// The part of an archive member path that may be created below the destination. The result
// points into path; when out is given, up to 1023 characters of it are copied there too. A
// UTF-8 name (utf8) is walked by bytes: the ANSI code page's lead bytes say nothing about it.
char* SafeRelativePath(char* path, char* out, bool utf8 = false);
WideChar* WideOrConverted(const char* narrow, const WideChar* wide, WideChar* out);
