/*
 * Makes random tokens, ids and player names, and hashes and compares secrets, all through
 * libsodium. InitSecrets has to succeed before the rest is used. The token, id and receipt makers
 * share RandomUrlSafe and differ only in byte count and prefix.
 */
#include "server/Secrets.h"

#include <array>
#include <sodium.h>

namespace bl::server {
namespace {

constexpr std::array<std::string_view, 16> kTitles{
    "Captain",  "Skipper",  "Admiral", "Bosun",         "Mate", "Pilot",  "Purser", "Navigator",
    "Deckhand", "Helmsman", "Lookout", "Quartermaster", "Cook", "Gunner", "Rigger", "Commodore"};

constexpr std::array<std::string_view, 32> kWords{
    "Gull",   "Anchor",  "Barnacle", "Kraken",  "Marlin",  "Otter",   "Pelican",   "Squall",
    "Tide",   "Harbour", "Lantern",  "Compass", "Cutlass", "Dolphin", "Herring",   "Walrus",
    "Puffin", "Reef",    "Mackerel", "Seal",    "Storm",   "Galleon", "Keel",      "Mast",
    "Oyster", "Plank",   "Rudder",   "Sextant", "Trident", "Whale",   "Cormorant", "Lobster"};

} // namespace

bool InitSecrets() {
    // The static runs sodium_init once, even with concurrent callers. It returns 1 when the
    // library was already initialised, so only a negative value is failure.
    static const int ready = sodium_init();
    return ready >= 0;
}

std::string RandomUrlSafe(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The encoded length counts the terminating NUL.
    out.resize(out.size() - 1);
    sodium_memzero(raw.data(), raw.size());
    return out;
}

// 32 bytes encode to 43 characters without padding; the 16 bytes of ids and receipts give 22 after
// their prefix.
std::string NewToken() {
    return RandomUrlSafe(32);
}
std::string NewPlayerId() {
    return "p_" + RandomUrlSafe(16);
}
std::string NewReceipt() {
    return "r_" + RandomUrlSafe(16);
}

TokenHash HashToken(std::string_view token) {
    // The result is raw bytes, not text, and may contain NULs. No key is passed, so equal tokens
    // give equal hashes, also across restarts.
    TokenHash hash(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
    return hash;
}

bool SecretsEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // sodium_memcmp takes the same time wherever the bytes differ; the sizes must match first,
    // since it reads a.size() bytes from both.
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string NewPlayerName() {
    const uint32_t title = randombytes_uniform(kTitles.size());
    const uint32_t word = randombytes_uniform(kWords.size());
    // The range is 1000 to 9999, four digits throughout. Names can repeat, as there are 16 * 32 *
    // 9000 = 4,608,000 combinations.
    const uint32_t number = 1000 + randombytes_uniform(9000);
    std::string name;
    name.append(kTitles[title]).append(" ").append(kWords[word]).append(" ").append(std::to_string(number));
    return name;
}

} // namespace bl::server
