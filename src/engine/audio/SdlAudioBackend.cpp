/*
 * Plays voices through SDL_mixer and keeps them going as output devices come and go. Start records
 * a voice in _voices, has its clip turned into a chunk in the device's format, and puts it on a
 * mixer channel; _channelVoice maps that channel back to the voice id, with 0 for a free slot. The
 * event watch only raises two atomic flags, and Update acts on them on the main thread, so Update
 * has to be called regularly for devices to reopen and for finished voices and dead clips to be
 * cleared away.
 */
#include "engine/audio/SdlAudioBackend.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#define BL_QUIET_ALSA 1
#endif

namespace bl {

namespace {

#ifdef BL_QUIET_ALSA
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own lines to stderr for every device it cannot open, a dozen at start and again at
// every retry on a machine without sound; the one line that matters is ours. SDL loads libasound by its
// name, so the handler set here on the same library holds for SDL's calls; our reference keeps the
// library (and the handler) loaded when SDL lets go of it.
void QuietAlsa() {
    // A function-local static runs its initialiser once, so repeated open attempts do not load the
    // library or set the handler again.
    static void* library = [] {
        void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return handle;
        }
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(handle, "snd_lib_error_set_handler"))) {
            set(&IgnoreAlsaError);
        }
        return handle;
    }();
    (void)library;
}
#else
void QuietAlsa() {}
#endif

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kChunkFrames = 1024;
constexpr int kFirstMixChannels = 32;
constexpr uint64_t kRetryMs = 2000;

bool s_instance = false;

#ifdef __EMSCRIPTEN__
// A page's audio is silent until the player's first tap or key press; SDL resumes it then. Until then
// nothing is mixed, so one-shots would pile up and all sound at that tap.
EM_JS(int, bl_audio_may_play, (), {
    var sdl = Module['SDL2'];
    if (sdl && sdl.audioContext && sdl.audioContext.state === 'running') return 1;
    return (navigator.userActivation && navigator.userActivation.hasBeenActive) ? 1 : 0;
});
bool OneShotsCanSound() { return bl_audio_may_play() != 0; }
#else
bool OneShotsCanSound() { return true; }
#endif

// Maps a gain to the mixer's 0 to 128 scale, rounding to nearest: 0.3 gives 38.4 and so 38, and
// 1.5 is clamped to 1 and gives 128.
int MixVolume(float gain) {
    return static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

} // namespace

// Sets up the event watch before the first attempt to open, so a machine that starts without a
// device can still hear of one being plugged in.
SdlAudioBackend::SdlAudioBackend() {
    assert(!s_instance && "SdlAudioBackend: SDL_mixer allows one output at a time");
    s_instance = true;
    // The event watch needs the event queue even when audio itself cannot start.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) {
        SDL_AddEventWatch(&SdlAudioBackend::WatchEvents, this);
    }
    TryOpen();
}

// The watch goes first because it holds a raw pointer to this object. Close then frees the
// streams, chunks and mixer while SDL's audio subsystem is still up.
SdlAudioBackend::~SdlAudioBackend() {
    SDL_DelEventWatch(&SdlAudioBackend::WatchEvents, this);
    Close();
    if (_sdlAudio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    s_instance = false;
}

// SDL may call this from another thread, so it touches nothing but the two atomics; opening and
// closing wait for Update. SDL ignores the value an event watch returns.
int SdlAudioBackend::WatchEvents(void* self, SDL_Event* event) {
    auto* backend = static_cast<SdlAudioBackend*>(self);
    // Removal is only reported for opened devices, and the mixer is the only output this game opens.
    if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0) {
        backend->_deviceRemoved = true;
    } else if (event->type == SDL_AUDIODEVICEADDED && event->adevice.iscapture == 0) {
        backend->_deviceAdded = true;
    }
    return 1;
}

