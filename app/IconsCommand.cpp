/*
 * Paints the icon at each requested size and writes it as a PNG, printing the path of each file
 * written; a failed write is reported and counted, and the remaining sizes are still tried.
 */
#include "app/Play.h"
#include "content/art/Icon.h"
#include "engine/render/Renderer.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace bl::app {

int WriteIcons(const IconOptions& options) {
    const std::filesystem::path out(options.folder);
    std::error_code error;
    // A folder that already exists is no error, so the command can be run again into the same
    // place.
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "bottleline icons: cannot create %s: %s\n", out.c_str(),
                     error.message().c_str());
        return 1;
    }
    const std::vector<int> sizes =
        options.sizes.empty() ? std::vector<int>{16, 24, 32, 48, 64, 128, 256, 512} : options.sizes;
    int failures = 0;
    auto write = [&](int size, content::art::IconShape shape, const char* stem) {
        const std::filesystem::path file = out / (std::string(stem) + std::to_string(size) + ".png");
        if (!WritePng(file, size, size, content::art::PaintIcon(size, shape))) {
            std::fprintf(stderr, "bottleline icons: cannot write %s\n", file.c_str());
            ++failures;
            return;
        }
        std::printf("%s\n", file.c_str());
    };
    for (const int size : sizes) {
        write(size, content::art::IconShape::Tile, "icon-");
        if (options.maskable) {
            write(size, content::art::IconShape::Maskable, "icon-maskable-");
        }
    }
    // One failed file is enough for status 1, even though the others were written.
    return failures == 0 ? 0 : 1;
}

} // namespace bl::app
