// run_program.h -- starts a native program from a test and waits for it (POSIX only).
#pragma once

#include <string>
#include <vector>

// Runs arguments[0] with the given arguments in folder (empty: the test's own current folder),
// with standard input from /dev/null. Returns the exit code, or -1 when the program could not
// be started or did not end normally; *errorText receives what it wrote on standard error.
int RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
               std::string* errorText);
