/*
 * Finds the 32-byte MAC key and turns it from hexadecimal text into bytes. ReadPrefsKey tries the
 * environment first and opens config.json only when the variable is absent; both sources end in
 * ParsePrefsKeyHex, so they accept the same text. A failure travels back as nullopt with a
 * sentence in `problem`, which LoadPrefsKey puts into its log line.
 */
#include "engine/prefs/PrefsKey.h"

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sodium.h>

namespace bl {
namespace {

static_assert(sizeof(PrefsKey::bytes) == crypto_auth_KEYBYTES);

// The configuration is a small JSON file; anything bigger is not ours.
constexpr std::streamsize kMaxConfigBytes = 1024 * 1024;

} // namespace

std::optional<PrefsKey> ParsePrefsKeyHex(std::string_view hex) {
    if (hex.size() != 2 * sizeof(PrefsKey::bytes)) {
        return std::nullopt;
    }
    PrefsKey key;
    size_t length = 0;
    const char* end = nullptr;
    // sodium_hex2bin can return 0 after stopping early at a character that is not a digit, so the
    // length and end checks are needed: a bad character at offset 10 leaves length 5.
    if (sodium_hex2bin(key.bytes.data(), key.bytes.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0 ||
        length != key.bytes.size() || end != hex.data() + hex.size()) {
        return std::nullopt;
    }
    return key;
}

std::optional<PrefsKey> ReadPrefsKey(const std::filesystem::path& assetDir, std::string& problem) {
    if (const char* env = std::getenv(kPrefsKeyEnvironment); env != nullptr) {
        // A variable that is set but invalid, even empty, ends the search here; config.json is not
        // tried as a fallback.
        std::optional<PrefsKey> key = ParsePrefsKeyHex(env);
        if (!key) {
            problem = std::string(kPrefsKeyEnvironment) + " is set but is not 64 hexadecimal digits";
        }
        return key;
    }

    const std::filesystem::path config = assetDir / "config.json";
    std::ifstream in(config, std::ios::binary);
    if (!in) {
        problem = "cannot open " + config.string();
        return std::nullopt;
    }
    std::string text;
    // The extra byte tells a file of exactly 1048576 bytes, which is accepted, from a longer one,
    // without reading the rest.
    text.resize(static_cast<size_t>(kMaxConfigBytes) + 1);
    in.read(text.data(), kMaxConfigBytes + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > static_cast<size_t>(kMaxConfigBytes)) {
        problem = config.string() + " is larger than 1 MiB";
        return std::nullopt;
    }

    const nlohmann::json json = ParseJson(text);
    if (json.is_discarded() || !json.is_object()) {
        problem = config.string() + " is not a JSON object";
        return std::nullopt;
    }
    const auto field = json.find("prefsKey");
    // The type is checked first because get_ref throws when the field is not a string.
    if (field == json.end() || !field->is_string()) {
        problem = config.string() + " has no \"prefsKey\" string";
        return std::nullopt;
    }
    std::optional<PrefsKey> key = ParsePrefsKeyHex(field->get_ref<const std::string&>());
    if (!key) {
        problem = "\"prefsKey\" in " + config.string() + " is not 64 hexadecimal digits";
    }
    return key;
}

std::optional<PrefsKey> LoadPrefsKey(const std::filesystem::path& assetDir) {
    std::string problem;
    std::optional<PrefsKey> key = ReadPrefsKey(assetDir, problem);
    if (!key) {
        Log::Error("Preferences have no MAC key (" + problem +
                   "): progress is kept in memory only and no preferences file is read or written");
    }
    return key;
}

} // namespace bl
