// script_check.h -- the installation script checked before it is packed, read the way the
// installer reads it (the interpreter's own walk over its lines, keywords and blocks).
#pragma once

#include <string>
#include <vector>

#include "builder/bytes.h"
#include "builder/findings.h"

struct ScriptCheckContext {
    bool windows = true;  // for the Windows module (else the Linux program)
    // The members' names inside the archive, to find the Setup programs; null when unknown.
    const std::vector<std::string>* members = nullptr;
};

// The script as the installer is to receive it: a UTF-8 byte-order mark taken off and, for the
// Windows module, the UTF-8 text written in the given ANSI code page. Findings for text that
// cannot be written there, and for non-ASCII text without the mark.
bool PrepareScript(const Bytes& raw, bool windows, const std::string& codepage, Bytes* packed,
                   std::vector<Finding>* findings);
// Checks the script (without a byte-order mark). Lines and columns are those of the text.
std::vector<Finding> CheckScript(const Bytes& script, const ScriptCheckContext& context);
// The edit distance of two keywords without regard to case, for the suggestions.
int KeywordDistance(const std::string& a, const std::string& b);
// Converts UTF-8 to a code page by iconv's name of it ("cp1252" is taken as "CP1252"). False
// with the first character that the code page lacks in *bad.
bool ConvertFromUtf8(const std::string& text, const std::string& codepage, std::string* out,
                     std::string* bad);
