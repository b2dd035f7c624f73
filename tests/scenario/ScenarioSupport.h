#pragma once
// Runs the headless game as `bottleline sim` does and gives its records back, for tests that assert on
// the trace.

#include "app/SimOptions.h"
#include "app/SimRunner.h"
#include "engine/platform/FrameSnapper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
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

/// Frame times of a game played in real time on a display of `hz`, for SimOptions::frameSeconds: each
/// frame shown a whole number of the display's periods after the last (two now and then, a dropped
/// frame; three more rarely), measured up to 10 % of a period early or late, and taken as the window and
/// the browser take them, snapped to the refresh (`snapped` false: as measured, none being known). With
/// `fps`, the game holds that rate on the faster display: each frame is shown at the first refresh after
/// its deadline, a period of `fps` after the last one's.
inline std::function<double(long)> RealTimeFrames(double hz, bool snapped = true, double fps = 0.0,
                                                  uint32_t seed = 1) {
    struct Frames {
        platform::FrameSnapper snapper;
        std::vector<double> steps;
        double shown = 0.0, measuredAt = 0.0, deadline = 0.0;
        uint32_t random = 0;
    };
    auto frames = std::make_shared<Frames>();
    frames->snapper.SetRefreshPeriod(snapped ? 1.0 / hz : 0.0);
    frames->random = seed;
    return [frames, hz, fps](long frame) {
        Frames& f = *frames;
        while (f.steps.size() < static_cast<size_t>(frame)) {
            f.random = f.random * 1664525u + 1013904223u;
            const double off = (double(f.random >> 8) / double(1u << 24) * 2.0 - 1.0) * 0.1;
            const size_t i = f.steps.size();
            const double late = i % 61 == 60 ? 2.0 : i % 373 == 372 ? 3.0 : 1.0;
            if (fps > 0.0) {
                f.deadline = std::max(f.deadline + 1.0 / fps, f.shown + (late - 1.0) / hz);
                f.shown = std::max(f.shown + 1.0 / hz, std::ceil(f.deadline * hz - 1e-6) / hz);
            } else {
                f.shown += late / hz;
            }
            const double now = f.shown + off / hz;
            f.steps.push_back(f.snapper.Step(now - f.measuredAt));
            f.measuredAt = now;
        }
        return f.steps[static_cast<size_t>(frame) - 1];
    };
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
