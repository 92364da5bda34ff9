// inflate.h -- the Deflate and Deflate64 decoder for one member's packed data.
#pragma once

// Pulls the member's bytes from the archive reader (current/available, then ReadByte) and hands
// every full 64 KiB window, and at the end the rest, to the engine's output step.
// 0 decoded (also when the input ended inside the final block); 1 damaged data or cancelled;
// 2 block type 3, a cut block header or an over-subscribed code; 3 out of memory; any other
// value is the output step's non-zero result.
int Inflate(bool deflate64);
void ReleaseFixedTables();
