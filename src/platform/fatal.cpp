// fatal.cpp -- the platform's fatal faults, handed to the exit the run layer installed.
#include "platform/fatal.h"

#include <cstdlib>

namespace {

FatalExit gFatalExit;

}  // namespace

void SetFatalExit(FatalExit exit) { gFatalExit = exit; }

void FatalPlatformError(FatalFault fault, const char* name) {
    if (gFatalExit != nullptr) gFatalExit(fault, name);
    std::_Exit(fault == FatalFault::Memory ? 8 : 2);
}
