#pragma once
// Counts every allocation of the benchmark program that includes this
// header, by replacing the global operator new: the simulation's steady-state
// loops must not allocate, and the benchmarks report how often they do.
// Include it in exactly one file of a program.
//
// To find where they come from, switch tracing on around the loop in
// question (`bench::trace_allocations(true)`): each allocation then keeps
// its call stack in a fixed table (no allocation of its own), and
// `bench::print_allocation_sites()` prints the distinct stacks with their
// counts, most frequent first, as module+offset lines ready for
// `addr2line -Cfipe <program>`.

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace bench {
inline std::atomic<std::uint64_t> allocation_count{0};
inline thread_local std::uint64_t thread_allocation_count = 0;
// Allocations so far; take the difference around a timed loop.
inline std::uint64_t allocations() { return allocation_count.load(std::memory_order_relaxed); }
// Those of the calling thread only (not of workers running meanwhile).
inline std::uint64_t thread_allocations() { return thread_allocation_count; }

namespace trace {
constexpr int DEPTH = 24;
constexpr std::size_t SITES = 2048;
struct Site {
  std::array<void*, DEPTH> frames{};
  int depth = 0;
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};
inline std::array<Site, SITES> sites{};
inline std::size_t used = 0;
inline std::uint64_t dropped = 0;
inline bool on = false;
inline thread_local bool inside = false;

inline void record(std::size_t n) {
  if (!on || inside) return;
  inside = true;
  Site s;
  s.depth = ::backtrace(s.frames.data(), DEPTH);
  std::size_t i = 0;
  for (; i < used; ++i) {
    if (sites[i].depth == s.depth &&
        std::equal(s.frames.begin(), s.frames.begin() + s.depth, sites[i].frames.begin())) {
      break;
    }
  }
  if (i == used) {
    if (used == SITES) {
      ++dropped;
      inside = false;
      return;
    }
    sites[used++] = s;
  }
  ++sites[i].count;
  sites[i].bytes += n;
  inside = false;
}
}  // namespace trace

// Starts or stops keeping a stack per allocation (single-threaded loops).
inline void trace_allocations(bool on) {
  if (on) {
    void* warm[1];
    ::backtrace(warm, 1);  // loads the unwinder before tracing starts
  }
  trace::on = on;
}

// Every distinct stack seen while tracing, most frequent first, to stderr.
inline void print_allocation_sites() {
  using trace::Site;
  std::sort(trace::sites.begin(), trace::sites.begin() + static_cast<std::ptrdiff_t>(trace::used),
            [](const Site& a, const Site& b) { return a.count > b.count; });
  for (std::size_t i = 0; i < trace::used; ++i) {
    const Site& s = trace::sites[i];
    std::fprintf(stderr, "== %llu allocations, %llu bytes\n", static_cast<unsigned long long>(s.count),
                 static_cast<unsigned long long>(s.bytes));
    for (int f = 1; f < s.depth; ++f) {
      Dl_info info{};
      if (dladdr(s.frames[f], &info) && info.dli_fname) {
        const auto off =
            reinterpret_cast<std::uintptr_t>(s.frames[f]) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        std::fprintf(stderr, "  %s 0x%llx\n", info.dli_fname, static_cast<unsigned long long>(off - 1));
      }
    }
  }
  if (trace::dropped)
    std::fprintf(stderr, "== %llu allocations beyond the table\n",
                 static_cast<unsigned long long>(trace::dropped));
}
}  // namespace bench

void* operator new(std::size_t n) {
  bench::allocation_count.fetch_add(1, std::memory_order_relaxed);
  ++bench::thread_allocation_count;
  bench::trace::record(n);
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
