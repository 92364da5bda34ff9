// fault.cpp -- the fault hooks: counters that make one chosen platform call fail.
#include "platform/fault.h"

namespace {
// Calls of each kind still to pass before the armed one fails; 0 when disarmed.
int gCountdown[FaultKindCount];
}  // namespace

void ArmFault(FaultKind kind, int nth) { gCountdown[kind] = nth > 0 ? nth : 0; }

void DisarmAllFaults() {
    for (int& c : gCountdown) c = 0;
}

bool FaultFires(FaultKind kind) {
    int& c = gCountdown[kind];
    if (c == 0) return false;
    return --c == 0;
}
