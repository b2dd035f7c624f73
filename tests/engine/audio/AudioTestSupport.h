/*
 * The fixture builds the mixer groups and an engine, hands a recording backend over to the audio
 * system and keeps plain pointers for the checks. Tests create sources with MakeSource, advance
 * time with Frames and read backend->plays() or RecordsOf. Time and the trace sink are shared by
 * the whole process, so the destructor puts both back for the next test.
 */
#pragma once
// An engine with a recording audio output, clips of a chosen length and the trace records of a test.

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/scene/Engine.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bl::test {

struct TraceRecord {
    std::string type;
    nlohmann::json fields;
};

/// A clip of `seconds` of a quiet tone at 1 kHz sample rate (short tests, small buffers).
inline std::unique_ptr<AudioClip> MakeClip(std::string name, double seconds, int rate = 1000) {
    // The count is cut to a whole number: 0.5 s at rate 1000 gives 500 mono samples.
    std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.25f);
    return std::make_unique<AudioClip>(std::move(name), rate, 1, std::move(samples));
}

class AudioTest : public ::testing::Test {
protected:
    AudioTest() {
        music = &mixer.AddGroup("Music", "MusicVolume", AudioGroupRole::Music);
        sfx = &mixer.AddGroup("SFX", "SFXVolume", AudioGroupRole::Effects);
        Time::Reset();
        engine = std::make_unique<Engine>();
        auto owned = std::make_unique<NullAudioBackend>();
        // The plain pointer has to be taken before the move below empties the owner.
        backend = owned.get();
        system = &InstallAudio(*engine, std::move(owned));
        sink = [this](std::string_view type, nlohmann::json fields) {
            records.push_back({std::string(type), std::move(fields)});
        };
        // Trace receives the address of a member that captures this, so it must be withdrawn
        // before the fixture goes.
        Trace::SetSink(&sink);
    }
    ~AudioTest() override {
        // The sink is removed first, so that nothing traced during engine teardown reaches the
        // records.
        Trace::SetSink(nullptr);
        engine.reset();
        Time::Reset();
    }

    AudioSource& MakeSource(const std::string& name, AudioMixerGroup* output = nullptr) {
        GameObject& object = engine->activeScene() != nullptr ? engine->activeScene()->CreateObject(name)
                                                               : engine->persistentScene().CreateObject(name);
        AudioSource& source = object.AddComponent<AudioSource>();
        source.output = output;
        return source;
    }
    void Frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            engine->Frame(dt);
        }
    }
    // Returns copies in order of arrival, which stay valid when later records make the list grow.
    std::vector<TraceRecord> RecordsOf(const std::string& type) const {
        std::vector<TraceRecord> out;
        for (const TraceRecord& r : records) {
            if (r.type == type) {
                out.push_back(r);
            }
        }
        return out;
    }

    std::vector<TraceRecord> records;
    Trace::Sink sink;
    // Outlives the sources routed through it: the engine goes first.
    AudioMixer mixer{"GameMixer"};
    AudioMixerGroup* music = nullptr;
    AudioMixerGroup* sfx = nullptr;
    std::unique_ptr<Engine> engine;
    // Both pointers are valid only as long as the engine lives.
    NullAudioBackend* backend = nullptr;
    AudioSystem* system = nullptr;
};

} // namespace bl::test
