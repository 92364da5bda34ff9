// installer_check.h -- a finished installer looked at as its user's machine will: the module, the
// message block, the archive (one file or split), every member, the script and the signature.
#pragma once

#include <string>

struct InspectOptions {
    bool strict = false;
    bool list = false;   // print the members
    std::string caFile;  // the root a signature is verified against; empty: the machine's own
};

// "velkor-build check setup.exe" and "velkor-build list setup.exe": the exit code, 0 only when
// everything holds.
int InspectInstaller(const std::string& path, const InspectOptions& options);
// Whether a file starts as an installer or a module does (MZ or ELF), not as a script.
bool LooksLikeProgram(const std::string& path);
