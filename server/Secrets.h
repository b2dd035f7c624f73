#pragma once
// The server's random values and token hashing (libsodium): bearer tokens, public ids, receipts, and the
// player names made from fixed word lists. Thread-safe; every function may be called from any thread.

#include "server/Store.h"

#include <string>
#include <string_view>

namespace bl::server {

/// Initialises libsodium once; false when it cannot (the server then refuses to start).
bool InitSecrets();

/// `bytes` random bytes as url-safe base64 without padding (16 bytes: 22 characters, 128 bits).
std::string RandomUrlSafe(std::size_t bytes);

/// A new bearer token: 32 random bytes, 43 url-safe characters.
std::string NewToken();
/// A new public player id ("p_" + 128 random bits) and a deletion receipt ("r_" + 128 random bits).
std::string NewPlayerId();
std::string NewReceipt();

/// The 32-byte BLAKE2b hash of a token, as stored and looked up.
TokenHash HashToken(std::string_view token);

/// Compares two secrets in time that depends on their lengths only.
bool SecretsEqual(std::string_view a, std::string_view b);

/// "Captain Gull 4821": a title, a word and four digits, from fixed lists, chosen at random.
std::string NewPlayerName();

} // namespace bl::server
