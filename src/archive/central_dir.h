// central_dir.h -- central and local headers, member names, extra fields, and the decision
// whether a member can be extracted.
#pragma once

#include <cstdint>

int ReadCentralHeader();
int ReadLocalHeader();
int ReadEntryName(uint32_t length, uint32_t flags);
int ReadExtraField(uint32_t length);
void ParseZip64Extra(const uint8_t* data, uint32_t length, bool central);
bool ParseAesExtra(const uint8_t* data, uint32_t length, uint16_t* method);
bool AcceptEntry();
bool NeedsOemConversion(uint32_t host, uint32_t versionMadeBy);
uint32_t EntryAttributes();
