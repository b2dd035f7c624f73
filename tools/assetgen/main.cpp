// bl_assetgen --out ASSET_DIR: runs the game's sound and sprite generators and writes what they make
// as the shipped assets (layout in content/GeneratedAssets.h). Run by the build; the game only loads.
#include "OggEncode.h"

#include "content/GeneratedAssets.h"
#include "content/art/Sprites.h"
#include "content/sounds/SoundBank.h"
#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"
#include "engine/ui/Sprite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <stb_image_write.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bl::content::AssetStem;

// Vorbis quality. The effects are short and sharp: at lower settings the codec smears their attacks
// (a click before the first sound, peaks past -0.5 dBFS), and they are small anyway. The music is most
// of the bytes and most of the decoding at launch.
constexpr float kEffectQuality = 1.0f;
constexpr float kMusicQuality = 0.6f;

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
        const std::vector<float> samples = recipe.make();
        const std::vector<uint8_t> ogg = bl::assetgen::EncodeOggVorbis(samples, recipe.channels,
                                                                       bl::content::sounds::kSampleRate,
                                                                       recipe.name == bl::content::SoundBank::kMenuTrack ? kMusicQuality : kEffectQuality,
                                                                       error);
        const std::string file = AssetStem(recipe.name) + ".ogg";
        if (ogg.empty() || !WriteFile(folder / file, ogg, error)) {
            return false;
        }
        entry = {{"name", recipe.name},
                 {"file", file},
                 {"channels", recipe.channels},
                 {"rate", bl::content::sounds::kSampleRate},
                 {"frames", samples.size() / static_cast<size_t>(recipe.channels)}};
        return true;
    };
    return job;
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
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
            std::memcpy(topFirst.data() + y * row, pixels.data() + (static_cast<size_t>(sprite->height()) - 1 - y) * row,
                        row);
        }
        std::vector<uint8_t> png;
        if (stbi_write_png_to_func(AppendBytes, &png, sprite->width(), sprite->height(), 4, topFirst.data(),
                                   static_cast<int>(row)) == 0) {
            error = "cannot encode the PNG";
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
    const std::span<const Job> all(jobs);
    std::string error;
    if (!WriteManifest(soundDir / bl::content::kSoundManifest, all.first(soundCount), error) ||
        !WriteManifest(spriteDir / bl::content::kSpriteManifest, all.subspan(soundCount), error)) {
        std::fprintf(stderr, "bl_assetgen: %s\n", error.c_str());
        return 1;
    }
    std::printf("bl_assetgen: %zu clips in %s, %zu sprites in %s\n", soundCount, soundDir.c_str(),
                jobs.size() - soundCount, spriteDir.c_str());
    return 0;
}
