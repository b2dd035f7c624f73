#pragma once
// The stores the shared store tests run against. Each factory opens a store (not yet started) at a
// location of its own kind, named by `place` (a fresh temporary folder per test): opening the same place
// again must reach the same data, so that a test can reopen it.

#include "server/Store.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bl::server::test {

struct StoreFactory {
    std::string name;
    std::function<std::unique_ptr<Store>(const std::string& place)> open;
};

/// SQLite always; PostgreSQL where the build and the test machine have it.
std::vector<StoreFactory> StoreFactories();

} // namespace bl::server::test
