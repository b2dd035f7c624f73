#pragma once
// Runs the headless game as `bottleline sim` does and gives its records back, for tests that assert on
// the trace.

#include "app/SimOptions.h"
#include "app/SimRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace bl::scenario {

struct SimRun {
    std::vector<nlohmann::json> records;

    const nlohmann::json& summary() const { return records.back(); }

    /// Records of one type, optionally only those whose `field` equals `value`.
    std::vector<nlohmann::json> Of(const std::string& type, const std::string& field = "",
                                   const nlohmann::json& value = nullptr) const {
        std::vector<nlohmann::json> out;
        for (const auto& r : records) {
            if (r.value("type", "") == type && (field.empty() || r.value(field, nlohmann::json()) == value)) {
                out.push_back(r);
            }
        }
        return out;
    }
    /// The time of the first record of `type` with `field` equal to `value`, or -1.
    double FirstTime(const std::string& type, const std::string& field, const nlohmann::json& value) const {
        for (const auto& r : records) {
            if (r.value("type", "") == type && r.value(field, nlohmann::json()) == value) {
                return r["t"].get<double>();
            }
        }
        return -1.0;
    }
};

/// A level run with the trace on; `level` 1..16.
inline app::SimOptions LevelOptions(int level) {
    app::SimOptions o;
    o.level = level;
    o.trace = true;
    o.until.kind = app::UntilKind::Buttons;
    return o;
}

inline SimRun RunSim(const app::SimOptions& options) {
    std::ostringstream out;
    app::SimRunner runner(options, out);
    EXPECT_EQ(runner.Run(), 0);
    SimRun run;
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) {
        run.records.push_back(nlohmann::json::parse(line));
    }
    EXPECT_FALSE(run.records.empty());
    EXPECT_EQ(run.records.back().value("type", ""), "summary");
    return run;
}

} // namespace bl::scenario
