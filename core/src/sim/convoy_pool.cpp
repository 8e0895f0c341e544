// The shared-path worker pool: a fixed set of named threads that run one
// parallel loop at a time while the simulation thread waits. A work-stealing
// arena would lend its shared workers, which cannot carry names of their
// own, so the pool keeps its own std::threads.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/src/sim/convoy.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::convoy {

namespace {

constexpr std::size_t MIN_THREADS = 1;
constexpr std::size_t MAX_THREADS = 6;
// Workers when the processor count cannot be read.
constexpr std::size_t UNKNOWN_COUNT_THREADS = 2;
// Processors left to the simulation thread and the rest of the process.
constexpr unsigned SPARE_PROCESSORS = 2;

// A decimal unsigned number with an optional leading "+", digits only and no
// overflow; none otherwise.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<std::string_view> setting_from_env() {
  const char* value = std::getenv("CV_CONVOY_THREADS");
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// The innermost ScopedPool of this thread.
thread_local Pool* scoped = nullptr;

}  // namespace

std::size_t pool_size(std::optional<std::string_view> setting, unsigned processors) {
  std::uint64_t n = processors == 0 ? UNKNOWN_COUNT_THREADS
                                    : (processors < SPARE_PROCESSORS ? 0 : processors - SPARE_PROCESSORS);
  if (setting) {
    if (const auto asked = parse_count(*setting)) n = *asked;
  }
  if (n < MIN_THREADS) return MIN_THREADS;
  if (n > MAX_THREADS) return MAX_THREADS;
  return static_cast<std::size_t>(n);
}

struct Pool::State {
  std::mutex turn;  // one loop at a time
  std::mutex m;
  std::condition_variable wake;
  std::condition_variable done;
  std::vector<std::thread> threads;
  // The loop in progress; written under `m` before `generation` moves.
  std::uint64_t generation = 0;
  bool stop = false;
  std::size_t count = 0;
  void* task = nullptr;
  void (*call)(void*, std::size_t) = nullptr;
  std::atomic<std::size_t> next{0};
  std::size_t busy = 0;  // workers not yet through the current loop
  std::size_t failed_at = std::numeric_limits<std::size_t>::max();
  std::exception_ptr failure;

  void work(std::size_t index);
  void take_tasks();
  void shut_down();
};

void Pool::State::work(std::size_t index) {
  const std::string name = "convoy-" + std::to_string(index);
  pthread_setname_np(pthread_self(), name.c_str());
  std::uint64_t seen = 0;
  std::unique_lock lock(m);
  for (;;) {
    wake.wait(lock, [&] { return stop || generation != seen; });
    if (stop) return;
    seen = generation;
    lock.unlock();
    take_tasks();
    lock.lock();
    if (--busy == 0) done.notify_one();
  }
}

// Nothing may leave a worker thread (that would end the process): a failure
// is kept for the calling thread, the earliest task's first.
void Pool::State::take_tasks() {
  for (;;) {
    const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= count) return;
    try {
      call(task, i);
    } catch (...) {
      const std::lock_guard lock(m);
      if (i < failed_at) {
        failed_at = i;
        failure = std::current_exception();
      }
    }
  }
}

void Pool::State::shut_down() {
  {
    const std::lock_guard lock(m);
    stop = true;
  }
  wake.notify_all();
  for (std::thread& t : threads) t.join();
  threads.clear();
}

Pool::Pool(std::size_t threads) : state_(std::make_unique<State>()) {
  const std::size_t n = threads < MIN_THREADS ? MIN_THREADS : threads;
  try {
    state_->threads.reserve(n);
    for (std::size_t i = 0; i < n; ++i) state_->threads.emplace_back([s = state_.get(), i] { s->work(i); });
  } catch (const std::exception&) {
    state_->shut_down();
    data::util::fatal("convoy threads");
  }
}

Pool::~Pool() { state_->shut_down(); }

std::size_t Pool::size() const { return state_->threads.size(); }

void Pool::run_erased(std::size_t n, void* task, void (*call)(void*, std::size_t)) {
  if (n == 0) return;
  State& s = *state_;
  const std::lock_guard turn(s.turn);
  {
    const std::lock_guard lock(s.m);
    s.count = n;
    s.task = task;
    s.call = call;
    s.next.store(0, std::memory_order_relaxed);
    s.busy = s.threads.size();
    s.failed_at = std::numeric_limits<std::size_t>::max();
    s.failure = nullptr;
    ++s.generation;
  }
  s.wake.notify_all();
  std::exception_ptr failure;
  {
    std::unique_lock lock(s.m);
    s.done.wait(lock, [&] { return s.busy == 0; });
    failure = std::exchange(s.failure, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

Pool& POOL() {
  static Pool pool(pool_size(setting_from_env(), std::thread::hardware_concurrency()));
  return pool;
}

Pool& active_pool() { return scoped != nullptr ? *scoped : POOL(); }

ScopedPool::ScopedPool(std::size_t threads)
    : pool_(std::make_unique<Pool>(threads > MAX_THREADS ? MAX_THREADS : threads)), previous_(scoped) {
  scoped = pool_.get();
}

ScopedPool::~ScopedPool() { scoped = previous_; }

}  // namespace core::sim::convoy