// Brings up SDL audio if needed, opens the mixer and restarts the waiting loops. SDL audio stays
// initialised after a failed mixer open or a Close, so later attempts repeat only the mixer step.
bool SdlAudioBackend::TryOpen() {
    // Stamped before anything can fail, so that the retry interval in Update also runs from failed
    // attempts.
    _lastAttemptMs = SDL_GetTicks64();
    std::string failure;
    if (!_sdlAudio) {
        QuietAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            _sdlAudio = true;
        } else {
            failure = SDL_GetError();
        }
    }
    if (_sdlAudio &&
        Mix_OpenAudioDevice(kRate, MIX_DEFAULT_FORMAT, kChannels, kChunkFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        failure = Mix_GetError();
    }
    if (!failure.empty()) {
        // One warning per outage: the flag silences the failed retries that follow, and makes the
        // eventual success log that the device opened.
        if (!_reportedMissing) {
            _reportedMissing = true;
            Log::Warning("audio: no output device (" + failure + "); the game runs silently until one appears");
        }
        return false;
    }
    _open = true;
    const int channels = Mix_AllocateChannels(kFirstMixChannels);
    // Indexed by mixer channel, so its size has to match the number of channels the mixer holds.
    _channelVoice.assign(static_cast<size_t>(channels), 0);
    if (_reportedMissing) {
        _reportedMissing = false;
        Log::Info("audio: output device opened");
    }
    if (_paused) {
        Mix_Pause(-1);
    }
    // The music and other loops carry on from their beginning.
    for (auto& [id, voice] : _voices) {
        voice.channel = -1;
        if (voice.loop && !voice.clipLife.expired()) {
            StartOnChannel(id, voice);
        }
    }
    // What still has no channel is a loop whose clip is gone or could not be started; it would not
    // be tried again.
    std::erase_if(_voices, [](const auto& entry) { return entry.second.channel < 0; });
    return true;
}

// Leaves the object ready for another TryOpen. Chunks and any conversion are in this device's
// format, and the next device may have another rate or channel count, so they are discarded.
// Looping voices stay in _voices with channel -1, which is how TryOpen finds them.
void SdlAudioBackend::Close() {
    DropConversion();
    if (!_open) {
        return;
    }
    Mix_HaltChannel(-1);
    for (auto& [key, chunk] : _chunks) {
        Mix_FreeChunk(chunk.chunk);
    }
    _chunks.clear();
    Mix_CloseAudio();
    _open = false;
    _channelVoice.clear();
    std::erase_if(_voices, [](const auto& entry) { return !entry.second.loop; });
    for (auto& [id, voice] : _voices) {
        voice.channel = -1;
    }
}

// Returns the clip's chunk, converting it on the spot if needed; nullptr if that fails. Chunks are
// keyed by the clip's address, which a later clip can reuse, so a hit counts only while the stored
// lifetime has not expired.
Mix_Chunk* SdlAudioBackend::ChunkFor(const AudioClip& clip) {
    const auto found = _chunks.find(&clip);
    if (found != _chunks.end()) {
        if (!found->second.life.expired()) {
            return found->second.chunk;
        }
        // A new clip where an old one stood.
        Mix_FreeChunk(found->second.chunk);
        _chunks.erase(found);
    }
    // Converted now, whole (or the rest of a conversion of this clip already under way).
    if ((_conversion.clip != &clip || _conversion.life.expired()) && !StartConversion(clip)) {
        return nullptr;
    }
    // True from ConvertSlice means only that the work has ended, perhaps in failure, hence the
    // second lookup below.
    while (!ConvertSlice()) {
    }
    const auto made = _chunks.find(&clip);
    return made != _chunks.end() ? made->second.chunk : nullptr;
}

// False means the budget ran out and the caller should call again with the same clip; true means
// there is nothing more to do here, which includes no open device and a failed conversion. Only
// one conversion exists at a time, so asking for another clip in between throws away the progress
// made on the first.
bool SdlAudioBackend::Prepare(const AudioClip& clip, double budgetSeconds) {
    if (!_open) {
        return true;
    }
    if (const auto found = _chunks.find(&clip); found != _chunks.end() && !found->second.life.expired()) {
        return true;
    }
    if ((_conversion.clip != &clip || _conversion.life.expired()) && !StartConversion(clip)) {
        return true;
    }
    const uint64_t start = SDL_GetPerformanceCounter();
    // The budget in counter ticks: 0.002 seconds at 10,000,000 ticks a second is 20,000.
    const auto budget =
        static_cast<uint64_t>(budgetSeconds * static_cast<double>(SDL_GetPerformanceFrequency()));
    // The clock is read after a slice, so even a zero budget converts one slice per call and the
    // clip is finished eventually.
    while (!ConvertSlice()) {
        if (SDL_GetPerformanceCounter() - start >= budget) {
            return false;
        }
    }
    return true;
}

