/*
 * Tests how the MAC key is parsed from hexadecimal and where it is read from: config.json in a
 * given folder, or an environment variable that takes precedence. The environment belongs to the
 * whole process, so tests that read a key hold a KeyEnvironment, which fixes the variable for a
 * scope and restores it afterwards. ReadPrefsKey hands its problem back as text, while
 * LoadPrefsKey logs it.
 */
#include "PrefsTestSupport.h"

#include "engine/core/Log.h"
#include "engine/prefs/PrefsKey.h"

#include <gtest/gtest.h>

namespace bl {
namespace {

// Byte i of this key has the value i, so the parsing test can check the position of each byte.
const std::string kHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Sets or clears the override for one test and puts the old value back.
class KeyEnvironment {
public:
    explicit KeyEnvironment(const char* value) {
        // The old value is copied into a string because the pointer from getenv may not survive
        // the setenv or unsetenv that follows.
        if (const char* old = std::getenv(kPrefsKeyEnvironment)) {
            _old = old;
        }
        if (value != nullptr) {
            ::setenv(kPrefsKeyEnvironment, value, 1);
        } else {
            ::unsetenv(kPrefsKeyEnvironment);
        }
    }
    ~KeyEnvironment() {
        if (_old) {
            ::setenv(kPrefsKeyEnvironment, _old->c_str(), 1);
        } else {
            ::unsetenv(kPrefsKeyEnvironment);
        }
    }

private:
    // Empty when the variable was not set, which the destructor must tell apart from set to an
    // empty string.
    std::optional<std::string> _old;
};

void WriteConfig(const test::TempFolder& dir, const std::string& text) {
    test::WriteBytes(dir / "config.json", std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(PrefsKey, ParsesExactly64HexDigits) {
    const std::optional<PrefsKey> key = ParsePrefsKeyHex(kHex);
    ASSERT_TRUE(key);
    for (std::size_t i = 0; i < key->bytes.size(); ++i) {
        EXPECT_EQ(key->bytes[i], i);
    }
    std::string upper = kHex;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(ParsePrefsKeyHex(upper)->bytes, key->bytes);

    // Besides wrong lengths, these hold 64-character strings that a loose parser might accept: 'g'
    // follows 'f', ':' follows '9' in ASCII, and " 1" passes where number parsing skips leading
    // spaces.
    for (const std::string& bad : {std::string(), kHex.substr(1), kHex + "0", "g" + kHex.substr(1),
                                   kHex.substr(0, 62) + " 1", std::string(64, ':')}) {
        EXPECT_FALSE(ParsePrefsKeyHex(bad)) << bad;
    }
}

TEST(PrefsKey, ComesFromTheConfigurationUnlessTheEnvironmentOverridesIt) {
    test::TempFolder dir;
    WriteConfig(dir, R"({"other": 1, "prefsKey": ")" + kHex + "\"}");
    std::string problem;
    {
        KeyEnvironment env(nullptr);
        EXPECT_EQ(ReadPrefsKey(dir.Path(), problem)->bytes, ParsePrefsKeyHex(kHex)->bytes);
    }
    {
        KeyEnvironment env(std::string(64, 'f').c_str());
        EXPECT_EQ(ReadPrefsKey(dir.Path(), problem)->bytes, ParsePrefsKeyHex(std::string(64, 'f'))->bytes);
    }
    {
        // A broken override is not quietly replaced by the shipped key.
        KeyEnvironment env("not hex");
        EXPECT_FALSE(ReadPrefsKey(dir.Path(), problem));
        EXPECT_NE(problem.find(kPrefsKeyEnvironment), std::string::npos);
    }
}

TEST(PrefsKey, ABadConfigurationGivesNoKeyAndOneLine) {
    KeyEnvironment env(nullptr);
    // A null text stands for a folder without config.json.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "cannot open"},
        {"{\"prefsKey\": ", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {"{\"prefsKey\": 12}", "no \"prefsKey\" string"},
        {"{}", "no \"prefsKey\" string"},
        {"{\"prefsKey\": \"abc\"}", "not 64 hexadecimal digits"},
    };
    for (const auto& [text, expected] : cases) {
        test::TempFolder dir;
        if (text != nullptr) {
            WriteConfig(dir, text);
        }
        LogCapture log;
        EXPECT_FALSE(LoadPrefsKey(dir.Path())) << expected;
        // Stops here on a mismatch, as the message below reads Lines()[0].
        ASSERT_EQ(log.Lines().size(), 1u) << expected;
        EXPECT_EQ(log.Count(expected), 1) << log.Lines()[0];
        EXPECT_EQ(log.Count("kept in memory only"), 1);
    }
}

TEST(PrefsKey, TheShippedConfigurationHoldsAKey) {
    KeyEnvironment env(nullptr);
    // Four parent_path steps lead from this source file through prefs, engine and tests to the
    // folder above, so moving the test to another depth breaks the path.
    const std::filesystem::path assets =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "assets";
    LogCapture log;
    EXPECT_TRUE(LoadPrefsKey(assets));
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
} // namespace bl
