// console_host.h -- what the Linux program's script host keeps of the dialogs it stands in
// for: the console run passes one of these as the window of every phase.
#pragma once

#include "platform/base.h"

struct ConsoleScriptWindow {
    char caption[kPathSize];      // Title (start window) or License's caption; empty: none
    char destination[kPathSize];  // what Path put in the destination box; empty: none
};
