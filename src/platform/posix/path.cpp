// path.cpp -- the system check (POSIX): the program treats this system as one of the NT
// family, with the wide file functions.
#include "platform/path.h"

uint32_t OsMajorVersion() { return 10; }
