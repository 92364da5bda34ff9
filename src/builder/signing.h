// signing.h -- the Authenticode signature of the finished installer, made by osslsigncode run
// as a child process after everything else is in place.
#pragma once

#include <string>

#include "builder/build.h"

// Signs request.output in place. The password, when the request names its variable, reaches
// osslsigncode on its standard input, never on a command line.
bool SignInstaller(const BuildRequest& request, std::string* error);
// Signs a copy of the bare module with the request's certificate, key and password (without
// the time stamp), before anything is packed: a wrong password or a key that does not fit
// the certificate is told at once, not after the whole archive was written.
bool CheckSigningInputs(const BuildRequest& request, const std::string& modulePath,
                        std::string* error);
// What osslsigncode said, in one line: its own lines without the library's error stack, its
// prompts and its bare "Failed".
std::string SignerComplaint(const std::string& output);
// Runs a program with arguments (no shell), standard input from the given text; its exit code,
// or -1 when it could not be started. Its standard output and error go into *errors.
int RunChild(const std::vector<std::string>& arguments, const std::string& input,
             std::string* errors);
