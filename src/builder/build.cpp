// build.cpp -- one installer build: the module and its resources, the message block, the
// script, the members, the archive behind them, the checksum, and the signature last of all.
#include "builder/build.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builder/bytes.h"
#include "builder/encryption.h"
#include "builder/findings.h"
#include "builder/members.h"
#include "builder/module_texts.h"
#include "builder/packer.h"
#include "builder/pe_image.h"
#include "builder/repeats.h"
#include "builder/resources.h"
#include "builder/script_check.h"
#include "builder/signing.h"
#include "builder/translation.h"
#include "builder/volumes.h"
#include "builder/zip_writer.h"

namespace {

// readlink adds no terminator, so one byte of the buffer is held back for it. The text is then cut
// at its last slash: /opt/v/velkor-build gives /opt/v. When the link cannot be read the current
// folder stands in, and FindModule builds its search paths from that.
std::string OwnFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    char* slash = strrchr(path, '/');
    if (slash != nullptr) *slash = 0;
    return path;
}

// stat follows symbolic links, so a link to a regular file passes. A folder, a device or a path
// that cannot be examined does not.
bool IsFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An absolute form of a path that need not exist yet: its folder made absolute.
std::string AbsolutePath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // A slash at index 0 keeps one character, so /setup.exe has the folder "/" and not an empty
    // one. out/setup.exe gives out, and a bare name gives the current folder.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    // realpath works only on what exists, hence the folder is resolved without the file name. If
    // even the folder is missing, the path goes back as it was given.
    if (realpath(folder.c_str(), resolved) == nullptr) return path;
    std::string base = resolved;
    // The root already ends in a slash; dropping it here keeps the result at /name instead of
    // //name.
    return (base == "/" ? "" : base) + "/" + name;
}

std::string Fold(std::string path) {
    // Removes "/./" and folds "//" so that walk paths and the output compare.
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        // A slash is skipped when the result already ends in one, so a run of any length shrinks
        // to a single slash: a///b becomes a/b.
        if (path[i] == '/' && !out.empty() && out.back() == '/') continue;
        out += path[i];
    }
    return out;
}

// Makes the folders on the way to path that are missing (mkdir -p of its folder).
bool MakeParentFolders(const std::string& path, std::string* error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        struct stat info;
        if (stat(folder.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) continue;
            *error = folder + ": not a folder, so the installer cannot be written below it";
            return false;
        }
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = SystemError(folder);
            return false;
        }
    }
    return true;
}

// Returns the failure status itself, so RunBuild can print and leave in one statement.
int Fail(const std::string& text) {
    fprintf(stderr, "velkor-build: %s\n", text.c_str());
    return 1;
}

// The PE checksum of the finished installer, read back in pieces so that memory stays small.
bool FixChecksum(const std::string& path, uint32_t checksumOffset, std::string* error) {
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) {
        *error = SystemError(path);
        return false;
    }
    Bytes piece(1 << 20);
    uint64_t sum = 0;
    uint64_t at = 0;
    for (;;) {
        ssize_t n = read(fd, piece.data(), piece.size());
        if (n < 0) {
            *error = SystemError(path);
            close(fd);
            return false;
        }
        if (n == 0) break;
        // Pieces have an even size, so words never straddle two.
        for (ssize_t i = 0; i < n; i += 2) {
            uint64_t offset = at + static_cast<uint64_t>(i);
            // The checksum field counts as zero in its own sum, so both of its 16-bit words are
            // passed over. This relies on the field starting at an even offset, as the loop visits
            // even offsets only.
            if (offset == checksumOffset || offset == checksumOffset + 2) continue;
            // A last byte without a partner counts as the low half of a word whose high half is
            // zero.
            sum +=
                i + 1 < n ? Get16(&piece[static_cast<size_t>(i)]) : piece[static_cast<size_t>(i)];
            // The carry is added back in at once, which keeps the sum within 16 bits: 0xFFFF +
            // 0x0002 = 0x10001 becomes 0x0001 + 1 = 0x0002.
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        at += static_cast<uint64_t>(n);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    uint8_t field[4];
    // By now the running offset equals the file's length, which the PE checksum adds to the folded
    // word sum.
    Set32(field, static_cast<uint32_t>(sum + at));
    bool ok = pwrite(fd, field, 4, checksumOffset) == 4;
    // close stands first in the condition so that the descriptor is released even after a failed
    // write. An error that shows up only on closing also counts as failure.
    ok = close(fd) == 0 && ok;
    if (!ok) *error = SystemError(path);
    return ok;
}

}  // namespace

uint64_t PeakResidentBytes() {
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    uint64_t kib = 0;
    while (fgets(line, sizeof line, status) != nullptr) {
        // The kernel gives this value in kB, so a line with 20480 kB comes back as 20971520 bytes.
        // Without such a line the result is 0.
        if (strncmp(line, "VmHWM:", 6) == 0) kib = strtoull(line + 6, nullptr, 10);
    }
    fclose(status);
    return kib * 1024;
}

