// The client world built from a match start record: the players, the
// viewer's own player, the tile layers, the resource nodes, the refusal of
// a record that names a viewer it does not hold; and the id map of its
// units and buildings.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/nations.hpp"

namespace client_world_test {
namespace {

namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;
namespace fx = client_world_fixture;
namespace terrain = data::map::terrain;
using core::sim::game::RevealMode;

const std::vector<std::string_view> FIELD(24, "................................");  // 32 x 24

// Player 1 is a born slot and stays alive, while player 2 is a slot that was never born and starts
// dead; snapshot_every 2 at the 100 ms tick gives snapshot_ms 2 × 100 = 200.
TEST(ClientWorldCreate, ViewerPlayersAndLayers) {
  auto init = fx::start(FIELD, 3, 1);
  init.players[1].slot = true;
  init.players[1].born = true;
  init.players[2].slot = true;  // a reserve slot never born
  init.snapshot_every = 2;
  init.settings.start_age = 3;
  const cw::ClientWorld w = fx::world(init);
  EXPECT_EQ(w.me, 1);
  ASSERT_TRUE(w.me_player.has_value());
  EXPECT_EQ(w.me_player->index, 1);
  EXPECT_EQ(w.me_player->name, "P1");
  EXPECT_EQ(w.me_player->color, "#336699");
  EXPECT_EQ(w.me_player->nation->id, "italians");
  ASSERT_EQ(w.players.size(), 3u);
  EXPECT_EQ(w.players[1].info, init.players[1]);
  EXPECT_EQ(w.players[0].age, 3);
  EXPECT_TRUE(w.players[0].alive);
  EXPECT_TRUE(w.players[1].alive);
  EXPECT_FALSE(w.players[2].alive);
  EXPECT_EQ(w.map.w, 32u);
  EXPECT_EQ(w.map.h, 24u);
  // Every per-tile layer and the vision data hold one entry per map tile, 32 × 24 = 768, so a
  // layer of another length would show up here.
  for (const std::size_t size : {w.cleared.size(), w.stumps.size(), w.territory.size(), w.roads.size(),
                                 w.building_grid.size(), w.node_grid.size(), w.vision.data.size()}) {
    EXPECT_EQ(size, 32u * 24u);
  }
  EXPECT_EQ(w.clock.ms_per_tick, 100);
  EXPECT_EQ(w.clock.last_tick, -1);
  EXPECT_EQ(w.snapshot_ms, 200);
  EXPECT_TRUE(w.grid_dirty);
  EXPECT_EQ(w.armageddon, -1);

  // Viewer -1 is an onlooker: there is no own player, yet all three players are still mirrored.
  const cw::ClientWorld onlooker = fx::world(fx::start(FIELD, 3, -1));
  EXPECT_FALSE(onlooker.me_player.has_value());
  EXPECT_EQ(onlooker.players.size(), 3u);
}

TEST(ClientWorldTiles, ChangedTilesAreHandedOverOnceInTheOrderTheyChanged) {
  // A 4-wide, 2-high map holding 8 tiles, indexed row-major, so tile 0 and tile 3 are the forest
  // tiles of the first row.
  cw::ClientWorld w = fx::world(fx::start({"F.FF", "...."}, 1, 0));
  EXPECT_FALSE(w.relief_softened);
  // Only forest is cleared; a tile off the map or a field is no change.
  const std::vector<std::uint64_t> tiles{3, 1, 0, 99};
  // Tile 3 and tile 0 are forest, tile 1 is field and tile 99 lies past the 8 tiles, so only 3 and
  // 0 count as changes, kept in the order they were given.
  w.clear_tiles(tiles, false, 0);
  // Draining hands the changes over and empties changed_tiles, so the second drain finds nothing.
  EXPECT_EQ(w.drain_tile_changes(), (std::vector<std::size_t>{3, 0}));
  EXPECT_TRUE(w.changed_tiles.empty());
  EXPECT_TRUE(w.drain_tile_changes().empty());
  // The felled list is a list of its own.
  EXPECT_EQ(w.drain_felled(), (std::vector<std::size_t>{3, 0}));
}

TEST(ClientWorldCreate, AViewerTheRecordDoesNotHoldIsRefused) {
  struct Case {
    std::int32_t you;
    std::optional<std::string> refusal;
  };
  // Viewers -1 to 2 fit three players, and any viewer from 3 up is refused; the int32 maximum
  // shows that the number appears in the text unchanged.
  for (const Case& c : std::vector<Case>{{-1, std::nullopt},
                                         {0, std::nullopt},
                                         {2, std::nullopt},
                                         {3, "the match start names viewer 3 but holds 3 players"},
                                         {7, "the match start names viewer 7 but holds 3 players"},
                                         {std::numeric_limits<std::int32_t>::max(),
                                          "the match start names viewer 2147483647 but holds 3 players"}}) {
    const auto init = fx::start(FIELD, 3, c.you);
    EXPECT_EQ(cw::check_start(init), c.refusal) << c.you;
    // create yields either the world or the same refusal text that check_start gives, so both
    // paths are checked against one expectation.
    const auto made = cw::ClientWorld::create(init);
    if (c.refusal) {
      ASSERT_TRUE(std::holds_alternative<std::string>(made)) << c.you;
      EXPECT_EQ(std::get<std::string>(made), *c.refusal);
    } else {
      EXPECT_TRUE(std::holds_alternative<cw::ClientWorld>(made)) << c.you;
    }
  }
}

// A start may list the seats its map type and size allow and one reserve
// rebel slot per seat; one player more is refused before the viewer is
// looked at, as the server connection refuses it before making a transport.
TEST(ClientWorldCreate, PlayersPastTheSeatsAndTheirReserveSlotsAreRefused) {
  struct Case {
    terrain::MapType type;
    terrain::MapSize size;
    std::size_t most;  // seat limit 8, 12 for the world, 24 on gigantic maps; doubled
  };
  for (const Case& c : std::vector<Case>{{terrain::MapType::continental, terrain::MapSize::tiny, 16},
                                         {terrain::MapType::archipelago, terrain::MapSize::huge, 16},
                                         {terrain::MapType::world, terrain::MapSize::small, 24},
                                         {terrain::MapType::lakes, terrain::MapSize::gigantic, 48},
                                         {terrain::MapType::world, terrain::MapSize::gigantic, 48}}) {
    core::sim::game::GameSettings s;
    s.map_type = c.type;
    s.map_size = c.size;
    // continental tiny and archipelago huge give 8 seats, so 16; a small world map gives 12, so
    // 24; a gigantic lakes or world map gives 24, so 48.
    EXPECT_EQ(cw::start_player_bound(s), c.most);
    // Exactly the bound is still accepted.
    EXPECT_TRUE(
        std::holds_alternative<cw::ClientWorld>(cw::ClientWorld::create(fx::start(FIELD, c.most, 0, s))))
        << c.most;
    // The count is checked before the viewer, so viewer 0, the onlooker -1 and the out-of-range
    // 200 all get the count refusal and never the viewer one.
    for (const std::int32_t you : {0, -1, 200}) {
      const auto init = fx::start(FIELD, c.most + 1, you, s);
      const std::string refusal = "the match start holds " + std::to_string(c.most + 1) +
                                  " players but its map at most " + std::to_string(c.most);
      EXPECT_EQ(cw::check_start(init), refusal) << c.most;
      const auto made = cw::ClientWorld::create(init);
      ASSERT_TRUE(std::holds_alternative<std::string>(made)) << c.most;
      EXPECT_EQ(std::get<std::string>(made), refusal);
    }
  }
}

// The start a 24-seat match on the largest map sends: its seats and their
// reserve rebel slots, all mirrored.
TEST(ClientWorldCreate, ARealGiganticStartWithItsReserveSlotsIsMirrored) {
  // Builds a real match with 24 easy AI seats on a gigantic map, then mirrors the start it sends
  // to seat 0, to seat 23 and to an onlooker.
  core::sim::game::GameSettings s;
  s.seed = 5;
  s.map_size = terrain::MapSize::gigantic;
  for (std::int32_t i = 0; i < 24; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    seat.ai = core::sim::player::AiLevel::easy;
    s.players.push_back(std::move(seat));
  }
  auto made = core::match_::match::Match::try_new(std::move(s), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<core::match_::match::Match>(made)) << std::get<std::string>(made);
  auto& m = std::get<core::match_::match::Match>(made);
  for (const std::int32_t you : {0, 23, -1}) {
    const protocol::GameInit init = m.init(you);
    // The 24 seats plus one reserve slot each make 48 players, and the last of them is a slot.
    ASSERT_EQ(init.players.size(), 48u);
    EXPECT_TRUE(init.players.back().slot.value_or(false));
    EXPECT_EQ(cw::check_start(init), std::nullopt);
    const auto mirrored = cw::ClientWorld::create(init);
    ASSERT_TRUE(std::holds_alternative<cw::ClientWorld>(mirrored)) << std::get<std::string>(mirrored);
    const cw::ClientWorld& w = std::get<cw::ClientWorld>(mirrored);
    EXPECT_EQ(w.players.size(), 48u);
    EXPECT_EQ(w.nodes.size(), init.nodes.size());
    // None of the nodes a real start sends is refused, so they fit within the node bound of a
    // gigantic map.
    EXPECT_EQ(w.refused_nodes, 0u);
  }
}

TEST(ClientWorldCreate, VisionStartsExploredWhenTheMapIsRevealed) {
  struct Case {
    std::optional<RevealMode> reveal;
    std::uint8_t tile;
  };
  // An absent reveal mode and normal start every vision entry at 0; explored and revealed start
  // every entry at 1.
  for (const Case& c : std::vector<Case>{{std::nullopt, 0},
                                         {RevealMode::normal, 0},
                                         {RevealMode::explored, 1},
                                         {RevealMode::revealed, 1}}) {
    core::sim::game::GameSettings s;
    s.reveal = c.reveal;
    const cw::ClientWorld w = fx::world(fx::start(FIELD, 2, 0, s));
    EXPECT_TRUE(std::all_of(w.vision.data.begin(), w.vision.data.end(), [&](std::uint8_t v) {
      return v == c.tile;
    })) << static_cast<int>(c.tile);
  }
}

TEST(ClientWorldCreate, UnknownNationFallsBackToTheFirstOfTheList) {
  auto init = fx::start(FIELD, 2, 0);
  init.players[0].nation = "atlanteans";
  const cw::ClientWorld w = fx::world(init);
  // The unknown id resolves to the first entry of NATION_LIST for the mirrored player, while the
  // player's info keeps the raw text.
  EXPECT_EQ(w.me_player->nation, &data::data::nations::NATION_LIST().at(0));
  EXPECT_EQ(w.players[0].info.nation, "atlanteans");
}

TEST(ClientWorldCreate, AgePaceRows) {
  using data::data::ages::Pace;
  using terrain::MapSize;
  using terrain::MapType;
  const auto& rows = data::data::ages::PACES();
  struct Case {
    std::optional<Pace> pace;
    MapType type;
    MapSize size;
    std::size_t row;
  };
  // Explicit standard, epic and marathon pick rows 0, 1 and 2 whatever the map. Auto or no pace
  // pick by map: continental tiny or large gives row 0, while world tiny, lakes huge and
  // archipelago gigantic give row 1.
  for (const Case& c : std::vector<Case>{{Pace::standard, MapType::world, MapSize::huge, 0},
                                         {Pace::epic, MapType::continental, MapSize::tiny, 1},
                                         {Pace::marathon, MapType::continental, MapSize::tiny, 2},
                                         {Pace::auto_, MapType::continental, MapSize::large, 0},
                                         {std::nullopt, MapType::continental, MapSize::tiny, 0},
                                         {Pace::auto_, MapType::world, MapSize::tiny, 1},
                                         {std::nullopt, MapType::lakes, MapSize::huge, 1},
                                         {Pace::auto_, MapType::archipelago, MapSize::gigantic, 1}}) {
    core::sim::game::GameSettings s;
    s.pace = c.pace;
    s.map_type = c.type;
    s.map_size = c.size;
    const cw::ClientWorld w = fx::world(fx::start(FIELD, 2, 0, s));
    EXPECT_EQ(w.me_player->age_pace, rows.at(c.row).factor) << c.row;
  }
  // Rows 0 and 1 must differ, or the cases choosing between them would pass whichever row was
  // picked.
  EXPECT_NE(rows[0].factor, rows[1].factor);
}

TEST(ClientWorldNodes, AddedOnceMarkedOnTheMapAndSkippedWhenUnfit) {
  cw::ClientWorld w = fx::world(FIELD);
  const auto& rares = data::data::nations::RARE_RESOURCE_LIST();
  // Id 5 appears twice and the first entry is kept. Kinds 5 and -1 are unfit and are skipped. Rare
  // index 99 keeps the node but drops its rare. Node 11 starts off the map at (-1, -1).
  const std::vector<protocol::NodeInfo> first{
      {.id = 5, .kind = 0, .tx = 10, .tz = 20, .size = 3, .rare = -1},
      {.id = 5, .kind = 1, .tx = 0, .tz = 0, .size = 1, .rare = -1},
      {.id = 6, .kind = 3, .tx = 30, .tz = 22, .size = 4, .rare = 0},
      {.id = 7, .kind = 5, .tx = 1, .tz = 1, .size = 1, .rare = -1},
      {.id = 8, .kind = -1, .tx = 2, .tz = 2, .size = 1, .rare = -1},
      {.id = 9, .kind = 2, .tx = 4, .tz = 4, .size = 1, .rare = 99},
      {.id = 11, .kind = 4, .tx = -1, .tz = -1, .size = 2, .rare = -1}};
  EXPECT_TRUE(w.add_nodes(first));
  // The four kept nodes are 5, 6, 9 and 11.
  EXPECT_EQ(w.nodes.size(), 4u);
  const cw::CNode& n = w.nodes.at(5u);
  EXPECT_EQ(n.kind, 0);
  // The position is the footprint's centre: 10 + 3 / 2 = 11.5 and 20 + 1.5 = 21.5.
  EXPECT_EQ(n.x, 11.5);
  EXPECT_EQ(n.z, 21.5);
  EXPECT_EQ(w.nodes.at(6u).rare, std::optional<std::string_view>(rares.at(0).id));
  EXPECT_FALSE(w.nodes.at(9u).rare.has_value());
  EXPECT_FALSE(w.nodes.contains(7u));
  EXPECT_FALSE(w.nodes.contains(8u));

  // node_grid holds, on each tile a node covers, the id of that node.
  std::vector<std::size_t> marked5, marked6, marked11;
  for (std::size_t i = 0; i < w.node_grid.size(); ++i) {
    if (w.node_grid[i] == 5) marked5.push_back(i);
    if (w.node_grid[i] == 6) marked6.push_back(i);
    if (w.node_grid[i] == 11) marked11.push_back(i);
  }
  std::vector<std::size_t> nine;
  // Node 5 at (10, 20) with size 3 covers x 10 to 12 and z 20 to 22, and each tile's index is z ×
  // 32 + x.
  for (std::size_t z = 20; z < 23; ++z) {
    for (std::size_t x = 10; x < 13; ++x) nine.push_back(z * 32 + x);
  }
  EXPECT_EQ(marked5, nine);
  // Past the right and bottom edges, and before the left and top ones, only
  // the tiles on the map are marked.
  EXPECT_EQ(marked6, (std::vector<std::size_t>{22 * 32 + 30, 22 * 32 + 31, 23 * 32 + 30, 23 * 32 + 31}));
  EXPECT_EQ(marked11, std::vector<std::size_t>{0});

  // All known or unfit: nothing added.
  EXPECT_FALSE(w.add_nodes(first));
  EXPECT_FALSE(w.add_nodes({}));
  // A footprint as large as a record can claim marks the map's tiles from
  // its corner on, without walking the rest.
  const std::vector<protocol::NodeInfo> huge{
      {.id = 12, .kind = 0, .tx = 31, .tz = 23, .size = std::numeric_limits<std::int32_t>::max(), .rare = -1},
      {.id = 13,
       .kind = 0,
       .tx = std::numeric_limits<std::int32_t>::max(),
       .tz = 0,
       .size = std::numeric_limits<std::int32_t>::max(),
       .rare = -1}};
  // Node 12's corner is the last tile, 767, so it marks only that tile. Node 13 starts past the
  // right edge and marks none, yet both are held, which brings the count to 6.
  EXPECT_TRUE(w.add_nodes(huge));
  EXPECT_EQ(w.node_grid.back(), 12u);
  EXPECT_EQ(std::count(w.node_grid.begin(), w.node_grid.end(), 12u), 1);
  EXPECT_EQ(std::count(w.node_grid.begin(), w.node_grid.end(), 13u), 0);
  EXPECT_EQ(w.nodes.size(), 6u);
}

// The held nodes take at most the map's tiles, each its footprint's tiles on
// the map but at least four; a node that would take more is refused and
// counted, and a node that leaves gives its tiles back.
TEST(ClientWorldNodes, TheHeldNodesTakeAtMostTheMapsTiles) {
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::uint64_t held;  // tiles taken before
    protocol::NodeInfo node;
    bool added;
  };
  // The bound is the map's 768 tiles. Each node counts its on-map footprint but at least 4: size 2
  // counts 4, size 3 counts 9, size 1 counts 4, and a node off the map still counts 4. So 764 + 4
  // fits and 765 + 4 does not, 759 + 9 fits, and the whole map at 768 fits only when nothing is
  // held.
  const std::vector<Case> cases{
      {764, {.kind = 0, .tx = 4, .tz = 4, .size = 2}, true},  // just under: 768 of 768
      {765, {.kind = 0, .tx = 4, .tz = 4, .size = 2}, false},
      {759, {.kind = 0, .tx = 4, .tz = 4, .size = 3}, true},
      {760, {.kind = 0, .tx = 4, .tz = 4, .size = 3}, false},
      {764, {.kind = 1, .tx = 4, .tz = 4, .size = 1}, true},  // one tile counts four
      {765, {.kind = 1, .tx = 4, .tz = 4, .size = 1}, false},
      {765, {.kind = 1, .tx = -9, .tz = 4, .size = 2}, false},  // off the map too
      {764, {.kind = 1, .tx = 31, .tz = 23, .size = max}, true},
      {0, {.kind = 1, .tx = 0, .tz = 0, .size = max}, true},  // the whole map
      {4, {.kind = 1, .tx = 0, .tz = 0, .size = max}, false},
  };
  for (const Case& c : cases) {
    cw::ClientWorld w = fx::world(FIELD);
    // node_bound is the tile count of the 32-by-24 field.
    ASSERT_EQ(w.node_bound(), 768u);
    // Fillers of nine tiles, then of four, to take exactly `held`.
    std::vector<protocol::NodeInfo> fill;
    std::uint64_t left = c.held;
    // Since 9 leaves remainder 1 by 4, each nine-tile filler lowers the remainder by one until the
    // rest is a multiple of 4. For 759: 759, 750 and 741 take nines, and then 732 is filled with
    // 183 fours.
    for (std::uint32_t id = 100; left > 0; ++id) {
      const std::int32_t size = left % 4 != 0 ? 3 : 2;
      // All fillers sit on tile (0, 0) and overlap, yet each counts its full footprint, so overlap
      // gives no room back.
      fill.push_back({.id = id, .kind = 2, .tx = 0, .tz = 0, .size = size});
      left -= static_cast<std::uint64_t>(size * size);
    }
    w.add_nodes(fill);
    ASSERT_EQ(w.refused_nodes, 0u) << c.held;
    ASSERT_EQ(w.node_tiles, c.held);
    protocol::NodeInfo node = c.node;
    node.id = 7;
    EXPECT_EQ(w.add_nodes(std::vector{node}), c.added) << c.held << " " << c.node.size;
    EXPECT_EQ(w.nodes.contains(7u), c.added) << c.held;
    EXPECT_EQ(w.refused_nodes, c.added ? 0u : 1u) << c.held;
    // Only refused cases that have fillers go on. For held 4, removing its single filler frees 4
    // tiles, and the whole-map node then fits at 768.
    if (c.added || fill.empty()) continue;
    // Room given back by a node that went is taken again.
    w.remove_nodes(std::vector<std::uint32_t>{fill.back().id});
    EXPECT_TRUE(w.add_nodes(std::vector{node})) << c.held;
    EXPECT_LE(w.node_tiles, w.node_bound());
  }
  // A start record's nodes are held to the same bound.
  auto init = fx::start(FIELD, 2, 0);
  // 200 nodes of 4 tiles each: 768 / 4 = 192 fit, and the other 8 are refused and counted.
  for (std::uint32_t id = 1; id <= 200; ++id)
    init.nodes.push_back({.id = id, .kind = 2, .tx = 0, .tz = 0, .size = 2});
  const cw::ClientWorld started = fx::world(init);
  EXPECT_EQ(started.nodes.size(), 192u);
  EXPECT_EQ(started.refused_nodes, 8u);
}

TEST(ClientWorldCreate, AMatchStartRecordMirrorsItsNodes) {
  const cw::ClientWorld w = fx::world(fx::start(FIELD, 2, 0));
  EXPECT_TRUE(w.nodes.empty());
  auto init = fx::start(FIELD, 2, 0);
  init.nodes = {{.id = 3, .kind = 1, .tx = 2, .tz = 3, .size = 2, .rare = -1}};
  const cw::ClientWorld with = fx::world(init);
  EXPECT_EQ(with.nodes.size(), 1u);
  // Node 3 at (2, 3) marks index 3 × 32 + 2 = 98 among its tiles.
  EXPECT_EQ(with.node_grid.at(3 * 32 + 2), 3u);
}

// ---------------------------------------------------------------- IdMap

struct Rec {
  std::uint32_t id = 0;
};

// Lists the held ids in the map's iteration order, so the tests can check that order.
std::vector<std::uint32_t> ids_of(const cw::IdMap<Rec>& m) {
  std::vector<std::uint32_t> out;
  for (const Rec& r : m) out.push_back(r.id);
  return out;
}

// Inserts ids 10, 20, up to n × 10 in ascending order, each in its own slot.
cw::IdMap<Rec> numbered(std::uint32_t n) {
  cw::IdMap<Rec> m;
  for (std::uint32_t i = 1; i <= n; ++i) m.insert(i * 10, Rec{i * 10});
  return m;
}

TEST(IdMap, RemovalLeavesHolesUntilMoreThanHalfOfMoreThan32SlotsAre) {
  cw::IdMap<Rec> m = numbered(40);
  std::vector<std::uint32_t> left = ids_of(m);
  // Remove every other record first, then from the front, as units die.
  std::vector<std::uint32_t> order;
  // The even multiples go first (20 removals), which leaves 20 live records in 40 slots, still
  // uncompacted. Removing 10 next leaves 19, more than half of the slots are then holes, and the
  // map compacts to 19.
  for (std::uint32_t i = 2; i <= 40; i += 2) order.push_back(i * 10);
  for (std::uint32_t i = 1; i <= 40; i += 2) order.push_back(i * 10);
  for (const std::uint32_t id : order) {
    const std::size_t slots_before = m.slots.size();
    const auto taken = m.remove(id);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->id, id);
    std::erase(left, id);
    // Iteration keeps insertion order across removals and compaction.
    EXPECT_EQ(ids_of(m), left);
    EXPECT_EQ(m.size(), left.size());
    if (slots_before == 40) {
      // Only checked while 40 slots remain; after compaction 19 slots are at or under 32, so holes
      // stay.
      EXPECT_EQ(m.slots.size(), left.size() == 19 ? 19u : 40u) << left.size();
    }
    for (const std::uint32_t keep : left) {
      // Lookups still find every record after the slots have been compacted.
      ASSERT_NE(m.get(keep), nullptr) << keep;
      EXPECT_EQ(m.get(keep)->id, keep);
    }
  }
  EXPECT_TRUE(m.empty());
  EXPECT_FALSE(m.remove(10).has_value());

