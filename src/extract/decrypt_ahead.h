// decrypt_ahead.h -- threads that read and decrypt members of the traditional cipher ahead of
// the workers that decode them. Each byte of that cipher waits for the one before it, so one
// thread decrypts a member no faster than about 160 MB/s, and the decryption took most of the
// workers' time; a large member alone could keep the whole run waiting. With a helper, a
// member's decryption and its decoding go side by side, and a helper started on a member still
// queued has its first 256 KiB decrypted by the time a worker takes it.
#pragma once

#include <cstdint>

#include "archive/engine_state.h"

// Members smaller than this are decrypted by their worker: handing them over costs more than it
// gains (measured: with 4 KiB the encrypted run was slower than with none).
constexpr int64_t kDecryptAheadMinimum = int64_t{16} << 10;

struct DecryptAhead;

// Reads from the archive file under these names; its thread and buffers come on first use.
DecryptAhead* NewDecryptAhead(const char* archiveName, const WideChar* archiveWideName);
// Stops the thread and frees everything.
void FreeDecryptAhead(DecryptAhead* ahead);

// Starts the helper on bytes of a member's data at position in the archive file (not a split
// archive), to be decrypted with keys; false when it is busy with another member or could not be
// started. Its feed then gives them decrypted, to whichever thread reads the member.
bool StartMemberAhead(DecryptAhead* ahead, int64_t position, int64_t bytes, const uint32_t keys[3]);
InputFeed* FeedOf(DecryptAhead* ahead);
// After the member, or in place of it: stops the helper where it is and frees it.
void EndMemberAhead(DecryptAhead* ahead);
