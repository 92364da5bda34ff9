// translation.h -- the message block of a translated installer, made from a translation file
// (translations/de.txt describes its lines), every original checked against the texts the
// module really shows.
#pragma once

#include <string>
#include <vector>

#include "builder/bytes.h"
#include "builder/findings.h"
#include "builder/module_texts.h"

// The installer finds the block only when its marker starts within this many bytes of the
// file, reads at most kBlockLimit bytes of it, and stops searching at the archive signature.
constexpr size_t kBlockSearchLimit = 64 * 8176;
constexpr size_t kBlockLimit = 131072;

struct TranslationRecord {
    char kind;             // 's' message, '$' dialog text
    std::string context;   // the dialog's name, "" for messages
    std::string original;  // UTF-8, escapes resolved
    std::string text;      // the translation, UTF-8
    int line;
};

// Reads a translation file (UTF-8, a byte-order mark allowed). With texts, each original must
// be one the module shows: a message by its id, a dialog title or control text of a dialog it
// has. Errors name the line.
bool ParseTranslation(const std::string& content, const ModuleTexts* texts,
                      std::vector<TranslationRecord>* records, std::vector<Finding>* findings);
// The block in the code page, with its marker line and the zero byte that ends it.
bool MakeMessageBlock(const std::vector<TranslationRecord>& records, const std::string& codepage,
                      Bytes* block, std::vector<Finding>* findings);
// A module the block may follow: small enough, holding no block and no archive signature.
bool CheckBlockModule(const Bytes& module, std::string* error);
// The key of a text as the installer computes it: CRC-32 of kind, context and text (in the
// code page), as 8 lower-case hex digits.
std::string TextKey(char kind, const std::string& context, const std::string& text);
