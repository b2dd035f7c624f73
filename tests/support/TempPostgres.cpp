/*
 * Runs the pg-temp script as a child process to start, stop, resume and remove a database server.
 * The constructor reads the script's key=value lines and keeps the folder, which the later calls
 * pass back to name the cluster. RunCommand does the process work for each of them and reports
 * success only for a normal exit with status 0.
 */
#include "tests/support/TempPostgres.h"

#include <cerrno>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bl::test {
namespace {

const std::string kScript = std::string(BL_SOURCE_DIR) + "/scripts/pg-temp";

} // namespace

bool RunCommand(const std::vector<std::string>& argv, std::string& output) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    // The first argument is used as a path with no PATH search, so argv must not be empty.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the read loop below would never see end of
    // file.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    char buffer[512];
    ssize_t got = 0;
    // Draining the pipe before waiting keeps a child with much output from blocking on a full
    // pipe.
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TempPostgres::TempPostgres() {
    std::string output;
    const bool ran = RunCommand({kScript, "start", "--watch", std::to_string(getpid())}, output);
    std::istringstream lines(output);
    std::string line;
    std::string url;
    while (std::getline(lines, line)) {
        if (line.starts_with("dir=")) {
            // Kept even when the start fails, so the destructor can still clean up the folder.
            _dir = line.substr(4);
        } else if (line.starts_with("url=")) {
            url = line.substr(4);
        }
    }
    if (ran && !_dir.empty() && !url.empty()) {
        _url = url;
    } else {
        _error = "scripts/pg-temp start failed (its messages are above)";
    }
}

TempPostgres::~TempPostgres() {
    if (!_dir.empty()) {
        std::string ignored;
        RunCommand({kScript, "stop", _dir}, ignored);
    }
}

bool TempPostgres::Stop() {
    std::string ignored;
    return !_dir.empty() && RunCommand({kScript, "halt", _dir}, ignored);
}

bool TempPostgres::Start() {
    std::string ignored;
    return !_dir.empty() && RunCommand({kScript, "resume", _dir}, ignored);
}

} // namespace bl::test
