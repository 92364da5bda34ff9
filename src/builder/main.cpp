// main.cpp -- velkor-build: makes an installer of files and folders in one command, checks a
// script or a finished installer, lists an installer's members, or writes a message block.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/bytes.h"
#include "builder/encryption.h"
#include "builder/findings.h"
#include "builder/installer_check.h"
#include "builder/module_texts.h"
#include "builder/resources.h"
#include "builder/script_check.h"
#include "builder/translation.h"
#include "velkor_version.h"

namespace {

const char kUsage[] =
    "usage: velkor-build [options] SOURCE... -o setup.exe\n"
    "       velkor-build check SCRIPT | INSTALLER [--strict] [--linux] [--ca-file ROOT]\n"
    "       velkor-build list INSTALLER\n"
    "       velkor-build message-block TRANSLATION [--module MODULE] [--codepage CP] -o OUT\n"
    "\n"
    "  -o, --output FILE      the installer (split volumes go beside it)\n"
    "  --script FILE          the installation script (the archive comment), checked first\n"
    "  --prefix DIR           put every member below DIR inside the archive\n"
    "  --exclude GLOB         leave out matching files and folders (repeatable)\n"
    "  --method M             store, deflate (the default) or lzma\n"
    "  --level N              0 stores, 1..12 compress (default 6)\n"
    "  --split SIZE           volumes of SIZE bytes (k, m, g suffixes; at least 64k)\n"
    "  --translation FILE     translated texts (see translations/de.txt)\n"
    "  --codepage CP          the installer's ANSI code page (default cp1252)\n"
    "  --linux                the Linux program instead of the Windows module\n"
    "  --links keep|follow    keep links that stay inside a source as links (the Linux\n"
    "                         program's default), or pack what they lead to (Windows)\n"
    "  --module FILE          the module to start the installer with\n"
    "  --icon FILE.ico        the installer's icon\n"
    "  --version-info K=V     ProductName, ProductVersion, CompanyName, FileDescription,\n"
    "                         LegalCopyright (repeatable)\n"
    "  --sign                 sign the installer last, with --cert FILE --key FILE or\n"
    "                         --pkcs12 FILE; --pass-env VAR names the password's variable;\n"
    "                         --timestamp URL adds an RFC 3161 time stamp\n"
    "  --encrypt KIND         encrypt every file: aes256, aes128 or zipcrypto, with the\n"
    "                         password from the variable --password-env VAR names\n"
    "  --strict               warnings count as errors\n"
    "  --jobs N               compressing threads (default: every core)\n"
    "  --stats                print the peak memory\n"
    "  --quiet                no progress and no summary\n"
    "  --version              print the version\n";

// What was wrong with the command line, in one line, and where the whole usage is; the usage
// itself when nothing was given.
int Usage(const std::string& problem) {
    if (problem.empty()) {
        fputs(kUsage, stderr);
    } else {
        fprintf(stderr, "velkor-build: %s (velkor-build --help lists the options)\n",
                problem.c_str());
    }
    return 2;
}

bool ParseSize(const std::string& text, uint64_t* size) {
    char* end = nullptr;
    unsigned long long value = strtoull(text.c_str(), &end, 10);
    // Text without a number at its start, such as "k" or an empty one, fails and leaves *size as
    // it was.
    if (end == text.c_str()) return false;
    // What follows the digits must be a known unit in full: "64k" gives 64 << 10 = 65536, while
    // "1.5m" stops at the point, leaves ".5m" and fails.
    std::string unit = end;
    for (char& c : unit) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (unit == "k" || unit == "kb" || unit == "kib")
        value <<= 10;
    else if (unit == "m" || unit == "mb" || unit == "mib")
        value <<= 20;
    else if (unit == "g" || unit == "gb" || unit == "gib")
        value <<= 30;
    else if (!unit.empty())
        return false;
    *size = value;
    return true;
}

// Checks a script by itself in two passes: PrepareScript gets the raw bytes, and CheckScript
// follows only when that succeeds. The findings of both go into one report.
int CheckScriptFile(const std::string& path, bool strict, bool linuxProgram,
                    const std::string& codepage) {
    Bytes raw;
    std::string error;
    if (!ReadFileBytes(path, &raw, &error)) {
        fprintf(stderr, "velkor-build: %s\n", error.c_str());
        return 1;
    }
    std::vector<Finding> findings;
    // PrepareScript needs a place for its result, but only its findings are used here.
    Bytes packed;
    bool ok = PrepareScript(raw, !linuxProgram, codepage, &packed, &findings);
    if (ok) {
        Bytes text = raw;
        // These three bytes are the UTF-8 byte order mark, which is no part of the script's text.
        // It is taken off a copy.
        if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
            text.erase(text.begin(), text.begin() + 3);
        // members stays unset, as a script alone comes with no archive.
        ScriptCheckContext context;
        context.windows = !linuxProgram;
        std::vector<Finding> more = CheckScript(text, context);
        findings.insert(findings.end(), more.begin(), more.end());
    }
    int errors = ReportFindings(path, findings, strict);
    if (errors == 0)
        printf("%s: %s\n", path.c_str(), findings.empty() ? "no findings" : "warnings only");
    return errors == 0 ? 0 : 1;
}

// Writes the block alone, or behind a copy of the module when one is named. The output is written
// last, so a failure in an earlier step leaves an existing output file as it was.
int WriteMessageBlock(const std::string& translation, const std::string& module,
                      const std::string& codepage, const std::string& output) {
    std::string error;
    Bytes raw;
    if (!ReadFileBytes(translation, &raw, &error)) {
        fprintf(stderr, "velkor-build: %s\n", error.c_str());
        return 1;
    }
    Bytes prefix;
    // The built-in texts stay in use when no module is named or when the module's own cannot be
    // read.
    ModuleTexts texts = BuiltinModuleTexts();
    if (!module.empty()) {
        if (!ReadFileBytes(module, &prefix, &error) || !CheckBlockModule(prefix, &error)) {
            fprintf(stderr, "velkor-build: %s: %s\n", module.c_str(), error.c_str());
            return 1;
        }
        ModuleTexts own;
        if (ReadModuleTexts(prefix, &own, &error)) texts = own;
    }
    std::vector<TranslationRecord> records;
    std::vector<Finding> findings;
    Bytes block;
    // The && keeps MakeMessageBlock from running on records of a translation that failed to parse.
    bool ok = ParseTranslation(std::string(raw.begin(), raw.end()), &texts, &records, &findings) &&
              MakeMessageBlock(records, codepage, &block, &findings);
    // ReportFindings stands first so that the findings are printed even when ok is false. It gets
    // false for strict, so warnings do not stop the block.
    if (ReportFindings(translation, findings, false) > 0 || !ok) return 1;
    // Without a module prefix is empty and the file holds only the block.
    prefix.insert(prefix.end(), block.begin(), block.end());
    if (!WriteFileBytes(output, prefix, &error)) {
        fprintf(stderr, "velkor-build: %s\n", error.c_str());
        return 1;
    }
    printf("velkor-build: %zu texts -> %s\n", records.size(), output.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("");
    std::string command;
    if (args[0] == "check" || args[0] == "list" || args[0] == "message-block") {
        command = args[0];
        args.erase(args.begin());
    }

    BuildRequest request;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            printf("velkor-build %s\n", VELKOR_VERSION_TEXT);
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (!value(&request.output)) return Usage(a + " needs a file");
        } else if (a == "--script") {
            if (!value(&request.script)) return Usage(a + " needs a file");
        } else if (a == "--prefix") {
            if (!value(&request.prefix)) return Usage(a + " needs a folder name");
        } else if (a == "--exclude") {
            if (!value(&v)) return Usage(a + " needs a glob");
            request.excludes.push_back(v);
        } else if (a == "--level") {
            if (!value(&v)) return Usage(a + " needs a number");
            char* end = nullptr;
            long level = strtol(v.c_str(), &end, 10);
            if (*end != 0 || level < 0 || level > 12) return Usage("--level takes 0..12");
            request.level = static_cast<int>(level);
        } else if (a == "--method") {
            if (!value(&v)) return Usage(a + " needs store, deflate or lzma");
            if (v == "store") {
                request.method = 0;
            } else if (v == "deflate") {
                request.method = 8;
            } else if (v == "lzma") {
                request.method = 14;
            } else {
                return Usage("--method takes store, deflate or lzma");
            }
        } else if (a == "--split") {
            if (!value(&v) || !ParseSize(v, &request.splitSize))
                return Usage("--split needs a size");
            if (request.splitSize < 65536) return Usage("--split: a volume holds at least 64k");
        } else if (a == "--translation") {
            if (!value(&request.translation)) return Usage(a + " needs a file");
        } else if (a == "--codepage") {
            if (!value(&request.codepage)) return Usage(a + " needs a code page");
        } else if (a == "--linux") {
            request.linuxProgram = true;
        } else if (a == "--links") {
            if (!value(&request.links) || (request.links != "keep" && request.links != "follow"))
                return Usage("--links takes keep or follow");
        } else if (a == "--module") {
            if (!value(&request.module)) return Usage(a + " needs a file");
        } else if (a == "--icon") {
            if (!value(&request.icon)) return Usage(a + " needs an .ico file");
        } else if (a == "--version-info") {
            if (!value(&v) || v.find('=') == std::string::npos)
                return Usage(a + " needs KEY=VALUE");
            VersionField f{v.substr(0, v.find('=')), v.substr(v.find('=') + 1)};
            if (!IsVersionKey(f.key)) return Usage("--version-info: unknown key " + f.key);
            request.versionInfo.push_back(f);
        } else if (a == "--sign") {
            request.sign = true;
        } else if (a == "--cert") {
            if (!value(&request.cert)) return Usage(a + " needs a file");
        } else if (a == "--key") {
            if (!value(&request.key)) return Usage(a + " needs a file");
        } else if (a == "--pkcs12") {
            if (!value(&request.pkcs12)) return Usage(a + " needs a file");
        } else if (a == "--pass-env") {
            if (!value(&request.passEnv)) return Usage(a + " needs a variable name");
        } else if (a == "--encrypt") {
            Encryption kind;
            if (!value(&request.encrypt) || !ParseEncryption(request.encrypt, &kind))
                return Usage("--encrypt takes aes256, aes128 or zipcrypto");
        } else if (a == "--password-env") {
            if (!value(&request.passwordEnv)) return Usage(a + " needs a variable name");
        } else if (a == "--pass" || a == "--password") {
            return Usage(
                "no password on the command line: put it in a variable, name it with --pass-env");
        } else if (a == "--timestamp") {
            if (!value(&request.timestamp)) return Usage(a + " needs a URL");
        } else if (a == "--ca-file") {
            if (!value(&request.caFile)) return Usage(a + " needs a file");
        } else if (a == "--strict") {
            request.strict = true;
        } else if (a == "--jobs") {
            if (!value(&v) || atoi(v.c_str()) <= 0) return Usage("--jobs needs a number");
            request.jobs = static_cast<unsigned>(atoi(v.c_str()));
        } else if (a == "--stats") {
            request.stats = true;
        } else if (a == "--quiet") {
            request.quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }

    if (command == "check" || command == "list") {
        if (positional.size() != 1) return Usage(command + " takes one file");
        const std::string& path = positional[0];
        if (command == "check" && !LooksLikeProgram(path))
            return CheckScriptFile(path, request.strict, request.linuxProgram, request.codepage);
        InspectOptions options;
        options.strict = request.strict;
        options.list = command == "list";
        options.caFile = request.caFile;
        return InspectInstaller(path, options);
    }
    if (command == "message-block") {
        if (positional.size() != 1 || request.output.empty())
            return Usage("message-block takes a translation file and -o");
        return WriteMessageBlock(positional[0], request.module, request.codepage, request.output);
    }

    if (positional.empty()) return Usage("no SOURCE to pack");
    if (request.output.empty()) return Usage("no output: give -o setup.exe");
    if (!request.linuxProgram && request.links == "keep")
        return Usage("--links keep: the Windows module makes no links; they are followed");
    if (request.sign && request.linuxProgram)
        return Usage("--sign signs the Windows module's installers");
    if (request.sign) {
        bool pair = !request.cert.empty() && !request.key.empty();
        if (pair == !request.pkcs12.empty())
            return Usage("--sign takes either --cert and --key, or --pkcs12");
    } else if (!request.cert.empty() || !request.key.empty() || !request.pkcs12.empty()) {
        return Usage("--cert, --key and --pkcs12 go with --sign");
    }
    if (request.encrypt.empty() != request.passwordEnv.empty())
        return Usage("--encrypt and --password-env go together");
    request.sources = positional;
    return RunBuild(request);
}
