/*
 * Translates English texts and writes numbers by the rules of the language in use, which one
 * shared State holds. Use fills that State from a catalogue file through ReadCatalogue; Tr,
 * TrContext and TrN then look texts up by key and fall back to English, warning once per missing
 * key. PluralForm picks which of the joined forms TrN cuts out, while Number and Decimal share
 * Grouped and a row of kNumberStyles. Until Use has switched languages, English is current and no
 * catalogue is consulted.
 */
#include "engine/core/Language.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace bl::lang {
namespace {

// Append only: storedId is what the preferences store keeps.
constexpr std::array<LanguageInfo, 12> kLanguages{{
    {"en", "English", 0},
    {"de", "German", 1},
    {"fr", "French", 2},
    {"es", "Spanish", 3},
    {"pt_BR", "Brazilian Portuguese", 4},
    {"it", "Italian", 5},
    {"ru", "Russian", 6},
    {"pl", "Polish", 7},
    {"tr", "Turkish", 8},
    {"ja", "Japanese", 9},
    {"ko", "Korean", 10},
    {"zh_CN", "Simplified Chinese", 11},
}};

// How a language writes a number (CLDR): the separator that groups the digits of its whole part, the
// fewest digits a number needs before it is grouped at all, and the mark before its fraction.
struct NumberStyle {
    std::string_view code;
    std::string_view separator;
    // With 5, "3456" stays whole and "34567" is grouped.
    int minimumDigits;
    char decimal;
};
// In UTF-8, spelled as bytes: the build cuts the base fonts to the characters of the code's string
// literals, and these belong to the languages' own fonts (tools/fonts/subset_fonts.py).
constexpr char kNoBreakSpaceBytes[] = {'\xC2', '\xA0', '\0'};
constexpr char kNarrowNoBreakSpaceBytes[] = {'\xE2', '\x80', '\xAF', '\0'};
constexpr std::string_view kNoBreakSpace{kNoBreakSpaceBytes};
constexpr std::string_view kNarrowNoBreakSpace{kNarrowNoBreakSpaceBytes};
// English has to stay first: StyleOf falls back to the first row for a code it does not find.
constexpr std::array<NumberStyle, 12> kNumberStyles{{
    {"en", ",", 4, '.'},
    {"de", ".", 4, ','},
    {"fr", kNarrowNoBreakSpace, 4, ','},
    {"es", ".", 5, ','},
    {"pt_BR", ".", 4, ','},
    {"it", ".", 4, ','},
    {"ru", kNoBreakSpace, 4, ','},
    {"pl", kNoBreakSpace, 5, ','},
    {"tr", ".", 4, ','},
    {"ja", ",", 4, '.'},
    {"ko", ",", 4, '.'},
    {"zh_CN", ",", 4, '.'},
}};

struct State {
    // Points into kLanguages and is never null, so Current can dereference it unchecked.
    const LanguageInfo* current = &kLanguages[0];
    // The key is the English text, with its context and '\x04' in front where it has one. The
    // value of a plural holds its forms joined by '\0'.
    std::unordered_map<std::string, std::string> catalogue;
    // Keys already reported as missing, each once per language.
    std::unordered_set<std::string> reported;
    // The catalogue could not be read: said once, not again for every key.
    bool unreadable = false;
    Event<> changed;
};

// Built on the first call, so it does not depend on the order in which other files' statics are
// initialised.
State& S() {
    static State state;
    return state;
}

// The caller makes sure that four bytes exist at `at`. They are copied because a word in the file
// need not be aligned for a direct read. With swap, 0x11223344 becomes 0x44332211.
uint32_t ReadWord(const std::string& data, size_t at, bool swap) {
    uint32_t w = 0;
    std::memcpy(&w, data.data() + at, 4);
    if (swap) {
        w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    }
    return w;
}

// The lower-case language and region of a locale tag: "pt-BR" and "pt_BR.UTF-8" give {"pt", "br"};
// a script subtag ("zh-Hans-CN") is kept apart.
struct Tag {
    std::string language, script, region;
};

// Splits at '-' and '_' and sorts the parts by position and length: the first is the language, a
// later one of four characters the script, one of two or three the region. "zh-Hans-CN" gives
// {"zh", "hans", "cn"}. The first script and the first region win; other parts are dropped.
Tag ParseTag(std::string_view text) {
    Tag tag;
    std::string part;
    int index = 0;
    auto flush = [&] {
        if (part.empty()) {
            return;
        }
        if (index == 0) {
            tag.language = part;
        } else if (part.size() == 4 && tag.script.empty()) {
            tag.script = part;
        } else if ((part.size() == 2 || part.size() == 3) && tag.region.empty()) {
            tag.region = part;
        }
        ++index;
        part.clear();
    };
    for (const char c : text) {
        // An encoding or modifier follows here, as in "pt_BR.UTF-8", and is no part of the tag.
        if (c == '.' || c == '@') {
            break;
        }
        if (c == '-' || c == '_') {
            flush();
            continue;
        }
        part.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // The last part has no separator after it, so it is stored here.
    flush();
    return tag;
}

// `key` is what the catalogue is searched for, `english` what is shown and logged; they differ
// when the key carries a context.
std::string Lookup(const std::string& key, std::string_view english) {
    State& s = S();
    if (s.current->code == "en") {
        return std::string(english);
    }
    // An empty translation counts as missing, since gettext leaves untranslated texts empty.
    if (auto it = s.catalogue.find(key); it != s.catalogue.end() && !it->second.empty()) {
        return it->second;
    }
    // insert().second is true just the first time a key is added, which limits the warning to one
    // per key until Use clears the set.
    if (!s.unreadable && s.reported.insert(key).second) {
        Log::Warning("Language: the " + std::string(s.current->name) + " catalogue has no \"" +
                     std::string(english) + "\"; it shows in English");
    }
    return std::string(english);
}

} // namespace

std::span<const LanguageInfo> Languages() {
    return kLanguages;
}

const LanguageInfo* Find(std::string_view code) {
    for (const LanguageInfo& info : kLanguages) {
        if (info.code == code) {
            return &info;
        }
    }
    return nullptr;
}

const LanguageInfo* FindStored(int storedId) {
    for (const LanguageInfo& info : kLanguages) {
        if (info.storedId == storedId) {
            return &info;
        }
    }
    return nullptr;
}

std::string_view ChooseFromSystem(std::span<const std::string> preferred) {
    for (const std::string& entry : preferred) {
        const Tag tag = ParseTag(entry);
        // "pt" needs its own case because the table's code is "pt_BR", which a bare language never
        // equals. The same goes for "zh" below.
        if (tag.language == "pt") {
            return "pt_BR";
        }
        if (tag.language == "zh") {
            const bool traditional =
                tag.script == "hant" || tag.region == "tw" || tag.region == "hk" || tag.region == "mo";
            if (!traditional) {
                return "zh_CN";
            }
            // A Traditional Chinese entry is passed over, not answered with English: {"zh-TW",
            // "ja"} gives "ja".
            continue;
        }
        for (const LanguageInfo& info : kLanguages) {
            if (info.code == tag.language) {
                return info.code;
            }
        }
    }
    return "en";
}

const LanguageInfo& Current() {
    return *S().current;
}

Event<>& OnChanged() {
    return S().changed;
}

// Returns the pairs in file order, the header with its empty key among them. It is all or nothing:
// one bad entry empties the result. `why` is written on failure alone, so a valid file with no
// entries returns empty and leaves `why` as it was.
std::vector<std::pair<std::string, std::string>> ReadCatalogue(const std::filesystem::path& file,
                                                               std::string& why) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot open " + file.string();
        return entries;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A .mo header is seven 32-bit words, 28 bytes, so the fixed reads below stay inside the data.
    if (data.size() < 28) {
        why = file.string() + " is too short for a catalogue";
        return entries;
    }
    uint32_t magic = 0;
    std::memcpy(&magic, data.data(), 4);
    // The magic number read backwards means that the file was written in the other byte order, so
    // each later word is swapped.
    const bool swap = magic == 0xde120495u;
    if (!swap && magic != 0x950412deu) {
        why = file.string() + " is not a gettext catalogue";
        return entries;
    }
    const uint32_t count = ReadWord(data, 8, swap);
    const uint32_t originals = ReadWord(data, 12, swap);
    const uint32_t translations = ReadWord(data, 16, swap);
    auto entry = [&](uint32_t table, uint32_t i, std::string& out) {
        // Each table row is 8 bytes, a length and an offset. The sum is made in 64 bits because a
        // damaged table offset could wrap in 32 bits and pass the bounds check.
        const uint64_t at = static_cast<uint64_t>(table) + static_cast<uint64_t>(i) * 8;
        if (at + 8 > data.size()) {
            return false;
        }
        const uint32_t length = ReadWord(data, static_cast<size_t>(at), swap);
        const uint32_t offset = ReadWord(data, static_cast<size_t>(at) + 4, swap);
        // Widened for the same reason: offset 0xFFFFFFFF with length 1 would wrap to 0.
        if (static_cast<uint64_t>(offset) + length > data.size()) {
            return false;
        }
        out.assign(data, offset, length);
        return true;
    };
    for (uint32_t i = 0; i < count; ++i) {
        std::string original, translation;
        if (!entry(originals, i, original) || !entry(translations, i, translation)) {
            why = file.string() + " is damaged (entry " + std::to_string(i) + ")";
            entries.clear();
            return entries;
        }
        entries.emplace_back(std::move(original), std::move(translation));
    }
    return entries;
}

