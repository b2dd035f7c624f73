#pragma once
// JSON read from text or bytes through the one parser. nlohmann's parser is a template over its input,
// and every kind of input (a string's iterators, a byte vector's, plain pointers) is a parser of its own
// in the program: the browser downloads each. Callers parse a range of characters here instead.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

namespace bl {

/// `text` as JSON; a discarded value (is_discarded()) when it is not JSON. Never throws.
inline nlohmann::json ParseJson(std::string_view text) {
    const char* first = text.data();
    return nlohmann::json::parse(first, first + text.size(), nullptr, /*allow_exceptions=*/false);
}

/// `bytes` (UTF-8 text) as JSON; a discarded value when they are not JSON. Never throws.
inline nlohmann::json ParseJson(std::span<const uint8_t> bytes) {
    return ParseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace bl
