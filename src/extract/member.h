// member.h -- the member data pipeline: output file, stored copy or decoder, CRC check, time
// and attributes.
#pragma once

#include <cstdint>

#include "platform/base.h"

// 0 success; 1 method not supported; 2 damaged data or CRC mismatch; 6 decoder out of memory;
// 50 a write failed; 52 the output file could not be created.
int ExtractMember();
// The output step: CRC over the bytes, then the write. 0 or 50.
int WriteOutput(const uint8_t* data, uint32_t count);
int CreateOutputFile();
void FinishOutputFile();
void SetFileTimeByName(const char* name, const WideChar* wideName, uint32_t dosDateTime);
