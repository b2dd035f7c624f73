/*
 * Stores decoded PCM, and turns bad input into an empty mono clip whose length and frame
 * arithmetic still work.
 */
#include "engine/audio/AudioClip.h"

#include "engine/core/Log.h"

#include <cassert>
#include <utility>

namespace bl {

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples)
    : _name(std::move(name)), _sampleRate(sampleRate), _channels(channels), _samples(std::move(samples)) {
    const bool valid = sampleRate > 0 && (channels == 1 || channels == 2) &&
                       _samples.size() % static_cast<size_t>(channels > 0 ? channels : 1) == 0;
    assert(valid && "AudioClip: bad rate, channel count or sample count");
    if (!valid) {
        Log::Error("AudioClip " + _name + ": bad rate, channel count or sample count; the clip is silent");
        // The accessors divide by rate and channels, so both stay non-zero here: 5 samples at 2
        // channels fail the check and leave 0 frames.
        _sampleRate = sampleRate > 0 ? sampleRate : 44100;
        _channels = 1;
        _samples.clear();
    }
}

} // namespace bl
