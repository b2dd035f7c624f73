#pragma once
// Shared by the local-services tests: a simulated data folder, clocks the test moves, and the records
// the services emit.

#include "engine/core/Trace.h"
#include "engine/prefs/SimulatedPrefsFileSystem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace bl::test {

struct TraceRecord {
    std::string type;
    nlohmann::json fields;
};

/// Collects every record emitted while it lives.
class TraceCapture {
public:
    TraceCapture() {
        _sink = [this](std::string_view type, nlohmann::json fields) {
            records.push_back({std::string(type), std::move(fields)});
        };
        Trace::SetSink(&_sink);
    }
    ~TraceCapture() { Trace::SetSink(nullptr); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    /// The records of one type, as "op arg" strings.
    std::vector<std::string> Ops(std::string_view type, const char* argField = "arg") const {
        std::vector<std::string> out;
        for (const TraceRecord& r : records) {
            if (r.type == type) {
                const nlohmann::json& arg = r.fields[argField];
                out.push_back(r.fields["op"].get<std::string>() +
                              (arg.is_null() ? "" : " " + (arg.is_string() ? arg.get<std::string>() : arg.dump())));
            }
        }
        return out;
    }

    std::vector<TraceRecord> records;

private:
    Trace::Sink _sink;
};

inline std::string Text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

inline nlohmann::json FileJson(const SimulatedPrefsFileSystem& fs, std::string_view name) {
    return nlohmann::json::parse(Text(fs.FileBytes(name)), nullptr, false);
}

inline void PutText(SimulatedPrefsFileSystem& fs, std::string_view name, std::string_view text) {
    fs.PutFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace bl::test