  // 32 slots or fewer keep their holes.
  cw::IdMap<Rec> small = numbered(32);
  // 31 holes in 32 slots would be more than half, but a map of 32 slots or fewer is not compacted.
  for (std::uint32_t i = 1; i <= 31; ++i) small.remove(i * 10);
  EXPECT_EQ(small.slots.size(), 32u);
  EXPECT_EQ(ids_of(small), std::vector<std::uint32_t>{320});
}

TEST(IdMap, InsertReplacesRetainCompactsAndClearEmpties) {
  cw::IdMap<Rec> m = numbered(40);
  // Inserting an existing id replaces that record in place and takes no new slot.
  m.insert(20, Rec{20});
  EXPECT_EQ(m.size(), 40u);
  EXPECT_EQ(m.slots.size(), 40u);
  m.retain([](const Rec& r) { return r.id % 30 == 0; });  // 13 of 40 stay
  // The multiples of 30 up to 400 are 30 to 390, 13 records; retain drops the holes at once and
  // leaves 13 slots.
  EXPECT_EQ(m.slots.size(), 13u);
  EXPECT_EQ(ids_of(m),
            (std::vector<std::uint32_t>{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360, 390}));
  for (const std::uint32_t id : ids_of(m)) EXPECT_EQ(m.get_mut(id)->id, id);
  EXPECT_FALSE(m.contains(20));
  m.insert(20, Rec{20});
  // An id that was removed comes back at the end of the order, not in its old place.
  EXPECT_EQ(ids_of(m).back(), 20u);
  m.clear();
  EXPECT_TRUE(m.empty());
  // clear drops the slots as well as the records.
  EXPECT_TRUE(m.slots.empty());
  EXPECT_EQ(m.get(30), nullptr);
}

}  // namespace
}  // namespace client_world_test
