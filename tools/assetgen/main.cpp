// bl_assetgen --out ASSET_DIR: runs the game's sound and sprite generators and writes what they make
// as the shipped assets (layout in content/GeneratedAssets.h). Run by the build; the game only loads.
#include "OggEncode.h"
#include "PngEncode.h"
#include "content/GeneratedAssets.h"
#include "content/art/Sprites.h"
#include "content/sounds/SoundBank.h"
#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/OggVorbis.h"
#include "engine/ui/Sprite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bl::content::AssetStem;

// Vorbis quality. Each effect gets the lowest quality on this ladder whose decoded sound keeps to the
// bounds the clip tests hold every shipped clip to (SoundBankTests.cpp), with a margin: the codec's error
// 31 dB under the sound where a quality on the ladder gets there, else the best quality if it keeps to
// the tests' 30; the peak between -3 and -0.5 dBFS; the ends at rest. At low settings the codec smears
// sharp attacks (a click before the first sound, peaks past -0.5 dBFS), so the sharpest effects end up
// higher on the ladder than the soft ones. The music is judged by its spectrum instead (a waveform bound
// says little of a 38 s loop): it has next to nothing above 8 kHz (-36 dB under its level, -41 dB above
// 11 kHz) and is truly stereo (its side 9 dB under its middle), and at quality 0 its spectrogram keeps
// every harmonic and drum down to -70 dBFS below the codec's 15 kHz low-pass, the codec's error 20 dB
// under the music; 274 kB where quality 0.6 took 776 kB. It is shipped at 22.05 kHz (HalveLoopRate), where
// quality 0.15 keeps the codec's error within a dB of where quality 0 at 44.1 kHz had it, below 4 kHz (20.6
// dB under the music there), from 4 to 8 kHz and from 8 to 10 kHz: 202 kB.
constexpr float kEffectQualities[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
constexpr float kEffectErrorDb = -31.0f;
constexpr float kTestedErrorDb = -30.0f;
constexpr float kMusicQuality = 0.15f;

float Rms(std::span<const float> s) {
    double sum = 0.0;
    for (const float v : s) {
        sum += static_cast<double>(v) * v;
    }
    return s.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

float Decibels(float level) {
    return 20.0f * std::log10(std::max(level, 1e-9f));
}

// A seamless loop at half its rate: low-passed at 10 kHz (a 255-tap windowed sinc, Blackman, more than 70 dB
// down from 11 kHz, where the new rate's band ends) and every second frame kept. The filter reads across the
// loop's end into its start, so the halved loop stays seamless. For the menu music, which has next to nothing
// above 8 kHz.
std::vector<float> HalveLoopRate(std::span<const float> samples, int channels) {
    constexpr int kTaps = 255;
    constexpr double kPi = 3.141592653589793;
    const double cutoff = 10000.0 / bl::content::sounds::kSampleRate;
    std::vector<double> taps(kTaps);
    double sum = 0.0;
    for (int i = 0; i < kTaps; ++i) {
        const double n = i - (kTaps - 1) / 2.0;
        const double sinc = n == 0.0 ? 2.0 * cutoff : std::sin(2.0 * kPi * cutoff * n) / (kPi * n);
        const double window =
            0.42 - 0.5 * std::cos(2.0 * kPi * i / (kTaps - 1)) + 0.08 * std::cos(4.0 * kPi * i / (kTaps - 1));
        taps[static_cast<size_t>(i)] = sinc * window;
        sum += taps[static_cast<size_t>(i)];
    }
    const auto width = static_cast<size_t>(channels);
    const size_t frames = samples.size() / width;
    const auto loop = static_cast<std::ptrdiff_t>(frames);
    std::vector<float> halved(((frames + 1) / 2) * width);
    for (size_t out = 0; out < halved.size() / width; ++out) {
        for (size_t c = 0; c < width; ++c) {
            double acc = 0.0;
            for (int i = 0; i < kTaps; ++i) {
                const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(out * 2) + i - (kTaps - 1) / 2;
                const auto frame = static_cast<size_t>(((offset % loop) + loop) % loop);
                acc += taps[static_cast<size_t>(i)] * samples[frame * width + c];
            }
            halved[out * width + c] = static_cast<float>(acc / sum);
        }
    }
    return halved;
}

// Whether `decoded` keeps to the clip tests' bounds for the effect `made`; the reason when it does not.
bool KeepsToTheBounds(std::span<const float> made, std::span<const float> decoded, float errorBoundDb,
                      std::string& why) {
    if (decoded.size() != made.size()) {
        why = "decodes to another length";
        return false;
    }
    std::vector<float> error(made.size());
    float peak = 0.0f;
    for (size_t i = 0; i < made.size(); ++i) {
        error[i] = decoded[i] - made[i];
        peak = std::max(peak, std::abs(decoded[i]));
    }
    const float errorDb = Decibels(Rms(error)) - Decibels(Rms(made));
    if (errorDb > errorBoundDb) {
        why = "its error is " + std::to_string(errorDb) + " dB";
        return false;
    }
    if (Decibels(peak) > -0.5f || Decibels(peak) < -3.0f) {
        why = "its peak is " + std::to_string(Decibels(peak)) + " dBFS";
        return false;
    }
    if (std::abs(decoded.front()) >= 0.01f || std::abs(decoded.back()) >= 0.01f) {
        why = "its ends are not at rest";
        return false;
    }
    return true;
}

// The effect encoded at the lowest quality that keeps to the bounds, and that quality; empty, with the
// reason in `error`, when none does.
std::vector<uint8_t> EncodeEffect(const std::string& name, std::span<const float> samples, int channels,
                                  float& quality, std::string& error) {
    std::string why;
    for (const float q : kEffectQualities) {
        std::vector<uint8_t> ogg =
            bl::assetgen::EncodeOggVorbis(samples, channels, bl::content::sounds::kSampleRate, q, error);
        if (ogg.empty()) {
            return ogg;
        }
        const std::unique_ptr<bl::AudioClip> decoded = bl::DecodeOggVorbis(name, ogg, error);
        if (!decoded) {
            return {};
        }
        const bool best = q == kEffectQualities[std::size(kEffectQualities) - 1];
        if (KeepsToTheBounds(samples, decoded->samples(), best ? kTestedErrorDb : kEffectErrorDb, why)) {
            quality = q;
            return ogg;
        }
    }
    error = "no quality keeps it within the clip tests' bounds (at the best, " + why + ")";
    return {};
}

// Writes `bytes` to `file` through a temporary file, so a stopped build leaves no half-written asset.
bool WriteFile(const fs::path& file, const std::vector<uint8_t>& bytes, std::string& error) {
    const fs::path temporary = file.string() + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot create " + temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    std::error_code ec;
    if (!written || !closed) {
        error = "cannot write " + temporary.string();
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        error = "cannot rename " + temporary.string() + ": " + ec.message();
        return false;
    }
    return true;
}

struct Job {
    std::string what;
    std::function<bool(nlohmann::json& entry, std::string& error)> run;
    nlohmann::json entry;
    std::string error;
    bool ok = false;
};

Job SoundJob(const fs::path& folder, bl::content::sounds::SoundRecipe recipe) {
    Job job;
    job.what = recipe.name;
    job.run = [folder, recipe](nlohmann::json& entry, std::string& error) {
        std::vector<float> samples = recipe.make();
        const bool music = recipe.name == bl::content::SoundBank::kMenuTrack;
        if (recipe.shippedRate * 2 == bl::content::sounds::kSampleRate) {
            samples = HalveLoopRate(samples, recipe.channels);
        } else if (recipe.shippedRate != bl::content::sounds::kSampleRate) {
            error = "a clip can be shipped at the synthesis's rate or half of it, not at " +
                    std::to_string(recipe.shippedRate) + " Hz";
            return false;
        }
        float quality = kMusicQuality;
        const std::vector<uint8_t> ogg =
            music
                ? bl::assetgen::EncodeOggVorbis(samples, recipe.channels, recipe.shippedRate, quality, error)
                : EncodeEffect(recipe.name, samples, recipe.channels, quality, error);
        const std::string file = AssetStem(recipe.name) + ".ogg";
        if (ogg.empty() || !WriteFile(folder / file, ogg, error)) {
            return false;
        }
        entry = {{"name", recipe.name},
                 {"file", file},
                 {"channels", recipe.channels},
                 {"rate", recipe.shippedRate},
                 {"frames", samples.size() / static_cast<size_t>(recipe.channels)},
                 {"quality", static_cast<double>(std::lround(quality * 100.0f)) / 100.0}};
        return true;
    };
    return job;
}

Job SpriteJob(const fs::path& folder, bl::content::art::SpritePainter painter) {
    Job job;
    job.what = painter.name;
    job.run = [folder, painter](nlohmann::json& entry, std::string& error) {
        const std::shared_ptr<bl::Sprite> sprite = painter.paint();
        if (!sprite || sprite->name() != painter.name) {
            error = "the painter paints " + (sprite ? "\"" + sprite->name() + "\"" : std::string("nothing"));
            return false;
        }
        // A sprite's first row is its bottom; PNG's is its top.
        const size_t row = static_cast<size_t>(sprite->width()) * 4;
        const std::vector<uint8_t>& pixels = sprite->pixels();
        std::vector<uint8_t> topFirst(pixels.size());
        for (size_t y = 0; y < static_cast<size_t>(sprite->height()); ++y) {
            std::memcpy(topFirst.data() + y * row,
                        pixels.data() + (static_cast<size_t>(sprite->height()) - 1 - y) * row, row);
        }
        const std::vector<uint8_t> png =
            bl::assetgen::EncodePng(topFirst, sprite->width(), sprite->height(), error);
        if (png.empty()) {
            return false;
        }
        const std::string file = AssetStem(painter.name) + ".png";
        if (!WriteFile(folder / file, png, error)) {
            return false;
        }
        const bl::SpriteBorder border = sprite->border();
        entry = {{"name", painter.name},
                 {"file", file},
                 {"width", sprite->width()},
                 {"height", sprite->height()},
                 {"border", {border.left, border.bottom, border.right, border.top}}};
        return true;
    };
    return job;
}

// Runs every job in `order`, several at a time: the generators are independent pure functions.
void RunAll(std::vector<Job>& jobs, const std::vector<size_t>& order) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < order.size(); i = next++) {
            Job& job = jobs[order[i]];
            job.ok = job.run(job.entry, job.error);
        }
    };
    const size_t count = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::thread> threads;
    for (size_t i = 1; i < count; ++i) {
        threads.emplace_back(worker);
    }
    worker();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

