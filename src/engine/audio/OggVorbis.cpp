#include "engine/audio/OggVorbis.h"

#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/audio/StbVorbisNames.h"
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace bl {

std::unique_ptr<AudioClip> DecodeOggVorbis(std::string name, std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        error = "too large to decode";
        return nullptr;
    }
    int code = 0;
    stb_vorbis* stream = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &code, nullptr);
    if (stream == nullptr) {
        error = "not an Ogg Vorbis stream (stb_vorbis error " + std::to_string(code) + ")";
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(stream);
    if (info.channels != 1 && info.channels != 2) {
        stb_vorbis_close(stream);
        error = std::to_string(info.channels) + " channels; a clip has 1 or 2";
        return nullptr;
    }
    const auto channels = static_cast<size_t>(info.channels);
    // The last page's granule position gives the exact length, so one allocation holds the clip; a
    // damaged page may claim any length, so the reserve is capped and the rest grows as frames arrive.
    constexpr size_t kMaxReservedFrames = size_t{48000} * 600;
    std::vector<float> samples;
    samples.reserve(std::min<size_t>(stb_vorbis_stream_length_in_samples(stream), kMaxReservedFrames) * channels);
    constexpr int kBlockFrames = 4096;
    std::vector<float> block(kBlockFrames * channels);
    for (;;) {
        const int got = stb_vorbis_get_samples_float_interleaved(stream, info.channels, block.data(),
                                                                 static_cast<int>(block.size()));
        if (got <= 0) {
            break;
        }
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got * channels));
    }
    const size_t frames = samples.size() / channels;
    const int failure = stb_vorbis_get_error(stream);
    stb_vorbis_close(stream);
    if (frames == 0 || (failure != VORBIS__no_error && failure != VORBIS_need_more_data)) {
        error = frames == 0 ? "no audio in the stream" : "damaged stream (stb_vorbis error " + std::to_string(failure) + ")";
        return nullptr;
    }
    return std::make_unique<AudioClip>(std::move(name), static_cast<int>(info.sample_rate), info.channels,
                                       std::move(samples));
}

} // namespace bl
