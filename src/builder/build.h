// build.h -- one installer build from the command line's request: the module found, the
// script checked, the members collected and packed, the output signed last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VersionField {
    std::string key;
    std::string value;
};

struct BuildRequest {
    std::vector<std::string> sources;
    std::string output;
    std::string script;
    std::string prefix;
    std::vector<std::string> excludes;
    int level = 6;
    uint16_t method = 8;  // 0 stored, 8 Deflate, 14 LZMA
    uint64_t splitSize = 0;
    std::string translation;
    std::string codepage = "cp1252";
    bool linuxProgram = false;
    // "keep": links that stay inside their source folder become link members; "follow": every
    // link is packed as what it leads to; empty: keep for the Linux program, which makes links,
    // and follow for the Windows module, which makes none.
    std::string links;
    std::string module;
    unsigned jobs = 0;
    bool stats = false;
    bool strict = false;
    bool quiet = false;
    // Resources of the Windows installer.
    std::string icon;
    std::vector<VersionField> versionInfo;
    // Signing.
    bool sign = false;
    std::string cert;
    std::string key;
    std::string pkcs12;
    std::string passEnv;
    std::string timestamp;
    // Encryption of the members' files: "aes256", "aes128" or "zipcrypto" (empty: none), with
    // the password in the environment variable passwordEnv names.
    std::string encrypt;
    std::string passwordEnv;
    // velkor-build check: the root a signature is verified against.
    std::string caFile;
};

// The module the installer starts with: the request's, or the one installed or built beside
// this program. Empty with *error when none is found.
std::string FindModule(const BuildRequest& request, std::string* error);
// Runs the build; the process exit code (0 done, 1 failed).
int RunBuild(const BuildRequest& request);
// The peak resident size of this process so far, in bytes (VmHWM), 0 when unknown.
uint64_t PeakResidentBytes();
