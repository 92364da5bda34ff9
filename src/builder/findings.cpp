// findings.cpp -- the text of the checks' findings.
#include "builder/findings.h"

#include <cstdio>

// Turns findings into compiler-style lines and counts those that make a check fail; a column is
// written only after a line, so 3 and 5 give "file:3:5: error: text".
std::string FormatFinding(const std::string& file, const Finding& f) {
    std::string where = file;
    if (f.line > 0) where += ":" + std::to_string(f.line);
    if (f.line > 0 && f.column > 0) where += ":" + std::to_string(f.column);
    return where + (f.severity == Severity::Error ? ": error: " : ": warning: ") + f.text;
}

int ReportFindings(const std::string& file, const std::vector<Finding>& findings, bool strict) {
    int errors = 0;
    for (const Finding& f : findings) {
        fprintf(stderr, "%s\n", FormatFinding(file, f).c_str());
        // Strict raises the count, while the printed line still says warning.
        if (f.severity == Severity::Error || strict) ++errors;
    }
    return errors;
}
