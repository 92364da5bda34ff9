// packer.cpp -- the parallel packing pipeline. The members are cut into jobs in archive order
// (a small member is one job, a large one a job for each piece); worker threads take the jobs
// in that order while the memory they hold stays within the budget, and the calling thread
// writes the results in the same order as they become ready, so that the archive's bytes do
// not depend on the timing.
#include "builder/packer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "builder/bytes.h"
#include "builder/encryption.h"
#include "builder/lzma_pack.h"

namespace {

// Each job is charged this much beyond its bytes, so that many tiny members cannot pile up.
constexpr uint64_t kJobOverhead = 4096;

struct Job {
    size_t member = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool whole = true;  // the member in one piece
    bool last = true;
    uint64_t cost = 0;
    // Filled by the worker.
    bool ready = false;
    Bytes data;
    uint32_t crc = 0;
    uint16_t method = kMethodStored;
    // The member's cipher, made with its first job; a whole member's data come encrypted.
    std::unique_ptr<MemberCipher> cipher;
    std::string error;
};

struct Pipeline {
    const std::vector<Member>& members;
    int level;
    uint16_t method;
    std::vector<Job> jobs;
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;
    uint64_t reserved = 0;
    bool stop = false;
    const EncryptOptions* encryption = nullptr;  // null: nothing is encrypted
};

// Reads the job's bytes, with one byte more for a whole member to see that it did not grow.
bool ReadJobInput(const Member& member, const Job& job, Bytes* input, std::string* error) {
    if (member.isLink) {
        // A link member's data are its target, read when the members were collected.
        input->assign(
            member.linkTarget.begin() + static_cast<std::ptrdiff_t>(job.offset),
            member.linkTarget.begin() + static_cast<std::ptrdiff_t>(job.offset + job.length));
        return true;
    }
    int fd = open(member.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = SystemError(member.source);
        return false;
    }
    uint64_t want = job.length + (job.whole ? 1 : 0);
    input->resize(want);
    uint64_t got = 0;
    bool ok = ReadAt(fd, job.offset, input->data(), want, &got);
    if (!ok) *error = SystemError(member.source);
    close(fd);
    if (ok && got != job.length) {
        *error = member.source + ": the file changed while it was packed";
        ok = false;
    }
    input->resize(job.length);
    return ok;
}

// The bit at which the final block of a raw Deflate stream starts, and the bit after its end,
// found by zlib's inflate stopping at each block's end.
bool FindFinalBlock(const Bytes& stream, uint64_t* finalStart, uint64_t* end) {
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) return false;
    Bytes scratch(1 << 16);
    s.next_in = const_cast<Bytef*>(stream.data());
    s.avail_in = static_cast<uInt>(stream.size());
    *finalStart = 0;
    bool ended = false;
    int r = Z_OK;
    while (r == Z_OK) {
        s.next_out = scratch.data();
        s.avail_out = static_cast<uInt>(scratch.size());
        r = inflate(&s, Z_BLOCK);
        // data_type: the bits of the bytes read that are still unused, 64 within the final
        // block, 128 at a block's end.
        const uint64_t at = uint64_t{s.total_in} * 8 - static_cast<unsigned>(s.data_type & 63);
        if (r != Z_OK || (s.data_type & 128) == 0) continue;
        if ((s.data_type & 64) == 0) {
            *finalStart = at;
        } else {
            *end = at;
            ended = true;
        }
    }
    const bool ok = r == Z_STREAM_END && ended;
    inflateEnd(&s);
    return ok;
}

