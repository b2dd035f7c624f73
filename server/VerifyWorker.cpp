// `bottleline-server --verify-worker`: the process in which the server's replay checks run (see
// ReplayChecks.h). It is the only part of the server that links the game's simulation.

#include "app/ReplayVerifier.h"
#include "game/Replay.h"
#include "server/ReplayChecks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace bl::server {
namespace {

constexpr int kSocket = 3;

bool ReadExactly(std::string& out, std::size_t count) {
    out.resize(count);
    std::size_t have = 0;
    while (have < count) {
        const ssize_t got = ::read(kSocket, out.data() + have, count - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// The header line "SCORE LENGTH"; false at the end of the input or for a line that is not one.
bool ReadHeader(int64_t& score, std::size_t& length) {
    std::string line;
    char c = 0;
    while (line.size() < 64) {
        const ssize_t got = ::read(kSocket, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        if (c == '\n') {
            long long s = 0;
            unsigned long long n = 0;
            if (std::sscanf(line.c_str(), "%lld %llu", &s, &n) != 2) {
                return false;
            }
            score = s;
            length = static_cast<std::size_t>(n);
            return true;
        }
        line += c;
    }
    return false;
}

bool Answer(ReplayCheckVerdict verdict, const std::string& text) {
    std::string line = std::to_string(static_cast<int>(verdict)) + " " + text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t sent = ::write(kSocket, rest.data(), rest.size());
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

struct WorkerLimits {
    int64_t memoryMiB = 512;
    int64_t maxFrames = 0;
    double maxSeconds = 0;
    double realSeconds = 10;
};

ReplayCheckResult CheckOne(const std::string& text, int64_t score, const WorkerLimits& limits) {
    // The wire layer let only url-safe characters through: this is the base64 of a link's fragment.
    const std::optional<std::vector<uint8_t>> bytes = game::ReplayBytesFromLink(text);
    if (!bytes) {
        return {ReplayCheckVerdict::NotAReplay, "refused: a replay is url-safe base64 without padding"};
    }
    game::ReplayDecodeError error;
    const std::optional<game::Replay> replay = game::DecodeReplay(*bytes, error);
    if (!replay) {
        return {ReplayCheckVerdict::NotAReplay, "refused: " + error.text};
    }
    // Claims that need no simulation to refuse.
    if (replay->levelIndex != score) {
        return {ReplayCheckVerdict::NotVerified, "not verified: the run is of level " +
                                                     std::to_string(replay->levelIndex + 1) +
                                                     ", the score claims level " + std::to_string(score + 1)};
    }
    if (replay->outcome != game::ReplayOutcome::Finished) {
        return {ReplayCheckVerdict::NotVerified, "not verified: the run does not claim to finish its level"};
    }
    if (static_cast<int64_t>(game::ReplayFrames(*replay)) > limits.maxFrames ||
        game::ReplaySeconds(*replay) > limits.maxSeconds) {
        return {ReplayCheckVerdict::NotVerified, "not verified: the run is longer than this server checks"};
    }
    app::ReplayLimits replayLimits;
    replayLimits.maxRealSeconds = limits.realSeconds;
    const app::ReplayCheck check = app::VerifyReplay(*bytes, replayLimits);
    switch (check.verdict) {
    case app::ReplayVerdict::Verified:
        // VerifyReplay compares with what the file claims; the claim was checked above to be the score.
        return {ReplayCheckVerdict::Verified, check.text};
    case app::ReplayVerdict::NotVerified:
        // Out of time says nothing about the run: the server answers "try again shortly".
        return {check.outOfTime ? ReplayCheckVerdict::Unchecked : ReplayCheckVerdict::NotVerified,
                check.text};
    case app::ReplayVerdict::NotAReplay:
        break;
    }
    return {ReplayCheckVerdict::NotAReplay, check.text};
}

} // namespace

int RunVerifyWorker(int argc, char** argv) {
    WorkerLimits limits;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--memory-mib") {
            limits.memoryMiB = std::atoll(value);
        } else if (name == "--max-frames") {
            limits.maxFrames = std::atoll(value);
        } else if (name == "--max-seconds") {
            limits.maxSeconds = std::atof(value);
        } else if (name == "--real-seconds") {
            limits.realSeconds = std::atof(value);
        }
    }
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of shadow memory, so its builds run without this cap.
    if (limits.memoryMiB > 0) {
        const rlim_t bytes = static_cast<rlim_t>(limits.memoryMiB) * 1024 * 1024;
        const rlimit cap{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &cap);
    }
#endif
    int64_t score = 0;
    std::size_t length = 0;
    std::string text;
    while (ReadHeader(score, length)) {
        // A replay's text is bounded by the request body's limit; anything longer is not one of ours.
        if (length > 64 * 1024 || !ReadExactly(text, length)) {
            return 1;
        }
        const ReplayCheckResult result = CheckOne(text, score, limits);
        if (!Answer(result.verdict, result.text)) {
            return 1;
        }
    }
    return 0;
}

} // namespace bl::server
