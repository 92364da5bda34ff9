// fs.cpp (posix) -- attributes, deletion, moving, directories, full paths, the current
// directory and the steps of a directory search.
#include "platform/fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/file_backend.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/posix/creation_mask.h"
#include "platform/posix/folder_walk.h"
#include "platform/posix/native_name.h"
#include "platform/strings.h"
#include "platform/thread.h"

// Attributes as this system keeps them:
//   read-only (0x01)  <->  no write bit for anyone. Setting it removes all write bits;
//                          clearing it gives the owner the write bit back.
//   directory (0x10)  <-   the file type; never set or cleared through SetAttributes.
//   archive (0x20)    <-   every entry that is not a directory.
//   hidden and system are not kept: they are never reported and setting them does nothing.

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// The folder SetCurrentDir entered last, held from then on: relative names are walked from it
// rather than from its name, which someone may point elsewhere meanwhile.
int gBaseFolder = AT_FDCWD;

int OpenStep(int folder, const char* step) {
    return openat(folder, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

uint32_t AttributesFromMode(mode_t mode) {
    uint32_t attributes = S_ISDIR(mode) ? kAttrDirectory : kAttrArchive;
    if ((mode & kAnyWrite) == 0) attributes |= kAttrReadOnly;
    return attributes;
}

SystemTime FromTimespec(const struct timespec& t) {
    // 100-ns units since 1601: the UNIX epoch lies 11644473600 seconds later.
    constexpr int64_t kEpochOffset = 116444736000000000LL;
    return static_cast<SystemTime>(static_cast<int64_t>(t.tv_sec) * 10000000LL + t.tv_nsec / 100 +
                                   kEpochOffset);
}

// A running search: the folder being read and the name part of the mask the entries must
// match. dir is null once an exact lookup has delivered its single entry.
struct DirectorySearch {
    DIR* dir;
    char folder[kPathSize];
    char pattern[kPathSize];
};

void FillFromStat(FoundFile& found, const struct stat& info, bool isLink) {
    found.size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    found.attributes = AttributesFromMode(info.st_mode);
    if (isLink) found.attributes |= kAttrReparsePoint;
    found.rawModified = FromTimespec(info.st_mtim);
    found.rawAccessed = FromTimespec(info.st_atim);
    // No creation time is kept; the last status change stands in for it.
    found.rawCreated = FromTimespec(info.st_ctim);
    found.shortName[0] = 0;
}

// What a link leads to, or the dangling link itself; isLink tells that the entry is a link.
bool StatEntry(const char* path, struct stat* info, bool* isLink) {
    struct stat own;
    if (lstat(path, &own) != 0) return false;
    *isLink = S_ISLNK(own.st_mode);
    if (!*isLink || stat(path, info) != 0) *info = own;
    return true;
}

// The full name: the mask's folder part as given, then the entry's name.
void FillName(FoundFile& found, const char* maskText, const char* entry) {
    size_t folderLength = static_cast<size_t>(NamePart(maskText) - maskText);
    CopyBytes(found.name, maskText, folderLength);
    CopyTextBounded(found.name + folderLength, entry, kPathSize - folderLength);
    if (!WideFromAnsi(found.name, found.wideName, kPathSize)) found.wideName[0] = 0;
}

void NoteSearchFailure(FoundFile& found, int error) {
    if (error != ENOENT && error != ENOTDIR) found.searchError = true;
}

bool ReadMatchingEntry(DirectorySearch& search, const char* maskText, FoundFile& found) {
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(search.dir);
        if (entry == nullptr) {
            if (errno != 0) found.searchError = true;
            return false;
        }
        if (!WildcardMatch(search.pattern, entry->d_name, false)) continue;
        char path[kPathSize];
        int length = snprintf(path, sizeof path, "%s/%s", search.folder, entry->d_name);
        struct stat info;
        bool isLink = false;
        if (length >= kPathSize || !StatEntry(path, &info, &isLink)) continue;
        FillName(found, maskText, entry->d_name);
        FillFromStat(found, info, isLink);
        return true;
    }
}

bool StartSearch(const char* maskText, intptr_t* handle, FoundFile& found) {
    const char* pattern = NamePart(maskText);
    if (pattern[0] == 0) return false;
    DirectorySearch* search = static_cast<DirectorySearch*>(HeapAllocate(sizeof(DirectorySearch)));
    if (search == nullptr) {
        found.searchError = true;
        return false;
    }
    char folderText[kPathSize];
    FolderPart(maskText, folderText, kPathSize);
    NativeName(folderText[0] != 0 ? folderText : ".", nullptr, search->folder);
    CopyTextBounded(search->pattern, pattern, kPathSize);
    search->dir = nullptr;

    if (!HasWildcards(pattern, nullptr)) {
        // One exact name: look at it directly rather than matching a listing.
        char path[kPathSize];
        NativeName(maskText, nullptr, path);
        struct stat info;
        bool isLink = false;
        if (!StatEntry(path, &info, &isLink)) {
            NoteSearchFailure(found, errno);
            HeapRelease(search);
            return false;
        }
        FillName(found, maskText, pattern);
        FillFromStat(found, info, isLink);
        *handle = reinterpret_cast<intptr_t>(search);
        return true;
    }

    search->dir = opendir(search->folder);
    if (search->dir == nullptr) {
        NoteSearchFailure(found, errno);
        HeapRelease(search);
        return false;
    }
    *handle = reinterpret_cast<intptr_t>(search);
    return ReadMatchingEntry(*search, maskText, found);
}

}  // namespace

