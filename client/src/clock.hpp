#pragma once
// The millisecond clock of the client side. One handle is copied into the
// session, its transport and the local simulation thread; every copy reads
// the same time. A test or a replay drives the time by hand: it creates the
// clock over a shared manual time and moves that time, and every handle
// that shares it then reads the set value from both readings.

#include <atomic>
#include <memory>

namespace client::clock {

// The time of a hand-driven clock, in milliseconds. Shared by its handles;
// written by whoever created it, read from any thread.
class ManualTime {
 public:
  explicit ManualTime(double ms = 0) : ms_(ms) {}
  void set(double ms) { ms_.store(ms, std::memory_order_relaxed); }
  void advance(double ms);
  double get() const { return ms_.load(std::memory_order_relaxed); }

 private:
  std::atomic<double> ms_;
};

class Clock {
 public:
  // The system's clocks.
  Clock() = default;
  // Both readings give the manual time; none: the system's clocks.
  explicit Clock(std::shared_ptr<ManualTime> manual) : manual_(std::move(manual)) {}
  // A clock over a new manual time starting at `ms`.
  static Clock manual(double ms);

  // The manual time, or whole milliseconds since the Unix epoch (0 before it).
  double date_now() const;
  // The manual time, or fractional milliseconds on the monotonic clock since
  // the process's first reading (never negative, never decreasing).
  double perf_now() const;

  // The shared manual time, or null for a clock on the system's time.
  const std::shared_ptr<ManualTime>& manual_time() const { return manual_; }

 private:
  std::shared_ptr<ManualTime> manual_{};
};

}  // namespace client::clock
