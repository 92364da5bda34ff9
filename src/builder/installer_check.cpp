// installer_check.cpp -- reads an installer back: the module's end (PE sections or ELF tables), the
// message block, the end records found before a certificate table, the central directory over
// all volumes, and each member inflated with zlib against its CRC and sizes.
#include "builder/installer_check.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "builder/bytes.h"
#include "builder/findings.h"
#include "builder/module_texts.h"
#include "builder/pe_image.h"
#include "builder/resources.h"
#include "builder/script_check.h"
#include "builder/signing.h"
#include "builder/translation.h"
#include "builder/volumes.h"
#include "builder/zip_writer.h"
#include "extract/lzma.h"

namespace {

// Tests a finished installer by reading it back. Inspector::Run goes in a fixed order: the head
// gives the module's kind and end, the end records give the archive's base, and the central
// directory gives the list of members. A failure in these three stops the run, since each needs
// what the one before it stored. After that the message block, the members and the script are
// checked, and their findings pile up for one report. Archive positions go through VolumeSet,
// which turns a disk number and an offset into a place in a file.
constexpr size_t kHeadSize = kBlockSearchLimit + 4096;

// The files of an archive, disk by disk; the last disk is the installer, from base on.
struct VolumeSet {
    std::string installer;
    uint32_t lastDisk = 0;
    uint64_t base = 0;     // where the last disk's archive starts in the installer
    uint64_t dataEnd = 0;  // where the installer's data ends (before a certificate table)
    int fd = -1;
    uint32_t openDisk = 0xFFFFFFFF;
    uint64_t openSize = 0;
    std::string error;
    bool missingMet = false;  // a read reached a volume that is not there

    ~VolumeSet() {
        if (fd >= 0) close(fd);
    }
    bool Open(uint32_t disk) {
        if (disk == openDisk) return true;
        if (fd >= 0) close(fd);
        fd = -1;
        openDisk = 0xFFFFFFFF;
        std::string path = disk == lastDisk ? installer : VolumeName(installer, disk);
        fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            error = disk == lastDisk ? SystemError(path) : "volume " + path + " is missing";
            if (disk != lastDisk) missingMet = true;
            return false;
        }
        openDisk = disk;
        openSize =
            disk == lastDisk ? dataEnd - base : static_cast<uint64_t>(lseek(fd, 0, SEEK_END));
        return true;
    }
    // Reads count bytes from disk at offset, going on to the next disks at a volume's end.
    bool Read(uint32_t* disk, uint64_t* offset, uint8_t* out, size_t count) {
        while (count > 0) {
            if (!Open(*disk)) return false;
            if (*offset >= openSize) {
                if (*disk >= lastDisk) {
                    error = "the archive ends early";
                    return false;
                }
                ++*disk;
                *offset = 0;
                continue;
            }
            size_t take = static_cast<size_t>(std::min<uint64_t>(count, openSize - *offset));
            uint64_t at = *offset + (*disk == lastDisk ? base : 0);
            ssize_t n = pread(fd, out, take, static_cast<off_t>(at));
            if (n <= 0) {
                error = "a read error";
                return false;
            }
            out += n;
            count -= static_cast<size_t>(n);
            *offset += static_cast<uint64_t>(n);
        }
        return true;
    }
};

// Takes the 64-bit values of a ZIP64 extra field into the member's record. Such a field holds only
// the values whose place in the header is filled with ones, in the order unpacked, packed, offset,
// disk, so the flags decide where each one is. With unpacked and offset flagged, unpacked is at
// byte 0 and offset at byte 8. A value the field is too short for keeps what the header gave.
void ApplyZip64(const uint8_t* extra, size_t length, WrittenMember* e, bool unpacked, bool packed,
                bool offset, bool disk) {
    size_t at = 0;
    while (at + 4 <= length) {
        uint16_t id = Get16(extra + at);
        uint16_t size = Get16(extra + at + 2);
        // A record longer than what is left ends the walk.
        if (at + 4 + size > length) return;
        if (id == 1) {
            const uint8_t* p = extra + at + 4;
            size_t k = 0;
            if (unpacked && k + 8 <= size) e->unpacked = Get64(p + k), k += 8;
            if (packed && k + 8 <= size) e->packed = Get64(p + k), k += 8;
            if (offset && k + 8 <= size) e->offset = Get64(p + k), k += 8;
            if (disk && k + 4 <= size) e->disk = Get32(p + k);
        }
        at += 4u + size;
    }
}