// The new catalogue is built in locals and moved into the State at the end, so an unknown code
// changes nothing. Using the current language again reads its catalogue anew and clears the
// reported keys, but raises no event.
bool Use(std::string_view code, const std::filesystem::path& catalogueDir) {
    const LanguageInfo* info = Find(code);
    if (info == nullptr) {
        return false;
    }
    State& s = S();
    std::unordered_map<std::string, std::string> catalogue;
    bool unreadable = false;
    if (info->code != "en") {
        std::string why;
        const auto entries = ReadCatalogue(catalogueDir / std::string(info->code) / "bottleline.mo", why);
        // An empty result covers both a failed read and a catalogue without entries; `why` tells
        // them apart in the log.
        if (entries.empty()) {
            Log::Error("Language: " + (why.empty() ? std::string("an empty catalogue") : why) + "; the " +
                       std::string(info->name) + " texts show in English");
            // Silences the warnings for single keys, as the error above already covers them all.
            unreadable = true;
        }
        for (const auto& [original, translation] : entries) {
            // A plural's key is its singular; the header (the empty key) is not a text.
            const size_t end = original.find('\0');
            // For a plural, `original` is the singular, '\0' and the plural; without a '\0', `end`
            // is npos and the whole text is the key.
            std::string key = original.substr(0, end);
            if (!key.empty()) {
                catalogue[std::move(key)] = translation;
            }
        }
    }
    // Compared before s.current is overwritten.
    const bool changed = info != s.current;
    s.current = info;
    s.catalogue = std::move(catalogue);
    s.unreadable = unreadable;
    s.reported.clear();
    if (changed) {
        // Raised last, so that listeners which call Tr or Current already get the new language.
        s.changed.Raise();
    }
    return true;
}