bool SdlAudioBackend::StartConversion(const AudioClip& clip) {
    DropConversion();
    int rate = 0, channels = 0;
    Uint16 format = 0;
    SDL_AudioStream* stream = nullptr;
    // The device may have been opened at another rate or channel count than requested, so the
    // target format is asked of the mixer.
    if (Mix_QuerySpec(&rate, &format, &channels) != 0) {
        stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(clip.channels()), clip.frequency(),
                                    format, static_cast<Uint8>(channels), rate);
    }
    if (stream == nullptr) {
        Log::Error("audio: cannot convert clip " + clip.name() + ": " + SDL_GetError());
        return false;
    }
    _conversion.clip = &clip;
    _conversion.life = clip.lifetime();
    _conversion.stream = stream;
    // Estimates the output size to avoid regrowing the buffer. For 44100 mono frames at 22050 Hz
    // going to 16-bit stereo at 44100 Hz: 44100 * 2 * 16 / 8 = 176400 bytes, times 44100 / 22050
    // is 352800, plus 4096 to spare. The max keeps a clip frequency of 0 from dividing by zero.
    _conversion.converted.reserve(clip.frames() * static_cast<size_t>(channels) * SDL_AUDIO_BITSIZE(format) /
                                      8 * static_cast<size_t>(rate) /
                                      static_cast<size_t>(std::max(clip.frequency(), 1)) +
                                  4096);
    return true;
}

// Feeds at most one slice to the stream and collects whatever output is ready. Returns true when
// the conversion is over, also when it failed or the clip died, and by then _conversion has been
// reset. A clip of 10000 frames takes three calls, with 4096, 4096 and 1808 frames; the third also
// builds the chunk.
bool SdlAudioBackend::ConvertSlice() {
    // About a tenth of a second of sound a slice: a millisecond or two of work on a phone.
    constexpr size_t kSliceFrames = 4096;
    Conversion& c = _conversion;
    // The lifetime is checked before c.clip is followed, since the clip may have been destroyed
    // between two calls of Prepare.
    if (c.stream == nullptr || c.life.expired()) {
        DropConversion();
        return true;
    }
    const AudioClip& clip = *c.clip;
    const size_t frames = clip.frames();
    const auto channels = static_cast<size_t>(clip.channels());
    bool ok = true;
    if (c.nextFrame < frames) {
        const size_t n = std::min(kSliceFrames, frames - c.nextFrame);
        ok = SDL_AudioStreamPut(c.stream, clip.samples().data() + c.nextFrame * channels,
                                static_cast<int>(n * channels * sizeof(float))) == 0;
        c.nextFrame += n;
        if (ok && c.nextFrame >= frames) {
            // The stream can hold back some input while resampling; without the flush the end of
            // the clip would be missing.
            ok = SDL_AudioStreamFlush(c.stream) == 0;
        }
    }
    const int available = ok ? SDL_AudioStreamAvailable(c.stream) : 0;
    if (available > 0) {
        const size_t at = c.converted.size();
        // Grown by what the stream reports, then cut back below to what was actually read.
        c.converted.resize(at + static_cast<size_t>(available));
        const int got = SDL_AudioStreamGet(c.stream, c.converted.data() + at, available);
        ok = got >= 0;
        c.converted.resize(at + static_cast<size_t>(std::max(got, 0)));
    }
    if (!ok) {
        Log::Error("audio: cannot convert clip " + clip.name() + ": " + SDL_GetError());
        DropConversion();
        return true;
    }
    if (c.nextFrame < frames) {
        return false;
    }
    // A chunk of our own making: the mixer frees its buffer with it (allocated).
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    // At least one byte, because a zero-size allocation may return null and would look like
    // running out of memory.
    auto* buffer = static_cast<Uint8*>(SDL_malloc(std::max<size_t>(c.converted.size(), 1)));
    if (chunk == nullptr || buffer == nullptr) {
        SDL_free(chunk);
        SDL_free(buffer);
        Log::Error("audio: no memory for clip " + clip.name());
        DropConversion();
        return true;
    }
    std::copy(c.converted.begin(), c.converted.end(), buffer);
    chunk->allocated = 1;
    chunk->abuf = buffer;
    chunk->alen = static_cast<Uint32>(c.converted.size());
    chunk->volume = MIX_MAX_VOLUME;
    // emplace does not replace an existing key, so an entry left by a dead clip at this address
    // has to go first, or the new chunk would be lost.
    if (const auto stale = _chunks.find(c.clip); stale != _chunks.end()) {
        Mix_FreeChunk(stale->second.chunk);
        _chunks.erase(stale);
    }
    _chunks.emplace(c.clip, Chunk{c.life, chunk});
    // c refers to _conversion, so this reset has to come after the clip and lifetime were copied
    // into _chunks.
    DropConversion();
    return true;
}

