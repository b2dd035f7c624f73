#pragma once
// One bottleline-server process for tests: started on a free loopback port (it binds port 0 and names
// the port in its start line), its log in a file, killed with the test if the test dies.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bl::test {

class ServerProcess {
public:
    /// Starts `binary` with `arguments` and "--listen 127.0.0.1:0", its standard error to `logPath`,
    /// and waits up to 30 s for its start line. Running() says whether it came up.
    ServerProcess(const std::string& binary, const std::vector<std::string>& arguments, std::string logPath);
    /// Stops it (SIGTERM, then SIGKILL after 10 s) if it still runs.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Running() const { return _pid > 0; }
    uint16_t Port() const { return _port; }
    /// The log so far.
    std::string Log() const;
    /// Sends `signal` and waits for the process to end; true when it ended within 10 s.
    bool Kill(int signal);

private:
    pid_t _pid = -1;
    uint16_t _port = 0;
    std::string _logPath;
};

} // namespace bl::test
