// repeats.cpp -- files grouped by size and CRC, each of a group compared with the group's
// earlier files until one holds the same bytes.
#include "builder/repeats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "builder/bytes.h"
#include "builder/packer.h"

namespace {

constexpr uint64_t kComparePiece = 1u << 20;

bool SameContents(const std::string& a, const std::string& b, uint64_t size) {
    int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    int fb = open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    Bytes pa(static_cast<size_t>(std::min(size, kComparePiece)));
    Bytes pb(pa.size());
    for (uint64_t at = 0; same && at < size; at += pa.size()) {
        uint64_t want = std::min<uint64_t>(pa.size(), size - at);
        uint64_t ga = 0, gb = 0;
        same = ReadAt(fa, at, pa.data(), want, &ga) && ReadAt(fb, at, pb.data(), want, &gb) &&
               ga == want && gb == want && memcmp(pa.data(), pb.data(), want) == 0;
    }
    if (fa >= 0) close(fa);
    if (fb >= 0) close(fb);
    return same;
}

}  // namespace

RepeatedFiles FindRepeatedFiles(const std::vector<Member>& members,
                                const std::vector<WrittenMember>& written) {
    RepeatedFiles found;
    std::vector<size_t> files;
    for (size_t i = 0; i < members.size() && i < written.size(); ++i) {
        const Member& m = members[i];
        if (!m.isFolder && !m.isLink && m.size > 0) files.push_back(i);
    }
    auto key = [&](size_t i) { return std::make_tuple(members[i].size, written[i].crc, i); };
    std::sort(files.begin(), files.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    size_t firstCopy = members.size();
    size_t firstOriginal = 0;
    for (size_t start = 0; start < files.size();) {
        size_t end = start + 1;
        while (end < files.size() && members[files[end]].size == members[files[start]].size &&
               written[files[end]].crc == written[files[start]].crc)
            ++end;
        // The distinct contents of the group so far; a file that matches none is one more.
        std::vector<size_t> originals{files[start]};
        for (size_t j = start + 1; j < end; ++j) {
            const size_t i = files[j];
            auto same = std::find_if(originals.begin(), originals.end(), [&](size_t o) {
                return SameContents(members[o].source, members[i].source, members[i].size);
            });
            if (same == originals.end()) {
                originals.push_back(i);
                continue;
            }
            ++found.copies;
            found.packedBytes += written[i].packed;
            if (i < firstCopy) {
                firstCopy = i;
                firstOriginal = *same;
            }
        }
        start = end;
    }
    if (found.copies > 0) {
        found.firstCopy = members[firstCopy].name;
        found.firstOriginal = members[firstOriginal].name;
    }
    return found;
}
