#pragma once
// Structured records of what the game does, for `bottleline sim --trace` and for tests. Emitting is free
// when no sink is installed; layers check Enabled() before building a record. Main thread only.

#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

namespace bl {

class Trace {
public:
    using Sink = std::function<void(std::string_view type, nlohmann::json fields)>;

    static bool Enabled() { return s_sink != nullptr; }
    static void Emit(std::string_view type, nlohmann::json fields);
    /// Installs the one sink (nullptr removes it).
    static void SetSink(Sink* sink) { s_sink = sink; }

private:
    static inline Sink* s_sink = nullptr;
};

} // namespace bl
