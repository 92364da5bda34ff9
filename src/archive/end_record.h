// end_record.h -- finding the end of central directory record, and the ZIP64 one, in the tail
// of the module file.
#pragma once

#include <cstdint>

struct ArchiveFacts;
struct EngineState;

// What the search for the end records found.
enum class EndSearch : int {
    Found = 0,
    Missing = 2,  // no end record (or no valid ZIP64 one where the markers ask for it)
    Cut = 51,     // the records run past the end of the file
};
// Fills the archive's end record (and turns its end signature into the ZIP64 one when the
// archive has that record); the engine's reader does the reading.
[[nodiscard]] EndSearch FindEndRecord(EngineState& engine, ArchiveFacts& archive, int64_t window);
[[nodiscard]] EndSearch FindZip64EndRecord(EngineState& engine, int64_t window,
                                           const uint8_t* signature, int length);
