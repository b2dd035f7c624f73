/*
 * Keeps a list of voices beside the backend and decides from a pausable clock when each has played
 * out. Play adds a voice, works out its gain, hands it to the backend and traces it; later volume
 * or mixer changes recompute gains from the source and group, so neither may be destroyed while a
 * voice uses it. Update drops voices whose end has passed. The newest system constructed is the
 * current one.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/scene/Engine.h"

#include <algorithm>
#include <cmath>

namespace bl {

namespace {

float Unit(float value) {
    // NaN would pass through clamp unchanged, so non-finite levels become 0.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

} // namespace

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : _backend(std::move(backend)) {
    _voices.reserve(64);
    s_current = this;
}

AudioSystem::~AudioSystem() {
    for (const Voice& voice : _voices) {
        _backend->Stop(voice.id);
    }
    // A system made later may have taken over as current; it must not be cleared by this one.
    if (s_current == this) {
        s_current = nullptr;
    }
}

double AudioSystem::Clock() const {
    // Real time less all time spent paused. Pause at 10 s and resume at 14 s: the clock stands at
    // 10 throughout, and at 15 s it reads 11. A 3 s clip started at 9 therefore ends at clock 12,
    // which is 16 s of real time.
    const double now = _paused ? _pausedAt : Time::unscaledTime();
    return now - _pausedTotal;
}

bool AudioSystem::Live(const Voice& voice) const {
    return voice.loop || Clock() < voice.end;
}

float AudioSystem::GainOf(const Voice& voice) const {
    const AudioMixerGroup* group = voice.source->output;
    // For example, volume 0.5, scale 0.8 and a group at −20 dB (0.1) give 0.04.
    return Unit(voice.source->volume()) * Unit(voice.volumeScale) * (group != nullptr ? group->gain() : 1.0f);
}

VoiceId AudioSystem::Play(AudioSource& source, const AudioClip& clip, float volumeScale, bool oneShot, bool loop) {
    const Voice voice{_nextVoice++, &source, &clip, volumeScale, loop, Clock() + clip.lengthSeconds()};
    _voices.push_back(voice);

    VoiceStart start;
    start.id = voice.id;
    start.clip = &clip;
    start.gain = GainOf(voice);
    start.loop = loop;
    start.oneShot = oneShot;
    start.volume = oneShot ? volumeScale : source.volume();
    // A view of the source's own string, so a backend that keeps the name needs its own copy.
    start.source = source.TraceName();
    start.group = source.output;
    _backend->Start(start);

    if (Trace::Enabled()) {
        if (source.output != nullptr && source.output->role() == AudioGroupRole::Music) {
            Trace::Emit("music", {{"op", "play"}, {"volume", start.volume}});
        } else {
            Trace::Emit("sound", {{"clip", clip.name()}, {"volume", start.volume}, {"source", start.source}});
        }
    }
    return voice.id;
}

void AudioSystem::Stop(VoiceId id) {
    if (id == 0) {
        return;
    }
    // A voice that Update has already forgotten is not found, and the backend hears nothing of it.
    const auto it = std::find_if(_voices.begin(), _voices.end(), [id](const Voice& v) { return v.id == id; });
    if (it != _voices.end()) {
        _backend->Stop(id);
        _voices.erase(it);
    }
}

void AudioSystem::StopAll(const AudioSource& source) {
    // The predicate also stops each match in the backend, so both sides lose the voice in one
    // pass.
    std::erase_if(_voices, [&](const Voice& v) {
        if (v.source != &source) {
            return false;
        }
        _backend->Stop(v.id);
        return true;
    });
}

bool AudioSystem::IsPlaying(VoiceId id) const {
    if (id == 0) {
        return false;
    }
    const auto it = std::find_if(_voices.begin(), _voices.end(), [id](const Voice& v) { return v.id == id; });
    return it != _voices.end() && Live(*it);
}

void AudioSystem::RefreshGains() {
    for (const Voice& voice : _voices) {
        _backend->SetGain(voice.id, GainOf(voice));
    }
}

void AudioSystem::RefreshGains(const AudioSource& source) {
    for (const Voice& voice : _voices) {
        if (voice.source == &source) {
            _backend->SetGain(voice.id, GainOf(voice));
        }
    }
}

void AudioSystem::SetPaused(bool paused) {
    // A repeated pause would move _pausedAt forward and lose paused time; a repeated resume would
    // add the same gap twice.
    if (paused == _paused) {
        return;
    }
    if (paused) {
        _pausedAt = Time::unscaledTime();
    } else {
        _pausedTotal += Time::unscaledTime() - _pausedAt;
    }
    _paused = paused;
    _backend->SetPaused(paused);
}

void AudioSystem::Update() {
    // Finished one-shots are only forgotten; the backend lets them ring out on their own.
    std::erase_if(_voices, [this](const Voice& v) { return !Live(v); });
    _backend->Update();
}

AudioSystem& InstallAudio(Engine& engine, std::unique_ptr<AudioBackend> backend) {
    auto system = std::make_shared<AudioSystem>(std::move(backend));
    // The callback's shared_ptr is the sole owner once this returns, so the returned reference is
    // good for as long as the engine holds the callback.
    engine.AddSystem(FramePhase::Input, [system] { system->Update(); });
    return *system;
}

} // namespace bl