// Can be called with nothing under way; assigning a fresh Conversion also sets nextFrame back to 0
// and clears the collected bytes.
void SdlAudioBackend::DropConversion() {
    if (_conversion.stream != nullptr) {
        SDL_FreeAudioStream(_conversion.stream);
    }
    _conversion = Conversion{};
}

// Needs an open device, a living clip and a voice that is already stored in _voices, since the
// channel is written into it. On failure the caller removes the voice.
bool SdlAudioBackend::StartOnChannel(VoiceId id, Voice& voice) {
    Mix_Chunk* chunk = ChunkFor(*voice.clip);
    if (chunk == nullptr) {
        return false;
    }
    // The first -1 asks for a free channel; the loop count is -1 for endless and 0 for playing
    // once.
    int channel = Mix_PlayChannel(-1, chunk, voice.loop ? -1 : 0);
    if (channel < 0) {
        // Every channel is busy: one-shots overlap, so make room rather than cut one short.
        const int more = Mix_AllocateChannels(static_cast<int>(_channelVoice.size()) * 2);
        _channelVoice.resize(static_cast<size_t>(more), 0);
        channel = Mix_PlayChannel(-1, chunk, voice.loop ? -1 : 0);
    }
    if (channel < 0) {
        Log::Error("audio: cannot play " + voice.clip->name() + ": " + Mix_GetError());
        return false;
    }
    // A mixer channel keeps the volume set for its previous voice, so it is set at each start.
    Mix_Volume(channel, MixVolume(voice.gain));
    if (_paused) {
        Mix_Pause(channel);
    }
    // A channel that played out is reused; the voice it carried has ended.
    const auto slot = static_cast<size_t>(channel);
    // ForgetFinished may not have run since the old voice ended. Erasing that other entry leaves
    // the reference to this voice valid, as unordered_map keeps its elements in place.
    if (_channelVoice[slot] != 0 && _channelVoice[slot] != id) {
        _voices.erase(_channelVoice[slot]);
    }
    _channelVoice[slot] = id;
    voice.channel = channel;
    return true;
}

void SdlAudioBackend::Start(const VoiceStart& start) {
    if (start.clip == nullptr || start.clip->frames() == 0) {
        return;
    }
    Voice voice;
    voice.clipKey = start.clip;
    voice.clipLife = start.clip->lifetime();
    voice.clip = start.clip;
    voice.gain = start.gain;
    voice.loop = start.loop;
    if (!_open) {
        // Loops wait for a device; one-shots would be stale by then.
        if (voice.loop) {
            _voices[start.id] = voice;
        }
        return;
    }
    if (!voice.loop && !OneShotsCanSound()) {
        return;
    }
    // Stored before playing, because StartOnChannel records the channel in the map's own copy.
    auto [it, inserted] = _voices.insert_or_assign(start.id, voice);
    if (!StartOnChannel(start.id, it->second)) {
        _voices.erase(start.id);
    }
}

