/*
 * Lists the stores the parameterised tests run over, here SQLite alone, with a fixed file name in
 * the given folder so that reopening finds the same database.
 */
#include "StoreFactories.h"

#include "server/SqliteStore.h"

namespace bl::server::test {

std::vector<StoreFactory> StoreFactories() {
    std::vector<StoreFactory> factories;
    factories.push_back(StoreFactory{"sqlite", [](const std::string& place) -> std::unique_ptr<Store> {
                                         return std::make_unique<SqliteStore>(place + "/bottleline.db");
                                     }});
    return factories;
}

} // namespace bl::server::test
