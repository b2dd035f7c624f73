#pragma once
// The key of the preferences file's MAC. It ships in the game's configuration file, the same on every
// install, so that a restored or copied file still verifies. It makes casual edits and disk corruption
// evident; it is no secret from someone who has the game's files.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bl {

struct PrefsKey {
    std::array<uint8_t, 32> bytes{};
};

/// The environment variable that overrides the shipped key: 64 hexadecimal digits.
inline constexpr const char* kPrefsKeyEnvironment = "BOTTLELINE_PREFS_KEY";

/// Exactly 64 hexadecimal digits (either case) as a key; nullopt for anything else.
std::optional<PrefsKey> ParsePrefsKeyHex(std::string_view hex);

/// The key from $BOTTLELINE_PREFS_KEY when it is set, else from the "prefsKey" field of
/// `assetDir`/config.json. Returns nullopt and sets `problem` to one sentence when there is none.
std::optional<PrefsKey> ReadPrefsKey(const std::filesystem::path& assetDir, std::string& problem);

/// ReadPrefsKey, logging one line when there is no key (the store then keeps its values in memory only).
std::optional<PrefsKey> LoadPrefsKey(const std::filesystem::path& assetDir);

} // namespace bl