// The end of a module's own image: PE sections or ELF tables and segments.
uint64_t ModuleEnd(const Bytes& head) {
    std::string ignored;
    PeImage image;
    if (image.Parse(head, &ignored)) return image.ImageEnd();
    // Only 64-bit ELF goes on: byte 4 is 2 there, and its header has 64 bytes, which cover the
    // fixed fields read below. Other data gives 0, which ReadHead reports as no known module.
    if (head.size() < 64 ||
        memcmp(head.data(),
               "\x7F"
               "ELF",
               4) != 0 ||
        head[4] != 2)
        return 0;
    // The section header table ends at its offset plus entry size times count: at 200000 with 30
    // entries of 64 bytes, that is 201920.
    uint64_t end =
        Get64(&head[0x28]) + static_cast<uint64_t>(Get16(&head[0x3A])) * Get16(&head[0x3C]);
    uint64_t phoff = Get64(&head[0x20]);
    uint16_t phentsize = Get16(&head[0x36]);
    for (uint16_t i = 0; i < Get16(&head[0x38]); ++i) {
        size_t at = phoff + static_cast<size_t>(i) * phentsize;
        // Program headers beyond the bytes read are not looked at; 56 is the size of a 64-bit one.
        // A segment ends at its file offset plus its size in the file, and the furthest end wins.
        if (at + 56 > head.size()) break;
        end = std::max(end, Get64(&head[at + 8]) + Get64(&head[at + 32]));
    }
    return end;
}

class Inspector {
  public:
    Inspector(const std::string& path, const InspectOptions& options)
        : path_(path), options_(options) {}

    int Run() {
        if (!ReadHead() || !FindEnd() || !ReadDirectory()) {
            // error_ holds the reason of whichever step stopped. It becomes an ordinary finding,
            // so the report and the exit code come from Finish in both cases.
            Error(0, error_);
            return Finish();
        }
        CheckBlock();
        CheckMembers();
        CheckComment();
        return Finish();
    }

  private:
    void Error(int line, const std::string& text) {
        findings_.push_back({Severity::Error, line, 0, text});
    }
    void Note(const std::string& text) { printf("%s: %s\n", path_.c_str(), text.c_str()); }

    int Finish() {
        // With strict, warnings of the script check also make the exit code 1.
        int errors = ReportFindings(path_, findings_, options_.strict);
        printf("%s: %s\n", path_.c_str(),
               errors == 0 ? "everything holds" : (std::to_string(errors) + " problem(s)").c_str());
        return errors == 0 ? 0 : 1;
    }

