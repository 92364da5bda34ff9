// path.cpp -- wildcard matching, mask tests and the splitting, joining and sanitising of paths.
#include "platform/path.h"

#include "platform/codepage.h"
#include "platform/strings.h"

namespace {

// Narrow walks step by whole characters when the ANSI code page has double-byte characters,
// so that a trail byte equal to "\" or "." is never taken for one.
const char* Step(const char* p) {
    return gLeadByteTable.multiByte ? NextChar(gLeadByteTable, p) : p + 1;
}

char* Step(char* p) { return const_cast<char*>(Step(static_cast<const char*>(p))); }

char* FindIn(const char* text, char c) {
    return gLeadByteTable.multiByte ? FindCharMultiByte(gLeadByteTable, text, c)
                                    : FindChar(text, c);
}

char* FindLastIn(const char* text, char c) {
    return gLeadByteTable.multiByte ? FindLastCharMultiByte(gLeadByteTable, text, c)
                                    : FindLastChar(text, c);
}

bool IsLeadByte(char c) { return gLeadByteTable.lead[static_cast<unsigned char>(c)]; }

char UpperChar(char c) {
    char one[2] = {c, 0};
    UpperText(one);
    return one[0];
}

bool TextsEqual(const char* a, const char* b, bool caseSensitive) {
    return caseSensitive ? TextEquals(a, b) == 0 : CompareNoCase(a, b) == 0;
}

// True when text starts with the whole of prefix.
bool BeginsWith(const char* text, const char* prefix, bool caseSensitive) {
    const size_t length = TextLength(prefix);
    if (length == 0) return true;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == 0) return false;
    }
    return caseSensitive ? TextEqualsMax(text, prefix, length) == 0
                         : CompareNoCaseMax(text, prefix, length) == 0;
}

// One character of the mask against one of the name. Single-byte characters are compared
// after upper-casing unless the match is case-sensitive; double-byte ones byte for byte.
bool SameChar(const char* m, const char* n, bool caseSensitive) {
    const size_t mSize = static_cast<size_t>(Step(m) - m);
    const size_t nSize = static_cast<size_t>(Step(n) - n);
    if (mSize != nSize) return false;
    if (mSize == 2) return m[0] == n[0] && m[1] == n[1];
    if (caseSensitive) return *m == *n;
    return UpperChar(*m) == UpperChar(*n);
}

// A network path begins with two backslashes; forward slashes never make one.
bool IsBackslash(char c) { return c == '\\'; }

}  // namespace

bool WildcardMatch(const char* mask, const char* name, bool caseSensitive) {
    const char* m = mask;
    const char* n = name;
    for (;;) {
        if (*m == 0) return *n == 0;
        if (*m == '*') {
            const char* rest = m + 1;
            if (*rest == 0) return true;
            const char* from = n;
            if (*rest == '.') {
                // "*.*" takes names without any dot too.
                if (rest[1] == '*' && rest[2] == 0) return true;
                const char* dot = FindIn(n, '.');
                // "*." takes names without an extension, and names ending in their only dot.
                if (rest[1] == 0 && (dot == nullptr || dot[1] == 0)) return true;
                if (dot != nullptr) {
                    from = dot;
                    // A plain extension against the name's only extension: one comparison of
                    // the whole texts after the dots.
                    if (!HasWildcards(rest, nullptr) && FindIn(dot + 1, '.') == nullptr) {
                        return TextsEqual(rest + 1, dot + 1, caseSensitive);
                    }
                }
            }
            // The rest of the mask is never tried against the empty end of the name, so "*?"
            // does not match an empty name.
            for (const char* p = from; *p != 0; p = Step(p)) {
                if (WildcardMatch(rest, p, caseSensitive)) return true;
            }
            return false;
        }
        if (*m == '?') {
            if (*n == 0) return false;
            m = Step(m);
            n = Step(n);
            continue;
        }
        if (*n != 0 && SameChar(m, n, caseSensitive)) {
            m = Step(m);
            n = Step(n);
            continue;
        }
        // A trailing "." of the mask matches the end of the name: "abc." takes "abc".
        if (*m == '.' && *n == 0) {
            ++m;
            continue;
        }
        return false;
    }
}

