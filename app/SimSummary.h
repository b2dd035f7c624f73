#pragma once
// The fields of the `summary` and `sample` records, read from the running game.

#include <nlohmann/json.hpp>

namespace bl::app {

nlohmann::json SummaryFields();
nlohmann::json SampleFields();

} // namespace bl::app
