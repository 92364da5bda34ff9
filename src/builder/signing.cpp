// signing.cpp -- osslsigncode through posix_spawn: the arguments as a vector, the password
// through a pipe on standard input, the signed file written beside the installer and renamed
// over it only when signing succeeded.
#include "builder/signing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "builder/bytes.h"
#include "builder/members.h"

// Both signing passes share one path: SignerArguments turns the request into options and a
// password, RunChild starts osslsigncode and gathers its output, and SignerComplaint condenses
// that output into an error message. CheckSigningInputs signs into a temporary folder that it
// removes again, so it can run before the installer exists. SignInstaller needs the finished
// installer at request.output and replaces it by a rename as its last step.
extern char** environ;

namespace {

// A pipe may accept only part of the text, so each pass resumes at done; an interrupted write is
// repeated. Empty text returns true without a write.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Needs at least one argument, since the first is the program looked up in PATH. Output is
// appended to *errors, which is not cleared first.
int RunChild(const std::vector<std::string>& arguments, const std::string& input,
             std::string* errors) {
    int in[2];
    int err[2];
    // Close-on-exec leaves the child only the copies made as 0, 1 and 2. If it inherited in[1], it
    // would hold its own input open and never see the end of it.
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // What the child says, on either stream, is kept for the message of a failure.
    posix_spawn_file_actions_adddup2(&actions, err[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    // The pointers borrow from arguments, which outlives the spawn call.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of err[1] too, or the read loop below would never reach end of
    // file.
    close(in[0]);
    close(err[1]);
    if (r != 0) {
        close(in[1]);
        close(err[0]);
        return -1;
    }
    // The input goes in from a thread of its own, so that a child that writes much on standard
    // error before it reads cannot block both sides.
    std::thread feeder([&] {
        WriteAll(in[1], input);
        // Closing is what tells the child that the input has ended.
        close(in[1]);
    });
    char buffer[4096];
    for (;;) {
        ssize_t n = read(err[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        errors->append(buffer, static_cast<size_t>(n));
    }
    close(err[0]);
    // The thread uses in and input by reference, so it must end before this function returns.
    feeder.join();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that exits with 3 gives 3; one ended by a signal gives -1, like a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Joins the remaining lines with "; ": "Failed\nbad key\r\nno cert" becomes "bad key; no cert".
std::string SignerComplaint(const std::string& output) {
    std::string said;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and the loop stops.
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // The library's stack: "<thread id>:error:<code>:<library>:<function>:...".
        size_t colon = line.find(':');
        // Only the first colon counts: in "40F7:error:02" it is at 4, and the seven characters
        // from there match. Near the end of a line compare simply takes fewer characters.
        bool stack = colon != std::string::npos && line.compare(colon, 7, ":error:") == 0;
        if (line.empty() || stack || line == "Failed" ||
            line.find("pass phrase:") != std::string::npos)
            continue;
        said += (said.empty() ? "" : "; ") + line;
    }
    return said.empty() ? "no reason given" : said;
}

namespace {

// The arguments that name the signer and read the password, and the password itself.
bool SignerArguments(const BuildRequest& request, std::vector<std::string>* args,
                     std::string* password, std::string* error) {
    // A PKCS#12 file takes precedence over a separate certificate and key.
    if (!request.pkcs12.empty()) {
        args->insert(args->end(), {"-pkcs12", request.pkcs12});
    } else {
        args->insert(args->end(), {"-certs", request.cert, "-key", request.key});
    }
    if (!request.passEnv.empty()) {
        // An unset variable is an error, but one set to nothing passes as an empty password.
        const char* value = getenv(request.passEnv.c_str());
        if (value == nullptr) {
            *error = "--pass-env " + request.passEnv + ": the variable is not set";
            return false;
        }
        *password = value;
        // "-" stands for standard input, which RunChild fills from *password.
        args->insert(args->end(), {"-readpass", "-"});
    }
    return true;
}

}  // namespace

bool CheckSigningInputs(const BuildRequest& request, const std::string& modulePath,
                        std::string* error) {
    for (const std::string* file : {&request.cert, &request.key, &request.pkcs12}) {
        if (!file->empty() && access(file->c_str(), R_OK) != 0) {
            *error = SystemError(*file);
            return false;
        }
    }
    std::vector<std::string> args = {"osslsigncode", "sign", "-h", "sha256"};
    std::string password;
    if (!SignerArguments(request, &args, &password, error)) return false;
    const char* tmp = getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/velkor-sign.XXXXXX";
    // mkdtemp writes the real name over the X's in place, so the trial path can only be built
    // afterwards.
    if (mkdtemp(&folder[0]) == nullptr) {
        *error = SystemError(folder);
        return false;
    }
    std::string trial = folder + "/module.exe";
    args.insert(args.end(), {"-in", modulePath, "-out", trial});
    std::string said;
    int code = RunChild(args, password, &said);
    // The file goes first because rmdir removes only an empty folder; both go whether or not
    // signing worked.
    unlink(trial.c_str());
    rmdir(folder.c_str());
    if (code == 0) return true;
    *error = code < 0
                 ? "osslsigncode could not be started (is it installed?)"
                 : "cannot sign with " + (request.pkcs12.empty() ? request.key : request.pkcs12) +
                       ": " + SignerComplaint(said) + "; nothing was written";
    return false;
}

bool SignInstaller(const BuildRequest& request, std::string* error) {
    std::vector<std::string> args = {"osslsigncode", "sign", "-h", "sha256"};
    std::string password;
    if (!SignerArguments(request, &args, &password, error)) return false;
    for (const VersionField& f : request.versionInfo) {
        if (f.key == "ProductName") args.insert(args.end(), {"-n", f.value});
    }
    if (!request.timestamp.empty()) args.insert(args.end(), {"-ts", request.timestamp});
    // With SOURCE_DATE_EPOCH the signing time is fixed too, and the signature repeatable.
    bool clamp = false;
    int64_t epoch = 0;
    std::string ignored;
    // When the date cannot be read, the option is left out and signing goes on.
    if (ReadSourceDateEpoch(&clamp, &epoch, &ignored) && clamp)
        args.insert(args.end(), {"-time", Decimal(static_cast<uint64_t>(epoch))});
    std::string signedPath = request.output + ".signing";
    args.insert(args.end(), {"-in", request.output, "-out", signedPath});
    unlink(signedPath.c_str());
    std::string errors;
    int code = RunChild(args, password, &errors);
    if (code != 0) {
        unlink(signedPath.c_str());
        *error = code < 0 ? "osslsigncode could not be started (is it installed?)"
                          : "signing failed: " + SignerComplaint(errors);
        return false;
    }
    // The signed file is a new one with its own mode, so it is made executable before it takes the
    // installer's name.
    if (request.linuxProgram) chmod(signedPath.c_str(), 0755);
    // Both names lie in the same folder, so the rename swaps the file in one step.
    if (rename(signedPath.c_str(), request.output.c_str()) != 0) {
        *error = SystemError(request.output);
        return false;
    }
    return true;
}
