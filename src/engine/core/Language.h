#pragma once
// The game's language: which one is in use, its catalogue of translations, and the few rules of how it
// writes plurals and numbers. The English texts written in the code are the keys; a catalogue
// (lang/CODE/bottleline.mo in the asset folder, compiled from po/CODE.po by the build) maps them to the
// language's own. A key the catalogue lacks shows in English, with one log line the first time.
//
//     text.SetLocalized([] { return lang::Tr("START"); });
//     lang::Format(lang::Tr("LEVEL %s"), {lang::Number(12)});        // "NIVEAU 12"
//     lang::Format(lang::TrN("%s OF %s UNLOCKED", "...", 5), {...});
//
// Placeholders are printf's: %s, or %1$s … %9$s when a language puts them in another order, and %% for a
// percent sign. Plural forms follow CLDR's cardinal rules for whole numbers, in the order gettext lists
// them (the catalogues' Plural-Forms header says the same). Main thread only.

#include "engine/core/Event.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bl::lang {

struct LanguageInfo {
    /// The catalogue's code: "en", "de", "pt_BR", "zh_CN".
    std::string_view code;
    /// Its English name, for logs; the menu shows the catalogue's own name for it (TrContext("language",
    /// "ENGLISH") is "DEUTSCH" in German).
    std::string_view name;
    /// Its number in the preferences store ("Language"): never reused, never renumbered.
    int storedId = 0;
};

/// Every language the game speaks, English first, in the order the menu steps through them.
std::span<const LanguageInfo> Languages();
/// The language of a code, or nullptr.
const LanguageInfo* Find(std::string_view code);
/// The language stored under that number, or nullptr.
const LanguageInfo* FindStored(int storedId);

/// The first of the system's preferred languages that the game has, best first, as the platform names
/// them ("de-AT", "pt_BR.UTF-8", "zh-Hans-CN", "ja"); "en" when none is. Portuguese of any region is
/// Brazilian; Chinese is Simplified unless the tag says Traditional (Hant, TW, HK, MO).
std::string_view ChooseFromSystem(std::span<const std::string> preferred);

/// The language in use ("en" until Use is called).
const LanguageInfo& Current();

/// Switches to a language, reading its catalogue from `catalogueDir`/CODE/bottleline.mo (English has
/// none). False, and the language unchanged, for an unknown code; a catalogue that cannot be read leaves
/// the language switched with every text in English and one log line. Raises onChanged when the
/// language changed.
bool Use(std::string_view code, const std::filesystem::path& catalogueDir);
/// Raised after the language changed; texts set with Text::SetLocalized follow on their own.
Event<>& OnChanged();

/// The translation of an English text, or the text itself.
std::string Tr(std::string_view english);
/// The same for a text whose meaning a context tells apart (gettext's msgctxt).
std::string TrContext(std::string_view context, std::string_view english);
/// The form for `n` of a text with a singular and a plural.
std::string TrN(std::string_view singular, std::string_view plural, int64_t n);

/// Which of the current language's plural forms `n` takes (0 based, gettext's order).
int PluralForm(int64_t n);
/// The same for a given language code.
int PluralForm(std::string_view code, int64_t n);
/// How many plural forms a language has.
int PluralCount(std::string_view code);

/// A whole number as the current language writes it: "3,456", "3.456", "3 456"; Spanish and Polish
/// group only from five digits ("3456", "34.567").
std::string Number(int64_t n);
std::string Number(std::string_view code, int64_t n);
/// A number with `places` digits after the mark (rounded as printf's %.*f rounds) as the current language
/// writes it: "59.94", "59,94"; its whole part grouped as Number's. "-" for a value that is not finite.
std::string Decimal(double value, int places);
std::string Decimal(std::string_view code, double value, int places);

/// Fills %s, %N$s and %% of a pattern; a placeholder without an argument stays empty.
std::string Format(std::string_view pattern, std::initializer_list<std::string> args);

/// Marks an English text for the catalogues where it is written, without translating it there; the
/// code that shows it passes it to Tr.
constexpr const char* N_(const char* english) {
    return english;
}
/// The same for a text the code looks up with TrContext(context, english).
constexpr const char* NC_(const char* /*context*/, const char* english) {
    return english;
}

/// For tests: what a catalogue holds (msgid → msgstr, a plural's forms joined by '\0'), read from a
/// .mo file; empty on failure, with `why` said.
std::vector<std::pair<std::string, std::string>> ReadCatalogue(const std::filesystem::path& file,
                                                               std::string& why);

} // namespace bl::lang
