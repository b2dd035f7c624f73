/*
 * Turns the sim's textual options, its input file and a recorded run into checked values. The
 * parsers and checks that return a string give an empty one for success and a message to show
 * otherwise, while those returning bool just refuse. ReadInputFile builds on the number parsers
 * and SimKey to check each line's arguments before the run starts, and ReplayOptions uses
 * CheckServices and CheckRating to decide whether a recording's own settings can be used.
 */
#include "app/SimOptions.h"

#include "engine/platform/KeyNames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace bl::app {
namespace {

// The whole text must be the number: "12x", " 5" and "+5" are refused, and so is a value too large
// for int. Negatives parse, so callers check the range themselves. `out` may have been written
// even when this returns false ("12x" leaves 12).
bool ParseInt(std::string_view text, int& out) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

bool ParseDouble(const std::string& text, double& out) {
    if (text.empty()) {
        return false;
    }
    // std::stod throws on text with no number and on values out of range; both become a plain
    // refusal. It also accepts "inf" and "nan", which the isfinite test turns away, and stops at
    // trailing text, which the length test catches.
    try {
        size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// Single spaces rejoin the words, so a run of spaces in the input line ends up as one.
std::string JoinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// Empty parts in the middle are kept, but one after a final separator is not: "a,,b" gives three
// parts, "a," gives one and empty text gives none.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) {
        parts.push_back(part);
    }
    return parts;
}

} // namespace

// Reads sizes such as "1280x720", each side from 1 to 16384. `width` and `height` are written only
// on success, so a caller's defaults survive a refusal.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    int w = 0, h = 0;
    if (!ParseInt(std::string_view(text).substr(0, x), w) || !ParseInt(std::string_view(text).substr(x + 1), h) ||
        w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

std::string ParseBot(const std::string& text, BotOptions& bot) {
    // Starts from the defaults, so nothing of an earlier bot remains. After an error `bot` may
    // hold the modifiers read before the bad one.
    bot = BotOptions{};
    const std::vector<std::string> parts = Split(text, ',');
    if (parts.empty() || (parts[0] != "none" && parts[0] != "perfect")) {
        return "unknown bot '" + text + "' (expected none or perfect, with modifiers skip-wine=K, skip-water=K, skip=C1:C2)";
    }
    bot.perfect = parts[0] == "perfect";
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& m = parts[i];
        const size_t eq = m.find('=');
        const std::string key = m.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : m.substr(eq + 1);
        if (key == "skip-wine" || key == "skip-water") {
            int k = 0;
            if (!ParseInt(value, k) || k < 0) {
                // A repeated skip-wine or skip-water replaces the earlier count, whereas repeated
                // skip= lists add up.
                return "bot modifier '" + m + "' needs a count of 0 or more";
            }
            (key == "skip-wine" ? bot.skipWine : bot.skipWater) = k;
        } else if (key == "skip") {
            for (const std::string& cell : Split(value, ':')) {
                int c = 0;
                if (!ParseInt(cell, c) || c < 0) {
                    return "bot modifier '" + m + "' needs cell numbers of 0 or more separated by ':'";
                }
                bot.skipCells.push_back(c);
            }
            // Split gives no parts for an empty value, so a bare "skip" or "skip=" passes through
            // the loop and is caught here.
            if (bot.skipCells.empty()) {
                return "bot modifier '" + m + "' lists no cells";
            }
        } else {
            return "unknown bot modifier '" + m + "'";
        }
    }
    return {};
}

// `until` is assigned only on success. The text is cut at the first '=', so an event or scene name
// may itself contain one; an empty name falls through to the final message.
std::string ParseUntil(const std::string& text, UntilOptions& until) {
    if (text == "buttons") {
        until = {UntilKind::Buttons, 0.0, {}};
        return {};
    }
    const size_t eq = text.find('=');
    const std::string key = text.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
    if (key == "seconds") {
        double s = 0.0;
        if (!ParseDouble(value, s) || s < 0.0) {
            return "--until seconds=S needs a number of seconds of 0 or more, got '" + value + "'";
        }
        until = {UntilKind::Seconds, s, {}};
        return {};
    }
    if ((key == "event" || key == "scene") && !value.empty()) {
        until = {key == "event" ? UntilKind::Event : UntilKind::Scene, 0.0, value};
        return {};
    }
    return "unknown --until '" + text + "' (expected buttons, seconds=S, event=NAME or scene=NAME)";
}

std::string CheckServices(const std::string& text) {
    if (text == "signed-in" || text == "never") {
        return {};
    }
    double s = 0.0;
    // The prefix "signs-in-after=" is 15 characters long, and testing it first keeps substr within
    // the text.
    if (text.rfind("signs-in-after=", 0) == 0 && ParseDouble(text.substr(15), s) && s >= 0.0) {
        return {};
    }
    return "unknown --services '" + text + "' (expected signed-in, signs-in-after=S or never)";
}

