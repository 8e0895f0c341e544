#pragma once
// Named threads of the client ("corvanth-sim", "corvanth-ws",
// "corvanth-save"): the name shows in debuggers, profilers and `top -H`.

#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace client::util::thread {

// The longest name the system keeps (16 bytes with the terminating NUL).
inline constexpr std::size_t MAX_NAME = 15;

// Starts `body` on a new thread named `name` (cut to MAX_NAME bytes). None
// when the system cannot start a thread; the caller decides whether that is
// fatal.
std::optional<std::thread> spawn_named(std::string name, std::function<void()> body);
// The same, and when the thread cannot be started `error` holds the
// system's reason.
std::optional<std::thread> spawn_named(std::string name, std::function<void()> body, std::string& error);

}  // namespace client::util::thread
