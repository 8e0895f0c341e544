// Fuzzes the navigation grid. Odd first byte: the rest is a saved grid
// record; what reads is refreshed and searched, and must not fault. Even
// first byte: the rest draws a small map and a sequence of building changes,
// refreshes and felled forests; after every refresh the labels must give the
// partition of a full relabel, and the grid must read back equal.
// A refusal is a DecodeError; anything else that escapes, a sanitizer report
// or an abort is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "core/src/sim/nav.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/record.hpp"

namespace nav = core::sim::nav;
namespace rec = data::util::record;
using nav::Domain;

namespace {

struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

void search(nav::NavGrid& g, Bytes& in) {
  const double w = static_cast<double>(g.w), h = static_cast<double>(g.h);
  for (int i = 0; i < 4 && in.n > 0; ++i) {
    // Points around and beyond the grid, in eighths of a tile.
    const double x = (in.next() - 64) / 8.0 * (w + 1) / 16.0, z = (in.next() - 64) / 8.0 * (h + 1) / 16.0;
    const auto d = static_cast<Domain>(in.next() % 3);
    const std::int32_t radius = in.next() % 30 - 2;
    g.nearest_passable(d, 0, radius, x, z);
    if (g.w > 0 && g.h > 0) {
      const std::size_t tile = static_cast<std::size_t>(in.next()) % (g.w * g.h);
      g.nearest_passable(d, g.comp(d, tile), radius, x, z);
      g.is_pocket(tile);
    }
    g.nearest_free_land(radius, x, z);
    g.clear_line(d, x, z, w - x, h - z, in.next() / 64.0);
  }
}

void fuzz_record(Bytes in) {
  nav::NavGrid g;
  try {
    g = rec::from_msgpack<nav::NavGrid>(data::util::msgpack::Bytes(in.p, in.n));
  } catch (const data::util::DecodeError&) {
    return;
  }
  search(g, in);
  g.set_building(7, 0, 0, 3, false, true);
  g.refresh_components();
  search(g, in);
}

bool same_partition(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
  std::unordered_map<std::int32_t, std::int32_t> ab, ba;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] == 0) != (b[i] == 0)) return false;
    if (a[i] == 0) continue;
    if (ab.emplace(a[i], b[i]).first->second != b[i] || ba.emplace(b[i], a[i]).first->second != a[i])
      return false;
  }
  return true;
}

void check(nav::NavGrid& g) {
  g.refresh_components();
  nav::NavGrid fresh = g;
  fresh.rebuild_components();
  if (!same_partition(g.land_comp, fresh.land_comp) || !same_partition(g.sea_comp, fresh.sea_comp))
    std::abort();
  for (const std::int32_t m : g.mark) {
    if (m != 0) std::abort();
  }
  if (!g.pass_in_step()) std::abort();
  const nav::NavGrid back = rec::from_msgpack<nav::NavGrid>(rec::to_msgpack(g));
  if (!(static_cast<const nav::NavGridState&>(back) == g)) std::abort();
}

void fuzz_changes(Bytes in) {
  data::map::terrain::GameMap map;
  map.w = 1 + in.next() % 16;
  map.h = 1 + in.next() % 16;
  for (std::size_t i = 0; i < map.w * map.h; ++i) map.tiles.push_back(in.next() % 9);
  nav::NavGrid g(map);
  for (std::uint32_t id = 1000; id < 1000u + in.next() % 4; ++id) {
    g.set_node(id, static_cast<data::map::terrain::NodeKind>(in.next() % 5), in.next() % 18 - 1,
               in.next() % 18 - 1, in.next() % 3);
  }
  while (in.n > 0) {
    const std::uint8_t op = in.next();
    const std::int32_t x = in.next() % 20 - 2, z = in.next() % 20 - 2;
    switch (op % 8) {
      case 0:
        check(g);
        break;
      case 1: {  // forest felled or node exhausted
        const std::size_t t = static_cast<std::size_t>(x + 2) * 20 + static_cast<std::size_t>(z + 2);
        if (t < g.terrain.size()) g.set_terrain(t, nav::CLASS_LAND);
        g.comp_dirty = true;
        break;
      }
      default:
        // Ids 1 to 8, so that buildings overlap and clear each other's tiles.
        g.set_building(1 + op / 32, x, z, 1 + (op >> 3) % 4, op % 8 == 2, op % 8 < 6);
    }
  }
  check(g);
  search(g, in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Bytes in{data + 1, size - 1};
  if (data[0] & 1) {
    fuzz_record(in);
  } else {
    fuzz_changes(in);
  }
  return 0;
}
