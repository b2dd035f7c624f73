/*
 * Builds the list of possible asset folders and picks the first that holds config.json. A
 * non-empty BL_ASSET_DIR overrides the search, and AssetDir returns it without checking that it
 * exists.
 */
#include "engine/core/Paths.h"

#include <cstdlib>
#include <system_error>

#ifndef BL_DATA_FROM_BINDIR
#define BL_DATA_FROM_BINDIR "../share/bottleline"
#endif

namespace bl {
namespace {

const char* AssetEnvironment() {
    const char* env = std::getenv("BL_ASSET_DIR");
    return env != nullptr && *env != '\0' ? env : nullptr;
}

} // namespace

std::vector<std::filesystem::path> AssetDirCandidates() {
    if (const char* env = AssetEnvironment()) {
        return {env};
    }
#ifdef __EMSCRIPTEN__
    // The page's asset package is mounted there.
    return {"/assets"};
#endif
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without the executable's path, the working folder is the only base left.
    if (ec || exe.empty()) {
        return {"assets"};
    }
    const std::filesystem::path bin = exe.parent_path();
    // For /usr/bin/game the default gives /usr/share/bottleline, /usr/bin/assets and /usr/assets,
    // in that order.
    return {(bin / BL_DATA_FROM_BINDIR).lexically_normal(), bin / "assets", bin.parent_path() / "assets"};
}

std::optional<std::filesystem::path> FindAssetDir() {
    for (const std::filesystem::path& dir : AssetDirCandidates()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / "config.json", ec)) {
            return dir;
        }
    }
    return std::nullopt;
}

std::filesystem::path AssetDir() {
    if (const char* env = AssetEnvironment()) {
        return env;
    }
    if (std::optional<std::filesystem::path> found = FindAssetDir()) {
        return *found;
    }
    // The candidate list has at least one entry on every path, so front() is valid.
    return AssetDirCandidates().front();
}

} // namespace bl
