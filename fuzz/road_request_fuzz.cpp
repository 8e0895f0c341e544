// Arbitrary bytes as a road request over a small map: terrain codes and
// heights, buildings of any kind, owner, position and size, ages that may be
// NaN or infinite, worn road bytes of any length and tile edits. Two builds
// of the same request run; neither may crash, and the second must output
// nothing.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "data/src/util/fatal.hpp"
#include "render/src/road_builder.hpp"

namespace {

namespace rb = render::road_builder;

struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t u8() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::int32_t i32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | u8();
    return static_cast<std::int32_t>(v);
  }
  // Mostly small values near the map, now and then anything.
  std::int32_t coord() {
    const std::uint8_t b = u8();
    return b >= 250 ? i32() : static_cast<std::int32_t>(b % 56) - 4;
  }
  double age() {
    static constexpr double SPECIAL[] = {std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         1,
                                         5,
                                         6,
                                         5.5,
                                         0};
    const std::uint8_t b = u8();
    return b < 8 ? SPECIAL[b] : b * 0.05;
  }
};

const char* const KINDS[] = {"city", "farm", "house", "city", "tower", "dock"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const std::uint32_t w = 1 + in.u8() % 48;
  const std::uint32_t h = 1 + in.u8() % 48;
  rb::GroundCopy g;
  g.width = w;
  g.height = h;
  g.flatten = true;
  g.biome = in.u8() % 3;
  for (std::size_t t = 0; t < std::size_t{w} * h; ++t) g.tiles.push_back(in.u8() % 8);
  g.cleared.assign(std::size_t{w} * h, 0);
  for (std::size_t v = 0; v < std::size_t{w + 1} * (h + 1); ++v) g.heights.push_back(in.u8() * 0.02f - 1.0f);

  rb::Request r;
  const std::size_t sites = in.u8() % 12;
  for (std::size_t i = 0; i < sites; ++i) {
    render::road_network::RoadSite s;
    s.kind = KINDS[in.u8() % 6];
    s.id = in.u8() % 16;
    s.owner = static_cast<std::int32_t>(in.u8() % 6) - 1;
    s.x = in.coord();
    s.y = in.coord();
    const std::uint8_t sz = in.u8();
    s.size = sz >= 250 ? in.i32() : sz % 6;
    const std::uint8_t flags = in.u8();
    s.built = (flags & 1) == 0;
    s.no_pad = (flags & 2) != 0;
    r.sites.push_back(std::move(s));
  }
  const std::size_t nodes = in.u8() % 4;
  for (std::size_t i = 0; i < nodes; ++i) r.footprints.push_back({in.coord(), in.coord(), in.u8() % 4});
  const std::size_t ages = in.u8() % 5;
  for (std::size_t i = 0; i < ages; ++i) r.ages.push_back(in.age());
  r.nodes_version = in.u8();
  // Road bytes of any length: the rest of the input, one byte a tile, mostly none.
  const std::size_t road_len = in.u8() % 2 == 0 ? std::size_t{w} * h : in.u8() * 8;
  auto roads = std::make_shared<std::vector<std::uint8_t>>();
  for (std::size_t t = 0; t < road_len; ++t) {
    const std::uint8_t b = in.u8();
    roads->push_back(b < 128 ? 0 : b % 6);
  }
  r.roads = std::move(roads);
  const std::size_t edits = in.u8() % 8;
  for (std::size_t i = 0; i < edits; ++i) {
    r.edits.push_back(in.u8() % 2 == 0 ? in.u8() : static_cast<std::uint32_t>(in.i32()));
    r.edits.push_back(in.u8());
  }

  rb::RoadBuilder b(std::move(g));
  try {
    b.tiles_changed(r.edits);
    b.build(r);
  } catch (const data::util::Fatal&) {
    return 0;  // a broken invariant ends the build; the road worker catches it
  }
  if (!b.build(r).empty()) __builtin_trap();
  return 0;
}
