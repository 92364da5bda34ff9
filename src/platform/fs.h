// fs.h -- file-system operations on names: attributes, deletion, directory creation, full
// paths, the current directory, and the directory search.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/filetime.h"

constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
// A link, junction or other reparse point: reported for the entry itself by the search (the
// other attributes may be those of what it leads to).
constexpr uint32_t kAttrReparsePoint = 0x400;

bool FileExists(const char* name, const WideChar* wideName);
uint32_t GetAttributes(const char* name, const WideChar* wideName);
// The read, write and run bits of mode for a folder or file, never set-user-id, set-group-id
// or sticky, less the umask; nothing for a link, and nothing on Windows.
bool SetPermissions(const char* name, const WideChar* wideName, uint32_t mode);
// POSIX changes nothing for a link, so that what it leads to keeps its modes. On Windows the
// call may reach a link's target: callers make sure first that the name stays inside the
// destination (StaysInsideCurrentDir).
bool SetAttributes(const char* name, const WideChar* wideName, uint32_t attributes);
bool ClearAttributes(const char* name, const WideChar* wideName);
bool IsDirectoryAttributes(uint32_t attributes);
bool HasNoProtection(uint32_t attributes);
// Whether the file at name is one of several names of the same file (a hard link), so that a
// change to its attributes or mode would reach the other names too. False for a folder.
bool HasOtherLinks(const char* name, const WideChar* wideName);
bool DeleteFileByName(const char* name, const WideChar* wideName);
// Moves a file onto another name, replacing a file that is there (MoveFileEx with
// MOVEFILE_REPLACE_EXISTING; rename on POSIX).
bool MoveFileReplacing(const char* from, const WideChar* fromWide, const char* to,
                       const WideChar* toWide);
void FullPathName(const char* path, char* out);
// 0 created; 2 a parent is missing; 1 any other failure, an existing directory included.
int CreateDir(const char* name, const WideChar* wideName, bool setAttributes, uint32_t attributes);
bool CreatePath(const char* name, const WideChar* wideName, bool onlyParents);
// Whether name stays inside the current directory (the destination while members are written
// and Delete runs) once every link, junction or other reparse point among the steps that exist
// is followed. Steps that do not exist yet stay inside: they are made as plain folders and
// files. A link whose target cannot be resolved (dangling, a loop) leads outside.
bool StaysInsideCurrentDir(const char* name, const WideChar* wideName);
// The same below folder instead of the current directory.
bool StaysInsideFolder(const char* name, const WideChar* wideName, const char* folder);
// Whether a new file can be created at name, a name relative to the current directory, without
// a look-up at the name itself: the folders on the way stay inside (StaysInsideCurrentDir), and
// every step is one the system takes as it is spelt (no device, no parent step, nothing the
// system cuts off), so that the creation of a new file, which fails on whatever stands at the
// name, a link included, cannot lead outside either. False is no verdict: such a name takes
// StaysInsideCurrentDir.
bool NewFileStaysInside(const char* name, const WideChar* wideName);
// What a tree's removal tells its caller about entries that stayed; either call may be null.
// The names are as the walk reached them, relative where the folder's name was.
struct RemovalNotes {
    void* context;
    // An entry that would not go (a file in use, or a folder that still holds something), met
    // deepest first, so that what is inside a folder comes before the folder itself.
    void (*cannotDelete)(void* context, const char* name, bool isFolder);
    // A protected file with other names (hard links) that share its protection: left as it is.
    void (*keptShared)(void* context, const char* name);
};
// Deletes a folder with everything in it without following a link inside it: a link or
// junction found there is removed as the entry it is. At every level the protection
// attributes of each entry are cleared before it is removed, a folder's before what it holds,
// except for a file with other names, which stays as it is. notes, when given, hears of what
// stayed. False when something stayed.
bool RemoveTreeNoFollow(const char* name, const WideChar* wideName,
                        const RemovalNotes* notes = nullptr);
// Replaces the plain file name with a symbolic link to target, which then stays only when it
// leads inside the current directory; otherwise the plain file is put back (LeadsOutside).
// NotMade when no link could be made (always on Windows, which makes none).
enum class LinkOutcome { Made, LeadsOutside, NotMade };
LinkOutcome ReplaceWithSymbolicLink(const char* name, const WideChar* wideName, const char* target);
// Removes a link, a junction or another reparse point itself, never what it leads to. False,
// with nothing removed, for an entry that the system does not show as one (Wine's view of a
// POSIX link, whose removal through the Windows calls would reach its target).
bool RemoveLinkEntry(const char* name, const WideChar* wideName, bool isDirectory);
// A folder held open from the moment it is made or checked, so that the run can tell whether a
// name or the current directory is still that folder. Opened without following a link or
// junction at its last step; on Windows held without delete sharing, so that nobody can rename
// or remove it while it is held (the holder releases it before removing it).
class FolderHandle {
  public:
    // Kept in a global, it has no destructor: its holder releases it.
    FolderHandle() = default;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool Hold(const char* name);
    bool Held() const { return native_ != -1; }
    // Whether the current directory is the folder held.
    bool IsCurrentDir() const;
    void Release();

  private:
    intptr_t native_ = -1;
};
bool GetCurrentDir(char* out, uint32_t size);
bool SetCurrentDir(const char* path);

struct FoundFile {
    char name[kPathSize];
    WideChar wideName[kPathSize];
    uint64_t size;
    uint32_t attributes;
    uint32_t dosDateTime;
    bool isDirectory;
    TimeRecord modifiedTime;
    TimeRecord creationTime;
    TimeRecord accessTime;
    char shortName[kPathSize];
    SystemTime rawCreated;
    SystemTime rawAccessed;
    SystemTime rawModified;
    bool searchError;
};

class FileSearch {
  public:
    FileSearch();
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    void SetMask(const char* mask);
    bool Next(FoundFile& found);

    char mask[kPathSize];
    WideChar wideMask[kPathSize];
    bool first;
    intptr_t findHandle;  // the backend's search handle; -1 when none
};

bool FindFile(const char* name, const WideChar* wideName, FoundFile& found);