namespace {

// Bumped whenever SetCurrentDir takes another base folder.
uint32_t gBaseGeneration = 1;

constexpr int kKeptSteps = 16;

// The folders the last walk on this thread went through, from the base folder down, each with
// the identity it had when it was opened. A descriptor stays with its folder when the folder is
// moved or replaced, so a kept one serves again only once its name, looked up without following
// a link in the folder before it, still leads to that same folder: one status call a step in
// place of an open and a close. The identity cannot pass to another folder meanwhile, as a
// folder held open keeps its inode.
struct KeptFolders {
    uint32_t generation;  // of the base folder the first step was looked up in
    int depth;
    bool inUse;  // a live walk stands on one of them: others only read them meanwhile
    bool watched;
    bool sized;
    int room;  // steps this thread may keep
    int fd[kKeptSteps];
    dev_t device[kKeptSteps];
    ino_t inode[kKeptSteps];
    uint16_t start[kKeptSteps];
    uint16_t length[kKeptSteps];
    char names[kPathSize];
};

__thread KeptFolders tKept;
pthread_key_t gKeptKey;
pthread_once_t gKeptOnce = PTHREAD_ONCE_INIT;

void DropKept(KeptFolders& kept, int from) {
    const int error = errno;
    while (kept.depth > from) close(kept.fd[--kept.depth]);
    errno = error;
}

void DropAtExit(void* kept) { DropKept(*static_cast<KeptFolders*>(kept), 0); }

void MakeKeptKey() {
    if (pthread_key_create(&gKeptKey, DropAtExit) != 0) gKeptKey = static_cast<pthread_key_t>(-1);
}

// The thread's folders are closed when it ends.
bool WatchKept(KeptFolders& kept) {
    if (!kept.watched) {
        pthread_once(&gKeptOnce, MakeKeptKey);
        kept.watched =
            gKeptKey != static_cast<pthread_key_t>(-1) && pthread_setspecific(gKeptKey, &kept) == 0;
    }
    return kept.watched;
}

bool StillLeadsThere(const KeptFolders& kept, int at, int parent, const char* step, size_t length) {
    struct stat info;
    return kept.length[at] == length && memcmp(kept.names + kept.start[at], step, length) == 0 &&
           fstatat(parent, step, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           info.st_ino == kept.inode[at] && info.st_dev == kept.device[at];
}

// Keeps a folder just opened as the next step; false leaves it with the caller. Each thread keeps
// a 64th of the open-file limit at most, far below what the extraction's own files may take.
bool Keep(KeptFolders& kept, int fd, const char* step, size_t length) {
    if (!kept.sized) {
        const int share = OpenFileLimit() / 64;
        kept.room = share < kKeptSteps ? share : kKeptSteps;
        kept.sized = true;
    }
    const int at = kept.depth;
    const size_t start = at == 0 ? 0 : kept.start[at - 1] + kept.length[at - 1];
    struct stat info;
    if (at >= kept.room || start + length > sizeof kept.names || !WatchKept(kept) ||
        fstat(fd, &info) != 0)
        return false;
    CopyBytes(kept.names + start, step, length);
    kept.fd[at] = fd;
    kept.device[at] = info.st_dev;
    kept.inode[at] = info.st_ino;
    kept.start[at] = static_cast<uint16_t>(start);
    kept.length[at] = static_cast<uint16_t>(length);
    kept.depth = at + 1;
    return true;
}

}  // namespace

int BaseFolder() { return gBaseFolder; }

WalkedName::WalkedName(const char* name, const WideChar* wideName)
    : ok(false), folder(AT_FDCWD), last("."), owned_(false), pins_(false) {
    NativeName(name, wideName, path_);
    size_t length = TextLength(path_);
    while (length > 1 && path_[length - 1] == '/') path_[--length] = 0;
    if (path_[0] == '/') {
        last = path_;
        ok = true;
        return;
    }
    KeptFolders& kept = tKept;
    // A walk made while another on this thread stands on the kept folders reads them only.
    const bool mayChange = !kept.inUse;
    const uint32_t generation = __atomic_load_n(&gBaseGeneration, __ATOMIC_ACQUIRE);
    if (mayChange && kept.generation != generation) {
        DropKept(kept, 0);
        kept.generation = generation;
    }
    bool following = kept.generation == generation;  // the steps so far were all kept ones
    int reached = 0;
    folder = gBaseFolder;
    char* step = path_;
    for (;;) {
        char* end = step;
        while (*end != 0 && *end != '/') ++end;
        if (*end == 0) break;
        *end = 0;
        const size_t stepLength = static_cast<size_t>(end - step);
        step = end + 1;
        // Empty and "." steps stay where the walk is.
        if (stepLength == 0 || (stepLength == 1 && end[-1] == '.')) continue;
        const char* text = end - stepLength;
        if (following && reached < kept.depth &&
            StillLeadsThere(kept, reached, folder, text, stepLength)) {
            folder = kept.fd[reached++];
            continue;
        }
        if (following && mayChange) DropKept(kept, reached);
        following = false;
        const int next = OpenStep(folder, text);
        if (owned_) close(folder);
        if (next < 0) {
            owned_ = false;
            folder = -1;
            return;
        }
        folder = next;
        if (mayChange && !owned_ && kept.depth == reached && Keep(kept, next, text, stepLength)) {
            ++reached;
            continue;
        }
        owned_ = true;
    }
    if (step[0] != 0) last = step;
    pins_ = !owned_ && reached > 0 && mayChange;
    if (pins_) kept.inUse = true;
    ok = true;
}

WalkedName::~WalkedName() {
    if (pins_) tKept.inUse = false;
    if (owned_) {
        const int error = errno;
        close(folder);
        errno = error;
    }
}

uint32_t GetAttributes(const char* name, const WideChar* wideName) {
    char path[kPathSize];
    NativeName(name, wideName, path);
    struct stat info;
    if (stat(path, &info) != 0) return kInvalidAttributes;
    return AttributesFromMode(info.st_mode);
}

namespace {

// The entry's own status (a link's, not its target's) in the walked folder.
bool StatAt(const WalkedName& at, struct stat* info) {
    return at.ok && fstatat(at.folder, at.last, info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Changes the mode of the entry the walk reached, never of what a link there leads to: through
// a descriptor of the entry itself, or where it cannot be opened for reading, through the call
// that refuses a link.
bool ModeAt(const WalkedName& at, mode_t mode) {
    const int fd =
        openat(at.folder, at.last, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        const bool changed = fchmod(fd, mode) == 0;
        close(fd);
        return changed;
    }
    return errno != ELOOP && fchmodat(at.folder, at.last, mode, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool SetAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
    WalkedName at(name, wideName);
    // A link is left as it is, and so is what it leads to.
    struct stat info;
    if (!StatAt(at, &info)) return false;
    if (S_ISLNK(info.st_mode)) return true;
    mode_t mode = info.st_mode & 07777;
    if ((attributes & kAttrReadOnly) != 0)
        mode &= ~kAnyWrite;
    else if ((mode & kAnyWrite) == 0)
        mode |= S_IWUSR;
    if (mode == (info.st_mode & 07777)) return true;
    return ModeAt(at, mode);
}

bool SetPermissions(const char* name, const WideChar* wideName, uint32_t mode) {
    WalkedName at(name, wideName);
    struct stat info;
    if (!StatAt(at, &info) || S_ISLNK(info.st_mode)) return false;
    return ModeAt(at, static_cast<mode_t>(mode & 0777) & ~CreationMask());
}

bool HasOtherLinks(const char* name, const WideChar* wideName) {
    WalkedName at(name, wideName);
    struct stat info;
    return StatAt(at, &info) && !S_ISDIR(info.st_mode) && info.st_nlink > 1;
}

bool DeleteFileByName(const char* name, const WideChar* wideName) {
    WalkedName at(name, wideName);
    if (!at.ok) return false;
    // A read-only file is protected from deletion as it is on the other system, so that its
    // attributes have to be cleared first on both.
    struct stat info;
    if (StatAt(at, &info) && S_ISREG(info.st_mode) && (info.st_mode & kAnyWrite) == 0) {
        errno = EACCES;
        return false;
    }
    return unlinkat(at.folder, at.last, 0) == 0;
}

bool MoveFileReplacing(const char* from, const WideChar* fromWide, const char* to,
                       const WideChar* toWide) {
    WalkedName source(from, fromWide);
    WalkedName target(to, toWide);
    return source.ok && target.ok &&
           renameat(source.folder, source.last, target.folder, target.last) == 0;
}

void FullPathName(const char* path, char* out) {
    char native[kPathSize];
    NativeName(path, nullptr, native);
    char joined[2 * kPathSize];
    if (native[0] == '/') {
        CopyTextBounded(joined, native, sizeof joined);
    } else {
        char current[kPathSize];
        if (getcwd(current, sizeof current) == nullptr ||
            snprintf(joined, sizeof joined, "%s/%s", current, native) >=
                static_cast<int>(sizeof joined)) {
            if (out != path) CopyTextBounded(out, path, kPathSize);
            return;
        }
    }
    // Drop empty and "." steps, let ".." take back the step before it; a trailing separator
    // stays, as the other system keeps it.
    char full[2 * kPathSize + 2];
    size_t length = 0;
    const char* at = joined;
    while (*at != 0) {
        while (*at == '/') ++at;
        const char* end = at;
        while (*end != 0 && *end != '/') ++end;
        size_t step = static_cast<size_t>(end - at);
        bool skip = step == 0 || (step == 1 && at[0] == '.');
        if (step == 2 && at[0] == '.' && at[1] == '.') {
            while (length > 0 && full[length - 1] != '/') --length;
            if (length > 0) --length;
        } else if (!skip) {
            full[length++] = '/';
            CopyBytes(full + length, at, step);
            length += step;
        }
        at = end;
    }
    size_t inputLength = TextLength(native);
    bool trailing = inputLength > 0 && native[inputLength - 1] == '/';
    if (length == 0 || trailing) full[length++] = '/';
    full[length] = 0;
    if (length >= static_cast<size_t>(kPathSize)) {
        if (out != path) CopyTextBounded(out, path, kPathSize);
        return;
    }
    CopyTextBounded(out, full, kPathSize);
}

bool SysCreateDirectory(const char* name, const WideChar* wideName) {
    WalkedName at(name, wideName);
    return at.ok && mkdirat(at.folder, at.last, 0777) == 0;
}

bool SysRemoveDirectory(const char* name, const WideChar* wideName) {
    WalkedName at(name, wideName);
    return at.ok && unlinkat(at.folder, at.last, AT_REMOVEDIR) == 0;
}

bool RemoveLinkEntry(const char* name, const WideChar* wideName, bool) {
    WalkedName at(name, wideName);
    // unlink removes a link itself, also one that leads to a folder; anything else stays.
    struct stat info;
    if (!StatAt(at, &info) || !S_ISLNK(info.st_mode)) return false;
    return unlinkat(at.folder, at.last, 0) == 0;
}

LinkOutcome ReplaceWithSymbolicLink(const char* name, const WideChar* wideName,
                                    const char* target) {
    char path[kPathSize];
    NativeName(name, wideName, path);
    WalkedName at(name, wideName);
    struct stat info;
    if (!StatAt(at, &info) || !S_ISREG(info.st_mode)) return LinkOutcome::NotMade;
    // The plain file waits under a name of its own until the link has shown where it leads;
    // every step stays in the folder the walk holds.
    char kept[kPathSize + 16];
    char made[kPathSize + 16];
    snprintf(kept, sizeof kept, "%s.~link", at.last);
    snprintf(made, sizeof made, "%s.~new", at.last);
    const int folder = at.folder;
    if (TextLength(path) + 6 >= static_cast<size_t>(kPathSize) ||
        symlinkat(target, folder, made) != 0)
        return LinkOutcome::NotMade;
    if (renameat(folder, at.last, folder, kept) != 0) {
        unlinkat(folder, made, 0);
        return LinkOutcome::NotMade;
    }
    const bool placed = renameat(folder, made, folder, at.last) == 0;
    if (placed && StaysInsideCurrentDir(path, nullptr)) {
        unlinkat(folder, kept, 0);
        return LinkOutcome::Made;
    }
    unlinkat(folder, made, 0);
    // rename replaces a link that leads outside, never what it leads to.
    renameat(folder, kept, folder, at.last);
    return placed ? LinkOutcome::LeadsOutside : LinkOutcome::NotMade;
}

bool SysIsPlainRelativeName(const char* name, const WideChar* wideName) {
    char path[kPathSize];
    NativeName(name, wideName, path);
    if (path[0] == 0 || path[0] == '/') return false;
    for (const char* step = path;;) {
        const char* end = step;
        while (*end != 0 && *end != '/') ++end;
        const size_t length = static_cast<size_t>(end - step);
        if (length == 0 || (step[0] == '.' && (length == 1 || (length == 2 && step[1] == '.'))))
            return false;
        if (*end == 0) return true;
        step = end + 1;
    }
}

bool StaysInsideCurrentDir(const char* name, const WideChar* wideName) {
    return StaysInsideFolder(name, wideName, ".");
}

bool StaysInsideFolder(const char* name, const WideChar* wideName, const char* folder) {
    char path[kPathSize];
    NativeName(name, wideName, path);
    // A parent step leads out wherever it stands: the steps before it need not exist.
    for (const char* p = path; *p != 0; ++p) {
        if ((p == path || p[-1] == '/') && p[0] == '.' && p[1] == '.' && (p[2] == '/' || p[2] == 0))
            return false;
    }
    // The longest prefix of the name that exists as an entry, a dangling link included.
    size_t length = TextLength(path);
    struct stat info;
    while (length > 0) {
        path[length] = 0;
        if (lstat(path, &info) == 0) break;
        while (length > 0 && path[length - 1] != '/') --length;
        while (length > 0 && path[length - 1] == '/') --length;
    }
    if (length == 0) return path[0] != '/';
    // A relative name whose every existing step is a real entry, no link, stays in the current
    // folder; only a link needs resolving.
    if (folder[0] == '.' && folder[1] == 0 && path[0] != '/' && !S_ISLNK(info.st_mode)) {
        bool linked = false;
        for (size_t at = length; at > 0 && !linked; --at) {
            if (path[at - 1] != '/' || at == 1 || path[at - 2] == '/') continue;
            path[at - 1] = 0;
            linked = lstat(path, &info) != 0 || S_ISLNK(info.st_mode);
            path[at - 1] = '/';
        }
        if (!linked) return true;
    }
    char baseName[kPathSize];
    NativeName(folder, nullptr, baseName);
    char base[PATH_MAX];
    if (realpath(baseName, base) == nullptr) return false;
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) return false;
    size_t baseLength = strlen(base);
    if (baseLength == 1) return true;  // the destination is the root itself
    return strncmp(resolved, base, baseLength) == 0 &&
           (resolved[baseLength] == 0 || resolved[baseLength] == '/');
}

bool FolderHandle::Hold(const char* name) {
    Release();
    char native[kPathSize];
    NativeName(name, nullptr, native);
    const int fd = open(native, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    native_ = fd;
    return true;
}

bool FolderHandle::IsCurrentDir() const {
    struct stat held, current;
    return native_ != -1 && fstat(static_cast<int>(native_), &held) == 0 &&
           fstat(gBaseFolder == AT_FDCWD ? -1 : gBaseFolder, &current) == 0 &&
           held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

void FolderHandle::Release() {
    if (native_ != -1) close(static_cast<int>(native_));
    native_ = -1;
}

bool GetCurrentDir(char* out, uint32_t size) { return getcwd(out, size) != nullptr; }

bool SetCurrentDir(const char* path) {
    char native[kPathSize];
    NativeName(path, nullptr, native);
    // The folder is opened once, its last step not through a link, and entered by that
    // descriptor, which then stays the base of every walk.
    const int folder = open(native, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 || fchdir(folder) != 0) {
        if (folder >= 0) close(folder);
        return false;
    }
    if (gBaseFolder != AT_FDCWD) close(gBaseFolder);
    gBaseFolder = folder;
    // Every thread lets go of the folders it kept under the old base at its next walk; this one
    // at once.
    __atomic_add_fetch(&gBaseGeneration, 1, __ATOMIC_RELEASE);
    if (!tKept.inUse) DropKept(tKept, 0);
    return true;
}

bool SysSearchStep(const char* mask, const WideChar* wideMask, intptr_t* handle, FoundFile& found) {
    char maskText[kPathSize];
    if (UseWideCall(wideMask)) {
        if (!AnsiFromWide(wideMask, maskText, kPathSize)) maskText[0] = 0;
    } else {
        CopyTextBounded(maskText, mask != nullptr ? mask : "", kPathSize);
    }
    if (*handle == -1) return StartSearch(maskText, handle, found);
    DirectorySearch* search = reinterpret_cast<DirectorySearch*>(*handle);
    if (search->dir == nullptr) return false;
    return ReadMatchingEntry(*search, maskText, found);
}

void SysCloseSearch(intptr_t handle) {
    DirectorySearch* search = reinterpret_cast<DirectorySearch*>(handle);
    if (search->dir != nullptr) closedir(search->dir);
    HeapRelease(search);
}
