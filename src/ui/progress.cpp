// progress.cpp -- the progress percentage and the formatting of information-window lines, on
// top of whichever front end provides AppendLine.
#include <cstdarg>

#include "platform/strings.h"
#include "startup/run_state.h"
#include "ui/ui_hooks.h"

uint32_t ProgressPercent(uint64_t done, uint64_t total) {
    // Past a million bytes both counts lose their low 8 bits, as the bar has only 100 steps.
    if (done > 1000000) {
        done >>= 8;
        total >>= 8;
    }
    if (total == 0) return 0;
    if (total < done) return 100;
    return static_cast<uint32_t>(done * 100 / total);
}

void AddErrorLineV(const char* format, va_list args) {
    if (format == nullptr || format[0] == 0) return;
    // FormatTextV writes at most 1023 characters and the terminator.
    char line[1024];
    FormatTextV(line, format, args);
    AppendLine(true, line);
    ++gRunState.shownErrorCount;
}

void AddErrorLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddErrorLineV(format, args);
    va_end(args);
}

void AddInfoLine(const char* format, ...) {
    if (format == nullptr) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    FormatTextV(line, format, args);
    va_end(args);
    AppendLine(false, line);
}