// A piece of a large member, deflated alone by libdeflate at the member's level. Every piece
// but the last loses the final mark of its last block and ends with an empty stored block, as a
// sync flush ends, so that the pieces join into one Deflate stream, each on a byte boundary.
bool DeflatePiece(libdeflate_compressor* compressor, const Bytes& input, bool last, Bytes* out) {
    out->resize(libdeflate_deflate_compress_bound(compressor, input.size()) + 8);
    size_t n = libdeflate_deflate_compress(compressor, input.data(), input.size(), out->data(),
                                           out->size());
    if (n == 0) return false;
    out->resize(n);
    if (last) return true;
    uint64_t finalStart = 0, end = 0;
    if (!FindFinalBlock(*out, &finalStart, &end)) return false;
    (*out)[finalStart / 8] &= static_cast<uint8_t>(~(1u << (finalStart % 8)));
    // The stored block's three header bits are zero; its lengths start on the next byte.
    if (end % 8 != 0) (*out)[end / 8] &= static_cast<uint8_t>((1u << (end % 8)) - 1);
    out->resize((end + 3 + 7) / 8);
    out->insert(out->end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

// A whole member through the LZMA encoder, read in pieces; stored when it does not shrink.
bool RunLzmaJob(const Member& member, int level, Job& job) {
    int fd = open(member.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        job.error = SystemError(member.source);
        return true;
    }
    const bool ok =
        LzmaPackFile(fd, member.source, job.length, level, &job.data, &job.crc, &job.error);
    close(fd);
    if (!ok || job.data.size() < job.length) {
        job.method = kMethodLzma;
        return true;
    }
    Bytes().swap(job.data);
    return false;
}

void RunJob(Pipeline& p, Job& job, libdeflate_compressor** compressor) {
    const Member& member = p.members[job.member];
    // A link member's few bytes are its target's name: stored, whatever the method.
    if (p.method == kMethodLzma && !member.isLink && RunLzmaJob(member, p.level, job)) return;
    Bytes input;
    if (!ReadJobInput(member, job, &input, &job.error)) return;
    job.crc = static_cast<uint32_t>(libdeflate_crc32(0, input.data(), input.size()));
    if (p.method != kMethodDeflated) {
        job.method = kMethodStored;
        job.data.swap(input);
        return;
    }
    if (*compressor == nullptr) *compressor = libdeflate_alloc_compressor(p.level);
    if (*compressor == nullptr) {
        job.error = "out of memory for a compressor";
        return;
    }
    if (!job.whole) {
        job.method = kMethodDeflated;
        if (!DeflatePiece(*compressor, input, job.last, &job.data))
            job.error =
                member.source + ": its piece at " + Decimal(job.offset) + " could not be deflated";
        return;
    }
    // Data that does not shrink is stored, as zip does.
    Bytes packed(input.size());
    size_t n = input.empty() ? 0
                             : libdeflate_deflate_compress(*compressor, input.data(), input.size(),
                                                           packed.data(), packed.size());
    if (n == 0 || n >= input.size()) {
        job.method = kMethodStored;
        job.data.swap(input);
    } else {
        packed.resize(n);
        job.method = kMethodDeflated;
        job.data.swap(packed);
    }
}

// The CRC of the whole file, which the traditional cipher's header of a member packed in pieces
// needs before its first piece.
bool WholeFileCrc(const Member& member, uint32_t* crc, std::string* error) {
    int fd = open(member.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = SystemError(member.source);
        return false;
    }
    Bytes buffer(1 << 20);
    uint64_t at = 0;
    uint32_t c = 0;
    bool ok = true;
    while (ok && at < member.size) {
        uint64_t got = 0;
        ok = ReadAt(fd, at, buffer.data(), std::min<uint64_t>(buffer.size(), member.size - at),
                    &got) &&
             got > 0;
        c = static_cast<uint32_t>(libdeflate_crc32(c, buffer.data(), got));
        at += got;
    }
    close(fd);
    if (!ok) *error = SystemError(member.source);
    *crc = c;
    return ok;
}

// The cipher of the member whose first job this is, here beside the other workers' jobs (the
// key derivation is the costly part); a whole member's data are encrypted here too.
void StartCipher(Pipeline& p, Job& job) {
    const Member& member = p.members[job.member];
    uint32_t crc = job.crc;
    if (!job.whole && p.encryption->kind == Encryption::ZipCrypto &&
        !WholeFileCrc(member, &crc, &job.error))
        return;
    job.cipher = MemberCipher::Start(*p.encryption, member, crc, job.crc, &job.error);
    if (job.cipher != nullptr && job.whole) job.cipher->Apply(job.data.data(), job.data.size());
}

void Worker(Pipeline& p) {
    libdeflate_compressor* compressor = nullptr;
    std::unique_lock<std::mutex> hold(p.lock);
    for (;;) {
        while (!p.stop && p.next < p.jobs.size() && p.reserved > 0 &&
               p.reserved + p.jobs[p.next].cost > kMemoryBudget)
            p.changed.wait(hold);
        if (p.stop || p.next >= p.jobs.size()) break;
        Job& job = p.jobs[p.next++];
        p.reserved += job.cost;
        hold.unlock();
        RunJob(p, job, &compressor);
        if (p.encryption != nullptr && job.offset == 0 && job.error.empty()) StartCipher(p, job);
        hold.lock();
        job.ready = true;
        p.changed.notify_all();
    }
    hold.unlock();
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
}

class Progress {
  public:
    Progress(bool shown, size_t members, uint64_t bytes)
        : shown_(shown),
          members_(members),
          bytes_(bytes),
          last_(std::chrono::steady_clock::now()) {}
    void Update(size_t members, uint64_t bytes, bool force) {
        if (!shown_) return;
        auto now = std::chrono::steady_clock::now();
        if (!force && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        double share = bytes_ == 0 ? 1.0 : static_cast<double>(bytes) / static_cast<double>(bytes_);
        fprintf(stderr, "\r\033[Kvelkor-build: %3.0f%%  %zu/%zu members  %s of %s", share * 100,
                members, members_, HumanSize(bytes).c_str(), HumanSize(bytes_).c_str());
        fflush(stderr);
    }
    ~Progress() {
        if (shown_) fprintf(stderr, "\r\033[K");
    }

  private:
    bool shown_;
    size_t members_;
    uint64_t bytes_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

// Reads up to count bytes. True with got below count means the file ended early, which is left to
// the caller to judge.
bool ReadAt(int fd, uint64_t offset, uint8_t* data, uint64_t count, uint64_t* got) {
    *got = 0;
    while (*got < count) {
        ssize_t n = pread(fd, data + *got, count - *got, static_cast<off_t>(offset + *got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        *got += static_cast<uint64_t>(n);
    }
    return true;
}

// The affinity mask counts the cores this process may run on, which can be fewer than the machine
// has. hardware_concurrency may return 0, hence the floor of 1.
unsigned UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

bool PackMembers(const std::vector<Member>& members, const PackOptions& options, ZipWriter& zip,
                 PackTotals* totals, std::string* error) {
    const uint16_t method = options.level == 0 ? kMethodStored : options.method;
    Pipeline p{members, options.level, method, {}, {}, {}, 0, 0, false};
    if (options.encryption.kind != Encryption::None) {
        p.encryption = &options.encryption;
        // The traditional cipher's CRC table is built on first use: once here, before the
        // threads that encrypt with it start.
        WarmCipherTables();
    }
    std::vector<size_t> firstJob(members.size() + 1);
    uint64_t totalBytes = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        firstJob[i] = p.jobs.size();
        const Member& m = members[i];
        if (m.isFolder || m.size == 0) continue;
        totalBytes += m.size;
        bool whole = m.size <= kWholeLimit || method == kMethodLzma;
        uint64_t step = whole ? m.size : kPieceSize;
        for (uint64_t at = 0; at < m.size; at += step) {
            Job job;
            job.member = i;
            job.offset = at;
            job.length = std::min(step, m.size - at);
            job.whole = whole;
            job.last = at + job.length == m.size;
            // Input and output at once (output at most the input plus a little, else stored).
            job.cost = method == kMethodLzma
                           ? job.length + LzmaEncoderMemory(m.size, options.level) + kJobOverhead
                           : 2 * job.length + kJobOverhead;
            p.jobs.push_back(std::move(job));
        }
    }
    firstJob[members.size()] = p.jobs.size();

    unsigned threads = options.jobs != 0 ? options.jobs : UsableCores();
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(p.jobs.size())));
    std::vector<std::thread> workers;
    if (!p.jobs.empty()) {
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back(Worker, std::ref(p));
    }

    Progress progress(options.progress, members.size(), totalBytes);
    uint64_t doneBytes = 0;
    bool ok = true;
    for (size_t i = 0; i < members.size() && ok; ++i) {
        const Member& m = members[i];
        size_t begin = firstJob[i];
        size_t end = firstJob[i + 1];
        if (begin == end && p.encryption != nullptr && !m.isFolder) {
            // An empty file still has its salt, verifier and code (or the cipher's header).
            std::unique_ptr<MemberCipher> cipher =
                MemberCipher::Start(*p.encryption, m, 0, 0, error);
            if (cipher == nullptr) {
                ok = false;
                continue;
            }
            const Bytes tail = cipher->Tail();
            const uint64_t overhead = cipher->Overhead();
            ok = zip.BeginMember(m, kMethodStored, 0, overhead, true, false) &&
                 zip.WriteData(cipher->Head().data(), cipher->Head().size()) &&
                 zip.WriteData(tail.data(), tail.size()) && zip.EndMember(0, overhead);
            if (!ok) *error = zip.Error();
            continue;
        }
        if (begin == end) {
            ok = zip.BeginMember(m, kMethodStored, 0, 0, true, false) && zip.EndMember(0, 0);
            if (!ok) *error = zip.Error();
            continue;
        }
        uint32_t crc = 0;
        uint64_t packed = 0;
        std::unique_ptr<MemberCipher> cipher;
        uint64_t overhead = 0;
        for (size_t j = begin; j < end && ok; ++j) {
            Job& job = p.jobs[j];
            {
                std::unique_lock<std::mutex> hold(p.lock);
                p.changed.wait(hold, [&] { return job.ready; });
            }
            if (!job.error.empty()) {
                *error = job.error;
                ok = false;
                break;
            }
            if (j == begin) {
                cipher = std::move(job.cipher);
                overhead = cipher != nullptr ? cipher->Overhead() : 0;
                // A large member's sizes are known only at its end; its header may need ZIP64
                // when deflating could make it reach 4 GiB.
                uint64_t bound = m.size + m.size / 1000 + (m.size / kPieceSize + 1) * 64 + overhead;
                ok = zip.BeginMember(m, job.method, job.crc, job.data.size() + overhead, job.whole,
                                     bound >= 0xFFFFFFFFu);
                if (ok && cipher != nullptr)
                    ok = zip.WriteData(cipher->Head().data(), cipher->Head().size());
            }
            // The pieces of a large member go through its cipher here, in their order.
            if (cipher != nullptr && !job.whole) cipher->Apply(job.data.data(), job.data.size());
            ok = ok && zip.WriteData(job.data.data(), job.data.size());
            crc = job.whole ? job.crc
                            : static_cast<uint32_t>(
                                  crc32_combine(crc, job.crc, static_cast<z_off_t>(job.length)));
            packed += job.data.size();
            doneBytes += job.length;
            {
                std::lock_guard<std::mutex> hold(p.lock);
                Bytes().swap(job.data);
                p.reserved -= job.cost;
            }
            p.changed.notify_all();
            if (!ok && error->empty()) *error = zip.Error();
            progress.Update(i, doneBytes, false);
        }
        if (ok && cipher != nullptr) {
            const Bytes tail = cipher->Tail();
            ok = zip.WriteData(tail.data(), tail.size());
            if (!ok) *error = zip.Error();
        }
        if (ok && !zip.EndMember(crc, packed + overhead)) {
            *error = zip.Error();
            ok = false;
        }
    }
    {
        std::lock_guard<std::mutex> hold(p.lock);
        p.stop = true;
    }
    p.changed.notify_all();
    for (std::thread& t : workers) t.join();
    progress.Update(members.size(), doneBytes, true);
    totals->members = members.size();
    totals->bytesIn = totalBytes;
    return ok;
}
