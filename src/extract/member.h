// member.h -- the member data pipeline: output file, stored copy or decoder, CRC check, time
// and attributes.
#pragma once

#include <cstdint>

#include "archive/engine_state.h"
#include "platform/base.h"

// 0 success; 1 method not supported; 2 damaged data or CRC mismatch; 50 a write failed; 52 the
// output file could not be created.
[[nodiscard]] EngineResult ExtractMember(EngineState& engine, bool outputKnownAbsent);
// The test of a member: decoded and checked like ExtractMember, nothing written. 0 success; 1
// method not supported; 2 damaged data or CRC mismatch.
[[nodiscard]] EngineResult TestMember(EngineState& engine);
// The output step: CRC over the bytes, then the write. 0 or 50.
int WriteOutput(EngineState& engine, const uint8_t* data, uint32_t count);
// The names a member's stored name and flags give on the file system: backslashes, and for a
// UTF-8 name its UTF-16 form with the ANSI narrow twin (wide empty otherwise).
void OutputNameForms(char* name, uint16_t flags, char* narrow, WideChar* wide);
enum class OutputStart {
    Created,       // the output file (for a replacement, its temporary twin) is open
    Failed,        // it could not be created
    LeadsOutside,  // a link or junction in the name leads out of the destination
    KeptShared,    // a protected file in the way has other names: it stays as it is
};
// Creates the output file, always as a new file that nothing stands at.
[[nodiscard]] OutputStart CreateOutputFile(EngineState& engine, bool knownAbsent);
// The output file created before any look-up, as a new file under the member's own name: true
// when it is open, and so nothing stood at the name. False (nothing created) when the name is
// taken, a folder on the way is missing or leads outside, or the creation failed otherwise:
// the look-up and CreateOutputFile then decide as they would have. ExtractMember writes into a
// file opened here; DiscardOutputFile closes and deletes it when the member goes no further.
[[nodiscard]] bool CreateIfAbsent(EngineState& engine);
void DiscardOutputFile(EngineState& engine);
// A file CreateIfAbsent opened, handed from the thread that opened it to the one that writes
// it: TakeOutputFile gives it up (null when none is open), AdoptOutputFile makes it the
// calling thread's output under the member's name, as if CreateIfAbsent had opened it there.
RawFile* TakeOutputFile(EngineState& engine);
void AdoptOutputFile(EngineState& engine, RawFile* file);
void FinishOutputFile(EngineState& engine);
// The temporary twin of name (and its wide form) for a replacement: "<name>.~<serial>.tmp".
// False when the name leaves no room in a path buffer.
bool TemporaryName(const char* name, const WideChar* wide, uint32_t serial, char* out,
                   WideChar* wideOut);
void SetFileTimeByName(const char* name, const WideChar* wideName, uint32_t dosDateTime);
