#include "engine/core/Paths.h"

#include <cstdlib>
#include <system_error>

namespace bl {

std::filesystem::path AssetDir() {
    if (const char* env = std::getenv("BL_ASSET_DIR"); env != nullptr && *env != '\0') {
        return env;
    }
#ifdef __EMSCRIPTEN__
    // The page's asset package is mounted there.
    return "/assets";
#endif
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = exe.parent_path() / "assets";
        if (std::filesystem::is_directory(beside, ec)) {
            return beside;
        }
        const std::filesystem::path above = exe.parent_path().parent_path() / "assets";
        if (std::filesystem::is_directory(above, ec)) {
            return above;
        }
    }
    return "assets";
}

} // namespace bl
