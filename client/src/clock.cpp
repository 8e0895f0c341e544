#include "client/src/clock.hpp"

#include <chrono>

namespace client::clock {

void ManualTime::advance(double ms) {
  double seen = ms_.load(std::memory_order_relaxed);
  while (!ms_.compare_exchange_weak(seen, seen + ms, std::memory_order_relaxed)) {
  }
}

Clock Clock::manual(double ms) { return Clock(std::make_shared<ManualTime>(ms)); }

double Clock::date_now() const {
  if (manual_) return manual_->get();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0.0 : static_cast<double>(ms);
}

double Clock::perf_now() const {
  if (manual_) return manual_->get();
  // The origin is fixed before this reading is taken, so the difference of
  // two monotonic readings cannot go below zero; the guard covers a clock
  // that steps back all the same.
  static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
  const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - origin;
  return d.count() < 0 ? 0.0 : d.count();
}

}  // namespace client::clock
