// Saved form of the navigation grid.

#include <limits>
#include <string>
#include <utility>

// Before any header that declares the namespace data::data, inside which the
// state codec's unqualified `data::util` would be looked up.
#include "core/src/state/codec.hpp"

#include "core/src/sim/nav.hpp"

namespace core::sim::nav {

namespace codec = core::state::codec;

constexpr auto record_of(const NavGridState*) {
  namespace rec = data::util::record;
  using S = NavGridState;
  using Bytes = codec::Blob<std::uint8_t>;
  using I32s = codec::Blob<std::int32_t>;
  return rec::fields(
      "NavGrid", rec::field("w", &S::w), rec::field("h", &S::h),
      rec::field("terrain", &S::terrain, rec::via<Bytes>), rec::field("tiles", &S::tiles, rec::via<Bytes>),
      rec::field("occ", &S::occ, rec::via<I32s>), rec::field("bld", &S::bld, rec::via<I32s>),
      rec::field("node", &S::node, rec::via<I32s>), rec::field("node_block", &S::node_block, rec::via<I32s>),
      rec::field("land_comp", &S::land_comp, rec::via<I32s>),
      rec::field("sea_comp", &S::sea_comp, rec::via<I32s>),
      rec::field("base_comp", &S::base_comp, rec::via<I32s>),
      rec::field("land_comp_size", &S::land_comp_size, rec::via<I32s>),
      rec::field("sea_comp_size", &S::sea_comp_size, rec::via<I32s>),
      rec::field("base_comp_size", &S::base_comp_size, rec::via<I32s>),
      rec::field("base_comp_size_gen", &S::base_comp_size_gen), rec::field("comp_dirty", &S::comp_dirty),
      rec::field("version", &S::version), rec::field("changed", &S::changed, rec::via<codec::usize_blob>));
}

namespace {

// A saved grid is used without further checks: every later index into a
// layer, a size list or the mark buffer relies on what is checked here.
void check_restored(const NavGridState& g) {
  const bool overflows = g.w != 0 && g.h > std::numeric_limits<std::size_t>::max() / g.w;
  const std::size_t n = overflows ? 0 : g.w * g.h;
  for (const std::size_t len :
       {g.terrain.size(), g.tiles.size(), g.occ.size(), g.bld.size(), g.node.size(), g.node_block.size(),
        g.land_comp.size(), g.sea_comp.size(), g.base_comp.size()}) {
    if (overflows || len != n) data::util::decode_fail("a navigation grid layer of the wrong length");
  }
  const std::pair<const std::vector<std::int32_t>*, const std::vector<std::int32_t>*> kinds[] = {
      {&g.land_comp, &g.land_comp_size}, {&g.sea_comp, &g.sea_comp_size}, {&g.base_comp, &g.base_comp_size}};
  for (const auto& [labels, sizes] : kinds) {
    for (const std::int32_t l : *labels) {
      if (l < 0 || static_cast<std::size_t>(l) >= sizes->size())
        data::util::decode_fail("a component label beyond its size list");
    }
    // Counts of tiles; the repair adds to and takes from them.
    for (const std::int32_t s : *sizes) {
      if (s < 0 || static_cast<std::size_t>(s) > n)
        data::util::decode_fail("a component size beyond the grid");
    }
  }
  for (const std::size_t t : g.changed) {
    if (t >= n) data::util::decode_fail("a changed tile off the grid");
  }
}

}  // namespace

}  // namespace core::sim::nav

namespace data::util::record {

using core::sim::nav::NavGrid;
using core::sim::nav::NavGridState;

void Codec<NavGrid>::write(msgpack::Writer& w, const NavGrid& g) {
  RecordCodec<NavGridState>::write(w, static_cast<const NavGridState&>(g));
}

// The working buffers start empty and grow at first use.
void Codec<NavGrid>::read(msgpack::Reader& r, NavGrid& g) {
  NavGridState s;
  RecordCodec<NavGridState>::read(r, s);
  core::sim::nav::check_restored(s);
  g = NavGrid();
  static_cast<NavGridState&>(g) = std::move(s);
  g.rebuild_pass();
}

}  // namespace data::util::record
