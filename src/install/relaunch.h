// relaunch.h -- the parameters with which the installer starts its elevated copy.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the parameters from the longest destination, password and setup parameters, each
// quote doubled, with the switches around them.
constexpr size_t kRelaunchParametersSize = 2 * (1024 + 128 + 1024) + 64;

// "-el -s2 --accept" (the licence was accepted before the destination was chosen), -y for an
// unattended run, -w for a run that waits for Setup, -j<n> when the run was given a worker count
// (workers of 1 and more), then the destination, the password and the setup parameters as the -d,
// -p and -sp switches, each one quoted token in which a quote is written twice, so that the
// elevated copy's ParseCommandLine gets every value back as it stands, blanks and quotes included.
// out holds at most outSize - 1 characters and is always terminated. An elevated copy took the run
// over: Setup is left to it. The Windows front end that started the copy notes it.
void NoteElevatedCopyRuns();
bool ElevatedCopyRuns();

void FormatRelaunchParameters(const char* destination, const char* password,
                              const char* setupParameters, bool unattended, bool waitForSetup,
                              int32_t workers, char* out, size_t outSize);
