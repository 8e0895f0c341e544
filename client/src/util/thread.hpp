#pragma once
// Threads of the client, named ("corvanth-sim", "corvanth-ws",
// "corvanth-save") or not (usage reports): the name shows in debuggers,
// profilers and `top -H`. Every thread of the client starts here, so that all of them
// share one policy: an exception a thread's body lets out is caught and
// reported once on standard error (it never ends the process), and one count
// tells how many bodies are still running.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace client::util::thread {

// The longest name the system keeps (16 bytes with the terminating NUL).
inline constexpr std::size_t MAX_NAME = 15;

// Starts `body` on a new thread named `name` (cut to MAX_NAME bytes; an
// empty name leaves the thread the name it inherits, and counts it among
// the unnamed ones). None
// when the system cannot start a thread; the caller decides whether that is
// fatal.
std::optional<std::thread> spawn_named(std::string name, std::function<void()> body);
// The same, and when the thread cannot be started `error` holds the
// system's reason.
std::optional<std::thread> spawn_named(std::string name, std::function<void()> body, std::string& error);

// The same for a thread nobody joins: false when none could be started.
bool spawn_detached(std::string name, std::function<void()> body);

// Bodies started here that have not returned yet: all of them, or those of
// the threads named `name` (as cut to MAX_NAME bytes).
int live_threads();
int live_threads(std::string_view name);

}  // namespace client::util::thread
