#pragma once
// Clips shipped as Ogg Vorbis files, decoded with stb_vorbis to the clip's float samples. Any thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace bl {

class AudioClip;

/// Decodes a whole Ogg Vorbis stream (one or two channels) into a clip called `name`. On a stream that
/// does not decode, or has another channel count, returns nullptr and says why in `error`.
std::unique_ptr<AudioClip> DecodeOggVorbis(std::string name, std::span<const uint8_t> bytes, std::string& error);

} // namespace bl
