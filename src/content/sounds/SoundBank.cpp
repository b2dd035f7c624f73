/*
 * Fills a bank of audio clips in small slices of work, decoding shipped Ogg files and synthesising
 * a clip when its file or the manifest can't be used. A Loader walks the recipes and keeps its
 * open decoder between calls, so one clip may span many steps. LoadSome drives a shared loader
 * within a time budget and publishes the bank only when it is complete, while Get blocks until
 * then. The menu track can be left out and loaded separately, in which case it lives outside the
 * shared bank. That choice must be made before the first load, and the static state has no lock,
 * so calls belong on one thread.
 */
#include "content/sounds/SoundBank.h"

#include "content/GeneratedAssets.h"
#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"
#include "engine/audio/OggVorbis.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace bl::content {

namespace {

// What the manifest claims about one clip. Nothing here is believed until Checked has compared it
// with the decoded audio.
struct Shipped {
    std::string file;
    int channels = 0;
    int rate = 0;
    size_t frames = 0;
};

// The manifest's entries by clip name; empty, with the reason in `error`, when it cannot be read.
std::vector<std::pair<std::string, Shipped>> ReadManifest(const std::filesystem::path& folder, std::string& error) {
    std::vector<std::pair<std::string, Shipped>> entries;
    const auto bytes = ReadAssetFile(folder / kSoundManifest, error, size_t{1} << 20);
    if (!bytes) {
        return entries;
    }
    const nlohmann::json manifest = ParseJson(*bytes);
    if (!manifest.is_array()) {
        error = (folder / kSoundManifest).string() + " is not a JSON array";
        return entries;
    }
    for (const nlohmann::json& entry : manifest) {
        // A missing key yields a null default, which fails the type test instead of throwing, so
        // the reads below can rely on key and type. A frame count of -1 is refused here because it
        // is not unsigned; a negative channel count or rate passes and is caught later by Checked.
        if (!entry.is_object() || !entry.value("name", nlohmann::json()).is_string() ||
            !entry.value("file", nlohmann::json()).is_string() ||
            !entry.value("channels", nlohmann::json()).is_number_integer() ||
            !entry.value("rate", nlohmann::json()).is_number_integer() ||
            !entry.value("frames", nlohmann::json()).is_number_unsigned()) {
            error = (folder / kSoundManifest).string() + " has a malformed entry: " + entry.dump();
            // One malformed entry discards the good ones before it too, since callers take a
            // non-empty error to mean that the whole manifest is unusable.
            entries.clear();
            return entries;
        }
        entries.emplace_back(entry["name"].get<std::string>(),
                             Shipped{entry["file"].get<std::string>(), entry["channels"].get<int>(),
                                     entry["rate"].get<int>(), entry["frames"].get<size_t>()});
    }
    return entries;
}

// The shipped clip's decoder, or nullptr with the reason in `error`.
std::unique_ptr<OggVorbisDecoder> OpenShipped(const std::filesystem::path& folder, const sounds::SoundRecipe& recipe,
                                              const Shipped& shipped, std::string& error) {
    // Only a plain file name in the folder itself.
    const std::filesystem::path name(shipped.file);
    // A path such as "sub/a.ogg" differs from its filename "a.ogg" and is refused. "." and ".."
    // are their own filenames, so they need tests of their own.
    if (name.empty() || name != name.filename() || name == "." || name == "..") {
        error = "the manifest names \"" + shipped.file + "\", which is not a file in " + folder.string();
        return nullptr;
    }
    auto bytes = ReadAssetFile(folder / name, error);
    if (!bytes) {
        return nullptr;
    }
    std::unique_ptr<OggVorbisDecoder> decoder = OggVorbisDecoder::Open(recipe.name, std::move(*bytes), error);
    if (!decoder) {
        error = (folder / name).string() + ": " + error;
    }
    return decoder;
}

// The decoded clip if it has the shape its generator and the manifest give, else nullptr with the reason.
std::unique_ptr<AudioClip> Checked(std::unique_ptr<AudioClip> clip, const std::filesystem::path& file,
                                   const sounds::SoundRecipe& recipe, const Shipped& shipped, std::string& error) {
    // The clip must agree with both sources: the recipe fixes channels and rate, the manifest
    // fixes those and the length. A file left over from a different generator setting therefore
    // fails even if the manifest describes it correctly.
    if (clip->channels() != recipe.channels || clip->frequency() != recipe.shippedRate ||
        clip->channels() != shipped.channels || clip->frequency() != shipped.rate ||
        clip->frames() != shipped.frames) {
        error = file.string() + " holds " + std::to_string(clip->frames()) + " frames of " +
                std::to_string(clip->channels()) + " channels at " + std::to_string(clip->frequency()) +
                " Hz; expected " + std::to_string(shipped.frames) + " of " + std::to_string(recipe.channels) +
                " at " + std::to_string(recipe.shippedRate);
        return nullptr;
    }
    return clip;
}

// Frames decoded in one piece of loading: a few milliseconds of work.
constexpr size_t kSliceFrames = 16384;

} // namespace

