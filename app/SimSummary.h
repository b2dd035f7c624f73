#pragma once
// The fields of the `summary` and `sample` records, read from the running game.

#include <nlohmann/json.hpp>

#include <string>

namespace bl::app {

/// `outcome` is the last outcome event of the run: "finished", "busted", "failed" or "none".
nlohmann::json SummaryFields(const std::string& outcome);
nlohmann::json SampleFields();

} // namespace bl::app
