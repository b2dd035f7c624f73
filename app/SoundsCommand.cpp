/*
 * Writes every sound recipe to a folder as a WAV file and prints a tab-separated line for each one
 * written. A folder that cannot be created ends the command at once, while a clip that fails is
 * reported and the rest are still written.
 */
#include "app/Play.h"

#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/Wav.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace bl::app {

int WriteSounds(const std::string& folder) {
    const std::filesystem::path out(folder);
    std::error_code error;
    std::filesystem::create_directories(out, error);
    // A folder that already exists is not an error here.
    if (error) {
        std::fprintf(stderr, "bottleline sounds: cannot create %s: %s\n", out.c_str(), error.message().c_str());
        return 1;
    }
    int failures = 0;
    // Straight from the generators, one clip at a time, not the shipped (compressed) clips.
    for (const content::sounds::SoundRecipe& recipe : content::sounds::SoundRecipes()) {
        const auto clip = std::make_unique<AudioClip>(recipe.name, content::sounds::kSampleRate, recipe.channels,
                                                      recipe.make());
        // The clip's name becomes the file's: "pour" would give pour.wav.
        const std::filesystem::path file = out / (clip->name() + ".wav");
        std::string why;
        if (!WriteWav(*clip, file, why)) {
            std::fprintf(stderr, "bottleline sounds: %s\n", why.c_str());
            ++failures;
            continue;
        }
        std::printf("%s\t%.3f s\t%d ch\n", file.c_str(), clip->lengthSeconds(), clip->channels());
    }
    // One failed clip is enough for exit status 1.
    return failures == 0 ? 0 : 1;
}

} // namespace bl::app