bool WriteManifest(const fs::path& file, std::span<const Job> jobs, std::string& error) {
    nlohmann::json manifest = nlohmann::json::array();
    for (const Job& job : jobs) {
        manifest.push_back(job.entry);
    }
    const std::string text = manifest.dump(1) + "\n";
    return WriteFile(file, std::vector<uint8_t>(text.begin(), text.end()), error);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--out") != 0) {
        std::fprintf(stderr, "usage: bl_assetgen --out ASSET_DIR\n");
        return 2;
    }
    const fs::path root = argv[2];
    const fs::path soundDir = root / bl::content::kSoundFolder;
    const fs::path spriteDir = root / bl::content::kSpriteFolder;
    std::error_code ec;
    for (const fs::path& dir : {soundDir, spriteDir}) {
        fs::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "bl_assetgen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
            return 1;
        }
    }

    std::vector<Job> jobs;
    for (bl::content::sounds::SoundRecipe& recipe : bl::content::sounds::SoundRecipes()) {
        jobs.push_back(SoundJob(soundDir, std::move(recipe)));
    }
    const size_t soundCount = jobs.size();
    for (bl::content::art::SpritePainter& painter : bl::content::art::SpritePainters()) {
        jobs.push_back(SpriteJob(spriteDir, std::move(painter)));
    }
    // The menu track (the last clip) takes longest; it goes first so the rest is made beside it.
    std::vector<size_t> order{soundCount - 1};
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (i != soundCount - 1) {
            order.push_back(i);
        }
    }
    RunAll(jobs, order);

    int failures = 0;
    for (const Job& job : jobs) {
        if (!job.ok) {
            std::fprintf(stderr, "bl_assetgen: %s: %s\n", job.what.c_str(), job.error.c_str());
            ++failures;
        }
    }
    if (failures > 0) {
        return 1;
    }
    std::string error;
    // Sprites painted the same (two panels, the plain page decorations) share one file.
    std::vector<std::pair<std::vector<uint8_t>, std::string>> painted;
    for (size_t i = soundCount; i < jobs.size(); ++i) {
        nlohmann::json& entry = jobs[i].entry;
        const fs::path file = spriteDir / entry["file"].get<std::string>();
        std::optional<std::vector<uint8_t>> bytes = bl::content::ReadAssetFile(file, error);
        if (!bytes) {
            std::fprintf(stderr, "bl_assetgen: %s\n", error.c_str());
            return 1;
        }
        const auto same =
            std::find_if(painted.begin(), painted.end(), [&](const auto& p) { return p.first == *bytes; });
        if (same != painted.end()) {
            fs::remove(file, ec);
            entry["file"] = same->second;
        } else {
            painted.emplace_back(std::move(*bytes), entry["file"].get<std::string>());
        }
    }
    const std::span<const Job> all(jobs);
    if (!WriteManifest(soundDir / bl::content::kSoundManifest, all.first(soundCount), error) ||
        !WriteManifest(spriteDir / bl::content::kSpriteManifest, all.subspan(soundCount), error)) {
        std::fprintf(stderr, "bl_assetgen: %s\n", error.c_str());
        return 1;
    }
    std::printf("bl_assetgen: %zu clips in %s, %zu sprites in %s\n", soundCount, soundDir.c_str(),
                jobs.size() - soundCount, spriteDir.c_str());
    return 0;
}