// Also cancels a loop that is waiting for a device. The slot is compared with the id so that a
// channel since taken over by another voice is not halted.
void SdlAudioBackend::Stop(VoiceId id) {
    const auto it = _voices.find(id);
    if (it == _voices.end()) {
        return;
    }
    const int channel = it->second.channel;
    if (_open && channel >= 0 && _channelVoice[static_cast<size_t>(channel)] == id) {
        Mix_HaltChannel(channel);
        _channelVoice[static_cast<size_t>(channel)] = 0;
    }
    _voices.erase(it);
}

void SdlAudioBackend::SetGain(VoiceId id, float gain) {
    const auto it = _voices.find(id);
    if (it == _voices.end()) {
        return;
    }
    // Kept even without a channel, so a loop restarted on a new device gets its latest gain.
    it->second.gain = gain;
    const int channel = it->second.channel;
    if (_open && channel >= 0 && _channelVoice[static_cast<size_t>(channel)] == id) {
        Mix_Volume(channel, MixVolume(gain));
    }
}

void SdlAudioBackend::SetPaused(bool paused) {
    // Remembered while closed too: StartOnChannel pauses voices that begin during a pause.
    _paused = paused;
    if (!_open) {
        return;
    }
    if (paused) {
        Mix_Pause(-1);
    } else {
        Mix_Resume(-1);
    }
}

// A paused voice still counts as sounding, because Mix_Playing ignores pausing; ChannelPaused
// depends on this.
bool SdlAudioBackend::Sounding(VoiceId id) const {
    const auto it = _voices.find(id);
    if (!_open || it == _voices.end() || it->second.channel < 0) {
        return false;
    }
    const int channel = it->second.channel;
    return _channelVoice[static_cast<size_t>(channel)] == id && Mix_Playing(channel) != 0;
}

int SdlAudioBackend::ChannelVolume(VoiceId id) const {
    if (!Sounding(id)) {
        return -1;
    }
    // A volume of -1 makes Mix_Volume report the level without changing it.
    return Mix_Volume(_voices.at(id).channel, -1);
}

bool SdlAudioBackend::ChannelPaused(VoiceId id) const {
    return Sounding(id) && Mix_Paused(_voices.at(id).channel) != 0;
}

// Frees the slots and records of voices that played to their end. Paused channels still count as
// playing and are kept.
void SdlAudioBackend::ForgetFinished() {
    for (size_t channel = 0; channel < _channelVoice.size(); ++channel) {
        const VoiceId id = _channelVoice[channel];
        if (id != 0 && Mix_Playing(static_cast<int>(channel)) == 0) {
            _voices.erase(id);
            _channelVoice[channel] = 0;
        }
    }
}

// Drops the chunks of destroyed clips, with the voices that used them, whose clip pointers now
// dangle. Their _channelVoice slots are left for ForgetFinished.
void SdlAudioBackend::FreeExpiredChunks() {
    std::erase_if(_chunks, [this](auto& entry) {
        if (!entry.second.life.expired()) {
            return false;
        }
        // Freeing halts every channel that still plays the chunk.
        Mix_FreeChunk(entry.second.chunk);
        std::erase_if(_voices, [&](const auto& voice) { return voice.second.clipKey == entry.first; });
        return true;
    });
}

void SdlAudioBackend::Update() {
    // The exchange comes first so that the flag is consumed even when nothing is open.
    if (_deviceRemoved.exchange(false) && _open) {
        Log::Warning("audio: the output device was removed; reopening when one is available");
        Close();
        // The removal has just been logged, so a failed reopen stays quiet and a successful one is
        // reported.
        _reportedMissing = true;
        TryOpen();
        return;
    }
    if (!_open) {
        const bool announced = _deviceAdded.exchange(false);
        // An announced device is tried at once; otherwise an attempt is made when 2000 ms have
        // passed since the last.
        if (announced || SDL_GetTicks64() - _lastAttemptMs >= kRetryMs) {
            TryOpen();
        }
        return;
    }
    // An announcement made while a device is open is discarded, so it cannot trigger an attempt
    // after a later removal.
    _deviceAdded = false;
    // Runs before ForgetFinished, which then finds the halted channels and clears their slots in
    // the same call.
    FreeExpiredChunks();
    ForgetFinished();
}

} // namespace bl
