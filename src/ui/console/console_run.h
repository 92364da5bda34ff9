// console_run.h -- the run of the Linux program once the process is prepared: the installation
// through the console front end.
#pragma once

// Runs the installation of the archive in the run state's module file; the outcome is recorded
// in the error state.
void RunConsoleInstaller();
