#include "client/src/util/thread.hpp"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace client::util::thread {

std::optional<std::thread> spawn_named(std::string name, std::function<void()> body) {
  std::string ignored;
  return spawn_named(std::move(name), std::move(body), ignored);
}

std::optional<std::thread> spawn_named(std::string name, std::function<void()> body, std::string& error) {
  if (name.size() > MAX_NAME) name.resize(MAX_NAME);
  try {
    return std::thread([name = std::move(name), body = std::move(body)] {
      // Named from inside, before the body runs, so that nothing observes the
      // thread under its inherited name. A failure only loses the name.
      pthread_setname_np(pthread_self(), name.c_str());
      body();
    });
  } catch (const std::system_error& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace client::util::thread
