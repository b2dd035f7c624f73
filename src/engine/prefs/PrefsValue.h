#pragma once
// The values the preferences store holds: booleans and 32-bit signed integers, by string key.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace bl {

/// One stored value; the alternative held is its type.
using PrefsValue = std::variant<bool, int32_t>;

/// Every key with its value, in key order (the order they are written to the file).
using PrefsEntries = std::map<std::string, PrefsValue, std::less<>>;

/// Keys are 1 to this many bytes.
inline constexpr std::size_t kPrefsMaxKeyBytes = 256;

/// The largest preferences file the store writes or reads, in bytes.
inline constexpr std::size_t kPrefsMaxFileBytes = 64 * 1024;

/// "bool" or "int".
inline const char* PrefsTypeName(const PrefsValue& value) {
    return std::holds_alternative<bool>(value) ? "bool" : "int";
}

} // namespace bl