    bool ReadHead() {
        int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0) {
            error_ = SystemError(path_);
            return false;
        }
        fileSize_ = static_cast<uint64_t>(lseek(fd, 0, SEEK_END));
        head_.resize(static_cast<size_t>(std::min<uint64_t>(fileSize_, kHeadSize)));
        ssize_t n = pread(fd, head_.data(), head_.size(), 0);
        close(fd);
        if (n != static_cast<ssize_t>(head_.size())) {
            error_ = SystemError(path_);
            return false;
        }
        std::string ignored;
        isPe_ = image_.Parse(head_, &ignored);
        moduleEnd_ = ModuleEnd(head_);
        volumes_.installer = path_;
        volumes_.dataEnd = fileSize_;
        uint32_t address = 0;
        uint32_t size = 0;
        if (isPe_ && image_.Directory(head_, kDirectorySecurity, &address, &size)) {
            if (static_cast<uint64_t>(address) + size == fileSize_) {
                volumes_.dataEnd = address;
                Note("signed: a certificate table of " + std::to_string(size) +
                     " bytes ends the file");
                CheckSignature();
            } else {
                Error(0, "the certificate table does not end the file");
            }
        } else {
            Note(isPe_ ? "not signed" : moduleEnd_ != 0 ? "the Linux program" : "no known module");
        }
        if (isPe_) ShowResources();
        return true;
    }

    // Who signed, and whether the signature holds: the digest over the file, and the chain to
    // a root (the given one, else the machine's).
    void CheckSignature() {
        std::vector<std::string> args = {"osslsigncode", "verify", "-in", path_};
        if (!options_.caFile.empty()) args.insert(args.end(), {"-CAfile", options_.caFile});
        std::string said;
        int code = RunChild(args, "", &said);
        if (code < 0) {
            Note("the signature is not verified: osslsigncode is not installed");
            return;
        }
        auto after = [&](const std::string& label, size_t from) {
            size_t at = said.find(label, from);
            if (at == std::string::npos) return std::string();
            at += label.size();
            size_t end = said.find('\n', at);
            std::string value = said.substr(at, end == std::string::npos ? end : end - at);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\r'))
                value.pop_back();
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            return value;
        };
        size_t signer = said.find("Signer's certificate:");
        std::string subject = signer == std::string::npos ? "" : after("Subject:", signer);
        std::string current = after("Current message digest    :", 0);
        std::string calculated = after("Calculated message digest :", 0);
        bool verified = after("Signature verification:", 0) == "ok";
        std::string chain = after("\tError:", 0);
        if (!subject.empty()) Note("signed by " + subject);
        if (current.empty() || current != calculated) {
            Error(0, "the signature does not match the file: it was changed after signing");
        } else if (verified) {
            Note("the signature verifies" +
                 (options_.caFile.empty() ? std::string() : " against " + options_.caFile));
        } else if (!options_.caFile.empty()) {
            Error(0, "the signature matches the file but its chain does not lead to " +
                         options_.caFile + (chain.empty() ? "" : ": " + chain));
        } else {
            Note("the signature matches the file; its chain is not trusted by this machine" +
                 (chain.empty() ? std::string() : " (" + chain + ")") +
                 ": --ca-file ROOT verifies it against your root");
        }
    }

    // The installer's own icon and version information, as Explorer shows them.
    void ShowResources() {
        std::vector<Resource> resources;
        std::string ignored;
        if (!ReadResources(head_, image_, &resources, &ignored)) return;
        for (const Resource& r : resources) {
            if (r.type.id == kTypeGroupIcon) {
                std::string sizes;
                for (const std::string& size : IconGroupSizes(r.data))
                    sizes += (sizes.empty() ? "" : ", ") + size;
                Note("icon: " + sizes);
            } else if (r.type.id == kTypeVersion) {
                std::string fields;
                for (const VersionField& f : ReadVersionStrings(r.data))
                    fields += (fields.empty() ? "" : ", ") + f.key + "=" + f.value;
                if (!fields.empty()) Note("version information: " + fields);
            }
        }
    }

    // Uses a descriptor of its own, because volumes_ cannot be read before FindEnd has set its
    // base. A short read counts as a failure.
    bool ReadAt(uint64_t at, uint8_t* out, size_t count) {
        int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0) return false;
        ssize_t n = pread(fd, out, count, static_cast<off_t>(at));
        close(fd);
        return n == static_cast<ssize_t>(count);
    }

    bool FindEnd() {
        uint64_t end = volumes_.dataEnd;
        // A ZIP comment has at most 65535 bytes and the end record 22 before it; the 8 more leave
        // room for padding. A shorter file is read whole.
        uint64_t window = std::min<uint64_t>(end, 65535 + 22 + 8);
        Bytes tail(window);
        if (!ReadAt(end - window, tail.data(), tail.size())) {
            error_ = "cannot read the end of the file";
            return false;
        }
        // The last end record whose comment reaches the end of the data, give or take the
        // padding a signature puts before its table.
        for (size_t i = window >= 22 ? window - 22 + 1 : 0; i-- > 0;) {
            if (Get32(&tail[i]) != kEndSignature) continue;
            // after is what lies behind the comment: with 105 bytes behind the record and a
            // comment of 100 it is 5, and the record is accepted. A comment longer than the window
            // wraps this subtraction, so the next line compares the lengths before it looks at
            // after.
            uint64_t after = window - i - 22 - Get16(&tail[i + 20]);
            if (window - i - 22 < Get16(&tail[i + 20]) || after > 8) continue;
            endPosition_ = end - window + i;
            const uint8_t* r = &tail[i];
            thisDisk_ = Get16(r + 4);
            centralDisk_ = Get16(r + 6);
            total_ = Get16(r + 10);
            centralSize_ = Get32(r + 12);
            centralOffset_ = Get32(r + 16);
            comment_.assign(r + 22, r + 22 + Get16(r + 20));
            // A field filled with ones says that its real value is in the ZIP64 end record. One
            // such field is enough to require that record.
            zip64_ = thisDisk_ == 0xFFFF || centralDisk_ == 0xFFFF || total_ == 0xFFFF ||
                     centralSize_ == 0xFFFFFFFFu || centralOffset_ == 0xFFFFFFFFu;
            break;
        }
        // 0 stands for not found, as an installer has its module before the archive.
        if (endPosition_ == 0) {
            error_ = "no end record: this is no installer";
            return false;
        }
        uint64_t recordEnd = endPosition_;
        if (zip64_) {
            uint8_t locator[20];
            if (endPosition_ < 20 || !ReadAt(endPosition_ - 20, locator, 20) ||
                Get32(locator) != kZip64LocatorSignature) {
                error_ = "the end record asks for ZIP64 records that are not there";
                return false;
            }
            uint8_t record[56];
            // The ZIP64 end record is expected in its 56-byte form straight before the 20-byte
            // locator. In a small file the subtraction may wrap, so the next line asks for 76
            // bytes ahead of the end record before it reads.
            recordEnd = endPosition_ - 20 - 56;
            if (endPosition_ < 76 || !ReadAt(recordEnd, record, 56) ||
                Get32(record) != kZip64EndSignature) {
                error_ = "the ZIP64 end record is not where its locator says";
                return false;
            }
            thisDisk_ = Get32(record + 16);
            centralDisk_ = Get32(record + 20);
            total_ = Get64(record + 32);
            centralSize_ = Get64(record + 40);
            centralOffset_ = Get64(record + 48);
        }
        volumes_.lastDisk = thisDisk_;
        if (centralDisk_ == thisDisk_) {
            // Offsets count from the archive's start, not the file's. The directory ends where the
            // end records begin, so the difference is the length of what precedes the archive:
            // with recordEnd 51200, offset 1000 and size 200, base is 50000.
            uint64_t centralEnd = centralOffset_ + centralSize_;
            if (centralEnd > recordEnd) {
                error_ = "the central directory lies past the end records";
                return false;
            }
            volumes_.base = recordEnd - centralEnd;
        } else {
            // The directory starts on an earlier volume: the last one begins where the module
            // and its message block end.
            volumes_.base = moduleEnd_ + BlockLength();
        }
        // Disks count from 0, so a last disk of 2 means 3 volumes.
        if (thisDisk_ > 0) Note("split into " + std::to_string(thisDisk_ + 1) + " volumes");
        return true;
    }

    // The length of the message block at the module's end, with its zero byte.
    uint64_t BlockLength() const {
        if (moduleEnd_ >= head_.size() || memcmp(&head_[moduleEnd_], "***messages***", 13) != 0)
            return 0;
        const uint8_t* zero =
            static_cast<const uint8_t*>(memchr(&head_[moduleEnd_], 0, head_.size() - moduleEnd_));
        // The zero byte belongs to the length, so that base falls right behind it. Without one the
        // length is 0.
        return zero == nullptr ? 0 : static_cast<uint64_t>(zero - &head_[moduleEnd_]) + 1;
    }

    bool ReadDirectory() {
        // Read moves these copies on, so the headers follow one another even where the directory
        // goes over to the next volume.
        uint32_t disk = centralDisk_;
        uint64_t offset = centralOffset_;
        for (uint64_t i = 0; i < total_; ++i) {
            uint8_t h[46];
            // A total_ greater than the number of headers present is caught here, at the first
            // place without the signature.
            if (!volumes_.Read(&disk, &offset, h, sizeof h) || Get32(h) != kCentralSignature) {
                error_ = "central header " + std::to_string(i + 1) + " is damaged" +
                         (volumes_.error.empty() ? "" : ": " + volumes_.error);
                return false;
            }
            // The fields the writer's record of a member has.
            WrittenMember e;
            e.method = Get16(h + 10);
            e.dosDateTime = Get32(h + 12);
            e.crc = Get32(h + 16);
            e.packed = Get32(h + 20);
            e.unpacked = Get32(h + 24);
            uint16_t nameLength = Get16(h + 28);
            uint16_t extraLength = Get16(h + 30);
            uint16_t commentLength = Get16(h + 32);
            e.disk = Get16(h + 34);
            // The upper 16 bits of the external attributes are where Unix ZIP writers keep the
            // file mode.
            e.mode = Get32(h + 38) >> 16;
            e.offset = Get32(h + 42);
            // The member's comment is read too, though not kept, because the next header starts
            // behind it.
            Bytes rest(nameLength + extraLength + commentLength);
            if (!volumes_.Read(&disk, &offset, rest.data(), rest.size())) {
                error_ = "central header " + std::to_string(i + 1) + " is cut";
                return false;
            }
            e.name.assign(rest.begin(), rest.begin() + nameLength);
            // Called after the header's fields are filled, since the flags test whether those
            // fields still hold all ones. The disk number has only 16 bits in the header, hence
            // 0xFFFF.
            ApplyZip64(rest.data() + nameLength, extraLength, &e, e.unpacked == 0xFFFFFFFFu,
                       e.packed == 0xFFFFFFFFu, e.offset == 0xFFFFFFFFu, e.disk == 0xFFFF);
            entries_.push_back(e);
        }
        return true;
    }

    void CheckMembers() {
        // A missing volume is one line: the members it holds are not tested, one by one.
        std::string missing;
        for (uint32_t d = 0; d < volumes_.lastDisk; ++d) {
            std::string name = VolumeName(path_, d);
            if (access(name.c_str(), F_OK) != 0) missing += (missing.empty() ? "" : ", ") + name;
        }
        uint64_t untested = 0;
        uint64_t bytes = 0;
        for (const WrittenMember& e : entries_) {
            volumes_.missingMet = false;
            std::string problem = TestMember(e);
            if (!problem.empty() && volumes_.missingMet) {
                ++untested;
            } else if (!problem.empty()) {
                Error(0, e.name + ": " + problem);
            }
            bytes += e.unpacked;
            if (options_.list) {
                uint32_t d = e.dosDateTime >> 16;
                uint32_t t = e.dosDateTime & 0xFFFF;
                printf("%12llu %12llu %-8s %04u-%02u-%02u %02u:%02u  %s\n",
                       static_cast<unsigned long long>(e.unpacked),
                       static_cast<unsigned long long>(e.packed),
                       e.method == 8    ? "deflate"
                       : e.method == 0  ? "stored"
                       : e.method == 14 ? "lzma"
                                        : "other",
                       1980 + (d >> 9), (d >> 5) & 15, d & 31, t >> 11, (t >> 5) & 63,
                       e.name.c_str());
            }
        }
        if (!missing.empty()) {
            Error(0, (missing.find(", ") == std::string::npos ? "volume " : "volumes ") + missing +
                         (missing.find(", ") == std::string::npos ? " is" : " are") +
                         " missing: " + std::to_string(untested) + " of " +
                         std::to_string(entries_.size()) + " members cannot be tested");
        }
        Note(std::to_string(entries_.size()) + " members, " + std::to_string(bytes) + " bytes, " +
             (untested == 0 ? std::string("tested")
                            : std::to_string(entries_.size() - untested) + " of them tested"));
    }

    std::string TestMember(const WrittenMember& e) {
        uint32_t disk = e.disk;
        uint64_t offset = e.offset;
        uint8_t h[30];
        if (!volumes_.Read(&disk, &offset, h, sizeof h) || Get32(h) != kLocalSignature)
            return "no local header where the directory says";
        Bytes rest(Get16(h + 26) + Get16(h + 28));
        if (!volumes_.Read(&disk, &offset, rest.data(), rest.size()))
            return "the local header is cut";
        if (std::string(rest.begin(), rest.begin() + Get16(h + 26)) != e.name)
            return "the local header names another member";
        if (Get16(h + 8) != e.method) return "the local header gives another method";
        if (e.method == kMethodLzma)
            return TestLzma(e, disk, offset, (Get16(h + 6) & kFlagLzmaEndMarker) != 0);
        if (e.method != 0 && e.method != 8)
            return "method " + std::to_string(e.method) + " is none the installer reads";
        z_stream z{};
        if (e.method == 8 && inflateInit2(&z, -15) != Z_OK) return "zlib failed";
        // One pair of buffers for every member: a fresh zero-filled pair per member cost more
        // than checking a small one.
        Bytes& in = testIn_;
        Bytes& out = testOut_;
        uint64_t left = e.packed;
        uint64_t produced = 0;
        uLong crc = crc32(0, nullptr, 0);
        bool ended = e.method == 0;
        std::string problem;
        while (left > 0 && problem.empty()) {
            size_t take = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
            if (!volumes_.Read(&disk, &offset, in.data(), take)) {
                problem = "the data is cut: " + volumes_.error;
                break;
            }
            left -= take;
            if (e.method == 0) {
                crc = crc32(crc, in.data(), static_cast<uInt>(take));
                produced += take;
                continue;
            }
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(take);
            while (z.avail_in > 0 && !ended) {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                int r = inflate(&z, Z_NO_FLUSH);
                size_t n = out.size() - z.avail_out;
                crc = crc32(crc, out.data(), static_cast<uInt>(n));
                produced += n;
                if (r == Z_STREAM_END)
                    ended = true;
                else if (r != Z_OK) {
                    problem = "damaged Deflate data";
                    break;
                }
            }
        }
        if (e.method == 8) {
            // Output still held inside zlib.
            while (problem.empty() && !ended) {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                int r = inflate(&z, Z_SYNC_FLUSH);
                size_t n = out.size() - z.avail_out;
                crc = crc32(crc, out.data(), static_cast<uInt>(n));
                produced += n;
                if (r == Z_STREAM_END)
                    ended = true;
                else if (n == 0)
                    break;
            }
            inflateEnd(&z);
        }
        if (!problem.empty()) return problem;
        if (!ended) return "the Deflate data ends early";
        if (produced != e.unpacked)
            return "size " + std::to_string(produced) + ", the directory says " +
                   std::to_string(e.unpacked);
        if (static_cast<uint32_t>(crc) != e.crc) return "CRC failed";
        return "";
    }

    // An LZMA member through the installer's own decoder, read from the volumes in pieces.
    struct LzmaFeed {
        Inspector* self;
        uint32_t disk;
        uint64_t offset;
        uint64_t left;
        uLong crc;
        uint64_t produced;
        std::string problem;
    };
    std::string TestLzma(const WrittenMember& e, uint32_t disk, uint64_t offset, bool marker) {
        LzmaFeed feed{this, disk, offset, e.packed, crc32(0, nullptr, 0), 0, {}};
        InflateStream stream;
        stream.context = &feed;
        stream.refill = [](InflateStream& s) {
            LzmaFeed& f = *static_cast<LzmaFeed*>(s.context);
            Bytes& in = f.self->testIn_;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(f.left, in.size()));
            if (take == 0) return false;
            if (!f.self->volumes_.Read(&f.disk, &f.offset, in.data(), take)) {
                f.problem = "the data is cut: " + f.self->volumes_.error;
                return false;
            }
            f.left -= take;
            s.next = in.data();
            s.available = take;
            return true;
        };
        stream.write = [](InflateStream& s, const uint8_t* data, uint32_t count) {
            LzmaFeed& f = *static_cast<LzmaFeed*>(s.context);
            f.crc = crc32(f.crc, data, count);
            f.produced += count;
            return true;
        };
        const LzmaResult r = DecodeLzma(stream, e.unpacked, marker);
        if (!feed.problem.empty()) return feed.problem;
        if (r == LzmaResult::BadProperties) return "LZMA properties out of range";
        if (r == LzmaResult::NoMemory) return "no memory for the LZMA window";
        if (r != LzmaResult::Done) return "damaged LZMA data";
        if (static_cast<uint32_t>(feed.crc) != e.crc) return "CRC failed";
        return "";
    }

    void CheckComment() {
        if (comment_.empty()) {
            Note("no script");
            return;
        }
        std::vector<std::string> names;
        for (const WrittenMember& e : entries_) {
            // Folders end in a slash and are left out, so CheckScript gets the files alone.
            if (e.name.empty() || e.name.back() != '/') names.push_back(e.name);
        }
        ScriptCheckContext context;
        context.windows = isPe_;
        // Only a pointer is stored, so names must live until CheckScript has returned.
        context.members = &names;
        std::vector<Finding> found = CheckScript(comment_, context);
        for (Finding& f : found) {
            // Line and column are those of the script, while the report names the installer; the
            // prefix tells the two apart.
            f.text = "script: " + f.text;
            findings_.push_back(f);
        }
        Note("script of " + std::to_string(comment_.size()) + " bytes checked");
    }

    // Each record of the block must translate a text the module shows.
    void CheckBlock() {
        const uint8_t* start = nullptr;
        size_t limit = std::min<size_t>(head_.size(), kBlockSearchLimit + 13);
        for (size_t i = 0; i + 13 <= limit; ++i) {
            // These bytes end the search: a marker behind them does not count.
            if (memcmp(&head_[i], "Zeq!\x1a\x07", 6) == 0) break;
            if (memcmp(&head_[i], "***messages***", 13) == 0) {
                start = &head_[i];
                break;
            }
        }
        if (start == nullptr) {
            Note("no message block");
            return;
        }
        ModuleTexts texts;
        std::string ignored;
        // A PE module's own texts are preferred, as the records must match what it shows. The
        // built-in ones serve for other modules and when reading fails.
        if (!isPe_ || !ReadModuleTexts(head_, &texts, &ignored)) texts = BuiltinModuleTexts();
        std::set<std::string> keys;
        for (const auto& m : texts.messages) keys.insert(TextKey('s', "", m.second));
        for (const auto& d : texts.dialogs) {
            keys.insert(TextKey('$', d.first, ""));
            keys.insert(TextKey('$', d.first, d.second.title));
            for (const std::string& c : d.second.controls) keys.insert(TextKey('$', d.first, c));
        }
        keys.insert(TextKey('$', "LTR", "LTR"));
        const uint8_t* end = &head_[0] + head_.size();
        const uint8_t* zero =
            static_cast<const uint8_t*>(memchr(start, 0, static_cast<size_t>(end - start)));
        // Without a zero byte the block runs to the end of the head, so its records are still
        // checked before the missing end is reported.
        std::string block(
            reinterpret_cast<const char*>(start),
            zero == nullptr ? static_cast<size_t>(end - start) : static_cast<size_t>(zero - start));
        size_t records = 0;
        int line = 0;
        // Starting at the first line break passes over the marker's line, and at + 1 < size keeps
        // a final line break from opening another record.
        for (size_t at = block.find('\n'); at != std::string::npos && at + 1 < block.size();) {
            size_t next = block.find('\n', at + 1);
            std::string text =
                block.substr(at + 1, (next == std::string::npos ? block.size() : next) - at - 1);
            at = next;
            // Counts blank lines too, unlike records, so the number in a finding leads to the
            // right line; 1 is the line after the marker's.
            ++line;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text.empty()) continue;
            ++records;
            // A record is a key of 8 characters, an equals sign and at least one character of
            // text, so 10 is the shortest.
            if (text.size() < 10 || text[8] != '=' || keys.count(text.substr(0, 8)) == 0)
                Error(0, "message block record " + std::to_string(line) + " (" +
                             text.substr(0, 40) + ") translates no text the module shows");
        }
        if (zero == nullptr) Error(0, "the message block has no zero byte at its end");
        Note("message block of " + std::to_string(records) + " records checked");
    }

    std::string path_;
    InspectOptions options_;
    std::vector<Finding> findings_;
    std::string error_;
    Bytes head_;
    uint64_t fileSize_ = 0;
    bool isPe_ = false;
    PeImage image_;
    uint64_t moduleEnd_ = 0;
    VolumeSet volumes_;
    uint64_t endPosition_ = 0;
    bool zip64_ = false;
    uint64_t thisDisk_ = 0;
    uint64_t centralDisk_ = 0;
    uint64_t total_ = 0;
    uint64_t centralSize_ = 0;
    uint64_t centralOffset_ = 0;
    Bytes comment_;
    std::vector<WrittenMember> entries_;
    Bytes testIn_ = Bytes(1 << 20);
    Bytes testOut_ = Bytes(1 << 20);
};

}  // namespace

bool LooksLikeProgram(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened counts as no program; the check command then takes it for a
    // script, and CheckScriptFile reports the reason.
    if (f == nullptr) return false;
    uint8_t magic[4] = {0, 0, 0, 0};
    size_t n = fread(magic, 1, 4, f);
    fclose(f);
    // Two bytes are enough for MZ, while ELF needs all four; an empty file is neither.
    return n >= 2 && ((magic[0] == 'M' && magic[1] == 'Z') || (n == 4 && memcmp(magic,
                                                                                "\x7F"
                                                                                "ELF",
                                                                                4) == 0));
}

int InspectInstaller(const std::string& path, const InspectOptions& options) {
    Inspector inspector(path, options);
    return inspector.Run();
}
