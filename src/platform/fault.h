// fault.h -- fault hooks: make the Nth read, write, seek, close or allocation of the platform
// layer fail, so that tests can reach error paths the real system will not produce on demand.
#pragma once

enum FaultKind { FaultRead, FaultWrite, FaultSeek, FaultClose, FaultAlloc, FaultKindCount };

// Counting starts at the next call of that kind: nth 1 fails the very next call. 0 disarms.
// A fault fires once; later calls succeed again.
void ArmFault(FaultKind kind, int nth);
void DisarmAllFaults();
// Called by the platform layer before the real operation; true means "fail this one".
bool FaultFires(FaultKind kind);