// Takes what shapes the run from the recording, and where to store, when to stop and what to print
// from `given`. Anything set by neither keeps the SimOptions default. `replay` must not be null.
SimOptions ReplayOptions(std::shared_ptr<const game::Replay> replay, const SimOptions& given) {
    SimOptions o;
    // The recording counts levels from 0 and the option from 1: levelIndex 4 becomes level 5.
    o.level = replay->levelIndex + 1;
    // Without a fixed sim step, the length of the first recorded step stands in, so such a replay
    // needs at least one step.
    o.dt = replay->simStepSeconds > 0.0 ? replay->simStepSeconds : double(replay->steps.front().seconds);
    o.seed = replay->seed;
    o.screenWidth = replay->screenWidth;
    o.screenHeight = replay->screenHeight;
    o.displayWidth = replay->displayWidth;
    o.displayHeight = replay->displayHeight;
    // A run played in a window has no sim options of its own; the defaults stand for them.
    o.services = CheckServices(replay->services).empty() ? replay->services : "signed-in";
    o.rating = CheckRating(replay->rating).empty() ? replay->rating : "allow";
    o.dataDir = given.dataDir;
    // With no stop condition given, the run goes on until the buttons show.
    o.until = given.until.kind != UntilKind::None ? given.until : UntilOptions{UntilKind::Buttons, 0.0, {}};
    o.maxSeconds = given.maxSeconds;
    o.trace = given.trace;
    o.sampleSeconds = given.sampleSeconds;
    o.stopAfterReplay = given.stopAfterReplay;
    o.maxRealSeconds = given.maxRealSeconds;
    // Moved last, since the lines above still read through the pointer.
    o.replay = std::move(replay);
    return o;
}

std::string CheckRating(const std::string& text) {
    if (text == "allow" || text == "deny") {
        return {};
    }
    return "unknown --rating '" + text + "' (expected allow or deny)";
}

// "right" and "left" are matched in lower case here, before the SDL names are tried.
std::optional<Key> SimKey(const std::string& name) {
    if (name == "right") {
        return Keys::RightArrow;
    }
    if (name == "left") {
        return Keys::LeftArrow;
    }
    return platform::KeyFromName(name);
}

// Appends to `lines` and returns at the first bad line with its path and number, leaving the lines
// read before it in place and unsorted.
std::string ReadInputFile(const std::filesystem::path& path, std::vector<InputLine>& lines) {
    std::error_code ec;
    // Checked apart because on some platforms a folder opens as a stream and would then read as an
    // empty file.
    if (std::filesystem::is_directory(path, ec)) {
        return "cannot read input file " + path.string() + ": it is a folder";
    }
    std::ifstream in(path);
    if (!in) {
        return "cannot read input file " + path.string();
    }
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so the number in a message matches the one an editor
        // shows.
        ++number;
        if (const size_t hash = raw.find('#'); hash != std::string::npos) {
            raw.erase(hash);
        }
        std::istringstream words(raw);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) {
            tokens.push_back(w);
        }
        if (tokens.empty()) {
            continue;
        }
        const std::string where = path.string() + ":" + std::to_string(number) + ": ";
        InputLine line;
        line.lineNumber = number;
        if (!ParseDouble(tokens[0], line.seconds) || line.seconds < 0.0) {
            return where + "expected a time in seconds first, got '" + tokens[0] + "'";
        }
        if (tokens.size() < 2) {
            return where + "expected a handler or action after the time";
        }
        line.action = tokens[1];
        line.args.assign(tokens.begin() + 2, tokens.end());
        const std::string& a = line.action;
        const size_t n = line.args.size();
        if (a == "wine" || a == "water") {
            if (n != 0) {
                return where + "'" + a + "' takes no argument";
            }
        } else if (a == "key") {
            // SDL's key names may hold spaces ("Left Shift"): the rest of the line is the name.
            const std::string name = JoinWords(line.args);
            if (n == 0) {
                return where + "'key' takes right, left or an SDL key name (D, Space, Left Shift)";
            }
            if (!SimKey(name)) {
                return where + "'" + name +
                       "' names no key (expected right, left or an SDL key name: D, Space, Left Shift)";
            }
            // The joined name replaces the separate words, so a key line carries exactly one
            // argument.
            line.args = {name};
        } else if (a == "tap") {
            double x = 0, y = 0;
            if (n != 2 || !ParseDouble(line.args[0], x) || !ParseDouble(line.args[1], y)) {
                return where + "'tap' takes two numbers, X and Y in screen pixels";
            }
        } else if (a == "toggle") {
            if (n != 2 || (line.args[1] != "on" && line.args[1] != "off")) {
                return where + "'toggle' takes an object name and on or off";
            }
        } else {
            // Any other word is taken as a handler name. Whether a scene has that handler isn't
            // checked here, only that its argument, if given, is an integer.
            int arg = 0;
            if (n > 1 || (n == 1 && !ParseInt(line.args[0], arg))) {
                return where + "handler '" + a + "' takes at most one integer argument";
            }
        }
        lines.push_back(std::move(line));
    }
    // Lines may stand in any order in the file. The stable sort keeps file order for equal times,
    // so two actions at 1.5 stay as written.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const InputLine& x, const InputLine& y) { return x.seconds < y.seconds; });
    return {};
}

} // namespace bl::app
