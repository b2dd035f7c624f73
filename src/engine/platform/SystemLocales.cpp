/*
 * Gathers the user's languages as tags, in the order the browser page or SDL lists them; the list
 * is empty when neither names one.
 */
#include "engine/platform/SystemLocales.h"

#include <SDL2/SDL.h>

#ifdef __EMSCRIPTEN__
#include <cstdlib>
#include <emscripten.h>
#endif

namespace bl::platform {

#ifdef __EMSCRIPTEN__
// navigator.languages joined by commas.
EM_JS(char*, bl_page_languages, (), {
    const list = (navigator.languages && navigator.languages.length) ? navigator.languages
                                                                     : [navigator.language || ""];
    return stringToNewUTF8(list.join(','));
});
#endif

std::vector<std::string> PreferredLanguages() {
    std::vector<std::string> languages;
#ifdef __EMSCRIPTEN__
    char* joined = bl_page_languages();
    std::string all = joined != nullptr ? joined : "";
    std::free(joined);
    size_t start = 0;
    while (start <= all.size()) {
        // With no comma left, find gives npos, cut here to the size: "de,en" yields [0,2), then
        // [3,5), and start becomes 6, past the size 5, which ends the loop.
        const size_t end = std::min(all.find(',', start), all.size());
        if (end > start) {
            languages.push_back(all.substr(start, end - start));
        }
        start = end + 1;
    }
#else
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (locales == nullptr) {
        return languages;
    }
    for (const SDL_Locale* locale = locales; locale->language != nullptr; ++locale) {
        std::string tag = locale->language;
        // The country may be null: "en" and "US" give "en-US", "en" alone stays "en".
        if (locale->country != nullptr) {
            tag += std::string("-") + locale->country;
        }
        languages.push_back(tag);
    }
    // One call frees the whole array, strings included, so the tags are copied out first.
    SDL_free(locales);
#endif
    return languages;
}

} // namespace bl::platform