std::string Tr(std::string_view english) {
    return Lookup(std::string(english), english);
}

std::string TrContext(std::string_view context, std::string_view english) {
    std::string key(context);
    // gettext's own separator between context and text, so the key matches the one stored in the
    // .mo file.
    key.push_back('\x04');
    key.append(english);
    return Lookup(key, english);
}

// Searches by the singular alone, as Use stores it, and cuts out the form that PluralForm chose. A
// missing key or an empty form ends in the English texts, after one warning.
std::string TrN(std::string_view singular, std::string_view plural, int64_t n) {
    State& s = S();
    const int form = PluralForm(n);
    const std::string key(singular);
    if (s.current->code != "en") {
        if (auto it = s.catalogue.find(key); it != s.catalogue.end()) {
            // The forms, joined by '\0'.
            const std::string& all = it->second;
            size_t begin = 0;
            // Steps past one '\0' per form. In "a\0b\0c", form 2 moves begin from 0 to 2 to 4.
            // With fewer forms than needed, begin becomes npos and the loop stops.
            for (int k = 0; k < form && begin != std::string::npos; ++k) {
                begin = all.find('\0', begin);
                begin = begin == std::string::npos ? begin : begin + 1;
            }
            if (begin != std::string::npos) {
                const size_t end = all.find('\0', begin);
                // The last form has no '\0' after it and runs to the end of the string.
                std::string text =
                    all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
                if (!text.empty()) {
                    return text;
                }
            }
        }
        if (!s.unreadable && s.reported.insert(key).second) {
            Log::Warning("Language: the " + std::string(s.current->name) + " catalogue has no \"" + key +
                         "\"; it shows in English");
        }
    }
    // English's own rule, also used when another language lacks the text.
    return n == 1 ? std::string(singular) : std::string(plural);
}

int PluralForm(int64_t n) {
    return PluralForm(S().current->code, n);
}

int PluralForm(std::string_view code, int64_t n) {
    // The magnitude of n. Adding 1 before negating keeps the lowest int64_t from overflowing: -5
    // gives 4 + 1 = 5.
    const uint64_t v = n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n);
    const uint64_t mod10 = v % 10;
    const uint64_t mod100 = v % 100;
    // Romance languages here give whole millions a form of their own; 0 is divisible too, so it is
    // ruled out.
    const bool million = v != 0 && v % 1000000 == 0;
    if (code == "ja" || code == "ko" || code == "zh_CN") {
        return 0;
    }
    if (code == "ru") {
        // 1 and 21 take form 0, 2 and 22 form 1, and 5, 11, 12 and 25 form 2.
        return mod10 == 1 && mod100 != 11                                 ? 0
               : mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14) ? 1
                                                                          : 2;
    }
    if (code == "pl") {
        // Unlike Russian, only 1 itself takes form 0: 21 falls to form 2, while 22 takes form 1.
        return v == 1 ? 0 : mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14) ? 1 : 2;
    }
    if (code == "fr" || code == "pt_BR") {
        // 0 and 1 take form 0, 2000000 form 1, and 2 or 1500000 form 2.
        return v <= 1 ? 0 : million ? 1 : 2;
    }
    if (code == "es" || code == "it") {
        // As above, except that 0 takes form 2.
        return v == 1 ? 0 : million ? 1 : 2;
    }
    return v == 1 ? 0 : 1;
}

