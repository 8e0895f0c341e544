// The client world's construction from the match start record, and the
// resource nodes it learns of.

#include "core/src/net/client_world.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/src/net/mapcodec.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/fatal.hpp"

namespace core::net::client_world {

namespace {

namespace nations = ::data::data::nations;

// Node kinds run from metal (0) to ruins (4).
constexpr std::uint32_t NODE_KINDS = 5;

// A seat (`slot` set) starts alive only once marked `born`; any other entry starts alive. Every
// player starts at the match's start age.
PlayerView view_of(protocol::PublicPlayerInfo info, double start_age) {
  PlayerView v;
  v.age = start_age;
  v.alive = info.slot.value_or(false) ? info.born.value_or(false) : true;
  v.info = std::move(info);
  return v;
}

// Builds the simulated player for the viewer's slot, which must be an index into `w.players`. A
// nation name that is not found falls back to the first in the nation list, and the pace is worked
// out from the match's pace, map type and size.
sim::player::Player own_player(const ClientWorld& w) {
  const PlayerView& view = data::util::at(w.players, static_cast<std::size_t>(w.me));
  sim::player::PlayerSetup setup;
  setup.name = view.info.name;
  setup.nation = view.info.nation;
  setup.team = view.info.team;
  const nations::NationDef* nation = nations::find_nation(view.info.nation);
  if (nation == nullptr) nation = &data::util::at(nations::NATION_LIST(), 0);
  const double pace = ::data::data::ages::age_pace(w.settings.pace, w.settings.map_type, w.settings.map_size);
  return sim::player::Player::create(w.me, setup, *nation, view.info.color, pace);
}

}  // namespace

// For example, a map type and size allowing 8 seats gives a bound of 16 listed players.
std::size_t start_player_bound(const sim::game::GameSettings& settings) {
  return 2 * std::size_t{::data::map::terrain::max_players_for_size(settings.map_type, settings.map_size)};
}

// The player count is checked before the viewer. For example, `you` = 3 with 3 players is refused,
// while `you` = -1 passes.
std::optional<std::string> check_start(const protocol::GameInit& init) {
  if (const std::size_t most = start_player_bound(init.settings); init.players.size() > most) {
    return "the match start holds " + std::to_string(init.players.size()) + " players but its map at most " +
           std::to_string(most);
  }
  if (init.you < 0 || static_cast<std::size_t>(init.you) < init.players.size()) return std::nullopt;
  return "the match start names viewer " + std::to_string(init.you) + " but holds " +
         std::to_string(init.players.size()) + " players";
}

// The order matters: players must be filled before `own_player` reads `players[me]`, the map must
// be unpacked before the layers are sized from its width and height, and the layers must exist
// before `add_nodes` paints `node_grid`.
std::variant<ClientWorld, std::string> ClientWorld::create(protocol::GameInit init) {
  if (auto refused = check_start(init)) return std::move(*refused);
  ClientWorld w;
  w.map = mapcodec::unpack_map(init.map);
  const std::size_t n = static_cast<std::size_t>(w.map.w * w.map.h);
  w.settings = std::move(init.settings);
  w.me = init.you;
  const double start_age = w.settings.start_age.value_or(1);
  w.players.reserve(init.players.size());
  for (auto& info : init.players) w.players.push_back(view_of(std::move(info), start_age));
  // `check_start` has already ensured that a non-negative `me` indexes `players`.
  if (w.me >= 0) w.me_player.emplace(own_player(w));

  w.cleared.assign(n, 0);
  w.stumps.assign(n, 0);
  w.territory.assign(n, 0);
  w.roads.assign(n, 0);
  w.building_grid.assign(n, 0);
  w.node_grid.assign(n, 0);
  const auto reveal = w.settings.reveal.value_or(sim::game::RevealMode::normal);
  // Any reveal mode other than normal builds a grid that sees everything.
  w.vision = sim::vision::VisionGrid(w.map.w, w.map.h, reveal != sim::game::RevealMode::normal);

  w.tick_rate = init.tick_rate;
  w.clock = Clock{};
  // At 10 ticks a second, one tick is 100 ms; a `snapshot_every` of 2 then gives `snapshot_ms` =
  // 200.
  w.clock.ms_per_tick = 1000 / w.tick_rate;
  w.snapshot_ms = init.snapshot_every * 1000 / w.tick_rate;
  w.add_nodes(init.nodes);
  return w;
}

std::uint64_t ClientWorld::node_bound() const {
  return static_cast<std::uint64_t>(map.w) * static_cast<std::uint64_t>(map.h);
}

// A 3 x 3 node wholly on the map costs 9. A node wholly off it covers no tiles but still costs 4.
std::uint64_t ClientWorld::node_cost(std::int64_t tx, std::int64_t tz, std::int64_t size) const {
  const TileSpan on = tile_span(tx, tz, size);
  const auto tiles = static_cast<std::uint64_t>((on.x1 - on.x0) * (on.z1 - on.z0));
  return std::max<std::uint64_t>(tiles, 4);
}

// A negative size counts as 0. With tx = -2, size 4 and width 10, the span is x0 = 0, x1 = 2.
ClientWorld::TileSpan ClientWorld::tile_span(std::int64_t tx, std::int64_t tz, std::int64_t size) const {
  const std::int64_t width = static_cast<std::int64_t>(map.w);
  const std::int64_t height = static_cast<std::int64_t>(map.h);
  const std::int64_t s = std::max<std::int64_t>(size, 0);
  TileSpan on{.x0 = std::clamp<std::int64_t>(tx, 0, width),
              .x1 = std::clamp<std::int64_t>(tx + s, 0, width),
              .z0 = std::clamp<std::int64_t>(tz, 0, height),
              .z1 = std::clamp<std::int64_t>(tz + s, 0, height)};
  on.x1 = std::max(on.x1, on.x0);
  on.z1 = std::max(on.z1, on.z0);
  return on;
}

bool ClientWorld::add_nodes(std::span<const protocol::NodeInfo> list) {
  const auto& rares = nations::RARE_RESOURCE_LIST();
  const std::int64_t width = static_cast<std::int64_t>(map.w);
  const std::uint64_t bound = node_bound();
  bool added = false;
  for (const protocol::NodeInfo& t : list) {
    // Unknown kinds (a negative kind casts to a large value) and repeated ids are skipped without
    // being counted as refused.
    if (nodes.contains(t.id) || static_cast<std::uint32_t>(t.kind) >= NODE_KINDS) continue;
    const std::uint64_t cost = node_cost(t.tx, t.tz, t.size);
    // This is the room left, kept from wrapping below zero. With bound 100 and 98 tiles held, a
    // cost of 4 exceeds 2 and is refused.
    if (cost > bound - std::min(node_tiles, bound)) {
      ++refused_nodes;
      continue;
    }
    node_tiles += cost;
    // The centre is the corner plus half the size, so tx = 10 with size 3 gives x = 11.5.
    CNode node{.id = t.id,
               .kind = static_cast<std::uint8_t>(t.kind),
               .tx = t.tx,
               .tz = t.tz,
               .size = static_cast<double>(t.size),
               .x = t.tx + t.size / 2.0,
               .z = t.tz + t.size / 2.0,
               .rare = std::nullopt,
               .building = 0};
    // A rare index outside the list leaves `rare` unset.
    if (t.rare >= 0 && static_cast<std::size_t>(t.rare) < rares.size()) {
      node.rare = std::string_view(rares[static_cast<std::size_t>(t.rare)].id);
    }
    nodes.insert_or_assign(t.id, node);
    added = true;
    // The size comes from outside: only the rows and columns on the map are
    // walked, which marks exactly the tiles a loop over the whole footprint
    // would.
    const TileSpan on = tile_span(t.tx, t.tz, t.size);
    for (std::int64_t z = on.z0; z < on.z1; ++z) {
      for (std::int64_t x = on.x0; x < on.x1; ++x)
        data::util::at(node_grid, static_cast<std::size_t>(z * width + x)) = t.id;
    }
  }
  // The caller learns whether at least one node was added; refused and skipped nodes do not count.
  return added;
}

}  // namespace core::net::client_world