// Loads a bank one piece of work at a time, in the recipes' order.
class SoundBank::Loader {
public:
    explicit Loader(std::filesystem::path folder, bool skipMenuTrack = false)
        : _folder(std::move(folder)), _recipes(sounds::SoundRecipes()), _skipMenuTrack(skipMenuTrack),
          _bank(new SoundBank) {
        _manifest = ReadManifest(_folder, _manifestError);
        if (!_manifestError.empty()) {
            Log::Error("SoundBank: " + _manifestError + "; every clip is synthesised");
        }
    }

    // One piece of work; true once every clip is loaded.
    bool Step() {
        // Calling again after the end is harmless and keeps returning true.
        if (_next >= _recipes.size()) {
            return true;
        }
        const sounds::SoundRecipe& recipe = _recipes[_next];
        // The skipped track leaves no clip in the bank. The end is tested here as well because the
        // menu track may be the last recipe.
        if (_skipMenuTrack && recipe.name == kMenuTrack) {
            ++_next;
            return _next >= _recipes.size();
        }
        std::unique_ptr<AudioClip> clip;
        std::string error;
        // An open decoder means that the current recipe is half loaded. _next moves on only once a
        // clip is stored, so each call returns to the same recipe until then.
        if (_decoder) {
            if (!_decoder->Decode(kSliceFrames)) {
                return false;
            }
            clip = _decoder->TakeClip(error);
            // The decoder must go before the next recipe begins, or that recipe would take this
            // one's audio for its own.
            _decoder.reset();
            const std::filesystem::path file = _folder / _shipped.file;
            if (clip) {
                clip = Checked(std::move(clip), file, recipe, _shipped, error);
            } else {
                error = file.string() + ": " + error;
            }
        } else if (_manifestError.empty()) {
            const auto entry = std::find_if(_manifest.begin(), _manifest.end(),
                                            [&](const auto& e) { return e.first == recipe.name; });
            if (entry == _manifest.end()) {
                error = "no entry in " + (_folder / kSoundManifest).string();
            } else if ((_decoder = OpenShipped(_folder, recipe, entry->second, error))) {
                _shipped = entry->second;
                return false;
            }
        }
        if (!clip) {
            // With a bad manifest the constructor has already logged the reason once, so it is not
            // repeated for each clip.
            if (_manifestError.empty()) {
                Log::Error("SoundBank: " + recipe.name + ": " + error + "; synthesising it");
            }
            // make() runs to its end within this one step, so a synthesised clip can overrun the
            // caller's time budget. The result has the synthesiser's rate, not the recipe's
            // shippedRate.
            clip = std::make_unique<AudioClip>(recipe.name, sounds::kSampleRate, recipe.channels, recipe.make());
            ++_bank->_synthesised;
        }
        _bank->_clips.push_back(std::move(clip));
        ++_next;
        return _next >= _recipes.size();
    }

    // Hands over the bank and leaves _bank null, so it is for use once Step has returned true;
    // LateTrack must not be called afterwards.
    std::unique_ptr<SoundBank> Take() { return std::move(_bank); }

