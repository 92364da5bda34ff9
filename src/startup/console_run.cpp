// console_run.cpp -- the run of the Linux program once the process is prepared.
#include "startup/console_run.h"

// The engine is not attached yet: the run finds nothing to do.
int RunConsoleInstaller() { return 0; }
