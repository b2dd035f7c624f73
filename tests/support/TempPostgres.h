#pragma once
// A throwaway PostgreSQL for one test program: scripts/pg-temp makes a cluster in a temporary folder on a
// free loopback port, and the destructor stops it and removes the folder. If the test program dies
// instead, the script's watcher does the same once the process is gone.
//
//     static TempPostgres pg;                          // once per test program: start-up takes a second
//     ASSERT_TRUE(pg.Ok()) << pg.Error();
//     auto store = OpenStore(pg.Url());

#include <string>
#include <vector>

namespace bl::test {

class TempPostgres {
public:
    /// Starts the server; Ok() says whether it runs. Blocks for at most about a minute.
    TempPostgres();
    ~TempPostgres();
    TempPostgres(const TempPostgres&) = delete;
    TempPostgres& operator=(const TempPostgres&) = delete;

    bool Ok() const { return !_url.empty(); }
    /// What went wrong when it did not start.
    const std::string& Error() const { return _error; }
    /// postgresql://bottleline@127.0.0.1:PORT/bottleline
    const std::string& Url() const { return _url; }
    /// Stops the server (as a crash would, for tests of an unreachable store); Start() brings it back on
    /// the same port with the same data.
    bool Stop();
    bool Start();

private:
    std::string _dir;
    std::string _url;
    std::string _error;
};

/// The output of `argv` run to its end (standard error goes to the test's own); false if it failed.
bool RunCommand(const std::vector<std::string>& argv, std::string& output);

} // namespace bl::test
