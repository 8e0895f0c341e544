// Server messages from arbitrary bytes, each input one frame's text. The
// read either fails with a text or gives a message. A snapshot that reads
// writes, reads back to an equal record, and writes again to the same
// bytes; any other message writes a text that reads back. Anything else is
// a fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/src/net/protocol.hpp"

namespace {

namespace protocol = core::net::protocol;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const protocol::Read<protocol::ServerMsg> read = protocol::read_server_msg(text);
  if (!read.value) {
    if (read.error.empty()) __builtin_trap();
    return 0;
  }
  const std::string written = protocol::write_json(*read.value);
  const protocol::Read<protocol::ServerMsg> again = protocol::read_server_msg(written);
  if (!again.value || again.value->index() != read.value->index()) __builtin_trap();
  if (const auto* snap = std::get_if<protocol::server::Snap>(&*read.value)) {
    const protocol::Snapshot& back = std::get<protocol::server::Snap>(*again.value).s;
    if (!(back == snap->s)) __builtin_trap();
    if (protocol::write_json(back) != protocol::write_json(snap->s)) __builtin_trap();
  }
  return 0;
}
