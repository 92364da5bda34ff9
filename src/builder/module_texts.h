// module_texts.h -- the texts an installer module shows, which a translation may replace: the
// messages by id and the dialogs' titles and control texts, read from the Windows module's
// own resources, or for the Linux program the built-in messages and the dialog texts of
// res/*.rc as they were when the builder was built.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "builder/bytes.h"

struct DialogTexts {
    std::string title;
    std::vector<std::string> controls;
};

struct ModuleTexts {
    std::map<int, std::string> messages;  // UTF-8
    std::map<std::string, DialogTexts> dialogs;
};

// From a Windows module's string table and dialog templates; false with *error when the file
// is no PE image or has no resources.
bool ReadModuleTexts(const Bytes& module, ModuleTexts* texts, std::string* error);
// The texts built into the builder: the message list and the resource scripts' dialogs.
ModuleTexts BuiltinModuleTexts();
