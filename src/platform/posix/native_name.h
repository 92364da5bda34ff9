// native_name.h -- turning the program's name pairs into the path a POSIX call takes.
#pragma once

#include "platform/base.h"

// The wide name when the wide call applies, else the narrow one, as UTF-8 with every "\"
// turned into "/". out holds kPathSize bytes.
void NativeName(const char* name, const WideChar* wideName, char* out);
