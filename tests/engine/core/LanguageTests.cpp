// The languages' rules (plurals, numbers, placeholders, the system's choice) and their catalogues: every
// key of the template in every catalogue, with the same placeholders and as many plural forms as the
// language has; a key a catalogue lacks shows in English with one log line.
#include "../../support/PoTemplate.h"
#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>

namespace bl::lang {
namespace {

// Each pair is a count and the index of the form it takes. Russian goes by the last digits except
// for the teens: 21 takes form 0 like 1, but 11 and 111 take form 2. French has a form of its own
// for whole millions: 1000000 takes form 1, while 2000001 falls back to form 2.
TEST(Language, PluralFormsFollowEachLanguagesRules) {
    struct Case {
        const char* code;
        std::vector<std::pair<int64_t, int>> forms;
    };
    const Case cases[] = {
        {"en", {{0, 1}, {1, 0}, {2, 1}, {21, 1}}},
        {"de", {{1, 0}, {2, 1}, {1000000, 1}}},
        {"tr", {{1, 0}, {5, 1}}},
        {"fr", {{0, 0}, {1, 0}, {2, 2}, {1000000, 1}, {2000001, 2}}},
        {"pt_BR", {{0, 0}, {1, 0}, {2, 2}, {3000000, 1}}},
        {"es", {{0, 2}, {1, 0}, {2, 2}, {1000000, 1}}},
        {"it", {{1, 0}, {11, 2}, {1000000, 1}}},
        {"ru",
         {{1, 0}, {2, 1}, {4, 1}, {5, 2}, {11, 2}, {12, 2}, {21, 0}, {22, 1}, {111, 2}, {112, 2}, {1001, 0}}},
        {"pl", {{1, 0}, {2, 1}, {5, 2}, {12, 2}, {21, 2}, {22, 1}, {114, 2}, {1002, 1}}},
        {"ja", {{0, 0}, {1, 0}, {7, 0}}},
        {"ko", {{1, 0}, {2, 0}}},
        {"zh_CN", {{1, 0}, {100, 0}}},
    };
    for (const Case& c : cases) {
        for (const auto& [n, form] : c.forms) {
            EXPECT_EQ(PluralForm(c.code, n), form) << c.code << " " << n;
            // The index picks one of the catalogue's PluralCount forms, so it must stay below that
            // count.
            EXPECT_LT(PluralForm(c.code, n), PluralCount(c.code)) << c.code << " " << n;
        }
    }
}

TEST(Language, NumbersAreGroupedAsEachLanguageWritesThem) {
    // The UTF-8 bytes of the no-break space and the narrow no-break space. They look like a plain
    // space in a failure message but do not compare equal to one.
    const std::string nbsp = "\xC2\xA0", nnbsp = "\xE2\x80\xAF";
    struct Case {
        const char* code;
        int64_t n;
        std::string text;
    };
    // Spanish and Polish leave four digits together and group from five on: 3456 stays whole,
    // 34567 is split. The minus sign is not a digit, so -3456 groups just as 3456 does.
    const Case cases[] = {
        {"en", 3456, "3,456"},
        {"en", 999, "999"},
        {"en", 1234567, "1,234,567"},
        {"en", -3456, "-3,456"},
        {"de", 3456, "3.456"},
        {"fr", 3456, "3" + nnbsp + "456"},
        {"ru", 3456, "3" + nbsp + "456"},
        {"es", 3456, "3456"},
        {"es", 34567, "34.567"},
        {"pl", 3456, "3456"},
        {"pl", 34567, "34" + nbsp + "567"},
        {"pt_BR", 3456, "3.456"},
        {"it", 3456, "3.456"},
        {"tr", 3456, "3.456"},
        {"ja", 3456, "3,456"},
        {"zh_CN", 0, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.code, c.n), c.text) << c.code << " " << c.n;
    }
}

TEST(Language, DecimalsAreRoundedAsPrintfRoundsAndWrittenWithTheLanguagesMarks) {
    struct Case {
        const char* code;
        double value;
        int places;
        std::string text;
    };
    // 0.125 is exact in binary, a true tie, and goes to the even digit: 0.12. 59.996 carries over
    // into 60.00. A negative value that rounds to zero loses its sign, so -0.001 gives 0.00, and a
    // NaN shows as a dash.
    const Case cases[] = {
        {"en", 59.94, 2, "59.94"}, {"de", 59.94, 2, "59,94"},    {"ja", 59.94, 2, "59.94"},
        {"ru", 29.5, 2, "29,50"},  {"en", 59.996, 2, "60.00"},   {"en", 0.004, 2, "0.00"},
        {"en", 0.125, 2, "0.12"},  {"de", 1234.5, 1, "1.234,5"}, {"en", -0.001, 2, "0.00"},
        {"en", -2.5, 1, "-2.5"},   {"fr", 7.0, 0, "7"},          {"en", std::nan(""), 2, "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decimal(c.code, c.value, c.places), c.text) << c.code << " " << c.value;
    }
}

// A plain %s takes the next argument and %2$s the second, wherever it stands; %% is a literal
// percent sign and uses up no argument. A placeholder with no argument left becomes empty text.
TEST(Language, FormatFillsPlaceholdersInAnyOrder) {
    EXPECT_EQ(Format("#%s of %s", {"12", "3,456"}), "#12 of 3,456");
    EXPECT_EQ(Format("%2$s人中%1$s位", {"12", "3,456"}), "3,456人中12位");
    EXPECT_EQ(Format("%s%%", {"85"}), "85%");
    EXPECT_EQ(Format("%%%s", {"85"}), "%85");
    EXPECT_EQ(Format("%s and %s", {"one"}), "one and ");
}

TEST(Language, TheSystemsFirstPreferredLanguageTheGameHasIsChosen) {
    struct Case {
        std::vector<std::string> preferred;
        std::string_view chosen;
    };
    // The list is walked in order of preference, so nl-NL is passed over and fr-BE gives French.
    // Region, encoding and letter case do not stop a match, and Portuguese of any region gets
    // pt_BR. Traditional Chinese is the exception: zh-TW and zh-Hant do not settle for zh_CN but
    // leave the choice to the next entry. With no match at all the result is English.
    const Case cases[] = {
        {{}, "en"},
        {{"de-DE"}, "de"},
        {{"de_AT.UTF-8"}, "de"},
        {{"nl-NL", "fr-BE", "en-US"}, "fr"},
        {{"pt-BR"}, "pt_BR"},
        {{"pt-PT"}, "pt_BR"},
        {{"pt"}, "pt_BR"},
        {{"zh-Hans-CN"}, "zh_CN"},
        {{"zh-CN"}, "zh_CN"},
        {{"zh"}, "zh_CN"},
        {{"zh-TW", "ja-JP"}, "ja"},
        {{"zh-Hant-HK", "ko"}, "ko"},
        {{"sv-SE", "nb-NO"}, "en"},
        {{"EN-gb", "ru"}, "en"},
        {{"tr-TR"}, "tr"},
        {{"C"}, "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseFromSystem(c.preferred), c.chosen)
            << (c.preferred.empty() ? "" : c.preferred.front());
    }
}

// The placeholders of a printf pattern, by position: {"1", "2"} for "%s … %s" and "%2$s … %1$s" alike.
std::multiset<std::string> Placeholders(const std::string& text) {
    // Group 1 holds the position, a single digit, when there is one. %% has its own alternative so
    // that it is consumed whole; otherwise the text "%%s" would seem to hold a placeholder.
    static const std::regex directive(R"(%(?:(\d)\$)?s|%%)");
    std::multiset<std::string> found;
    int next = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), directive); it != std::sregex_iterator();
         ++it) {
        if ((*it)[0] == "%%") {
            continue;
        }
        // Plain directives are numbered as they come, which makes them comparable with positioned
        // ones. The multiset keeps repeats, so a translation that uses an argument twice differs
        // from one that uses it once.
        found.insert((*it)[1].matched ? (*it)[1].str() : std::to_string(++next));
    }
    return found;
}

