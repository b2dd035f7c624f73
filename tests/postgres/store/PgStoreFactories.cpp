// The server's store tests, run against PostgreSQL: one throwaway server for the whole program, and a
// database for each place a test names (the same place reaches the same database again).

#include "server/postgres/PgConnection.h"
#include "server/postgres/PgStore.h"
#include "tests/server/StoreFactories.h"
#include "tests/support/TempPostgres.h"

#include <functional>

namespace bl::server::test {
namespace {

bl::test::TempPostgres& Server() {
    static bl::test::TempPostgres server;
    return server;
}

// The URL of the database for `place`, made the first time it is asked for.
std::string DatabaseFor(const std::string& place) {
    const std::string name = "s" + std::to_string(std::hash<std::string>{}(place));
    pg::PgStatus status;
    auto admin = pg::PgConnection::Open(Server().Url(), status);
    if (!admin) {
        return {};
    }
    const std::optional<pg::PgResult> known =
        admin->Exec(status, "SELECT 1 FROM pg_database WHERE datname = $1", name);
    if (known && known->Rows() == 0) {
        const std::string create = "CREATE DATABASE " + pg::QuoteIdentifier(admin->Raw(), name);
        admin->ExecScript(status, create.c_str());
    }
    const std::string& url = Server().Url();
    return url.substr(0, url.rfind('/') + 1) + name;
}

} // namespace

std::vector<StoreFactory> StoreFactories() {
    return {StoreFactory{"postgresql", [](const std::string& place) -> std::unique_ptr<Store> {
                             if (!Server().Ok()) {
                                 return nullptr;
                             }
                             return std::make_unique<pg::PgStore>(DatabaseFor(place));
                         }}};
}

} // namespace bl::server::test
