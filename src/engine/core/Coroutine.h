#pragma once
// The standard coroutine types under one name, `bl::coro`: libstdc++ has them in <coroutine>, while the
// libc++ of the browser build's toolchain still keeps them in <experimental/coroutine> (which its clang
// accepts as well).

#if __has_include(<coroutine>)
#include <coroutine>
namespace bl {
namespace coro = std;
}
#else
#include <experimental/coroutine>
namespace bl {
namespace coro = std::experimental;
}
#endif
