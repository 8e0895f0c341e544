// The match-start record from arbitrary bytes. An even first byte: the rest
// is read as a start record; one that reads writes back to a text that reads
// back to the same text, and its map unpacks within the limits. An odd first
// byte: the rest is split into raw tile run and height step bytes of a small
// map (its sizes from the next two bytes) and unpacked, which never fails.
// Anything else (a crash, undefined behaviour, a grid of the wrong size) is a
// fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/net/mapcodec.hpp"
#include "core/src/net/protocol.hpp"
#include "data/src/map/terrain.hpp"

namespace {

namespace protocol = core::net::protocol;
namespace mc = core::net::mapcodec;
namespace terrain = data::map::terrain;

void unpack_or_trap(const mc::PackedMap& p) {
  const terrain::GameMap m = mc::unpack_map(p);
  if (m.tiles.size() != p.w * p.h || m.heights.size() != (p.w + 1) * (p.h + 1)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const protocol::Read<protocol::GameInit> read = protocol::read_json<protocol::GameInit>(text);
    if (!read.value) {
      if (read.error.empty()) __builtin_trap();
      return 0;
    }
    const std::string written = protocol::write_json(*read.value);
    const protocol::Read<protocol::GameInit> back = protocol::read_json<protocol::GameInit>(written);
    if (!back.value || protocol::write_json(*back.value) != written) __builtin_trap();
    unpack_or_trap(read.value->map);
    return 0;
  }
  if (size < 4) return 0;
  mc::PackedMap p;
  p.w = data[1] % 48;
  p.h = data[2] % 48;
  const std::size_t cut = 4 + (size - 4) * data[3] / 256;
  p.tile_runs = terrain::bytes_to_base64(data + 4, cut - 4);
  p.height_steps = terrain::bytes_to_base64(data + cut, size - cut);
  unpack_or_trap(p);
  return 0;
}
