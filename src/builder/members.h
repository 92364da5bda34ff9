// members.h -- the members of the archive to build: the files and folders below the sources,
// their names inside the archive, their times, modes and sizes, in one fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Member {
    std::string name;    // inside the archive: UTF-8, "/" separators, a folder ends in "/"
    std::string source;  // the file or folder on disk
    bool isFolder = false;
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970, already clamped
    uint32_t mode = 0;     // file type and permission bits, as the external attributes keep them
    // A link kept as a link member: its data are the target as written, its mode S_IFLNK.
    bool isLink = false;
    std::string linkTarget;
};

struct CollectRequest {
    std::vector<std::string> sources;
    std::string prefix;                  // put in front of every name ("" for none)
    std::vector<std::string> excludes;   // globs
    std::vector<std::string> skipPaths;  // absolute paths never taken (the output and its volumes)
    bool clampTimes = false;             // SOURCE_DATE_EPOCH is set
    int64_t latestTime = 0;              // its value
    // Links that lead to something inside the same source folder become link members (as
    // zip -y keeps them); every other link is followed.
    bool keepLinks = false;
    // The installer is for a system whose names ignore case: names that differ only in case
    // would land on one file, and are refused.
    bool namesIgnoreCase = false;
    // ... and holds no name with a step that ends in a dot or a blank, or that is a device
    // (CON, NUL, COM1, LPT1.txt ...): such names are warned about, one line each.
    bool windowsNames = false;
};

// Every member, sorted by name. A folder's contents are named relative to that folder; a file
// given as a source is named by its own name. Links that lead to nothing are left out, with one
// warning for all of them. False with *error on an unreadable source, a name that is not UTF-8
// or a name that two sources give.
bool CollectMembers(const CollectRequest& request, std::vector<Member>* members,
                    std::vector<std::string>* warnings, std::string* error);
// Leaves out the folder entries the installer does not need: a folder that holds a member is
// made when that member is written, with the mode the installer gives the folders it makes
// (0755 under the usual umask) and the time its contents give it. An empty folder keeps its
// entry, and so does one with another mode or a time older than the newest of what it holds
// by more than the archive's two seconds (a time of its own, set after its contents were).
// Returns how many were left out.
size_t LeaveOutBareFolders(std::vector<Member>* members);
// Whether a name inside the archive is taken by an exclude glob: a glob without "/" is matched
// against each part of the name, one with "/" against the whole name (its "*" crosses "/").
bool IsExcluded(const std::string& name, const std::vector<std::string>& excludes);
// Whether a link at relative (a name below a source folder, "/" separators) whose target is
// target stays below that folder: a relative target whose steps never climb above it.
bool LinkStaysInside(const std::string& relative, const std::string& target);
// The SOURCE_DATE_EPOCH convention: false with *error when the variable is set but not a
// whole number of seconds.
bool ReadSourceDateEpoch(bool* present, int64_t* value, std::string* error);
// UTF-8 as the archive's flag promises it: no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool IsValidUtf8(const std::string& text);
// A UTF-8 name with every character case-folded (its lower case of its upper case, so that
// "ß", "ẞ", "ς", "Σ" and "σ" fold together; the Turkish dotted and dotless I stay themselves):
// two names with one key are one name where names ignore case.
std::string CaseFoldKey(const std::string& name);
// Why Windows cannot hold the name as it is (empty when it can): a step that ends in a dot or a
// blank, a step that names a device, a character Windows refuses in a name.
std::string WindowsNameProblem(const std::string& name);
bool IsAsciiText(const std::string& text);