    // Loads only the menu track, for a bank that was made without it: one piece of work; true once the
    // track is loaded, or has failed (then nullptr, logged).
    bool StepMenuTrack() {
        // The first call opens the file and later calls decode it, with _decoder telling the two
        // phases apart. Unlike Step, this never falls back to synthesis: a failure stores nothing,
        // and LateTrack then gives nullptr.
        const auto recipe = std::find_if(_recipes.begin(), _recipes.end(),
                                         [](const auto& r) { return r.name == kMenuTrack; });
        std::string error;
        if (!_decoder) {
            const auto entry = std::find_if(_manifest.begin(), _manifest.end(),
                                            [](const auto& e) { return e.first == kMenuTrack; });
            if (!_manifestError.empty() || recipe == _recipes.end() || entry == _manifest.end()) {
                Log::Error("SoundBank: the late menu track has no entry in " +
                           (_folder / kSoundManifest).string());
                return true;
            }
            _shipped = entry->second;
            if (!(_decoder = OpenShipped(_folder, *recipe, _shipped, error))) {
                Log::Error("SoundBank: the late menu track: " + error + "; the menu plays without music");
                return true;
            }
            return false;
        }
        if (!_decoder->Decode(kSliceFrames)) {
            return false;
        }
        std::unique_ptr<AudioClip> clip = _decoder->TakeClip(error);
        _decoder.reset();
        const std::filesystem::path file = _folder / _shipped.file;
        if (clip) {
            clip = Checked(std::move(clip), file, *recipe, _shipped, error);
        }
        if (!clip) {
            Log::Error("SoundBank: the late menu track: " + file.string() + ": " + error +
                       "; the menu plays without music");
            return true;
        }
        _bank->_clips.push_back(std::move(clip));
        return true;
    }
    // Meaningful for a loader driven only by StepMenuTrack, whose bank holds at most that one
    // clip. The loader still owns the clip, so it must outlive the pointer.
    const AudioClip* LateTrack() const {
        return _bank->_clips.empty() ? nullptr : _bank->_clips.back().get();
    }
    const std::filesystem::path& folder() const { return _folder; }

private:
    std::filesystem::path _folder;
    std::vector<sounds::SoundRecipe> _recipes;
    std::vector<std::pair<std::string, Shipped>> _manifest;
    std::string _manifestError;
    bool _skipMenuTrack = false;
    // Index of the recipe being loaded; recipes before it are stored or skipped.
    size_t _next = 0;
    std::unique_ptr<OggVorbisDecoder> _decoder;
    // Describes the file behind _decoder, kept so that the finished clip can be checked some calls
    // later.
    Shipped _shipped;
    std::unique_ptr<SoundBank> _bank;
};

namespace {

// Null until loading has finished, so a half-filled bank is never visible through it.
std::unique_ptr<SoundBank>& ProcessBank() {
    static std::unique_ptr<SoundBank> bank;
    return bank;
}

bool s_menuTrackComesLater = false;
SoundBank::LateTrack s_lateTrack = SoundBank::LateTrack::Fetched;

// The late menu track made by its synthesis, a piece at a time; the clip once it is whole.
const AudioClip* SynthesiseLateMenuTrack(double budgetSeconds) {
    // Both persist between calls: the synthesis holds the progress, and the clip stays for the
    // life of the process, so the returned pointer remains valid.
    static std::unique_ptr<sounds::MenuTrackSynthesis> synthesis;
    static std::unique_ptr<AudioClip> clip;
    if (clip) {
        return clip.get();
    }
    if (!synthesis) {
        synthesis = std::make_unique<sounds::MenuTrackSynthesis>();
    }
    const auto start = std::chrono::steady_clock::now();
    // The clock is read after each step, so even a budget of 0 makes progress, and a call can
    // overrun by up to one step.
    do {
        if (synthesis->Step()) {
            clip =
                std::make_unique<AudioClip>(SoundBank::kMenuTrack, sounds::kSampleRate, 2, synthesis->Take());
            synthesis.reset();
            return clip.get();
        }
    } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < budgetSeconds);
    return nullptr;
}

} // namespace

