// creation_mask.h -- the process's umask, read once before main runs: the umask can only be
// read by setting it, and once threads write files, setting it would change theirs.
#pragma once

#include <sys/types.h>

mode_t CreationMask();
