/*
 * Sends each log line to stderr, unless the echo is off, and then to the installed sinks in the
 * order they were added. The three level shortcuts all go through Write, and the sink list, the
 * echo switch and the id counter are shared by the whole process. LogCapture is itself a sink,
 * installed for exactly as long as the object lives.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <utility>

namespace bl {
namespace {

struct SinkEntry {
    int id;
    Log::Sink sink;
};

std::vector<SinkEntry>& Sinks() {
    static std::vector<SinkEntry> sinks;
    return sinks;
}

bool g_echo = true;
int g_nextSink = 1;

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "info";
}

} // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
    if (g_echo) {
        // A string_view need not end in a null byte, so the length is passed as the precision.
        std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
    }
    // Copy so that a sink may add or remove sinks while it runs.
    const std::vector<SinkEntry> sinks = Sinks();
    // A sink removed during this loop still gets the current line; one added gets its first with
    // the next Write.
    for (const SinkEntry& entry : sinks) {
        entry.sink(level, text);
    }
}

int Log::AddSink(Sink sink) {
    const int id = g_nextSink++;
    Sinks().push_back({id, std::move(sink)});
    return id;
}

void Log::RemoveSink(int id) {
    auto& sinks = Sinks();
    std::erase_if(sinks, [id](const SinkEntry& e) { return e.id == id; });
}

void Log::SetEchoToStderr(bool echo) { g_echo = echo; }

LogCapture::LogCapture() {
    _sink = Log::AddSink([this](LogLevel, std::string_view text) { _lines.emplace_back(text); });
}

LogCapture::~LogCapture() { Log::RemoveSink(_sink); }

int LogCapture::Count(std::string_view fragment) const {
    int n = 0;
    for (const std::string& line : _lines) {
        if (line.find(fragment) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

} // namespace bl
