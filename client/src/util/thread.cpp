#include "client/src/util/thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace client::util::thread {

namespace {

// The running bodies per thread name; one lock, taken only at a thread's
// start and end and by the counting questions.
struct Live {
  std::mutex lock;
  std::map<std::string, int, std::less<>> by_name;
};

Live& live() {
  // Never destroyed: a detached thread may end after the program's statics.
  static Live* const l = new Live;
  return *l;
}

void count(const std::string& name, int step) {
  Live& l = live();
  const std::lock_guard hold(l.lock);
  l.by_name[name] += step;
}

void report(const std::string& name, const std::exception_ptr& error) {
  const char* what = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "thread %s ended by an exception: %s\n", name.empty() ? "(unnamed)" : name.c_str(),
               what);
}

}  // namespace

std::optional<std::thread> spawn_named(std::string name, std::function<void()> body) {
  std::string ignored;
  return spawn_named(std::move(name), std::move(body), ignored);
}

std::optional<std::thread> spawn_named(std::string name, std::function<void()> body, std::string& error) {
  if (name.size() > MAX_NAME) name.resize(MAX_NAME);
  count(name, 1);
  try {
    return std::thread([name, body = std::move(body)] {
      // Named from inside, before the body runs, so that nothing observes the
      // thread under its inherited name. A failure only loses the name.
      if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
      try {
        body();
      } catch (...) {
        report(name, std::current_exception());
      }
      count(name, -1);
    });
  } catch (const std::system_error& e) {
    error = e.what();
    count(name, -1);
    return std::nullopt;
  }
}

bool spawn_detached(std::string name, std::function<void()> body) {
  std::optional<std::thread> t = spawn_named(std::move(name), std::move(body));
  if (!t) return false;
  t->detach();
  return true;
}

int live_threads() {
  Live& l = live();
  const std::lock_guard hold(l.lock);
  int n = 0;
  for (const auto& [name, k] : l.by_name) n += k;
  return n;
}

int live_threads(std::string_view name) {
  if (name.size() > MAX_NAME) name = name.substr(0, MAX_NAME);
  Live& l = live();
  const std::lock_guard hold(l.lock);
  const auto it = l.by_name.find(name);
  return it == l.by_name.end() ? 0 : it->second;
}

}  // namespace client::util::thread
