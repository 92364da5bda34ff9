// repeats.h -- files of the archive whose contents another of its files holds already. The
// archive packs each of them again (its members cannot share data), so the build says how many
// there are and what they cost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/members.h"
#include "builder/zip_writer.h"

struct RepeatedFiles {
    uint64_t copies = 0;       // files that repeat an earlier one, byte for byte
    uint64_t packedBytes = 0;  // what their data take in the archive
    std::string firstCopy;     // the first of them by name, and the file it repeats
    std::string firstOriginal;
};

// The repeats among the written members (one for each member, in the same order): files of one
// size and CRC, compared byte for byte. Folders, links and empty files are never counted.
RepeatedFiles FindRepeatedFiles(const std::vector<Member>& members,
                                const std::vector<WrittenMember>& written);
