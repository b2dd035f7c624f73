/*
 * Keeps each group's level in decibels and turns it into a linear factor on demand. SetFloat finds
 * a group by its parameter, clamps and stores the value, then has the current AudioSystem work out
 * its voices' gains again, which reads gain() back from the groups. With no system installed the
 * stored level simply waits for the next voice that starts.
 */
#include "engine/audio/AudioMixer.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"

#include <algorithm>
#include <cmath>

namespace bl {

float AudioMixerGroup::gain() const {
    // Without this case the formula would leave 0.0001 at −80 dB, faint but not zero. Above it,
    // −20 dB gives 0.1 and 0 dB gives 1.
    if (_decibels <= AudioMixer::kSilentDecibels) {
        return 0.0f;
    }
    return std::pow(10.0f, _decibels / 20.0f);
}

AudioMixerGroup& AudioMixer::AddGroup(std::string name, std::string volumeParameter, AudioGroupRole role,
                                      float decibels) {
    decibels = std::clamp(decibels, kSilentDecibels, kFullDecibels);
    // The constructor is private to the mixer's friendship, which make_unique lacks, hence the
    // plain new. Holding groups by pointer keeps returned references valid when the vector grows.
    _groups.push_back(std::unique_ptr<AudioMixerGroup>(
        new AudioMixerGroup(std::move(name), std::move(volumeParameter), role, decibels)));
    return *_groups.back();
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view name) const {
    for (const auto& group : _groups) {
        if (group->name() == name) {
            return group.get();
        }
    }
    return nullptr;
}

AudioMixerGroup* AudioMixer::FindParameter(std::string_view parameter) const {
    for (const auto& group : _groups) {
        if (group->volumeParameter() == parameter) {
            return group.get();
        }
    }
    return nullptr;
}

bool AudioMixer::SetFloat(std::string_view parameter, float decibels) {
    AudioMixerGroup* group = FindParameter(parameter);
    if (group == nullptr) {
        Log::Error(_name + ": no exposed parameter \"" + std::string(parameter) + "\"; nothing changed");
        return false;
    }
    if (!std::isfinite(decibels) || decibels < kSilentDecibels || decibels > kFullDecibels) {
        // Clamping cannot repair NaN, so non-finite values, +infinity included, become silence
        // rather than full level; a finite 12 becomes 0.
        const float clamped = std::isfinite(decibels) ? std::clamp(decibels, kSilentDecibels, kFullDecibels)
                                                      : kSilentDecibels;
        Log::Warning(_name + ": " + std::string(parameter) + " = " + std::to_string(decibels) +
                     " dB is outside [-80, 0]; using " + std::to_string(clamped));
        decibels = clamped;
    }
    group->_decibels = decibels;
    if (Trace::Enabled()) {
        Trace::Emit("mixer", {{"param", std::string(parameter)}, {"value", decibels}});
    }
    // Must follow the store above, because the refresh reads the group's new level.
    if (AudioSystem* system = AudioSystem::Current()) {
        system->RefreshGains();
    }
    return true;
}

bool AudioMixer::GetFloat(std::string_view parameter, float& decibels) const {
    const AudioMixerGroup* group = FindParameter(parameter);
    if (group == nullptr) {
        return false;
    }
    decibels = group->volumeDecibels();
    return true;
}

} // namespace bl
