// source_tree.h -- the source tree the fixture tools archived, as its manifest lists it, and
// looking at extracted files by UTF-8 path on both systems.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_files.h"

struct TreeEntry {
    bool isFolder;
    uint64_t size;
    int64_t modified;  // seconds since 1970 UTC
    std::string path;  // relative, "/" separators, UTF-8
};

// The rows of tools/tree.manifest, sorted by path; empty when the fixtures are missing.
std::vector<TreeEntry> ReadTreeManifest();
struct ArchivedMember {
    uint16_t method;
    uint16_t flags;
    std::string name;  // as stored, "/" separators, folders end in "/"
};

// The members of one of the tools' archives as Python's zipfile listed them
// (tools/<archive>.members).
std::vector<ArchivedMember> ReadMemberList(const std::string& archive);
// The source copy of a tree file, for comparing bytes.
std::string SourceTreePath(const std::string& relative);

struct PathInfo {
    bool exists = false;
    bool isFolder = false;
    bool readOnly = false;
    int64_t modified = 0;  // seconds since 1970 UTC
};

// path is UTF-8; on Windows it is opened through the wide functions, so names outside the
// ANSI code page work too.
PathInfo InspectPath(const std::string& path);
bool ReadPathBytes(const std::string& path, Bytes* data);
bool IsAscii(const std::string& text);
// A DOS date and time taken as local time, in seconds since 1970 UTC.
int64_t LocalDosTimeToUnix(uint16_t dosDate, uint16_t dosTime);
