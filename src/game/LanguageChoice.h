#pragma once
// Which language the game speaks, and how the choice is kept: the player's choice on the menu (stored as
// "Language", the language's stored number, engine/core/Language.h), else a language given on the
// command line, else, where the platform lets the system choose, the first of the system's preferred
// languages the game has, else English. `sim` and `shot` never ask the system, so that their records
// are the same on every machine. Main thread only.

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace bl::game {

inline constexpr const char* kLanguageKey = "Language";

/// Fetches what a language needs before it can be used (the browser loads its catalogue and fonts from
/// the site); calls `ready` once they are there, or with false when they cannot be had. By default
/// everything is on disk already and `ready(true)` is called at once.
using LanguageFetcher = std::function<void(std::string_view code, std::function<void(bool)> ready)>;
void SetLanguageFetcher(LanguageFetcher fetcher);

/// The language at start: `given` (a code, already checked) wins and is stored as the player's choice;
/// else the stored choice; else, with `askSystem`, the first of `systemLanguages` the game has.
/// The default store must be loaded.
void StartLanguage(std::string_view given, bool askSystem, std::span<const std::string> systemLanguages);

/// Switches to `code` (a known code) and stores it as the player's choice. The texts follow as soon as
/// the language's files are there, which on the desktop is at once.
void ChooseLanguage(std::string_view code);

/// The language after the one in use, in the menu's order, wrapping round.
std::string_view NextLanguage();

} // namespace bl::game