std::string FindModule(const BuildRequest& request, std::string* error) {
    if (!request.module.empty()) {
        if (IsFile(request.module)) return request.module;
        *error = request.module + ": no such module";
        return "";
    }
    std::string own = OwnFolder();
    std::vector<std::string> candidates;
    if (request.linuxProgram) {
        // The build tree's program built for size, or the one installed beside the builder;
        // the build's program with its symbols when the other is missing.
        candidates = {own + "/small/velkor-sfx", own + "/velkor-sfx",
                      own + "/../linux/small/velkor-sfx", own + "/../linux/velkor-sfx"};
    } else {
        // Installed beside the builder, or the build tree's build/linux and build/win64.
        candidates = {own + "/velkor-sfx.exe", own + "/../win64/velkor-sfx.exe"};
    }
    for (const std::string& c : candidates) {
        if (IsFile(c)) return c;
    }
    *error = "no module found (looked for " + candidates[0] + " and " + candidates[1] +
             "); give one with --module";
    return "";
}

namespace {

// The members' password from its variable: set, not empty, and within what the installers take
// (-p keeps 127 characters).
bool EncryptionPassword(const std::string& variable, std::string* password, std::string* error) {
    const char* value = getenv(variable.c_str());
    if (value == nullptr || value[0] == 0) {
        *error = "--password-env " + variable + ": the variable is not set or empty";
        return false;
    }
    *password = value;
    if (password->size() > 127) {
        *error = "--password-env " + variable + ": the password has " +
                 std::to_string(password->size()) + " bytes; the installers take 127";
        return false;
    }
    return true;
}

}  // namespace

