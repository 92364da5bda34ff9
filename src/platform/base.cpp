// base.cpp -- the record of the last failed system call.
#include "platform/base.h"

#include "platform/strings.h"

namespace {

// One record per thread: the extraction's workers fail calls of their own.
thread_local SystemFailure gLastFailure;

}  // namespace

void RecordSystemFailure(const char* call, const char* name) {
    uint32_t error = LastSystemError();
    gLastFailure.error = error;
    gLastFailure.call = call;
    CopyTextBounded(gLastFailure.name, name != nullptr ? name : "", kPathSize);
    SetLastSystemError(error);
}

const SystemFailure& LastSystemFailure() { return gLastFailure; }
