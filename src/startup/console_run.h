// console_run.h -- the run of the Linux program once the process is prepared: the installation
// through the console front end.
#pragma once

// Runs the installation of the archive in moduleName; the outcome is recorded in the error
// state. Returns the engine result.
int RunConsoleInstaller();
