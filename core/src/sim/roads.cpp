// Before any header that declares the namespace data::data, inside which the
// state codec's unqualified `data::util` would be looked up.
#include "core/src/sim/nav.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/state/codec.hpp"

#include "core/src/sim/roads.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/src/sim/game.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::roads {

namespace codec = core::state::codec;

bool RoadMap::set(std::size_t index, std::int32_t player) {
  if (index >= owner.size()) return false;
  const auto byte = static_cast<std::uint8_t>(player + 1);
  if (owner[index] == byte) return false;
  owner[index] = byte;
  log.push_back(index);
  return true;
}

namespace {

// Drops the units that are gone from the trail, keeping the others in order,
// and lets the trail grow to twice what is left before the next pruning.
void prune_trail(const game::Game& game, RoadMap& roads) {
  decltype(roads.trail) kept;
  for (const auto& [id, at] : roads.trail) {
    if (game.unit(id) != nullptr) kept.insert({id, at});
  }
  roads.trail = std::move(kept);
  roads.prune_at = std::max<std::size_t>(64, 2 * roads.trail.size());
}

// Whether the unit has moved far enough since it last paved (a new unit
// always has); remembers where it paves now.
bool due_to_pave(const game::Game& game, RoadMap& roads, std::uint32_t id, double x, double z) {
  if (auto it = roads.trail.find(id); it != roads.trail.end()) {
    const auto [px, pz] = it->second;
    // A distance that is not a number does not hold the unit back.
    if (data::util::js::hypot(x - px, z - pz) < 1) return false;
    it.value() = {x, z};
    return true;
  }
  roads.trail.insert({id, {x, z}});
  if (roads.trail.size() > roads.prune_at) prune_trail(game, roads);
  return true;
}

}  // namespace

void pave_under(game::Game& game, std::uint32_t id) {
  const entities::Unit& unit = game.u(id);
  const double x = unit.x, z = unit.z;
  const std::int32_t owner = unit.owner;
  RoadMap& roads = game.roads;
  if (!due_to_pave(game, roads, id, x, z)) return;
  const std::optional<std::size_t> under = nav::tile_under(roads.w, roads.h, x, z);
  if (!under) return;
  const std::size_t tile = *under;
  // Roads cover open land only: no water, forest or impassable ground.
  if (!data::map::terrain::is_walkable_tile(data::util::at(game.map.tiles, tile)) ||
      data::util::at(game.nav.bld, tile) != 0 || data::util::at(game.nav.node, tile) != 0)
    return;
  // A living player's road stays; a fallen one's, or one of a slot that no
  // longer plays, is taken over.
  if (const std::uint8_t byte = data::util::at(roads.owner, tile); byte != 0) {
    const player::Player* holder = game::find_player(game, byte - 1);
    if (holder != nullptr && holder->alive) return;
  }
  roads.set(tile, owner);
}

std::vector<std::uint64_t> encode_road_tiles(const std::vector<std::size_t>& tiles,
                                             const std::vector<std::uint8_t>& owner) {
  std::vector<std::uint64_t> out;
  out.reserve(tiles.size() * 2);
  // Unsigned arithmetic wraps, so the first step from -1 is the index + 1.
  std::uint64_t prev = std::numeric_limits<std::uint64_t>::max();
  for (const std::size_t t : tiles) {
    out.push_back(static_cast<std::uint64_t>(t) - prev);
    out.push_back(data::util::at(owner, t));
    prev = t;
  }
  return out;
}

constexpr auto record_of(const RoadMap*) {
  namespace rec = data::util::record;
  return rec::fields("RoadMap", rec::field("w", &RoadMap::w), rec::field("h", &RoadMap::h),
                     rec::field("owner", &RoadMap::owner, rec::via<codec::Blob<std::uint8_t>>),
                     rec::field("log", &RoadMap::log, rec::via<codec::usize_blob>),
                     rec::field("trail", &RoadMap::trail), rec::field("prune_at", &RoadMap::prune_at));
}

namespace {

void check_restored(const RoadMap& m) {
  const bool overflows = m.w != 0 && m.h > std::numeric_limits<std::size_t>::max() / m.w;
  if (overflows || m.owner.size() != m.w * m.h)
    data::util::decode_fail("a road owner layer of the wrong length");
  for (const std::size_t t : m.log) {
    if (t >= m.owner.size()) data::util::decode_fail("a logged road tile off the map");
  }
}

}  // namespace

}  // namespace core::sim::roads

namespace data::util::record {

using core::sim::roads::RoadMap;

void Codec<RoadMap>::write(msgpack::Writer& w, const RoadMap& m) { RecordCodec<RoadMap>::write(w, m); }

void Codec<RoadMap>::read(msgpack::Reader& r, RoadMap& m) {
  RoadMap read;
  RecordCodec<RoadMap>::read(r, read);
  core::sim::roads::check_restored(read);
  m = std::move(read);
}

}  // namespace data::util::record
