#pragma once
// Ogg Vorbis encoding of the game's clips with libvorbisenc (the build machine only).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bl::assetgen {

/// Interleaved float samples in [−1, 1] as one Ogg Vorbis stream at VBR `quality` (−0.1 .. 1). The
/// stream's last granule position is the exact frame count, so a decoder gives back as many frames.
/// Empty, with the reason in `error`, on failure.
std::vector<uint8_t> EncodeOggVorbis(std::span<const float> samples, int channels, int sampleRate, float quality,
                                     std::string& error);

} // namespace bl::assetgen
