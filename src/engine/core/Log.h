#pragma once
// The platform log: plain text lines with a level. Every line also goes to the installed sinks, which
// is how tests capture what was logged and how `bottleline sim` turns lines into `log` records.
// Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    /// Adds a sink and returns its id for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    /// When false, lines reach the sinks only, not stderr (sim prints them as records instead).
    static void SetEchoToStderr(bool echo);
};

/// Captures every line written while it lives; for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return _lines; }
    /// Number of captured lines that contain `fragment`.
    int Count(std::string_view fragment) const;
    void Clear() { _lines.clear(); }

private:
    std::vector<std::string> _lines;
    int _sink = -1;
};

} // namespace bl
