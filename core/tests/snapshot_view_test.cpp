// A viewer's snapshots on a scripted two-nation world: what comes, goes and
// comes back into sight, what a spectator and a fallen nation see, the
// sections kept by version counters and ticks, and the events a full
// snapshot drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/src/net/protocol.hpp"
#include "core/src/net/snapshot.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace snapshot_view_test {

namespace {

namespace protocol = core::net::protocol;
namespace snapshot = core::net::snapshot;
namespace ev = core::sim::commands::ev;
using game_fixture::World;

const std::vector<std::string_view> FIELD(16, "................");

// Two nations of their own teams with fog grids; player 0 is the viewer
// under test. Player 0 keeps its units in the west, player 1 in the east.
struct Scene {
  World w;
  snapshot::SnapshotView v0{.viewer = 0};
  snapshot::SnapshotView v1{.viewer = 1};
  std::uint32_t mine = 0;
  std::uint32_t theirs = 0;

  explicit Scene(bool tactics = false) : w(FIELD, 2, settings(tactics)) {
    w.add_fog_grids();
    mine = w.add_unit(0, "hoplite", 2.5, 2.5);
    theirs = w.add_unit(1, "hoplite", 12.5, 12.5);
  }
  static core::sim::game::GameSettings settings(bool tactics) {
    core::sim::game::GameSettings s;
    s.tactics = tactics;
    return s;
  }
  // Sets the fog of a team over a tile rectangle (inclusive): 2 visible.
  void fog(std::int32_t team, std::size_t x0, std::size_t z0, std::size_t x1, std::size_t z1,
           std::uint8_t v) {
    auto& grid = w.g.vision.at(team);
    for (std::size_t z = z0; z <= z1; ++z)
      for (std::size_t x = x0; x <= x1; ++x) grid.data.at(z * grid.w + x) = v;
  }
  protocol::Snapshot next(snapshot::SnapshotView& v, bool full = false) {
    w.g.tick += 1;
    return v.build(w.g, full);
  }
};

std::vector<std::uint32_t> unit_ids(const protocol::Snapshot& s) {
  std::vector<std::uint32_t> ids;
  if (s.u)
    for (const auto& r : *s.u) ids.push_back(r.id);
  return ids;
}

TEST(SnapshotView, UnitsComeGoAndComeBack) {
  Scene s;
  s.fog(0, 10, 10, 15, 15, 2);  // player 0 sees the east
  const protocol::Snapshot first = s.next(s.v0, true);
  EXPECT_EQ(first.full, true);
  EXPECT_EQ(unit_ids(first), (std::vector{s.mine, s.theirs}));
  // A full one after a full one: everything again, nothing removed.
  const protocol::Snapshot again = s.next(s.v0, true);
  EXPECT_EQ(unit_ids(again), (std::vector{s.mine, s.theirs}));
  EXPECT_FALSE(again.rm);
  // Nothing changed: neither sent nor removed.
  const protocol::Snapshot quiet = s.next(s.v0);
  EXPECT_FALSE(quiet.u || quiet.rm || quiet.full);
  // A move is sent; out of sight it is removed once.
  s.w.g.um(s.theirs).x = 13.5;
  EXPECT_EQ(unit_ids(s.next(s.v0)), (std::vector{s.theirs}));
  s.fog(0, 10, 10, 15, 15, 1);
  EXPECT_EQ(s.next(s.v0).rm, (std::vector{s.theirs}));
  EXPECT_FALSE(s.next(s.v0).rm);
  // Back in sight, sent again in full.
  s.fog(0, 10, 10, 15, 15, 2);
  const protocol::Snapshot back = s.next(s.v0);
  ASSERT_EQ(unit_ids(back), (std::vector{s.theirs}));
  EXPECT_EQ(back.u->at(0), snapshot::encode_unit(s.w.g, s.w.g.u(s.theirs), false));

  // Gone inside a building: still its owner's, removed for the stranger who
  // saw it go in.
  const std::uint32_t fort = s.w.add_building(1, "barracks", 10, 10);
  s.next(s.v1, true);
  s.next(s.v0);
  s.w.g.um(s.theirs).inside = fort;
  EXPECT_EQ(s.next(s.v0).rm, (std::vector{s.theirs}));
  const protocol::Snapshot owner = s.next(s.v1);
  ASSERT_EQ(unit_ids(owner), (std::vector{s.theirs}));
  EXPECT_EQ(owner.u->at(0).anim, 9);
  // A dead unit goes from both.
  s.w.g.um(s.mine).alive = false;
  EXPECT_EQ(s.next(s.v0).rm, (std::vector{s.mine}));
}

TEST(SnapshotView, SpectatorsAndFallenNationsSeeEverything) {
  Scene s;  // all dark
  snapshot::SnapshotView spectator{.viewer = -1};
  const protocol::Snapshot seen = s.next(spectator, true);
  EXPECT_EQ(unit_ids(seen), (std::vector{s.mine, s.theirs}));
  EXPECT_FALSE(seen.me || seen.op);
  EXPECT_EQ(unit_ids(s.next(s.v0, true)), (std::vector{s.mine}));
  s.w.g.players[0].alive = false;
  const protocol::Snapshot fallen = s.next(s.v0, true);
  EXPECT_EQ(unit_ids(fallen), (std::vector{s.mine, s.theirs}));
  EXPECT_TRUE(fallen.me);
  // A living viewer whose team has no grid is a broken invariant.
  s.w.g.vision.erase(1);
  EXPECT_THROW(s.next(s.v1), data::util::Fatal);
}

TEST(SnapshotView, CityNamesGoToWhoSeesTheCity) {
  Scene s;
  const std::uint32_t city = s.w.add_building(0, "city", 1, 1);
  s.w.g.bm(city).name = "Tyre";
  s.fog(1, 0, 0, 5, 5, 2);
  s.next(s.v0, true);
  s.next(s.v1, true);
  s.w.g.vision.at(1).data.assign(s.w.g.vision.at(1).data.size(), 0);
  s.w.g.bm(city).name = "Sidon";
  const std::vector<std::pair<std::uint32_t, std::string>> renamed{{city, "Sidon"}};
  EXPECT_EQ(s.next(s.v0).cn, renamed);
  EXPECT_FALSE(s.next(s.v1).cn);  // no longer in sight
  EXPECT_FALSE(s.next(s.v0).cn);  // sent once
  s.fog(1, 0, 0, 5, 5, 2);
  EXPECT_EQ(s.next(s.v1).cn, renamed);
  // Out of sight and back, unchanged: the client may have dropped the city
  // meanwhile, so it comes back with its name.
  s.w.g.vision.at(1).data.assign(s.w.g.vision.at(1).data.size(), 0);
  EXPECT_EQ(s.next(s.v1).rm, (std::vector{s.mine, city}));
  s.fog(1, 0, 0, 5, 5, 2);
  EXPECT_EQ(s.next(s.v1).cn, renamed);
}

TEST(SnapshotView, OpinionsEveryFiftyTicksAndTheirFadingMemories) {
  Scene s;
  core::sim::game::Game& g = s.w.g;
  g.met.assign(4, 1);
  const auto opinion_at = [&](double tick) -> std::optional<double> {
    g.tick = tick;
    const auto op = s.v0.build(g, false).op;
    if (!op) return std::nullopt;
    return std::get<1>(op->at(0));
  };
  g.tick = 100;
  const protocol::Snapshot first = s.v0.build(g, true);
  ASSERT_TRUE(first.op);
  ASSERT_EQ(first.op->size(), 1u);
  const double standing = core::sim::opinion::standing(g, 1, 0);
  EXPECT_EQ(std::get<1>(first.op->at(0)), data::util::js::round(standing));
  using core::sim::opinion::MemoryKind;
  g.memories.push_back(
      {.observer = 1, .subject = 0, .kind = MemoryKind::gift, .size = 30, .at = 100, .fade = 200});
  // A memory whose duration is not positive weighs nothing: 0 / 0 would
  // make the whole opinion NaN.
  g.memories.push_back(
      {.observer = 1, .subject = 0, .kind = MemoryKind::war, .size = -30, .at = 150, .fade = 0});
  g.memories.push_back(
      {.observer = 1, .subject = 0, .kind = MemoryKind::war, .size = -30, .at = 100, .fade = -5});
  EXPECT_EQ(opinion_at(149), std::nullopt);  // not before 50 ticks
  EXPECT_EQ(opinion_at(150), data::util::js::round(standing + 30 * (1 - 50.0 / 200)));
  g.tick = 160;
  const auto full = s.v0.build(g, true).op;  // a full one always carries them
  ASSERT_TRUE(full);
  EXPECT_EQ(std::get<2>(full->at(0)).at(0).key, "gift");
  EXPECT_EQ(opinion_at(210), data::util::js::round(standing + 30 * (1 - 110.0 / 200)));
  EXPECT_EQ(opinion_at(300), data::util::js::round(standing));  // faded
  EXPECT_EQ(opinion_at(350), std::nullopt);                     // the same list is not sent again
}

TEST(SnapshotView, SectionsKeptByCountersAndTicks) {
  Scene off;
  const protocol::Snapshot first = off.next(off.v0, true);
  EXPECT_EQ(first.gone, std::vector<std::uint32_t>{});
  EXPECT_EQ(first.terr, std::vector<std::int32_t>{});
  EXPECT_FALSE(first.fa);
  EXPECT_TRUE(first.dip && first.pacts && first.me && first.me->met && first.me->techs);
  const protocol::Snapshot second = off.next(off.v0);
  EXPECT_FALSE(second.gone || second.terr || second.dip || second.pacts || second.me->met || second.fa);
  EXPECT_TRUE(second.me);

  Scene on(true);
  EXPECT_TRUE(on.next(on.v0, true).fa);
  EXPECT_FALSE(on.next(on.v0).fa);
  on.w.g.players[1].state_religion = true;
  const auto fa = on.next(on.v0).fa;
  ASSERT_TRUE(fa);
  EXPECT_EQ(std::get<3>(fa->at(1)), 1);

  // Territory: the owned runs, then patches.
  game_fixture::own_land(off.w.g, 1, 0, 0, 1, 0);
  off.w.g.territory.version += 1;
  const protocol::Snapshot full = off.next(off.v0, true);
  EXPECT_EQ(full.terr, (std::vector<std::int32_t>{0, 2, 2}));
}

TEST(SnapshotView, RoadsChangedInFogWaitUntilSeen) {
  Scene s;
  s.next(s.v0, true);
  const std::size_t tile = 5 * 16 + 12;  // in the dark east
  ASSERT_TRUE(s.w.g.roads.set(tile, 1));
  EXPECT_FALSE(s.next(s.v0).rd);
  EXPECT_FALSE(s.next(s.v0).rd);
  s.fog(0, 12, 5, 12, 5, 2);
  EXPECT_EQ(s.next(s.v0).rd, (std::vector<std::int64_t>{static_cast<std::int64_t>(tile) + 1, 2}));
  EXPECT_FALSE(s.next(s.v0).rd);
  // A full one sends every road the viewer knows.
  EXPECT_EQ(s.next(s.v0, true).rd, (std::vector<std::int64_t>{static_cast<std::int64_t>(tile) + 1, 2}));
}

TEST(SnapshotView, AFullSnapshotDropsShotsAndKeepsTheVictory) {
  Scene s;
  s.v0.pending.push_back(core::sim::commands::GameEvent{ev::Shot{}});
  s.v0.pending.push_back(core::sim::commands::GameEvent{ev::Victory{.team = 0, .reason = "conquest"}});
  const protocol::Snapshot full = s.next(s.v0, true);
  ASSERT_TRUE(full.ev);
  ASSERT_EQ(full.ev->size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::Victory>(std::get<core::sim::commands::GameEvent>(full.ev->at(0))));
  EXPECT_TRUE(s.v0.pending.empty());
  s.v0.pending.push_back(core::sim::commands::GameEvent{ev::Shot{}});
  EXPECT_EQ(s.next(s.v0).ev->size(), 1u);  // change-only snapshots keep them
}

TEST(SnapshotView, OilComesOnceAtTheIndustrialAge) {
  Scene s;
  const std::uint32_t oil = s.w.add_node(8, 8);
  s.w.g.ents.find_node(oil)->node_kind = data::map::terrain::NodeKind::oil;
  s.w.g.players[0].age = 5;
  EXPECT_FALSE(s.next(s.v0, true).oil);
  s.w.g.players[0].age = 6;
  const auto oil_sent = s.next(s.v0).oil;
  ASSERT_TRUE(oil_sent);
  EXPECT_EQ(oil_sent->at(0).id, oil);
  EXPECT_FALSE(s.next(s.v0).oil);
  EXPECT_TRUE(s.next(s.v0, true).oil);  // a full one starts over

  // A fallen nation sees the oil; revived below the oil age it is taken
  // back through the gone list, ahead of the gone nodes, and sent again at
  // the age.
  snapshot::SnapshotView v1{.viewer = 1};
  s.w.g.players[1].age = 2;
  s.w.g.players[1].alive = false;
  ASSERT_TRUE(s.next(v1, true).oil);
  s.w.g.players[1].alive = true;
  s.w.g.nodes_gone.push_back(77);
  const protocol::Snapshot revived = s.next(v1);
  EXPECT_FALSE(revived.oil);
  EXPECT_EQ(revived.gone, (std::vector<std::uint32_t>{oil, 77}));
  EXPECT_FALSE(s.next(v1).gone);
  s.w.g.players[1].age = 6;
  EXPECT_TRUE(s.next(v1).oil);
  // A full snapshot below the age leaves the oil out and takes none back.
  s.w.g.players[1].age = 5;
  const protocol::Snapshot full = s.next(v1, true);
  EXPECT_FALSE(full.oil);
  EXPECT_EQ(full.gone, (std::vector<std::uint32_t>{77}));
}

}  // namespace

}  // namespace snapshot_view_test