// Has to agree with PluralForm, whose results run from 0 to this count less one.
int PluralCount(std::string_view code) {
    if (code == "ja" || code == "ko" || code == "zh_CN") {
        return 1;
    }
    if (code == "ru" || code == "pl" || code == "fr" || code == "pt_BR" || code == "es" || code == "it") {
        return 3;
    }
    return 2;
}

std::string Number(int64_t n) {
    return Number(S().current->code, n);
}

namespace {

const NumberStyle& StyleOf(std::string_view code) {
    const auto style = std::find_if(kNumberStyles.begin(), kNumberStyles.end(),
                                    [&](const NumberStyle& st) { return st.code == code; });
    return style == kNumberStyles.end() ? kNumberStyles[0] : *style;
}

// The digits of a whole number grouped as a language groups them.
std::string Grouped(const NumberStyle& st, const std::string& digits) {
    // Takes digits without a sign, since a '-' would count towards the length.
    if (static_cast<int>(digits.size()) < st.minimumDigits) {
        return digits;
    }
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where a multiple of three digits remains: "1234567" gets one before
        // index 1 and one before index 4, giving 1,234,567 in English. The check on i keeps
        // "123456" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += st.separator;
        }
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace

std::string Number(std::string_view code, int64_t n) {
    // The magnitude is unsigned, as in PluralForm, so the lowest int64_t also prints correctly;
    // the sign is put back after grouping.
    const std::string digits =
        std::to_string(n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n));
    return (n < 0 ? "-" : "") + Grouped(StyleOf(code), digits);
}

std::string Decimal(double value, int places) {
    return Decimal(S().current->code, value, places);
}

std::string Decimal(std::string_view code, double value, int places) {
    if (!std::isfinite(value)) {
        return "-";
    }
    // Rounded as printf rounds, then written with the language's marks.
    char text[400];
    // The buffer fits the largest double, 309 digits before the point, with the 9 places that the
    // clamp allows. The sign is left out here and added below.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(places, 0, 9), std::fabs(value));
    const std::string_view all(text);
    const size_t point = all.find('.');
    const NumberStyle& st = StyleOf(code);
    // Looks at the rounded text, not the value, so that -0.004 with two places gives "0.00" and
    // not "-0.00".
    const bool zero = all.find_first_not_of("0.") == std::string_view::npos;
    std::string out = value < 0.0 && !zero ? "-" : "";
    // With no places there is no point, and substr up to npos takes the whole text.
    out += Grouped(st, std::string(all.substr(0, point)));
    if (point != std::string_view::npos) {
        out.push_back(st.decimal);
        out += all.substr(point + 1);
    }
    return out;
}

// Goes through the pattern once; the arguments' text is not searched for placeholders. %s takes
// the arguments in turn, and a numbered placeholder does not move that turn on.
std::string Format(std::string_view pattern, std::initializer_list<std::string> args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A '%' at the very end has nothing to pair with and is copied as it is.
        if (c != '%' || i + 1 >= pattern.size()) {
            out.push_back(c);
            continue;
        }
        const char d = pattern[i + 1];
        if (d == '%') {
            out.push_back('%');
            ++i;
        } else if (d == 's') {
            if (next < args.size()) {
                out += *(args.begin() + next);
            }
            // Moves on even when the arguments have run out, which leaves each further %s empty.
            ++next;
            ++i;
        } else if (d >= '1' && d <= '9' && i + 3 < pattern.size() && pattern[i + 2] == '$' &&
                   pattern[i + 3] == 's') {
            // "%2$s" reads index 1. Skipping three characters here and one in the loop header
            // passes all four.
            const size_t index = static_cast<size_t>(d - '1');
            if (index < args.size()) {
                out += *(args.begin() + index);
            }
            i += 3;
        } else {
            // An unknown sequence stays in the text: the '%' is copied now and the character after
            // it on the next round.
            out.push_back(c);
        }
    }
    return out;
}

} // namespace bl::lang
