#pragma once
// The clips and sprites that the build makes with bl_assetgen from our own generators, and where they
// lie in the asset folder:
//
//     sounds/sounds.json    [{"name", "file", "channels", "rate", "frames"}, ...] in the bank's order
//     sounds/<stem>.ogg     Ogg Vorbis
//     sprites/sprites.json  [{"name", "file", "width", "height", "border": [left, bottom, right, top]}, ...]
//     sprites/<stem>.png    RGBA, top row first as PNG stores it
//
// A stem is the clip's or sprite's name with "[i]" written "-i" (pleasureSoundClips-2). Main thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bl::content {

inline constexpr const char* kSoundFolder = "sounds";
inline constexpr const char* kSoundManifest = "sounds.json";
inline constexpr const char* kSpriteFolder = "sprites";
inline constexpr const char* kSpriteManifest = "sprites.json";

/// The file name stem for a clip or sprite name.
std::string AssetStem(std::string_view name);

/// The whole file, or nullopt with the reason in `error`. Files larger than `maxBytes` are refused.
std::optional<std::vector<uint8_t>> ReadAssetFile(const std::filesystem::path& file, std::string& error,
                                                  size_t maxBytes = size_t{64} << 20);

} // namespace bl::content
