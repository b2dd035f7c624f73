#pragma once
// The mixer: named groups that sources route their output through, each with a volume that is an
// exposed parameter in decibels. The game's mixer has a music group ("MusicVolume") and a sound-effect
// group ("SFXVolume"); −80 dB is silent and 0 dB full level. A change of a parameter applies at once to
// everything playing through its group and is traced as a `mixer` record.
//
//     AudioMixer mixer("GameMixer");
//     AudioMixerGroup& music = mixer.AddGroup("Music", "MusicVolume", AudioGroupRole::Music);
//     source.output = &music;
//     mixer.SetFloat("MusicVolume", AudioMixer::kSilentDecibels);
//
// A mixer must outlive the sources routed to its groups. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

/// What a group carries; plays through a music group are traced as `music` records, the rest as `sound`.
enum class AudioGroupRole { Effects, Music };

class AudioMixerGroup {
public:
    const std::string& name() const { return _name; }
    const std::string& volumeParameter() const { return _parameter; }
    AudioGroupRole role() const { return _role; }
    float volumeDecibels() const { return _decibels; }
    /// Linear gain of the group: 10^(dB / 20), and exactly 0 at −80 dB.
    float gain() const;

private:
    friend class AudioMixer;
    AudioMixerGroup(std::string name, std::string parameter, AudioGroupRole role, float decibels)
        : _name(std::move(name)), _parameter(std::move(parameter)), _role(role), _decibels(decibels) {}

    std::string _name;
    std::string _parameter;
    AudioGroupRole _role;
    float _decibels;
};

class AudioMixer {
public:
    static constexpr float kSilentDecibels = -80.0f;
    static constexpr float kFullDecibels = 0.0f;

    explicit AudioMixer(std::string name) : _name(std::move(name)) {}
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    const std::string& name() const { return _name; }

    /// Adds a group whose volume is the exposed parameter `volumeParameter`, starting at `decibels`.
    /// The reference stays valid for the mixer's life.
    AudioMixerGroup& AddGroup(std::string name, std::string volumeParameter, AudioGroupRole role,
                              float decibels = kFullDecibels);
    /// The group of that name, or nullptr.
    AudioMixerGroup* FindGroup(std::string_view name) const;

    /// Sets an exposed parameter in decibels. Values outside [−80, 0] are clamped with a log line; an
    /// unknown name logs and returns false, changing nothing.
    bool SetFloat(std::string_view parameter, float decibels);
    /// Reads an exposed parameter; false for an unknown name, leaving `decibels` as it was.
    bool GetFloat(std::string_view parameter, float& decibels) const;

private:
    AudioMixerGroup* FindParameter(std::string_view parameter) const;

    std::string _name;
    std::vector<std::unique_ptr<AudioMixerGroup>> _groups;
};

} // namespace bl
