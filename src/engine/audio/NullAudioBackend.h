#pragma once
// An output that plays nothing and writes down every voice: for tests, for `bottleline sim` and for a
// machine without sound. Each start becomes a PlayRecord with the clip, the volume asked for, the level
// it plays at (kept up to date by mixer and volume changes), the source, the group and the times.
// Main thread only.

#include "engine/audio/AudioBackend.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

/// The names are held by the backend, for as long as it lives.
struct PlayRecord {
    VoiceId id = 0;
    std::string_view clip;
    std::string_view source;
    /// The group's name; empty when the source has none.
    std::string_view group;
    /// What was asked for: the one-shot's volume scale, or the source's volume for Play.
    float volume = 1.0f;
    /// The linear level it plays at now; the last level once stopped.
    float gain = 1.0f;
    bool loop = false;
    bool oneShot = false;
    bool stopped = false;
    /// Seconds of scaled and of real time since the run started, at the start.
    double time = 0.0;
    double realTime = 0.0;
};

class NullAudioBackend : public AudioBackend {
public:
    NullAudioBackend();

    void Start(const VoiceStart& voice) override;
    void Stop(VoiceId id) override;
    void SetGain(VoiceId id, float gain) override;
    void SetPaused(bool paused) override { _paused = paused; }

    /// The voices started so far, in order. Past twice kKeptRecords records, the finished ones (stopped, or
    /// one-shots) among the older are let go, so that a long run's record stays bounded; the latest
    /// kKeptRecords and every looping voice still playing are always kept.
    const std::vector<PlayRecord>& plays() const { return _plays; }
    static constexpr size_t kKeptRecords = 4096;
    /// The record of a voice, or nullptr.
    const PlayRecord* Find(VoiceId id) const;
    bool paused() const { return _paused; }
    void ClearPlays() { _plays.clear(); }

private:
    PlayRecord* Record(VoiceId id);
    /// The backend's own copy of a name. Names are kept in blocks reserved ahead, so that a play allocates
    /// nothing, not even the first of a clip, until the names outgrow them.
    std::string_view Intern(std::string_view name);

    std::vector<std::string_view> _names;
    std::vector<std::unique_ptr<char[]>> _nameBlocks;
    size_t _nameBlockUsed = 0;
    std::vector<PlayRecord> _plays;
    bool _paused = false;
};

} // namespace bl
