// end_record.h -- finding the end of central directory record, and the ZIP64 one, in the tail
// of the module file.
#pragma once

#include <cstdint>

int FindEndRecord(int64_t window);
int FindZip64EndRecord(int64_t window, const uint8_t* signature, int length);
