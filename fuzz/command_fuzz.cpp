// Arbitrary text through the command reader: every read either gives a
// command or a failure text; what reads is written in both forms, and each
// written text reads back as an equal command and writes the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/src/sim/commands.hpp"

namespace {

namespace commands = core::sim::commands;

void check(const commands::Command& command, void (*write)(std::string&, const commands::Command&)) {
  std::string text;
  write(text, command);
  const commands::CommandRead back = commands::read_command(text);
  // The reader refuses non-finite numbers, so every real read is finite and
  // every command read can be written and read again.
  if (!back.command || !(*back.command == command)) __builtin_trap();
  std::string again;
  write(again, *back.command);
  if (again != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const commands::CommandRead read = commands::read_command(text);
  if (!read.command) {
    if (read.error.empty()) __builtin_trap();
    return 0;
  }
  check(*read.command, commands::write_saved);
  check(*read.command, commands::write_wire);
  return 0;
}
