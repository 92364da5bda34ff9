// path_filter.cpp -- the counting filter of the paths in flight and the comparison of paths.
#include "extract/path_filter.h"

#include "platform/heap.h"
#include "platform/strings.h"

namespace {

// A path's parts as ClearPathFor compares them, each hashed with those before it: ASCII
// letters in one case, trailing dots and spaces left out. False for a path with a part that
// may name the same thing as any part (PartsMayMeet's wild parts).
// Three counters per path in each filter, of 64 Ki: with a full ring (4,096 paths in flight)
// a path not in flight still finds all three counters of one filter taken about once in two
// hundred, and only then are the paths in flight compared one by one (some 100 us).
constexpr uint32_t kFilterBits = 16;

bool HashParts(const char* path, uint64_t* hashes, uint32_t* count) {
    constexpr uint32_t kMaxParts = 64;
    uint64_t h = 14695981039346656037ull;
    *count = 0;
    for (const char* at = path; *at != 0;) {
        while (*at == '/' || *at == '\\') ++at;
        if (*at == 0) break;
        const char* end = at;
        while (*end != 0 && *end != '/' && *end != '\\') ++end;
        const char* last = end;
        while (last > at && (last[-1] == '.' || last[-1] == ' ')) --last;
        for (const char* c = at; c != end; ++c) {
            const unsigned char b = static_cast<unsigned char>(*c);
            if (b >= 0x80 || b == '~') return false;
            if (c < last) h = (h ^ (b >= 'A' && b <= 'Z' ? b + 32 : b)) * 1099511628211ull;
        }
        h = (h ^ '/') * 1099511628211ull;
        if (*count == kMaxParts) return false;
        hashes[(*count)++] = h;
        at = end;
    }
    return true;
}

// A path's three counters in a filter, one for each multiplier.
constexpr uint64_t kSlotMultipliers[3] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                          0x165667B19E3779F9ull};

uint32_t Slot(uint64_t h, uint64_t multiplier) {
    return static_cast<uint32_t>((h * multiplier) >> (64 - kFilterBits));
}

void Count(uint16_t* counts, uint64_t h, int step) {
    for (uint64_t m : kSlotMultipliers) {
        uint16_t& c = counts[Slot(h, m)];
        c = static_cast<uint16_t>(c + step);
    }
}

bool Counted(const uint16_t* counts, uint64_t h) {
    for (uint64_t m : kSlotMultipliers) {
        if (counts[Slot(h, m)] == 0) return false;
    }
    return true;
}

void CountPath(PathFilter& p, const char* path, int step) {
    uint64_t hashes[64];
    uint32_t n;
    if (!HashParts(path, hashes, &n)) {
        p.wildPaths += static_cast<uint32_t>(step);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) Count(p.prefixCounts, hashes[i], step);
    if (n > 0) Count(p.wholeCounts, hashes[n - 1], step);
}

// A path's part, compared as the file systems might: ASCII letters in either case, trailing
// dots and spaces left out. A part with any other byte (a letter of another alphabet, a short
// name's '~') may name the same thing as any part.
bool PartsMayMeet(const char* a, size_t an, const char* b, size_t bn) {
    auto wild = [](const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<unsigned char>(s[i]) >= 0x80 || s[i] == '~') return true;
        }
        return false;
    };
    if (wild(a, an) || wild(b, bn)) return true;
    while (an > 0 && (a[an - 1] == '.' || a[an - 1] == ' ')) --an;
    while (bn > 0 && (b[bn - 1] == '.' || b[bn - 1] == ' ')) --bn;
    if (an != bn) return false;
    for (size_t i = 0; i < an; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

size_t PartLength(const char* s) {
    size_t n = 0;
    while (s[n] != 0 && s[n] != '/' && s[n] != '\\') ++n;
    return n;
}

}  // namespace

bool StartPathFilter(PathFilter& filter) {
    const size_t filterBytes = sizeof(uint16_t) << kFilterBits;
    filter.prefixCounts = static_cast<uint16_t*>(HeapAllocate(2 * filterBytes));
    if (filter.prefixCounts == nullptr) return false;
    filter.wholeCounts = filter.prefixCounts + (size_t{1} << kFilterBits);
    FillBytes(filter.prefixCounts, 0, 2 * filterBytes);
    filter.wildPaths = 0;
    return true;
}

void FreePathFilter(PathFilter& filter) {
    HeapRelease(filter.prefixCounts);
    filter.prefixCounts = nullptr;
    filter.wholeCounts = nullptr;
}

void AddPathInFlight(PathFilter& filter, const char* path) { CountPath(filter, path, 1); }

void RemovePathInFlight(PathFilter& filter, const char* path) { CountPath(filter, path, -1); }

bool MayMeetInFlight(const PathFilter& p, const char* name) {
    uint64_t hashes[64];
    uint32_t n;
    if (p.wildPaths != 0 || !HashParts(name, hashes, &n) || n == 0) return true;
    if (Counted(p.prefixCounts, hashes[n - 1])) return true;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (Counted(p.wholeCounts, hashes[i])) return true;
    }
    return false;
}

bool PathsMayMeet(const char* a, const char* b) {
    for (;;) {
        size_t an = PartLength(a);
        size_t bn = PartLength(b);
        if (!PartsMayMeet(a, an, b, bn)) return false;
        a += an;
        b += bn;
        while (*a == '/' || *a == '\\') ++a;
        while (*b == '/' || *b == '\\') ++b;
        if (*a == 0 || *b == 0) return true;
    }
}