bool SoundBank::LoadSome(double budgetSeconds) {
    std::unique_ptr<SoundBank>& bank = ProcessBank();
    if (bank) {
        return true;
    }
    static std::unique_ptr<Loader> loader;
    if (!loader) {
        // The flag is read only here, when the loader is made. Setting it later does not change a
        // load already under way.
        loader = std::make_unique<Loader>(AssetDir() / kSoundFolder, s_menuTrackComesLater);
    }
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    do {
        done = loader->Step();
    } while (!done && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < budgetSeconds);
    if (done) {
        bank = loader->Take();
        loader.reset();
    }
    return done;
}

void SoundBank::SetMenuTrackComesLater(LateTrack how) {
    s_menuTrackComesLater = true;
    s_lateTrack = how;
}

bool SoundBank::MenuTrackComesLater() {
    return s_menuTrackComesLater;
}

bool SoundBank::MenuTrackSynthesisedLater() {
    return s_menuTrackComesLater && s_lateTrack == LateTrack::Synthesised;
}

// Meant to be called repeatedly. A nullptr can mean that the track is not ready yet or that it has
// failed for good; the caller sees the same value for both.
const AudioClip* SoundBank::LoadLateMenuTrack(double budgetSeconds) {
    if (!s_menuTrackComesLater) {
        // The track is in the ordinary bank, so the budget is ignored and this blocks until the
        // whole bank is loaded.
        return Get().Clip(kMenuTrack);
    }
    if (s_lateTrack == LateTrack::Synthesised) {
        return SynthesiseLateMenuTrack(budgetSeconds);
    }
    // The track's own loader, which keeps what it loaded for the process's life.
    static std::unique_ptr<Loader> loader;
    static bool done = false;
    // The outcome is final: after a failure this keeps returning nullptr without trying again.
    if (done) {
        return loader->LateTrack();
    }
    if (!loader) {
        loader = std::make_unique<Loader>(AssetDir() / kSoundFolder);
    }
    // Until the page has fetched it, the file is not there.
    std::error_code ec;
    // Passing ec makes a failed lookup count as absent instead of throwing. Returning before any
    // step matters, because StepMenuTrack would treat a file that can't be opened as a permanent
    // failure.
    if (!std::filesystem::exists(loader->folder() / (AssetStem(kMenuTrack) + ".ogg"), ec)) {
        return nullptr;
    }
    const auto start = std::chrono::steady_clock::now();
    do {
        done = loader->StepMenuTrack();
    } while (!done &&
             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < budgetSeconds);
    return done ? loader->LateTrack() : nullptr;
}

const SoundBank& SoundBank::Get() {
    // An infinite budget never runs out, so this finishes whatever LoadSome had begun, or returns
    // at once if the bank exists.
    LoadSome(std::numeric_limits<double>::infinity());
    return *ProcessBank();
}

// Loads a separate bank in one blocking go, menu track included whatever the late setting says,
// and leaves the shared bank alone.
SoundBank::SoundBank(const std::filesystem::path& folder) {
    Loader loader(folder);
    while (!loader.Step()) {
    }
    *this = std::move(*loader.Take());
}

// Names are matched exactly and the first match wins. The bank keeps ownership, so the pointer
// lasts only as long as the bank.
const AudioClip* SoundBank::Clip(std::string_view field) const {
    for (const auto& clip : _clips) {
        if (clip->name() == field) {
            return clip.get();
        }
    }
    Log::Error("SoundBank: no clip for field \"" + std::string(field) + "\"");
    return nullptr;
}

std::vector<const AudioClip*> SoundBank::Array(std::string_view field) const {
    std::vector<const AudioClip*> elements;
    // The bracket keeps longer names out: "Hit" matches "Hit[0]" but not "HitHard[0]". Elements
    // come in loading order, not sorted by the index in their names.
    const std::string prefix = std::string(field) + "[";
    for (const auto& clip : _clips) {
        if (clip->name().starts_with(prefix)) {
            elements.push_back(clip.get());
        }
    }
    if (elements.empty()) {
        Log::Error("SoundBank: no clips for array field \"" + std::string(field) + "\"");
    }
    return elements;
}

} // namespace bl::content
