#pragma once
// The options of `bottleline sim` and `bottleline shot`, and the scripted input they replay.

#include "engine/core/Input.h"
#include "game/Replay.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bl::app {

/// One line of an input script: at `seconds`, do `action` (a handler's code name, or one of
/// wine, water, key, tap, toggle) with its arguments. A key's name is one argument, spaces and all.
struct InputLine {
    double seconds = 0.0;
    std::string action;
    std::vector<std::string> args;
    int lineNumber = 0;
};

struct BotOptions {
    bool perfect = false;
    int skipWine = 0;
    int skipWater = 0;
    std::vector<int> skipCells;
};

enum class UntilKind { None, Buttons, Seconds, Event, Scene };

struct UntilOptions {
    UntilKind kind = UntilKind::None;
    double seconds = 0.0;
    std::string name;
};

struct SimOptions {
    std::optional<int> level; // 1..16
    bool fromStart = false;
    BotOptions bot;
    std::vector<InputLine> input;
    double dt = 1.0 / 60.0;
    uint64_t seed = 1;
    int screenWidth = 1920, screenHeight = 1080;
    int displayWidth = 1920, displayHeight = 1080;
    std::optional<std::filesystem::path> dataDir;
    std::string services = "signed-in"; // signed-in, signs-in-after=S, never
    std::string rating = "allow";       // allow, deny
    std::string servicesUrl;            // bottleline-server; empty: the local services
    UntilOptions until;
    double maxSeconds = 900.0;
    bool trace = false;
    double sampleSeconds = 0.0;
    /// A recorded run played instead of the input, the bot and --level (`--replay`); ReplayOptions
    /// sets the options that made it.
    std::shared_ptr<const game::Replay> replay;
    /// Verification: stop as soon as the replay has reached its outcome or passed its end, or after this
    /// many seconds of real time (0: no limit).
    bool stopAfterReplay = false;
    double maxRealSeconds = 0.0;
    /// Frame times that vary, as a game played in real time takes them (tests): the time of frame N
    /// (from 1). Empty: every frame takes `dt`.
    std::function<double(long frame)> frameSeconds;
};

/// The options of `sim --replay`: those the run was made with (level, frame time, seed, screen,
/// display, services, rating), and from `given` what only shows it (trace, samples, until, the data folder).
SimOptions ReplayOptions(std::shared_ptr<const game::Replay> replay, const SimOptions& given);

/// Parses "WxH"; false when it is not two positive integers.
bool ParseSize(const std::string& text, int& width, int& height);
/// Parses a --bot value ("none", "perfect", "perfect,skip-wine=2,skip=3:7"); empty string on success,
/// else the problem.
std::string ParseBot(const std::string& text, BotOptions& bot);
/// Parses an --until value; empty string on success, else the problem.
std::string ParseUntil(const std::string& text, UntilOptions& until);
/// The key of a script's `key NAME`: right, left, or any SDL key name ("D", "Space", "Left Shift").
std::optional<Key> SimKey(const std::string& name);
/// Reads an input script; empty string on success, else the problem with its line number.
std::string ReadInputFile(const std::filesystem::path& path, std::vector<InputLine>& lines);
/// Checks a --services or --rating value; empty string on success.
std::string CheckServices(const std::string& text);
std::string CheckRating(const std::string& text);

} // namespace bl::app
