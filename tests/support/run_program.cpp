// run_program.cpp -- fork, exec and wait for a native program, collecting its standard error.
#include "support/run_program.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

int RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
               std::string* errorText) {
    errorText->clear();
    if (arguments.empty()) return -1;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    // The array is built before the fork because growing a vector allocates memory, which the
    // child may not safely do. The pointers stay valid as long as arguments does.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        // No search of PATH takes place, and a relative program name is resolved in folder, since
        // chdir came first.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent holds a write end, read never reports the end of the stream. Reading comes
    // before waitpid so that a child filling the pipe cannot block for good.
    close(pipeEnds[1]);
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0) errorText->append(chunk, n);
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif
