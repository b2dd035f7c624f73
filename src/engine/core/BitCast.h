#pragma once
// bl::BitCast<To>(from): the object representation of `from` read as a `To` of the same size, as
// std::bit_cast does (which the browser build's libc++ lacks).

#include <bit>
#include <cstring>
#include <type_traits>

namespace bl {

template <class To, class From>
    requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
constexpr To BitCast(const From& from) noexcept {
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    return __builtin_bit_cast(To, from);
#endif
}

} // namespace bl
