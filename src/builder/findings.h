// findings.h -- what the builder's checks report: a warning or an error at a line and column.
#pragma once

#include <string>
#include <vector>

enum class Severity { Warning, Error };

struct Finding {
    Severity severity;
    int line;    // from 1; 0 when the finding concerns the whole file
    int column;  // from 1; 0 with no column
    std::string text;
};

// "file:line:column: error: text", as compilers write them.
std::string FormatFinding(const std::string& file, const Finding& finding);
// Prints each on standard error; the number of errors, warnings counted as errors when strict.
int ReportFindings(const std::string& file, const std::vector<Finding>& findings, bool strict);
