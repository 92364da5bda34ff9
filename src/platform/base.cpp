// base.cpp -- the record of the last failed system call.
#include "platform/base.h"

#include "platform/strings.h"
#include "platform/thread.h"

namespace {

SystemFailure gLastFailure;
// A thread's own record, where one was given (the extraction's workers fail calls of their
// own).
const ThreadSlot gOwnRecord;

SystemFailure& Record() {
    void* own = gOwnRecord.Get();
    return own != nullptr ? *static_cast<SystemFailure*>(own) : gLastFailure;
}

}  // namespace

void KeepFailuresIn(SystemFailure* record) { gOwnRecord.Set(record); }

void RecordSystemFailure(const char* call, const char* name) {
    uint32_t error = LastSystemError();
    SystemFailure& f = Record();
    f.error = error;
    f.call = call;
    CopyTextBounded(f.name, name != nullptr ? name : "", kPathSize);
    SetLastSystemError(error);
}

const SystemFailure& LastSystemFailure() { return Record(); }
