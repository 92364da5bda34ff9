// source_tree.cpp -- the fixture tree's manifest and UTF-8 path inspection for the tests.
#include "support/source_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

std::vector<TreeEntry> ReadTreeManifest() {
    std::vector<TreeEntry> rows;
    std::istringstream in(ReadText(FixturePath("tools/tree.manifest")));
    std::string line;
    while (std::getline(in, line)) {
        // kind TAB size TAB modified TAB path
        size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        // All three need the check: after a failed find, the next search starts at npos + 1, which
        // is 0. With a single tab, b is npos and c finds that first tab again.
        if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
        TreeEntry e;
        e.isFolder = line[0] == 'D';
        // For "F", "12", "1000" and "x" the tabs stand at 1, 4 and 9, so the size is the 2
        // characters from 2 and the time the 4 from 5.
        e.size = std::strtoull(line.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
        e.modified = std::strtoll(line.substr(b + 1, c - b - 1).c_str(), nullptr, 10);
        e.path = line.substr(c + 1);
        rows.push_back(e);
    }
    // Sorted by path so that callers get an order that does not depend on the manifest's lines.
    std::sort(rows.begin(), rows.end(),
              [](const TreeEntry& x, const TreeEntry& y) { return x.path < y.path; });
    return rows;
}

// Unlike ReadTreeManifest, this keeps the order of the lines. Lines with fewer than two tabs are
// skipped.
std::vector<ArchivedMember> ReadMemberList(const std::string& archive) {
    std::vector<ArchivedMember> members;
    std::istringstream in(ReadText(FixturePath("tools/" + archive + ".members")));
    std::string line;
    while (std::getline(in, line)) {
        // method TAB flags TAB name
        size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        ArchivedMember m;
        m.method = static_cast<uint16_t>(std::strtoul(line.substr(0, a).c_str(), nullptr, 10));
        m.flags =
            static_cast<uint16_t>(std::strtoul(line.substr(a + 1, b - a - 1).c_str(), nullptr, 10));
        m.name = line.substr(b + 1);
        members.push_back(m);
    }
    return members;
}

std::string SourceTreePath(const std::string& relative) {
    return FixturePath("tools/tree/" + relative);
}

bool IsAscii(const std::string& text) {
    // Read as unsigned char because a plain char may be signed, and then a byte such as 0xC3 would
    // be negative and pass as ASCII.
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

#ifdef _WIN32
static std::wstring Wide(const std::string& utf8) {
    // A length of -1 makes the count include the terminator: "ab" gives 3, and the resize below
    // brings the string back to 2.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

PathInfo InspectPath(const std::string& path) {
    PathInfo info;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return info;
    info.exists = true;
    info.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // The time comes in two 32-bit halves. The high one is widened before the shift, or its bits
    // would be lost.
    uint64_t t =
        (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // 100-ns units since 1601 to seconds since 1970.
    info.modified = int64_t(t / 10000000) - 11644473600LL;
    return info;
}

bool ReadPathBytes(const std::string& path, Bytes* data) {
    FILE* f = _wfopen(Wide(path).c_str(), L"rb");
    if (!f) return false;
    // Emptied only once the file is open, so a failed open leaves the caller's data as it was.
    data->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data->insert(data->end(), chunk, chunk + n);
    fclose(f);
    return true;
}
#else
PathInfo InspectPath(const std::string& path) {
    PathInfo info;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return info;
    info.exists = true;
    info.isFolder = S_ISDIR(st.st_mode);
    // Only the owner's write bit counts; group and other permissions are ignored.
    info.readOnly = (st.st_mode & S_IWUSR) == 0;
    info.modified = st.st_mtime;
    return info;
}

bool ReadPathBytes(const std::string& path, Bytes* data) { return ReadWholeFile(path, data); }
#endif

// Date 0x5A21 splits into 45, 1 and 1: tm_year 125 (counted from 1900), tm_mon 0 (counted from 0)
// and day 1. Seconds are stored halved, so 5 means 10.
int64_t LocalDosTimeToUnix(uint16_t dosDate, uint16_t dosTime) {
    std::tm t = {};
    t.tm_year = (dosDate >> 9) + 80;
    t.tm_mon = ((dosDate >> 5) & 15) - 1;
    t.tm_mday = dosDate & 31;
    t.tm_hour = dosTime >> 11;
    t.tm_min = (dosTime >> 5) & 63;
    t.tm_sec = (dosTime & 31) * 2;
    // Lets mktime decide from the local zone whether summer time applied; a fixed 0 would shift
    // summer times by the zone's offset.
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}
