/*
 * Writes each started voice into a list sorted by id, which Stop and SetGain then search by
 * bisection to update the record. This relies on Start being called with growing ids, as
 * AudioSystem does. Names are copied once into blocks that are neither moved nor freed while the
 * backend lives, so records can hold plain views of them.
 */
#include "engine/audio/NullAudioBackend.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace bl {

void NullAudioBackend::Start(const VoiceStart& voice) {
    PlayRecord record;
    record.id = voice.id;
    record.clip = voice.clip != nullptr ? Intern(voice.clip->name()) : std::string_view();
    record.source = Intern(voice.source);
    record.group = voice.group != nullptr ? Intern(voice.group->name()) : std::string_view();
    record.volume = voice.volume;
    record.gain = voice.gain;
    record.loop = voice.loop;
    record.oneShot = voice.oneShot;
    record.time = Time::time();
    record.realTime = Time::unscaledTime();
    _plays.push_back(std::move(record));
    if (_plays.size() > 2 * kKeptRecords) {
        // Let go of the finished voices among the older records; the order (by id) is kept.
        const auto older = _plays.end() - static_cast<std::ptrdiff_t>(kKeptRecords);
        const auto kept = std::remove_if(_plays.begin(), older,
                                         [](const PlayRecord& r) { return r.stopped || (r.oneShot && !r.loop); });
        _plays.erase(kept, older);
    }
}

namespace {
// Bytes in a name block; a longer name gets a block of exactly its own size.
constexpr size_t kNameBlockSize = 4096;
} // namespace

NullAudioBackend::NullAudioBackend() {
    _plays.reserve(1024);
    _names.reserve(256);
    _nameBlocks.reserve(16);
    _nameBlocks.push_back(std::make_unique<char[]>(kNameBlockSize));
}

std::string_view NullAudioBackend::Intern(std::string_view name) {
    if (name.empty()) {
        return {};
    }
    // Each distinct name is stored once, so a repeated clip or source adds no bytes.
    for (const std::string_view known : _names) {
        if (known == name) {
            return known;
        }
    }
    // A name never spans two blocks: with 4090 bytes used, a 10-byte name opens a new block and
    // the last 6 bytes stay empty. After an oversized name the used count exceeds the block size,
    // so the next new name opens another block.
    if (_nameBlockUsed + name.size() > kNameBlockSize) {
        _nameBlocks.push_back(std::make_unique<char[]>(std::max(kNameBlockSize, name.size())));
        _nameBlockUsed = 0;
    }
    char* copy = _nameBlocks.back().get() + _nameBlockUsed;
    std::copy(name.begin(), name.end(), copy);
    _nameBlockUsed += name.size();
    _names.emplace_back(copy, name.size());
    return _names.back();
}

namespace {

// Ids only grow, so the records are sorted by id.
template <typename Records>
auto FindRecord(Records& plays, VoiceId id) -> decltype(&plays.front()) {
    const auto it =
        std::lower_bound(plays.begin(), plays.end(), id, [](const PlayRecord& r, VoiceId v) { return r.id < v; });
    return it != plays.end() && it->id == id ? &*it : nullptr;
}

} // namespace

PlayRecord* NullAudioBackend::Record(VoiceId id) {
    return FindRecord(_plays, id);
}

const PlayRecord* NullAudioBackend::Find(VoiceId id) const {
    return FindRecord(_plays, id);
}

void NullAudioBackend::Stop(VoiceId id) {
    if (PlayRecord* record = Record(id)) {
        record->stopped = true;
    }
}

void NullAudioBackend::SetGain(VoiceId id, float gain) {
    PlayRecord* record = Record(id);
    // A stopped record keeps its last level, whatever gain changes come later.
    if (record != nullptr && !record->stopped) {
        record->gain = gain;
    }
}

} // namespace bl
