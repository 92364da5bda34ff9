// central_dir.h -- central and local headers, member names, extra fields, and the decision
// whether a member can be extracted.
#pragma once

#include <cstdint>

#include "archive/engine_state.h"

[[nodiscard]] EngineResult ReadCentralHeader(EngineState& engine);
[[nodiscard]] EngineResult ReadLocalHeader(EngineState& engine);
[[nodiscard]] EngineResult ReadEntryName(EngineState& engine, uint32_t length, uint32_t flags);
// Which header an extra field belongs to: its ZIP64 block has the offset and disk fields only in
// a central header.
enum class HeaderKind { Central, Local };
[[nodiscard]] EngineResult ReadExtraField(EngineState& engine, uint32_t length, HeaderKind kind);
void ParseZip64Extra(EngineState& engine, const uint8_t* data, uint32_t length, bool central);
bool ParseAesExtra(EngineState& engine, const uint8_t* data, uint32_t length, uint16_t* method);
bool AcceptEntry(EngineState& engine);
// Whether the data of two members, or of a member and the directory, share bytes, as the
// directory tells their places. Reads the directory from the reader's position, its start.
bool DataSpansOverlap(EngineState& engine);
bool NeedsOemConversion(uint32_t host, uint32_t versionMadeBy);
uint32_t EntryAttributes(EngineState& engine);