bool NameMatchesMask(const char* mask, const char* name, uint32_t mode) {
    const bool caseSensitive = (mode & MatchCaseSensitive) != 0;
    const uint32_t kind = mode & 0xFFFFu;
    if (kind != MatchNamesOnly) {
        // The mask names the entry itself or a folder above it.
        if (kind != MatchSameFolder && BeginsWith(name, mask, caseSensitive)) {
            const char after = name[TextLength(mask)];
            if (after == 0 || IsPathSeparator(after)) return true;
        }
        char maskFolder[kPathSize];
        char nameFolder[kPathSize];
        FolderPart(mask, maskFolder, sizeof maskFolder);
        FolderPart(name, nameFolder, sizeof nameFolder);
        // A mask that is a folder with its trailing separator.
        if (TextsEqual(mask, nameFolder, caseSensitive)) return true;
        if (kind == MatchPathOrParent || kind == MatchSameFolder) {
            if (!TextsEqual(maskFolder, nameFolder, caseSensitive)) return false;
        } else if (kind == MatchFolderPrefix || kind == MatchFolderPrefixWild) {
            if (HasWildcards(maskFolder, nullptr)) return WildcardMatch(mask, name, caseSensitive);
            if (kind == MatchFolderPrefix || HasWildcards(mask, nullptr)) {
                if (maskFolder[0] != 0 && !BeginsWith(nameFolder, maskFolder, caseSensitive)) {
                    return false;
                }
            } else if (!TextsEqual(maskFolder, nameFolder, caseSensitive)) {
                return false;
            }
        }
    }
    // Names with this prefix are the program's own and are never selected by a name mask,
    // whatever the case rule of the request.
    const char* namePart = NamePart(name);
    if (BeginsWith(namePart, "__zeq_", false)) return false;
    return WildcardMatch(NamePart(mask), namePart, caseSensitive);
}

