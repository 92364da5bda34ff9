// fatal.cpp -- the platform's fatal faults, handed to the report the run layer installed.
#include "platform/fatal.h"

namespace {

const FatalFaultReport* gReport;

}  // namespace

void UseFatalFaultReport(const FatalFaultReport* report) { gReport = report; }

void ReportFatalFault(FatalFault fault, const char* name) {
    if (gReport != nullptr) gReport->report(fault, name);
}
