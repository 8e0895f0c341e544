// Arbitrary bytes through the road style file reader: every text
// either reads or is refused with a message; nothing crashes, hangs or reads
// past the input. Seed it with the embedded file
// (render/src/road_geometry/road_spec.json).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/src/road_geometry/spec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is copied so that a read past its end is one past a heap block.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto spec = render::road_geometry::read_spec(text, error);
  if (!spec && error.empty()) __builtin_trap();
  if (spec && !error.empty()) __builtin_trap();
  return 0;
}