bool HasWildcards(const char* narrow, const WideChar* wide) {
    if (wide != nullptr && wide[0] != 0) {
        for (const WideChar* w = wide; *w != 0; ++w) {
            if (*w == u'*' || *w == u'?') return true;
        }
        return false;
    }
    if (narrow == nullptr) return false;
    return FindIn(narrow, '*') != nullptr || FindIn(narrow, '?') != nullptr;
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveSpec(const char* text) {
    if (text[0] == 0) return false;
    const char letter = UpperLetter(text[0]);
    return letter >= 'A' && letter <= 'Z' && text[1] == ':';
}

void PathRoot(const char* path, char* out) {
    out[0] = 0;
    if (IsDriveSpec(path)) {
        out[0] = path[0];
        out[1] = ':';
        out[2] = '\\';
        out[3] = 0;
        return;
    }
    if (!IsBackslash(path[0]) || !IsBackslash(path[1])) return;
    const char* serverEnd = FindIn(path + 2, '\\');
    if (serverEnd == nullptr) return;
    const char* shareEnd = FindIn(serverEnd + 1, '\\');
    if (shareEnd == nullptr) {
        CopyTextBounded(out, path, kPathSize);
        return;
    }
    const size_t length = static_cast<size_t>(shareEnd + 1 - path);
    CopyTextBounded(out, path, length + 1 < kPathSize ? length + 1 : kPathSize);
}

char* NamePart(const char* path) {
    const char* after = nullptr;
    for (const char* p = path; *p != 0; p = Step(p)) {
        if (IsPathSeparator(*p)) after = p + 1;
    }
    if (after != nullptr) return const_cast<char*>(after);
    if (path[0] != 0 && !IsLeadByte(path[0]) && path[1] == ':') return const_cast<char*>(path + 2);
    return const_cast<char*>(path);
}

WideChar* NamePartWide(const WideChar* path) {
    for (size_t i = WideLength(path); i > 0; --i) {
        if (path[i - 1] == u'\\' || path[i - 1] == u'/') return const_cast<WideChar*>(path + i);
    }
    if (path[0] != 0 && path[1] == u':') return const_cast<WideChar*>(path + 2);
    return const_cast<WideChar*>(path);
}

char* LastCharacter(const char* text) {
    const char* last = text;
    for (const char* p = text; *p != 0; p = Step(p)) last = p;
    return const_cast<char*>(last);
}

char* ExtensionOf(const char* path) { return FindLastIn(NamePart(path), '.'); }

// The path stays inside its 1024-byte buffer: an extension that does not fit is cut short.
void SetExtension(char* path, const char* extension) {
    char* dot = ExtensionOf(path);
    if (extension == nullptr) {
        if (dot != nullptr) *dot = 0;
        return;
    }
    if (dot == nullptr) {
        dot = path + TextLength(path);
        if (dot - path + 1 >= kPathSize) return;
        dot[0] = '.';
        dot[1] = 0;
    }
    CopyTextBounded(dot + 1, extension, static_cast<size_t>(kPathSize - (dot + 1 - path)));
}

// A path of 1023 characters has no room for the separator and stays as it is.
void AddTrailingSeparator(char* path) {
    const size_t length = TextLength(path);
    if (length == 0 || *LastCharacter(path) == '\\') return;
    if (length + 1 >= static_cast<size_t>(kPathSize)) return;
    path[length] = '\\';
    path[length + 1] = 0;
}

void FolderPart(const char* path, char* out, size_t outSize) {
    if (outSize == 0) return;
    size_t length = static_cast<size_t>(NamePart(path) - path);
    if (length > outSize - 1) length = outSize - 1;
    MoveBytes(out, path, length);
    out[length] = 0;
}

void RemoveNamePart(char* path) {
    char* name = NamePart(path);
    const ptrdiff_t offset = name - path;
    // Step back onto the separator, except where it is the root's own: "C:\" keeps its
    // backslash and "\" stays a single backslash.
    if (offset >= 2 && (path[1] != ':' || offset >= 4)) --name;
    *name = 0;
}

char* ToBackslashes(char* path, char* out, size_t outSize) {
    char* target = path;
    if (out != nullptr && out != path) {
        if (TextLength(path) >= outSize) {
            if (outSize > 0) out[0] = 0;
            return out;
        }
        CopyText(out, path);
        target = out;
    }
    for (char* p = target; *p != 0; p = Step(p)) {
        if (*p == '/') *p = '\\';
    }
    return target;
}

WideChar* ToBackslashesWide(WideChar* source, WideChar* out, size_t outSize) {
    WideChar* target = source;
    if (out != nullptr && out != source) {
        if (WideLength(source) >= outSize) {
            if (outSize > 0) out[0] = 0;
            return out;
        }
        WideCopy(out, source);
        target = out;
    }
    for (WideChar* p = target; *p != 0; ++p) {
        if (*p == u'/') *p = u'\\';
    }
    return target;
}

char* SafeRelativePath(char* path, char* out, bool utf8) {
    char* start = path;
    // Everything up to and including the last parent step inside the path goes, also one
    // that ends the path ("a\..").
    for (char* p = path; *p != 0; p = utf8 ? p + 1 : Step(p)) {
        if (IsPathSeparator(p[0]) && p[1] == '.' && p[2] == '.' &&
            (IsPathSeparator(p[3]) || p[3] == 0)) {
            start = p[3] == 0 ? p + 3 : p + 4;
        }
    }
    // Then drives, network prefixes and leading runs of separators and dots, as often as they
    // come: "C:..\x", "\\srv\share\C:\x" and ".\..\x" all end up as "x".
    while (*start != 0) {
        char* scan = start;
        if (start[1] == ':') {
            scan = start + 2;
        } else if (IsBackslash(start[0]) && IsBackslash(start[1])) {
            // Only a complete "\\server\share\" is a network prefix; anything shorter is left
            // to the separator run below.
            char* serverEnd = FindIn(start + 2, '\\');
            if (serverEnd != nullptr && serverEnd > start + 2) {
                char* shareEnd = FindIn(serverEnd + 1, '\\');
                if (shareEnd != nullptr && shareEnd > serverEnd + 1) scan = shareEnd + 1;
            }
        }
        // Dots alone do not move the position: "..name" is an ordinary name.
        char* position = scan;
        for (char* p = scan; IsPathSeparator(*p) || *p == '.'; ++p) {
            if (IsPathSeparator(*p)) position = p + 1;
        }
        if (position == start) break;
        start = position;
    }
    if (start[0] == '.' && start[1] == '.' && start[2] == 0) start += 2;
    if (out != nullptr) CopyTextBounded(out, start, kPathSize);
    return start;
}

WideChar* WideOrConverted(const char* narrow, const WideChar* wide, WideChar* out) {
    if (wide != nullptr && wide[0] != 0) {
        if (wide != out) {
            size_t i = 0;
            for (; i + 1 < static_cast<size_t>(kPathSize) && wide[i] != 0; ++i) out[i] = wide[i];
            out[i] = 0;
        }
        return out;
    }
    out[0] = 0;
    // A failed conversion may leave a partial, unterminated text behind.
    if (narrow != nullptr && !WideFromAnsi(narrow, out, kPathSize)) out[0] = 0;
    return out;
}
