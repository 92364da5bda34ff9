// packer.h -- packs the members into the archive: compressed in parallel on every core, each
// in one piece when it is small, in pieces of a few MiB when it is large, and always within a
// fixed amount of memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/encryption.h"
#include "builder/members.h"
#include "builder/zip_writer.h"

struct PackOptions {
    int level = 6;                      // 0 stores; 1..12 as libdeflate counts them
    uint16_t method = kMethodDeflated;  // kMethodStored, kMethodDeflated or kMethodLzma
    unsigned jobs = 0;                  // worker threads; 0: one for every core the process may use
    bool progress = false;
    EncryptOptions encryption;  // of every file member
};

struct PackTotals {
    uint64_t members = 0;
    uint64_t bytesIn = 0;
};

// An LZMA member is always packed whole, its file read in pieces (lzma_pack.h). A member up to
// kWholeLimit is deflated in one piece by libdeflate. A larger one is cut into pieces of
// kPieceSize, each deflated by libdeflate at the same level and ended on a byte boundary, so
// that they join into one Deflate stream; each piece starts without the 32 KiB before it, a few
// KiB of a piece's packed MiBs.
constexpr uint64_t kWholeLimit = 64u << 20;
constexpr uint64_t kPieceSize = 8u << 20;
// The bytes that read and packed data may take at once, whatever the members' sizes.
constexpr uint64_t kMemoryBudget = 512u << 20;

bool PackMembers(const std::vector<Member>& members, const PackOptions& options, ZipWriter& zip,
                 PackTotals* totals, std::string* error);
// Reads up to count bytes at offset; *got says how many there were. False on a read error.
bool ReadAt(int fd, uint64_t offset, uint8_t* data, uint64_t count, uint64_t* got);
// The cores the process may run on.
unsigned UsableCores();
