/*
 * Settles the language at start and changes it on request. Both ways lead to Switch, which waits
 * for the fetcher, if one is set, before it calls lang::Use. Store writes the player's choice
 * straight away, before it is known whether the files can be loaded. A fetcher has to be set
 * before StartLanguage for the first switch to use it.
 */
#include "game/LanguageChoice.h"

#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/prefs/PlayerPrefs.h"

namespace bl::game {
namespace {

LanguageFetcher& Fetcher() {
    // Built at first use, and empty until SetLanguageFetcher fills it; Switch takes empty as
    // "nothing to fetch".
    static LanguageFetcher fetcher;
    return fetcher;
}

// Uses a language once its files are there; a request overtaken by a later one is dropped.
void Switch(std::string_view code) {
    static uint64_t latest = 0;
    const uint64_t request = ++latest;
    const std::string wanted(code);
    // The callback may run after Switch has returned, so it holds copies. If request 1 is answered
    // after request 2 was made, latest is 2 and the answer is dropped.
    auto use = [wanted, request](bool ok) {
        if (request != latest) {
            return;
        }
        if (!ok) {
            Log::Error("Language: the " + wanted + " texts could not be loaded; the game keeps its language");
            return;
        }
        lang::Use(wanted, AssetDir() / "lang");
    };
    if (wanted == "en" || !Fetcher()) {
        use(true);
    } else {
        Fetcher()(wanted, use);
    }
}

void Store(std::string_view code) {
    const lang::LanguageInfo* info = lang::Find(code);
    PlayerPrefs& prefs = PlayerPrefs::Default();
    // An unknown code is not stored, and a choice already stored costs no save.
    if (info == nullptr || (prefs.HasKey(kLanguageKey) && prefs.GetInt(kLanguageKey, -1) == info->storedId)) {
        return;
    }
    prefs.SetInt(kLanguageKey, info->storedId);
    prefs.Save();
}

} // namespace

void SetLanguageFetcher(LanguageFetcher fetcher) {
    Fetcher() = std::move(fetcher);
}

void StartLanguage(std::string_view given, bool askSystem, std::span<const std::string> systemLanguages) {
    PlayerPrefs& prefs = PlayerPrefs::Default();
    std::string_view code = "en";
    if (!given.empty()) {
        code = given;
        Store(code);
    } else if (prefs.HasKey(kLanguageKey)) {
        const int stored = prefs.GetInt(kLanguageKey, 0);
        if (const lang::LanguageInfo* info = lang::FindStored(stored)) {
            code = info->code;
        } else {
            Log::Warning("Language: the stored language " + std::to_string(stored) +
                         " is not one the game knows; it plays in " +
                         (askSystem ? "the system's" : "English"));
            if (askSystem) {
                code = lang::ChooseFromSystem(systemLanguages);
            }
        }
    } else if (askSystem) {
        // The system's language is not stored, so it is asked for again at the next start.
        code = lang::ChooseFromSystem(systemLanguages);
    }
    if (code != lang::Current().code) {
        Switch(code);
    }
}

void ChooseLanguage(std::string_view code) {
    Store(code);
    Switch(code);
}

std::string_view NextLanguage() {
    const auto languages = lang::Languages();
    for (size_t i = 0; i < languages.size(); ++i) {
        if (languages[i].code == lang::Current().code) {
            // The remainder wraps the last entry to the first: with three languages, (2 + 1) % 3
            // is 0.
            return languages[(i + 1) % languages.size()].code;
        }
    }
    return languages.front().code;
}

} // namespace bl::game
