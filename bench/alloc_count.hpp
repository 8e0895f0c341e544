#pragma once
// Counts every allocation of the benchmark program that includes this
// header, by replacing the global operator new: the simulation's steady-state
// loops must not allocate, and the benchmarks report how often they do.
// Include it in exactly one file of a program.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<std::uint64_t> allocation_count{0};
// Allocations so far; take the difference around a timed loop.
inline std::uint64_t allocations() { return allocation_count.load(std::memory_order_relaxed); }
}  // namespace bench

void* operator new(std::size_t n) {
  bench::allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// g++ takes the free() in a replaced delete for a mismatch with new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
