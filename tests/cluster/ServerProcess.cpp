/*
 * Forks a server binary and keeps its pid until the child has been waited for. The constructor
 * polls the log file the child writes until the start line gives the port. Kill() signals and
 * reaps, and _pid goes back to -1 once the child is gone, which is what Running() and the
 * destructor go by.
 */
#include "tests/cluster/ServerProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bl::test {
namespace {

// Waits up to `timeout` for `pid` to end; true when it did.
bool Reap(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // ECHILD means no such child is left to wait for, so it counts as ended too.
        if (done == pid || (done < 0 && errno == ECHILD)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

ServerProcess::ServerProcess(const std::string& binary, const std::vector<std::string>& arguments,
                             std::string logPath)
    : _logPath(std::move(logPath)) {
    std::vector<std::string> argv = {binary, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& arg : argv) {
        // These point into argv's strings, so argv must not change from here on.
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    const int log = open(_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        return;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server goes with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died between fork and prctl triggers no death signal, so the parent pid is
        // compared by hand.
        if (getppid() != parent) {
            _exit(127);
        }
        // The dup2 copies lack the close-on-exec flag, so they outlast execv while log itself does
        // not.
        dup2(log, STDERR_FILENO);
        dup2(log, STDOUT_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    close(log);
    if (pid < 0) {
        return;
    }
    _pid = pid;
    const std::regex started("started [^ ]+ on 127\\.0\\.0\\.1:([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch match;
        const std::string text = Log();
        if (std::regex_search(text, match, started)) {
            _port = static_cast<uint16_t>(std::stoi(match[1].str()));
            return;
        }
        int status = 0;
        // The child ended before naming a port. It is reaped here, so its pid is dropped: the
        // system may reuse it.
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill(SIGKILL);
}

ServerProcess::~ServerProcess() {
    if (_pid > 0 && !Kill(SIGTERM)) {
        Kill(SIGKILL);
    }
}

std::string ServerProcess::Log() const {
    std::ifstream in(_logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ServerProcess::Kill(int signal) {
    if (_pid <= 0) {
        return true;
    }
    kill(_pid, signal);
    // On a timeout _pid is kept, so the destructor can follow SIGTERM with SIGKILL.
    if (!Reap(_pid, std::chrono::seconds(10))) {
        return false;
    }
    _pid = -1;
    return true;
}

} // namespace bl::test
