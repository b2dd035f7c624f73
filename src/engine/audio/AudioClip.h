#pragma once
// A sound held in memory: interleaved 32-bit float PCM in [−1, 1], one or two channels, at a sample rate
// in hertz. `name` is how traces and files address the clip: the name of the field that holds it
// (`plopClip`, `pleasureSoundClips[2]`). Clips are immutable once made; sources refer to them by
// non-owning pointer, so a clip must outlive every source that plays it. Any thread may read a clip.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace bl {

class AudioClip {
public:
    /// `samples` holds frames × channels values, interleaved. Channels must be 1 or 2 and the rate
    /// positive; a clip that breaks this asserts and is made empty (silent, 0 s long).
    AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples);
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return _name; }
    /// Samples per second per channel.
    int frequency() const { return _sampleRate; }
    int channels() const { return _channels; }
    /// Sample frames (one value per channel each).
    size_t frames() const { return _samples.size() / static_cast<size_t>(_channels); }
    double lengthSeconds() const { return static_cast<double>(frames()) / _sampleRate; }
    std::span<const float> samples() const { return _samples; }

    /// Expires when the clip is destroyed; lets backends drop what they converted from it.
    std::weak_ptr<const void> lifetime() const { return _life; }

private:
    std::string _name;
    int _sampleRate;
    int _channels;
    std::vector<float> _samples;
    std::shared_ptr<const char> _life = std::make_shared<const char>('\0');
};

} // namespace bl
