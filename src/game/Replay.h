#pragma once
// A recorded run of one level: what the simulation needs to play it again exactly, from the press that
// started the level to its outcome or to leaving it, and the result it claims. The file format, the
// limits and what each refusal means are in docs/REPLAYS.md.
//
// Frames are counted from the frame of the press (frame 0). Each frame's real step is kept as the game
// took it (runs of equal steps once); the actions are the ones the game took (a press refused while the
// actions were blocked is not one), each with the part of its frame it was taken in.

#include "engine/core/Random.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bl::game {

enum class ReplayAction : uint8_t { Drink = 0, Smash = 1, Pause = 2, Resume = 3 };

/// Where in its frame an action was taken: before the frame began (the app went to the background
/// between two frames), in the frame's input (buttons, handlers, the pause key), or in the actions' own
/// per-frame step (the drink and smash keys and gamepad buttons).
enum class ReplayPhase : uint8_t { BeforeFrame = 0, Input = 1, Update = 2 };

/// How the run ended: one of the three outcomes, or None when the level was left (or the game closed)
/// before it had one.
enum class ReplayOutcome : uint8_t { None = 0, Finished = 1, Busted = 2, Failed = 3 };

/// What played it.
enum class ReplaySource : uint8_t { Sim = 0, Desktop = 1, Browser = 2 };

struct ReplayEvent {
    uint32_t frame = 0;
    ReplayAction action = ReplayAction::Drink;
    ReplayPhase phase = ReplayPhase::Input;
    bool operator==(const ReplayEvent&) const = default;
};

/// `frames` consecutive frames of `seconds` of real time each.
struct ReplayStepRun {
    uint32_t frames = 0;
    float seconds = 0.0f;
    bool operator==(const ReplayStepRun&) const = default;
};

struct Replay {
    uint64_t fingerprint = 0;
    int32_t levelIndex = 0; // 0..15
    ReplaySource source = ReplaySource::Sim;
    /// Seconds since 1970 (UTC) when the run ended.
    int64_t recordedAt = 0;
    /// How `sim` made the run (its seed and services options), so that its replay prints what it did.
    uint64_t seed = 1;
    std::string services = "signed-in";
    std::string rating = "allow";
    /// `sim`'s --dt, or 0 for a run played in real time.
    double simStepSeconds = 0.0;
    int32_t screenWidth = 1920, screenHeight = 1080;
    int32_t displayWidth = 1920, displayHeight = 1080;
    /// The screens' insets in pixels: left, right, bottom, top. The buttons' paths are laid out inside.
    std::array<uint16_t, 4> safeArea{};
    /// The two clocks (Time::time, Time::unscaledTime) in the frame of the press.
    double startTime = 0.0;
    double startUnscaledTime = 0.0;
    /// The random generator as the level was laid out.
    Random::State random{};
    /// The frame the level was laid out in (its bottles placed, its countdown started).
    uint32_t layoutFrame = 0;
    /// Frames 0 to endFrame, in order.
    std::vector<ReplayStepRun> steps;
    std::vector<ReplayEvent> events;
    /// The frame of the outcome, or of leaving.
    uint32_t endFrame = 0;
    ReplayOutcome outcome = ReplayOutcome::None;
    int32_t percent = 0;
    int32_t score = 0;
    int32_t missedDrinks = 0;
    int32_t waterDrank = 0;

    bool operator==(const Replay&) const = default;
};

/// Files larger than this are not read.
inline constexpr std::size_t kReplayMaxBytes = 1u << 20;
/// The most frames and the most real seconds a replay may hold: an hour of play.
inline constexpr uint32_t kReplayMaxFrames = 3600u * 150u;
inline constexpr double kReplayMaxSeconds = 3600.0;
/// The version written; every version from 1 up to it is read.
inline constexpr uint8_t kReplayFormatVersion = 2;

enum class ReplayError {
    NotAReplay,    // no replay's magic, or too short to be one
    NewerVersion,  // written by a newer game
    TooLarge,      // over kReplayMaxBytes
    Damaged,       // changed or truncated: the checksum does not match
    Malformed,     // the checksum matches but the contents break the format's rules
    ActionAfterEnd // an action in a frame after the run's end
};

struct ReplayDecodeError {
    ReplayError kind = ReplayError::NotAReplay;
    std::string text;
};

/// The file's bytes: header, contents and checksum (docs/REPLAYS.md), in the given format version (an
/// older one for tests and for checking that a file reads back to its own bytes).
std::vector<uint8_t> EncodeReplay(const Replay& replay, uint8_t version = kReplayFormatVersion);
/// Reads and checks a file's bytes; nullopt with `error` set when they are not a sound replay.
std::optional<Replay> DecodeReplay(std::span<const uint8_t> bytes, ReplayDecodeError& error);

/// The fingerprint of the rules and level table this build plays by: a hash of the level rows, the
/// bar's layout and the rules' numbers. A replay made under other rules is not checked against these.
uint64_t RulesFingerprint();

/// Frames the steps cover, and their real seconds.
uint64_t ReplayFrames(const Replay& replay);
double ReplaySeconds(const Replay& replay);

/// The run as the fragment of a link, "#replay=" and the bytes in URL-safe base64 without padding.
std::string ReplayLinkFragment(std::span<const uint8_t> bytes);
/// The bytes of a link (any URL with a #replay= fragment, the fragment alone, or the bare base64);
/// nullopt when it holds none.
std::optional<std::vector<uint8_t>> ReplayBytesFromLink(std::string_view link);

const char* ReplayOutcomeName(ReplayOutcome outcome);

} // namespace bl::game
