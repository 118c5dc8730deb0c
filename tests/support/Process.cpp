#include "Process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace testsupport {

namespace {

// Arguments and environment as bytes, so a test can hand over names that are not UTF-8.
struct Launch {
    std::vector<std::string> argvStore;
    std::vector<std::string> envStore;
    std::vector<char *> argv;
    std::vector<char *> envp;

    Launch(const std::string &program, const std::vector<std::string> &args,
           const std::map<std::string, std::string> &env) {
        argvStore.push_back(program);
        argvStore.insert(argvStore.end(), args.begin(), args.end());
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!env.contains(entry.substr(0, entry.find('='))))
                envStore.push_back(entry);
        }
        for (const auto &[k, v] : env)
            if (!v.empty())
                envStore.push_back(k + "=" + v);
        for (auto &a : argvStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto &e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    // In the child: never returns.
    [[noreturn]] void exec(const std::string &workingDir) {
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0)
            ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
};

// Reads both descriptors to their end (EIO counts as the end: a terminal whose
// other side closed), then reaps the child.
ProcessResult collect(pid_t pid, int outFd, int errFd, const std::string &program, int timeoutMs) {
    ProcessResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string *sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::close(outFd);
            ::close(errFd);
            throw std::runtime_error(program + " did not finish in time");
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            throw std::runtime_error("poll failed");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    if (r.exitCode == 127)
        throw std::runtime_error("cannot start " + program);
    return r;
}

} // namespace

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::string &workingDir, const std::map<std::string, std::string> &env,
                         int timeoutMs) {
    Launch launch(program, args, env);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        launch.exec(workingDir);
    }
    ::close(out[1]);
    ::close(err[1]);
    return collect(pid, out[0], err[0], program, timeoutMs);
}

ProcessResult runInTerminal(const std::string &program, const std::vector<std::string> &args,
                            const std::string &workingDir, const std::map<std::string, std::string> &env,
                            int timeoutMs) {
    Launch launch(program, args, env);
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Raw mode: the terminal passes the bytes on unchanged (no LF to CRLF).
    termios mode{};
    ::cfmakeraw(&mode);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, &mode, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        launch.exec(workingDir);
    }
    ::close(err[1]);
    return collect(pid, master, err[0], program, timeoutMs);
}

// The build tells us where it put things; the environment may point elsewhere.
static std::string fromEnv(const char *name, const char *builtIn) {
    const char *v = std::getenv(name);
    return v && *v ? v : builtIn;
}

std::string binDir() { return fromEnv("ORVALIN_BIN_DIR", ORVALIN_BIN_DIR); }
std::string sourceDir() { return fromEnv("ORVALIN_SOURCE_DIR", ORVALIN_SOURCE_DIR); }

} // namespace testsupport
