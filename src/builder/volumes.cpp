// volumes.cpp -- writes the installer or its split volumes; the last volume is written beside
// the others and becomes part of the installer when the archive is complete.
#include "builder/volumes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The signature Info-ZIP puts at the start of the first volume of a split archive.
const uint8_t kSplitSignature[4] = {'P', 'K', 7, 8};

}  // namespace

std::string VolumeName(const std::string& installer, uint32_t disk) {
    size_t slash = installer.find_last_of('/');
    size_t dot = installer.find_last_of('.');
    std::string stem = installer;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stem = installer.substr(0, dot);
    char extension[16];
    snprintf(extension, sizeof extension, disk <= 98 ? ".z%02u" : ".z%03u", disk + 1);
    return stem + extension;
}

VolumeWriter::~VolumeWriter() {
    if (fd_ >= 0) close(fd_);
}

bool VolumeWriter::Fail(const std::string& path) {
    error_ = SystemError(path);
    return false;
}

bool VolumeWriter::WriteAt(int fd, uint64_t offset, const void* data, size_t count,
                           const std::string& path) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (count > 0) {
        ssize_t n = pwrite(fd, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(path);
        p += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool VolumeWriter::Open(const std::string& installer, const Bytes& prefix, uint64_t splitSize,
                        std::string* error) {
    installer_ = installer;
    prefix_ = prefix;
    splitSize_ = splitSize;
    disk_ = 0;
    total_ = 0;
    bool ok;
    if (splitSize_ == 0) {
        current_ = installer_;
        fd_ = open(current_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ok = fd_ >= 0 || Fail(current_);
        // The archive's offsets count from the start of the installer, as in an archive that
        // "zip -A" adjusted: every reader finds its members without a correction.
        base_ = prefix_.size();
        written_ = 0;
        ok = ok && WriteAt(fd_, 0, prefix_.data(), prefix_.size(), current_);
    } else {
        ok = StartVolume() && Write(kSplitSignature, sizeof kSplitSignature);
    }
    if (!ok) *error = error_;
    return ok;
}

bool VolumeWriter::StartVolume() {
    if (fd_ >= 0) {
        if (close(fd_) != 0) return Fail(current_);
        fd_ = -1;
        ++disk_;
    }
    current_ = VolumeName(installer_, disk_);
    fd_ = open(current_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd_ < 0) return Fail(current_);
    base_ = 0;
    written_ = 0;
    return true;
}

bool VolumeWriter::Reserve(uint64_t count) {
    if (splitSize_ == 0 || written_ + count <= splitSize_) return true;
    if (count > splitSize_) {
        error_ = "a record of " + Decimal(count) + " bytes is larger than a volume";
        return false;
    }
    return StartVolume();
}

bool VolumeWriter::Write(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (count > 0) {
        size_t take = count;
        if (splitSize_ != 0) {
            if (written_ == splitSize_ && !StartVolume()) return false;
            uint64_t room = splitSize_ - written_;
            if (take > room) take = static_cast<size_t>(room);
        }
        uint64_t at = splitSize_ == 0 ? base_ + written_ : written_;
        if (!WriteAt(fd_, at, p, take, current_)) return false;
        written_ += take;
        total_ += take;
        p += take;
        count -= take;
    }
    return true;
}

bool VolumeWriter::Patch(uint32_t disk, uint64_t offset, const void* data, size_t count) {
    if (disk == disk_) return WriteAt(fd_, offset, data, count, current_);
    std::string path = VolumeName(installer_, disk);
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return Fail(path);
    bool ok = WriteAt(fd, offset, data, count, path);
    ok = close(fd) == 0 && ok;
    return ok || Fail(path);
}

bool VolumeWriter::Finish() {
    if (fd_ < 0) return true;
    if (splitSize_ == 0) {
        bool ok = ftruncate(fd_, static_cast<off_t>(base_ + written_)) == 0;
        ok = close(fd_) == 0 && ok;
        fd_ = -1;
        return ok || Fail(installer_);
    }
    // The last volume behind the prefix: the installer. Copied in pieces, so that a volume of
    // any size needs no more memory than one piece.
    if (close(fd_) != 0) return Fail(current_);
    fd_ = -1;
    int in = open(current_.c_str(), O_RDONLY);
    if (in < 0) return Fail(current_);
    int out = open(installer_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        close(in);
        return Fail(installer_);
    }
    bool ok = WriteAt(out, 0, prefix_.data(), prefix_.size(), installer_);
    uint64_t at = prefix_.size();
    Bytes piece(1 << 20);
    while (ok) {
        ssize_t n = read(in, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = Fail(current_);
        if (n <= 0) break;
        ok = WriteAt(out, at, piece.data(), static_cast<size_t>(n), installer_);
        at += static_cast<uint64_t>(n);
    }
    close(in);
    ok = close(out) == 0 && ok;
    if (!ok) return false;
    if (unlink(current_.c_str()) != 0) return Fail(current_);
    return true;
}

void VolumeWriter::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    for (const std::string& path : Files()) unlink(path.c_str());
}

std::vector<std::string> VolumeWriter::Files() const {
    std::vector<std::string> files;
    if (splitSize_ != 0) {
        for (uint32_t d = 0; d <= disk_; ++d) files.push_back(VolumeName(installer_, d));
        // The last volume's own file is gone once the installer holds it.
        if (fd_ < 0 && !files.empty()) files.pop_back();
    }
    files.push_back(installer_);
    return files;
}
