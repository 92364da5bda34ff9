// volumes.h -- the output files of an installer: the installer alone, or split volumes beside
// it whose last one is the installer itself, laid out as Info-ZIP's split archives are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/bytes.h"

// The name of volume disk (from 0) of a split installer: its extension becomes z01, z02...,
// z100 after z99, as the installer looks for them.
std::string VolumeName(const std::string& installer, uint32_t disk);

class VolumeWriter {
  public:
    VolumeWriter() = default;
    ~VolumeWriter();
    VolumeWriter(const VolumeWriter&) = delete;
    VolumeWriter& operator=(const VolumeWriter&) = delete;

    // Without a split size the installer is one file: the prefix (module, message block), then
    // the archive, whose offsets count from the start of the file. With one, the archive goes
    // into volumes of at most splitSize bytes, the first starting with the split signature,
    // offsets counting from the start of each volume; the installer is the prefix followed by
    // the last volume.
    bool Open(const std::string& installer, const Bytes& prefix, uint64_t splitSize,
              std::string* error);
    // Starts the next volume unless count more bytes fit on this one: a record is never cut.
    bool Reserve(uint64_t count);
    // Member data, which may go on over several volumes.
    bool Write(const void* data, size_t count);
    // Rewrites bytes written before (a local header whose sizes were not known yet).
    bool Patch(uint32_t disk, uint64_t offset, const void* data, size_t count);
    // Puts the last volume in place behind the prefix and closes everything.
    bool Finish();
    // Removes whatever was written.
    void Abandon();

    uint64_t Position() const { return base_ + written_; }
    uint32_t Disk() const { return disk_; }
    uint64_t ArchiveBytes() const { return total_; }
    const std::string& Error() const { return error_; }
    // Every file written: the volumes, then the installer.
    std::vector<std::string> Files() const;

  private:
    bool StartVolume();
    bool WriteAt(int fd, uint64_t offset, const void* data, size_t count, const std::string& path);
    bool Fail(const std::string& path);

    std::string installer_;
    Bytes prefix_;
    uint64_t splitSize_ = 0;
    int fd_ = -1;
    std::string current_;  // the file being written
    uint32_t disk_ = 0;
    uint64_t base_ = 0;     // what offsets on this volume count before its first byte
    uint64_t written_ = 0;  // bytes of the archive on this volume
    uint64_t total_ = 0;
    std::string error_;
};
