#pragma once
// Clips as RIFF WAVE files: 16-bit signed PCM, little-endian, the clip's rate and channels. Samples are
// rounded to the nearest step and clamped to the 16-bit range. Any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bl {

class AudioClip;

/// The whole file in memory, header included.
std::vector<uint8_t> EncodeWav(const AudioClip& clip);

/// Writes the clip to `path`, replacing a file there. On failure returns false and says why in `error`.
bool WriteWav(const AudioClip& clip, const std::filesystem::path& path, std::string& error);

} // namespace bl
