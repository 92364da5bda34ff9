// case_fold.h -- how the system compares file names: whether names that differ only in case name
// one file there (Windows), and a hash of a name that is the same for every such spelling.
#pragma once

#include <cstdint>

#include "platform/base.h"

bool NamesIgnoreCase();
// The hash of the name folded as the system folds it (the wide form when not empty, else the
// narrow one in the system's code page); "/" and "\" count alike.
uint32_t CaseFoldedNameHash(const char* narrow, const WideChar* wide);