int RunBuild(const BuildRequest& request) {
    auto started = std::chrono::steady_clock::now();
    std::string error;
    bool windows = !request.linuxProgram;

    std::string modulePath = FindModule(request, &error);
    if (modulePath.empty()) return Fail(error);
    Bytes module;
    if (!ReadFileBytes(modulePath, &module, &error)) return Fail(error);
    PeImage image;
    bool isPe = image.Parse(module, &error);
    if (windows && !isPe)
        return Fail(modulePath + ": " + error + " (use --linux for the Linux program)");
    if (!windows && isPe)
        return Fail(modulePath + ": a Windows module; --linux needs the Linux program");
    if (isPe && image.ImageEnd() != module.size())
        return Fail(modulePath + ": the module has data after its image (an installer already?)");

    if (request.sign && !CheckSigningInputs(request, modulePath, &error)) return Fail(error);
    std::string password;
    if (!request.encrypt.empty() && !EncryptionPassword(request.passwordEnv, &password, &error))
        return Fail(error);

    // The members first: the script's Setup programs are looked up among them.
    CollectRequest collect;
    collect.sources = request.sources;
    collect.prefix = request.prefix;
    if (!collect.prefix.empty() && collect.prefix.back() != '/') collect.prefix += '/';
    collect.excludes = request.excludes;
    collect.keepLinks = request.links.empty() ? !windows : request.links == "keep";
    collect.namesIgnoreCase = windows;
    collect.windowsNames = windows;
    if (!ReadSourceDateEpoch(&collect.clampTimes, &collect.latestTime, &error)) return Fail(error);
    std::string output = Fold(AbsolutePath(request.output));
    collect.skipPaths.push_back(output);
    if (request.splitSize != 0) {
        for (uint32_t d = 0; d < 1000; ++d) collect.skipPaths.push_back(VolumeName(output, d));
    }
    for (std::string& source : collect.sources) {
        // Walk paths are compared with the output's absolute path.
        char resolved[PATH_MAX];
        if (realpath(source.c_str(), resolved) != nullptr) {
            struct stat info;
            if (stat(resolved, &info) == 0 && S_ISDIR(info.st_mode)) source = resolved;
        }
    }
    std::vector<Member> members;
    std::vector<std::string> warnings;
    if (!CollectMembers(collect, &members, &warnings, &error)) return Fail(error);
    for (const std::string& w : warnings) fprintf(stderr, "velkor-build: warning: %s\n", w.c_str());
    // A folder that holds a member is made on the way to it.
    LeaveOutBareFolders(&members);
    // The installer reads an archive without members as a damaged one.
    if (members.empty()) return Fail("nothing to pack: the sources hold no files or folders");

    // The script, checked as the installer will read it.
    Bytes comment;
    int errors = 0;
    if (!request.script.empty()) {
        Bytes raw;
        if (!ReadFileBytes(request.script, &raw, &error)) return Fail(error);
        std::vector<Finding> findings;
        bool prepared = PrepareScript(raw, windows, request.codepage, &comment, &findings);
        std::vector<std::string> names;
        for (const Member& m : members) {
            if (!m.isFolder) names.push_back(m.name);
        }
        ScriptCheckContext context;
        context.windows = windows;
        context.members = &names;
        if (prepared) {
            // Checked without the mark the reading of lines would trip over.
            Bytes text = raw;
            if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
                text.erase(text.begin(), text.begin() + 3);
            std::vector<Finding> more = CheckScript(text, context);
            findings.insert(findings.end(), more.begin(), more.end());
        }
        errors += ReportFindings(request.script, findings, request.strict);
    }

    // The module's own resources: the product's icon and version information.
    bool resourcesChanged = false;
    if (!request.icon.empty() || !request.versionInfo.empty()) {
        if (!windows) return Fail("--icon and --version-info are for the Windows module");
        if (!ApplyInstallerResources(&module, request.icon, request.versionInfo, &error))
            return Fail(error);
        resourcesChanged = true;
        if (!image.Parse(module, &error)) return Fail(error);
    }

    // The message block between the module and the archive.
    Bytes prefix = module;
    if (!request.translation.empty() && !windows)
        return Fail(
            "--translation: the Linux program shows no translated texts; only the Windows "
            "module reads a message block");
    if (!request.translation.empty()) {
        std::string content;
        Bytes raw;
        if (!ReadFileBytes(request.translation, &raw, &error)) return Fail(error);
        content.assign(raw.begin(), raw.end());
        ModuleTexts texts;
        if (!ReadModuleTexts(module, &texts, &error)) texts = BuiltinModuleTexts();
        std::vector<TranslationRecord> records;
        std::vector<Finding> findings;
        Bytes block;
        bool ok = ParseTranslation(content, &texts, &records, &findings) &&
                  MakeMessageBlock(records, request.codepage, &block, &findings);
        errors += ReportFindings(request.translation, findings, request.strict);
        if (ok && !CheckBlockModule(module, &error)) return Fail(modulePath + ": " + error);
        prefix.insert(prefix.end(), block.begin(), block.end());
    }
    if (errors > 0) return Fail(std::to_string(errors) + " error(s); nothing was written");

    // The installer's folder is made when it is missing, as every other file of a build is.
    if (!MakeParentFolders(request.output, &error)) return Fail(error);
    VolumeWriter volumes;
    if (!volumes.Open(request.output, prefix, request.splitSize, &error)) return Fail(error);
    ZipWriter zip(volumes);
    PackOptions pack;
    if (!request.encrypt.empty()) {
        EncryptOptions& e = pack.encryption;
        static_cast<void>(ParseEncryption(request.encrypt, &e.kind));
        e.reproducible = collect.clampTimes;
        e.password = password;
        zip.EncryptFiles(true, AesStrengthOf(e.kind));
    }
    pack.level = request.level;
    pack.method = request.method;
    pack.jobs = request.jobs;
    pack.progress = !request.quiet && isatty(STDERR_FILENO);
    PackTotals totals;
    bool ok = PackMembers(members, pack, zip, &totals, &error);
    if (ok && !zip.Finish(comment)) {
        error = zip.Error();
        ok = false;
    }
    if (ok && !volumes.Finish()) {
        error = volumes.Error();
        ok = false;
    }
    if (ok && !windows && chmod(request.output.c_str(), 0755) != 0) {
        error = SystemError(request.output);
        ok = false;
    }
    if (ok && resourcesChanged) ok = FixChecksum(request.output, image.checksumOffset, &error);
    if (ok && request.sign) ok = SignInstaller(request, &error);
    if (!ok) {
        volumes.Abandon();
        return Fail(error);
    }

    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    uint64_t out = volumes.ArchiveBytes();
    double ratio = totals.bytesIn == 0
                       ? 100.0
                       : 100.0 * static_cast<double>(out) / static_cast<double>(totals.bytesIn);
    if (!request.quiet) {
        std::vector<std::string> files = volumes.Files();
        printf("velkor-build: %s: %llu members, %llu bytes in, %llu bytes out (%.1f%%), %.2f s%s\n",
               request.output.c_str(), static_cast<unsigned long long>(totals.members),
               static_cast<unsigned long long>(totals.bytesIn),
               static_cast<unsigned long long>(out), ratio, seconds,
               files.size() > 1 ? (", " + std::to_string(files.size()) + " files").c_str() : "");
        RepeatedFiles repeats = FindRepeatedFiles(members, zip.Members());
        if (repeats.copies > 0) {
            printf(
                "velkor-build: %llu %s the contents of others, %s packed again (the first: "
                "\"%s\" repeats \"%s\")\n",
                static_cast<unsigned long long>(repeats.copies),
                repeats.copies == 1 ? "file repeats" : "files repeat",
                HumanSize(repeats.packedBytes).c_str(), repeats.firstCopy.c_str(),
                repeats.firstOriginal.c_str());
        }
    }
    if (request.stats) {
        printf("velkor-build: peak resident memory %llu bytes (%s)\n",
               static_cast<unsigned long long>(PeakResidentBytes()),
               HumanSize(PeakResidentBytes()).c_str());
    }
    return 0;
}
