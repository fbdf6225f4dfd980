/*
 * Starts a program with a double fork. The child calls setsid, forks the grandchild and exits at
 * once, so the caller can reap it and the grandchild is never the caller's child. Two
 * close-on-exec pipes carry the results back: one gives the grandchild's process id, the other
 * gives exec's errno when exec fails and reaches end of file when exec succeeds. Success needs the
 * child to exit with 0 and the error pipe to give no bytes.
 */
#include "platform/detached_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Between fork and exec only async-signal-safe calls are made: everything is prepared before.
[[noreturn]] void RunGrandchild(const char* path, char* const* argv, int reportFd)
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
    }
    // execv does no PATH search, so path must name the file itself.
    execv(path, argv);
    const int error = errno;
    // Any bytes on the report pipe tell the parent that exec failed.
    [[maybe_unused]] const ssize_t written = write(reportFd, &error, sizeof error);
    // _exit skips atexit handlers and stdio flushing, which would otherwise act on state copied
    // from the parent.
    _exit(127);
}

}  // namespace

bool StartDetachedProgram(const std::string& path, const std::vector<std::string>& arguments, int32_t* startedPid)
{
    // The argument vector is built before fork, with argv[0] set to path, because the child may
    // only make async-signal-safe calls; the char pointers stay valid while owned lives.
    std::vector<std::string> owned;
    owned.reserve(arguments.size() + 1);
    owned.push_back(path);
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The write end closes on exec, so the parent reads nothing when exec worked.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    // The child tells the grandchild's process id before it ends.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        close(started[0]);
        close(started[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        close(started[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0)
            RunGrandchild(path.c_str(), argv.data(), report[1]);
        if (grandchild > 0) {
            [[maybe_unused]] const ssize_t written = write(started[1], &grandchild, sizeof grandchild);
        }
        // The child exits with 1 when the second fork failed, which makes the caller return false.
        _exit(grandchild < 0 ? 1 : 0);
    }
    // The parent closes its write ends so that its reads reach end of file once the child and
    // grandchild have closed theirs.
    close(report[1]);
    close(started[1]);
    pid_t grandchild = 0;
    ssize_t pidBytes = 0;
    do {
        pidBytes = read(started[0], &grandchild, sizeof grandchild);
    } while (pidBytes < 0 && errno == EINTR);
    close(started[0]);
    if (startedPid != nullptr)
        *startedPid = pidBytes == sizeof grandchild ? static_cast<int32_t>(grandchild) : 0;
    int childStatus = 0;
    // Reaping the child keeps it from lingering as a zombie; the loop retries only when a signal
    // interrupted the wait.
    while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t got = 0;
    do {
        // This blocks until the grandchild either execs, which closes its write end, or writes its
        // errno; a result of 0 bytes means exec worked.
        got = read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0 && got == 0;
}