// The keys of the template, po/bottleline.pot: context '\x04' msgid, as the catalogues hold them.
std::set<std::string> TemplateKeys() {
    std::set<std::string> keys;
    for (const auto& [context, id] : test::PoTemplateEntries()) {
        keys.insert(context.empty() ? id : context + '\x04' + id);
    }
    return keys;
}

TEST(Language, EveryCatalogueHasEveryKeyWithItsPlaceholdersAndPluralForms) {
    const std::set<std::string> keys = TemplateKeys();
    // An empty or cut-off template would let the loops below pass without checking anything.
    ASSERT_GT(keys.size(), 100u);
    for (const LanguageInfo& language : Languages()) {
        // English texts are the keys themselves, so there is no translation to compare.
        if (language.code == "en") {
            continue;
        }
        std::string why;
        const auto entries =
            ReadCatalogue(AssetDir() / "lang" / std::string(language.code) / "bottleline.mo", why);
        ASSERT_FALSE(entries.empty()) << why;
        std::map<std::string, std::pair<std::string, std::string>>
            byKey; // key -> (msgid with plural, msgstr)
        for (const auto& [original, translation] : entries) {
            // An entry with a plural has "singular\0plural" as its original, while the template's
            // keys hold the singular alone, so the key ends at the first NUL. Without a NUL, find
            // gives npos and substr takes the whole text.
            byKey[original.substr(0, original.find('\0'))] = {original, translation};
        }
        // The header says how many plural forms there are, as the game counts them.
        const std::string& header = byKey[""].second;
        // The semicolon makes the number match whole: "nplurals=1" alone would also be found in
        // "nplurals=12;".
        EXPECT_NE(header.find("nplurals=" + std::to_string(PluralCount(language.code)) + ";"),
                  std::string::npos)
            << language.code << ": " << header;
        for (const std::string& key : keys) {
            const auto it = byKey.find(key);
            if (it == byKey.end()) {
                // Recorded without leaving the test, so that one run lists all the missing keys.
                ADD_FAILURE() << language.code << " has no translation of \"" << key << "\"";
                continue;
            }
            const auto& [original, translation] = it->second;
            // Drops the context, which is not shown to the player: "language\x04ENGLISH" becomes
            // "ENGLISH".
            const std::string english =
                key.substr(key.find('\x04') == std::string::npos ? 0 : key.find('\x04') + 1);
            std::vector<std::string> forms;
            // Splits the forms at their NULs. For "a\0b", of size 3, it takes "a" at 0 and "b" at
            // 2, then stops at 4. The <= matters: an empty translation still yields one empty
            // form, which the check for empty forms then reports.
            for (size_t at = 0; at <= translation.size();) {
                const size_t end = std::min(translation.find('\0', at), translation.size());
                forms.push_back(translation.substr(at, end - at));
                at = end + 1;
            }
            if (original.find('\0') != std::string::npos) {
                EXPECT_EQ(forms.size(), static_cast<size_t>(PluralCount(language.code)))
                    << language.code << ": " << key;
            } else {
                EXPECT_EQ(forms.size(), 1u) << language.code << ": " << key;
            }
            for (const std::string& form : forms) {
                EXPECT_FALSE(form.empty()) << language.code << ": " << key;
                // Plural forms too are compared with the singular English text, so each must carry
                // the number's placeholder even where the language could leave it out.
                EXPECT_EQ(Placeholders(form), Placeholders(english))
                    << language.code << ": \"" << key << "\" → \"" << form << "\"";
            }
        }
    }
}

