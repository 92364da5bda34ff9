// test_files.h -- temporary folders, whole-file reads and writes, and paths that work for the
// Windows test binaries under Wine as well as for the Linux ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh, empty folder that is removed with everything in it when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder's path in the program's own form (backslashes on Windows), no trailing
    // separator; Join appends a relative name with the native separator.
    const std::string& path() const { return path_; }
    std::string Join(const std::string& relative) const;

  private:
    std::string path_;
};

bool WriteWholeFile(const std::string& path, const Bytes& data);
bool WriteWholeFile(const std::string& path, const std::string& text);
bool ReadWholeFile(const std::string& path, Bytes* data);
std::string ReadText(const std::string& path);
bool PathExists(const std::string& path);
bool IsDirectoryPath(const std::string& path);
bool MakeDirectories(const std::string& path);
void RemoveTree(const std::string& path);
// Every file below a folder, as relative paths with "/" separators, sorted.
std::vector<std::string> ListTree(const std::string& folder);

// A Linux path (as CMake hands it over) in the form this binary's file functions take: on
// Windows under Wine "/a/b" becomes "Z:\a\b".
std::string HostPath(const std::string& linuxPath);
// The folder where real tools left their archives (make-fixtures.sh).
std::string FixturePath(const std::string& name);
std::string NativeSeparators(const std::string& path);
