#pragma once
// Counts heap allocations made through operator new, for the `allocs` counters of the benchmarks.
#include <cstdint>

namespace bl::bench {

/// Allocations made by this process since it started; any thread.
uint64_t AllocationCount();

} // namespace bl::bench
