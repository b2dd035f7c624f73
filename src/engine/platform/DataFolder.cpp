#include "engine/platform/DataFolder.h"

#include "engine/core/Log.h"

#include <SDL.h>
#include <string>

namespace bl::platform {

std::filesystem::path DefaultDataFolder() {
#ifdef __EMSCRIPTEN__
    // The page mounts its persistent storage (IndexedDB) at /data before the game starts.
    return "/data/Bottleline";
#else
    char* path = SDL_GetPrefPath("Bottleline", "Bottleline");
    if (path == nullptr) {
        Log::Warning(std::string("No per-user data folder (") + SDL_GetError() + "); using ./data");
        return "data";
    }
    std::filesystem::path result(path);
    SDL_free(path);
    return result;
#endif
}

} // namespace bl::platform