TEST(Language, AKeyTheCatalogueLacksShowsInEnglishWithOneLogLine) {
    ASSERT_TRUE(Use("de", AssetDir() / "lang"));
    LogCapture log;
    EXPECT_EQ(Tr("START"), "START");
    EXPECT_EQ(Tr("CONTINUE"), "WEITER");
    EXPECT_EQ(Tr("A TEXT NO CATALOGUE HAS"), "A TEXT NO CATALOGUE HAS");
    EXPECT_EQ(Tr("A TEXT NO CATALOGUE HAS"), "A TEXT NO CATALOGUE HAS");
    EXPECT_EQ(TrN("%s BOTTLE", "%s BOTTLES", 3), "%s BOTTLES");
    // One line for the text asked for twice and one for the plural. START logs nothing, as its
    // German text merely happens to be the same.
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(TrContext("language", "ENGLISH"), "DEUTSCH");
    // A refused language must leave the current one in place.
    EXPECT_FALSE(Use("xx", AssetDir() / "lang"));
    EXPECT_EQ(Current().code, "de");
    // The current language outlives the test, so English is restored for those that follow.
    ASSERT_TRUE(Use("en", AssetDir() / "lang"));
    EXPECT_EQ(Tr("CONTINUE"), "CONTINUE");
}

TEST(Language, ACatalogueThatCannotBeReadLeavesEveryTextInEnglish) {
    LogCapture log;
    // The language is still switched when its catalogue cannot be read; just the texts fall back.
    ASSERT_TRUE(Use("ru", "/nonexistent"));
    EXPECT_EQ(Current().code, "ru");
    EXPECT_EQ(Tr("CONTINUE"), "CONTINUE");
    EXPECT_EQ(Tr("START"), "START");
    // One line in all: the two texts looked up do not each add their own.
    EXPECT_EQ(log.Lines().size(), 1u);
    ASSERT_TRUE(Use("en", AssetDir() / "lang"));
}

} // namespace
} // namespace bl::lang
