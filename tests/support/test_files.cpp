// test_files.cpp -- temporary folders and whole-file helpers for the tests, on both systems.
#include "support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
#ifdef _WIN32
// Gives tests temporary folders, whole-file reads and writes, and directory walks, with a Windows
// and a POSIX body where the systems differ. NativeSeparators puts a path into the platform's
// form, and HostPath builds on it for paths that start out as Linux ones. TempDir creates its
// folder on construction and hands it to RemoveTree on destruction. RemoveTree and ListTree both
// rest on Walk, which reports a folder's contents before the folder itself; deletion depends on
// that order.
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif
}  // namespace

// Both kinds of separator are mapped, so on Linux "a\b" becomes "a/b" too, and a backslash cannot
// survive as part of a file name.
std::string NativeSeparators(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '/' || c == '\\') c = kSep;
    }
    return out;
}

std::string HostPath(const std::string& linuxPath) {
#ifdef _WIN32
    if (!linuxPath.empty() && linuxPath[0] == '/') return "Z:" + NativeSeparators(linuxPath);
#endif
    return NativeSeparators(linuxPath);
}

// A folder compiled in wins. Otherwise the environment is read at run time, and without it the
// name is looked up under "fixtures" in the current directory.
std::string FixturePath(const std::string& name) {
#ifdef VELKOR_FIXTURES_DIR
    return HostPath(std::string(VELKOR_FIXTURES_DIR) + "/" + name);
#else
    const char* dir = std::getenv("VELKOR_FIXTURES");
    return HostPath(std::string(dir ? dir : "fixtures") + "/" + name);
#endif
}

TempDir::TempDir() {
#ifdef _WIN32
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static unsigned serial = 0;
    for (;;) {
        char name[MAX_PATH];
        // The process id keeps test programs running side by side apart, and serial does so within
        // one process. GetTempPathA leaves a backslash at the end of base, so the format adds
        // none.
        snprintf(name, sizeof name, "%svtest-%lu-%u", base, GetCurrentProcessId(), serial++);
        // Creation fails on a name that is taken, so a folder left by an earlier run is passed
        // over for the next serial instead of being reused.
        if (CreateDirectoryA(name, nullptr)) {
            path_ = name;
            break;
        }
    }
#else
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vtest-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable copy that ends in a
    // zero byte.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) path_ = buf.data();
#endif
}

TempDir::~TempDir() {
    // path_ stays empty when mkdtemp failed. On Windows an empty path would make Walk search "\*",
    // the root of the current drive.
    if (!path_.empty()) RemoveTree(path_);
}

std::string TempDir::Join(const std::string& relative) const {
    return path_ + kSep + NativeSeparators(relative);
}

bool WriteWholeFile(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the condition so that the file is closed after a short write too. Its
    // result counts because buffered bytes may reach the disk only here.
    return fclose(f) == 0 && ok;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
    return WriteWholeFile(path, Bytes(text.begin(), text.end()));
}

bool ReadWholeFile(const std::string& path, Bytes* data) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    // Cleared only after the open succeeded, so a file that cannot be opened leaves the caller's
    // bytes as they were.
    data->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data->insert(data->end(), chunk, chunk + n);
    fclose(f);
    return true;
}

// A file that cannot be opened and an empty file both give an empty string; use ReadWholeFile to
// tell them apart.
std::string ReadText(const std::string& path) {
    Bytes b;
    if (!ReadWholeFile(path, &b)) return std::string();
    return std::string(b.begin(), b.end());
}

#ifdef _WIN32
bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool IsDirectoryPath(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool MakeDirectories(const std::string& path) {
    std::string p = NativeSeparators(path);
    // Starting at 3 steps over the drive root: "Z:\a\b" creates "Z:\a" at i = 4 and "Z:\a\b" at i
    // = 6.
    for (size_t i = 3; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == kSep) CreateDirectoryA(p.substr(0, i).c_str(), nullptr);
    }
    return IsDirectoryPath(p);
}
static void Walk(const std::string& folder, const std::string& rel,
                 const std::function<void(const std::string&, const std::string&, bool)>& f) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string n = fd.cFileName;
        if (n == "." || n == "..") continue;
        bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        std::string full = folder + "\\" + n, r = rel.empty() ? n : rel + "/" + n;
        // The contents go first, since RemoveTree's callback can remove a folder only once it is
        // empty.
        if (dir) Walk(full, r, f);
        f(full, r, dir);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}
void RemoveTree(const std::string& path) {
    Walk(path, "", [](const std::string& full, const std::string&, bool dir) {
        // DeleteFileA refuses read-only files, so the attribute has to go before the deletion.
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (dir)
            RemoveDirectoryA(full.c_str());
        else
            DeleteFileA(full.c_str());
    });
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
}
#else
bool PathExists(const std::string& path) {
    struct stat st;
    // lstat looks at a link itself, so a dangling link counts as existing, while IsDirectoryPath
    // follows links to their target.
    return lstat(path.c_str(), &st) == 0;
}
bool IsDirectoryPath(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool MakeDirectories(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
    }
    // The mkdir results are ignored because leading folders usually exist already; this check
    // alone decides success.
    return IsDirectoryPath(path);
}
static void Walk(const std::string& folder, const std::string& rel,
                 const std::function<void(const std::string&, const std::string&, bool)>& f) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string full = folder + "/" + n, r = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        // With lstat a link to a folder is not a folder, so Walk does not enter it and RemoveTree
        // unlinks the link without touching its target's contents.
        bool dir = lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (dir) Walk(full, r, f);
        f(full, r, dir);
    }
    closedir(d);
}
void RemoveTree(const std::string& path) {
    Walk(path, "", [](const std::string& full, const std::string&, bool dir) {
        chmod(full.c_str(), 0777);
        if (dir)
            rmdir(full.c_str());
        else
            unlink(full.c_str());
    });
    rmdir(path.c_str());
}
#endif

std::vector<std::string> ListTree(const std::string& folder) {
    std::vector<std::string> out;
    Walk(folder, "", [&](const std::string&, const std::string& rel, bool dir) {
        if (!dir) out.push_back(rel);
    });
    // Directory order is up to the file system, so sorting makes lists comparable. The comparison
    // is by character value: "a-b" comes before "a/b".
    std::sort(out.begin(), out.end());
    return out;
}
