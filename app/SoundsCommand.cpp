#include "app/Play.h"

#include "content/sounds/SoundBank.h"
#include "engine/audio/Wav.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace bl::app {

int WriteSounds(const std::string& folder) {
    const std::filesystem::path out(folder);
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "bottleline sounds: cannot create %s: %s\n", out.c_str(), error.message().c_str());
        return 1;
    }
    int failures = 0;
    for (const auto& clip : content::SoundBank::Get().All()) {
        const std::filesystem::path file = out / (clip->name() + ".wav");
        std::string why;
        if (!WriteWav(*clip, file, why)) {
            std::fprintf(stderr, "bottleline sounds: %s\n", why.c_str());
            ++failures;
            continue;
        }
        std::printf("%s\t%.3f s\t%d ch\n", file.c_str(), clip->lengthSeconds(), clip->channels());
    }
    return failures == 0 ? 0 : 1;
}

} // namespace bl::app
