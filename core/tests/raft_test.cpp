// Water crossings by raft through the tick loop, the change of form, the
// landing tile, the land-first rule for boats, and offshore work places and
// scouting across water.

#include <algorithm>
#include <numbers>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/raft.hpp"
#include "core/tests/game_fixture.hpp"

namespace raft_test {

namespace {

namespace raft = core::sim::raft;
namespace ents = core::sim::entities;
namespace ok = ents::order_kind;
namespace ev = core::sim::commands::ev;
using core::state::codec::intern;
using game_fixture::World;

// Land on the left (columns 0-9), a channel (10-17), land on the right.
std::vector<std::string> channel_rows() {
  // Ten rows of thirty land tiles. replace(10, 8, 8, '~') then overwrites columns 10 to 17 with
  // water. So x 9.5 is on the last land column, 10.5 is the first water column and 18.5 is the
  // first land column beyond.
  std::vector<std::string> rows(10, std::string(30, '.'));
  for (auto& r : rows) r.replace(10, 8, 8, '~');
  return rows;
}

struct Stepping {
  // Declared before w, so it is constructed first. The World receives string_views into these
  // strings, which must stay alive for as long as the World does.
  std::vector<std::string> rows;
  World w;

  explicit Stepping(std::vector<std::string> r, std::size_t players = 2)
      : rows(std::move(r)), w(std::vector<std::string_view>(rows.begin(), rows.end()), players) {
    w.add_fog_grids();
  }
  // A unit at full health.
  std::uint32_t add(std::int32_t owner, std::string_view type, double x, double z) {
    const auto id = w.add_unit(owner, type, x, z);
    // Overwrites whatever health add_unit gave with the maximum from the unit's type stats, so
    // every health check starts from a known value.
    w.g.um(id).hp = w.g.stats(w.g.u(id)).hp;
    return id;
  }
  // The notices of the crossing rules: these worlds have no cities, so the
  // victory check's warning about that is left out.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& e : w.g.events) {
      const auto* n = std::get_if<ev::Notice>(&e);
      // rfind with start position 0 can only match at index 0. So this drops exactly the notices
      // that begin with that text and keeps every other one, in event order.
      if (n != nullptr && n->text.rfind("You have no cities!", 0) != 0) out.push_back(n->text);
    }
    return out;
  }
  const ents::Unit& u(std::uint32_t id) const { return w.g.u(id); }
};

// Leaving raft as nullopt means no raft wish was given at all, which the cases below keep apart
// from an explicit true.
ents::Order move(double x, double z, std::optional<bool> raft = std::nullopt, bool explore = false) {
  return ents::Order(ok::Move{.x = x, .z = z, .explore = explore, .raft = raft});
}

TEST(Raft, ALandUnitBecomesItsBoatAndKeepsItsHealthShare) {
  struct Case {
    const char* type;
    const char* boat;
    const char* line;
    double share;  // of the land type's hit points
  };
  const std::vector<Case> cases = {
      {"citizen", "raft", "citizen", 0.3},
      {"scout", "scout_boat", "scout", 1},
      {"hoplite", "raft", "spear", 0.001},  // never below 1 hit point
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Stepping s(channel_rows());
    const auto id = s.add(0, c.type, 9.5, 4.5);
    const double old_max = s.w.g.stats(s.u(id)).hp;
    // Sets health to the case's share of the land type's maximum. The boat is expected to carry
    // the same share of its own maximum, floored at 1.
    s.w.g.um(id).hp = c.share * old_max;
    // A non-empty path, so the check further down shows that to_raft clears it.
    s.w.g.um(id).path = std::vector<double>{1, 2};
    // The unit on the last land column at x 9.5 is put onto the water tile centre at 10.5, due
    // east, in the same row.
    raft::to_raft(s.w.g, id, 10.5, 4.5);
    const auto& u = s.u(id);
    EXPECT_EQ(u.typ, c.boat);
    ASSERT_TRUE(u.raft_of);
    EXPECT_EQ(*u.raft_of, c.line);
    const double new_max = s.w.g.stats(u).hp;
    EXPECT_DOUBLE_EQ(u.hp, std::max(1.0, c.share * new_max));
    EXPECT_EQ(u.x, 10.5);
    EXPECT_DOUBLE_EQ(u.facing, std::numbers::pi / 2);  // it turned toward the water
    EXPECT_FALSE(u.path);
    // The boat still reports the land type it carries, both through rider_type and through
    // land_def_of.
    EXPECT_EQ(raft::rider_type(s.w.g, id), c.type);
    EXPECT_EQ(raft::land_def_of(s.w.g, id).id, c.type);
  }
}

TEST(Raft, CrossingTheChannelThroughTheTicks) {
  for (const bool advance : {false, true}) {
    SCOPED_TRACE(advance);
    Stepping s(channel_rows());
    const auto id = s.add(0, "hoplite", 5.5, 5.5);
    // A raft move into the middle of the channel, with a plain land move queued behind it that is
    // expected to carry the unit up the far bank.
    s.w.g.um(id).order = move(14.5, 5.5, true);
    s.w.g.um(id).queue.push_back(move(24.5, 5.5));
    bool sailed = false;
    // Stops at 600 ticks, or as soon as the unit has been a boat at some tick, is on land again
    // and has passed x 20, well onto the far bank.
    for (int t = 0; t < 600 && !(sailed && !s.u(id).raft_of && s.u(id).x > 20); ++t) {
      s.w.g.step();
      if (s.u(id).raft_of) {
        sailed = true;
        EXPECT_EQ(s.u(id).typ, "raft");
        // Raising the age while afloat checks that landing picks the unit's current type. The
        // expected type is then the first variant of the rifle line instead of hoplite.
        if (advance) s.w.g.players[0].age = 5;  // the spear line retires: rifles land
      }
      // No crossing notice may appear at any tick of a crossing that succeeds.
      ASSERT_TRUE(s.notices().empty());
    }
    EXPECT_TRUE(sailed);
    EXPECT_FALSE(s.u(id).raft_of);
    EXPECT_GT(s.u(id).x, 18);
    EXPECT_EQ(s.u(id).typ, advance ? core::defs::unit_line("rifle").variants[0] : "hoplite");
  }
}

// A boat on the left sea; the land is two tiles: A (5, 5) 0.8 from the boat,
// B (5, 4) about 1.28 from it.
const std::vector<std::string_view> LANDING = {
    "##########", "##########", "##########", "~~~~~#####", "~~~~~.####",
    "~~~~~.####", "~~~~~#####", "##########", "##########", "##########",
};

TEST(Raft, LandingPrefersTheNearTileUnlessSomeoneStandsThere) {
  struct Case {
    const char* name;
    std::optional<std::pair<double, double>> other;  // another unit
    const char* other_type;
    std::uint64_t want;
  };
  // Tiles are numbered row by row as z × 10 + x in this ten-wide map, so A at (5, 5) is 55 and B
  // at (5, 4) is 45.
  const std::uint64_t a = 5 * 10 + 5, b = 4 * 10 + 5;
  // Worked weighing from the case names: A is 0.8 from the boat, but with a soldier on it A counts
  // as 1.8, so B at 1.28 wins. A soldier at z 6.15 is 0.65 from A's centre and does not count. A
  // trireme is a ship and does not count either.
  const std::vector<Case> cases = {
      {"both free: the nearer", std::nullopt, "hoplite", a},
      {"a soldier on the nearer: 1.8 against 1.28", std::pair{5.5, 5.5}, "hoplite", b},
      {"a soldier 0.65 away does not count", std::pair{5.5, 6.15}, "hoplite", a},
      {"a ship beside it does not count", std::pair{5.5, 5.6}, "trireme", a},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stepping s({LANDING.begin(), LANDING.end()});
    const auto boat = s.add(0, "raft", 4.7, 5.5);
    // Occupancy near a tile is read from unit_hash, so each placed unit is entered there by hand,
    // as the tick would do.
    s.w.g.unit_hash.insert(boat, 4.7, 5.5);
    if (c.other) {
      const auto o = s.add(1, c.other_type, c.other->first, c.other->second);
      s.w.g.unit_hash.insert(o, c.other->first, c.other->second);
    }
    EXPECT_EQ(raft::landing_tile(s.w.g, boat, 5.5, 5.5), c.want);
  }
  Stepping s({LANDING.begin(), LANDING.end()});
  const auto boat = s.add(0, "raft", 4.7, 5.5);
  // A target on a water tile yields no landing tile at all.
  EXPECT_FALSE(raft::landing_tile(s.w.g, boat, 3.5, 5.5));  // aimed at water
}

// The boat steps onto bare land only: the nearer tile A under a walkable
// building or a resource node that does not block walking is passed over for
// B, and an aim at such a tile finds none.
TEST(Raft, LandingPassesOverWalkableBuildingsAndNodes) {
  using data::map::terrain::NodeKind;
  struct Case {
    const char* name;
    const char* building;          // on A, or null
    std::optional<NodeKind> node;  // on A, or none
    // The expected landing tile when the boat aims at A and when it aims at B. Empty means no
    // tile.
    std::optional<std::uint64_t> aim_at_a, aim_at_b;
  };
  const std::uint64_t a = 5 * 10 + 5, b = 4 * 10 + 5;
  const std::vector<Case> cases = {
      {"bare land: the nearer", nullptr, std::nullopt, a, a},
      {"a farm on the nearer", "farm", std::nullopt, std::nullopt, b},
      {"fish on the nearer", nullptr, NodeKind::fish, std::nullopt, b},
      {"ruins on the nearer", nullptr, NodeKind::ruins, std::nullopt, b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stepping s({LANDING.begin(), LANDING.end()});
    const auto boat = s.add(0, "raft", 4.7, 5.5);
    s.w.g.unit_hash.insert(boat, 4.7, 5.5);
    if (c.building != nullptr) {
      const auto farm = s.w.add_building(0, c.building, 5, 5);
      // Preconditions: the farm leaves A walkable and nav records it as A's building. So only the
      // landing rule itself can reject A.
      ASSERT_TRUE(s.w.g.nav.passable(core::sim::nav::Domain::land, a)) << "the farm is walkable";
      ASSERT_EQ(s.w.g.nav.bld[a], static_cast<std::int32_t>(farm));
    }
    if (c.node) {
      const auto node = s.w.add_node(5, 5);
      s.w.g.nav.set_node(node, *c.node, 5, 5, 1);
      ASSERT_TRUE(s.w.g.nav.passable(core::sim::nav::Domain::land, a)) << "the node does not block";
    }
    // Aiming at an A that is not bare gives no tile rather than B. Aiming at B gives B whenever A
    // is not bare.
    EXPECT_EQ(raft::landing_tile(s.w.g, boat, 5.5, 5.5), c.aim_at_a);
    EXPECT_EQ(raft::landing_tile(s.w.g, boat, 5.5, 4.5), c.aim_at_b);
  }
}

// A pocket at the shore: two land tiles walled off by buildings from a wide
// land mass. A boat sent into it finds a crossing but never a tile to step
// onto.
std::vector<std::string> pocket_rows() {
  std::vector<std::string> rows(12, std::string(30, '.'));
  // Columns 0 to 4 are water; the rest is land.
  for (auto& r : rows) r.replace(0, 5, 5, '~');
  // Column 6 in rows 3 to 6, plus the tiles (5, 3) and (5, 6), are buildings. This closes the land
  // tiles (5, 4) and (5, 5) on every side but the water.
  for (int z = 3; z <= 6; ++z) rows[static_cast<std::size_t>(z)][6] = 'B';
  rows[3][5] = 'B';
  rows[6][5] = 'B';
  return rows;
}

TEST(Raft, ABoxedInLandingGivesUpOnTheFourthTry) {
  for (const bool explore : {false, true}) {
    SCOPED_TRACE(explore);
    Stepping s(pocket_rows());
    const auto boat = s.add(0, "raft", 2.5, 4.5);
    // raft_of is set by hand so that this plain raft counts as a citizen afloat and its move falls
    // under the crossing rules.
    s.w.g.um(boat).raft_of = intern("citizen");
    s.w.g.um(boat).order = move(5.5, 4.5, std::nullopt, explore);
    std::vector<std::string> said;
    // Runs until the move order is gone, capped at 400 ticks.
    for (int t = 0; t < 400 && std::holds_alternative<ok::Move>(s.u(boat).order.kind); ++t) {
      s.w.g.step();
      for (auto& n : s.notices()) said.push_back(n);
    }
    EXPECT_TRUE(std::holds_alternative<ok::Idle>(s.u(boat).order.kind));
    EXPECT_TRUE(s.u(boat).raft_of);
    // The failed landing is reported once as "Can't reach there." for a plain move, and silently
    // for an exploring one.
    EXPECT_EQ(said, explore ? std::vector<std::string>{} : std::vector<std::string>{"Can't reach there."});
  }
}

TEST(Raft, NoCrossingEndsTheOrder) {
  for (const bool explore : {false, true}) {
    SCOPED_TRACE(explore);
    Stepping s(channel_rows());
    // The target lies off the map, with no land near it.
    const auto boat = s.add(0, "raft", 14.5, 4.5);
    s.w.g.um(boat).raft_of = intern("spear");
    // z -20 lies off the map, twenty tiles past the top row.
    s.w.g.um(boat).order = move(14.5, -20, std::nullopt, explore);
    // cross_water returns true here, meaning it handled the order, even though the handling was to
    // end it.
    EXPECT_TRUE(raft::cross_water(s.w.g, boat));
    EXPECT_TRUE(std::holds_alternative<ok::Idle>(s.u(boat).order.kind));
    EXPECT_EQ(s.notices().size(), explore ? 0u : 1u);
  }
}

TEST(Raft, WhoCrossWaterHere) {
  Stepping s(channel_rows());
  const auto walker = s.add(0, "hoplite", 5.5, 5.5);
  const auto ship = s.add(0, "trireme", 12.5, 5.5);
  const auto boat = s.add(0, "raft", 13.5, 5.5);
  s.w.g.um(boat).raft_of = intern("spear");
  struct Case {
    const char* name;
    std::uint32_t unit;
    ents::Order order;
    bool handled;
  };
  // cross_water takes over an order in exactly two of these cases: a land unit with raft set to
  // true that is aimed at water, and a boat with raft_of set that is aimed at land.
  const std::vector<Case> cases = {
      {"a walk on land", walker, move(8.5, 5.5), false},
      {"a raft order onto land", walker, move(8.5, 5.5, true), false},
      {"a walk to water without raft", walker, move(12.5, 5.5), false},
      {"a raft order onto water", walker, move(12.5, 5.5, true), true},
      {"a ship with a raft order", ship, move(14.5, 5.5, true), false},
      {"a boat to open water", boat, move(15.5, 5.5), false},
      {"a boat to land", boat, move(24.5, 5.5), true},
      {"a boat not moving", boat, ents::Order(ok::Idle{}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same world serves every case. Each case only overwrites the unit's order before the
    // call.
    s.w.g.um(c.unit).order = c.order;
    EXPECT_EQ(raft::cross_water(s.w.g, c.unit), c.handled);
  }
}

TEST(Raft, GoesAshore) {
  Stepping s(channel_rows(), 3);
  s.w.set_relation(0, 1, 1);  // war
  s.w.set_relation(0, 2, 2);  // alliance
  const auto boat = s.add(0, "raft", 13.5, 5.5);
  // Every case reuses the one boat, relabelling its raft_of with the case's land line before
  // asking.
  const auto make_boat = [&](const char* line) {
    s.w.g.um(boat).raft_of = intern(line);
    return boat;
  };
  const auto fish = s.w.add_node(12, 2);
  // (12, 2) is in the channel, so this is a node on water.
  s.w.g.nm(fish).node_kind = data::map::terrain::NodeKind::fish;
  const auto metal = s.w.add_node(22, 2);
  const auto enemy_ship = s.add(1, "trireme", 15.5, 5.5);
  const auto enemy_soldier = s.add(1, "hoplite", 22.5, 5.5);
  const auto enemy_building = s.w.add_building(1, "barracks", 22, 7);
  const auto ally_platform = s.w.add_building(2, "barracks", 15, 8);
  s.w.g.bm(ally_platform).offshore = true;
  const auto own_ship = s.add(0, "trireme", 16.5, 5.5);
  struct Case {
    const char* name;
    const char* line;
    std::uint32_t target;
    bool want;
  };
  // A boat goes ashore for a land node, an enemy building or an enemy soldier. For an enemy ship
  // it does so only when it carries the bow line. It never goes ashore for the missing id 9999, a
  // fish node, an ally's offshore building or its own side's ship, nor when it carries the
  // merchant line.
  const std::vector<Case> cases = {
      {"nothing there", "spear", 9999, false},
      {"a fish node", "citizen", fish, false},
      {"a metal node on land", "citizen", metal, true},
      {"an ally's offshore building", "spear", ally_platform, false},
      {"an own ship", "spear", own_ship, false},
      {"an enemy building", "spear", enemy_building, true},
      {"an enemy soldier", "spear", enemy_soldier, true},
      {"an enemy ship, melee", "spear", enemy_ship, false},
      {"an enemy ship, archers", "bow", enemy_ship, true},
      {"anything, unarmed", "merchant", enemy_building, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(raft::goes_ashore(s.w.g, make_boat(c.line), c.target), c.want);
  }
}

TEST(Offshore, BoardingAndLeavingAPlatform) {
  Stepping s(channel_rows());
  // Placed at (13, 3), inside the channel columns, and flagged offshore.
  const auto platform = s.w.add_building(0, "barracks", 13, 3);
  s.w.g.bm(platform).offshore = true;
  const double px = s.w.g.b(platform).x, pz = s.w.g.b(platform).z;
  const auto boat = s.add(0, "raft", 12.5, 7.5);
  s.w.g.um(boat).raft_of = intern("citizen");
  // Boarding turns the boat back into its land type, houses it in the platform as a worker and
  // moves it to the platform's coordinates.
  raft::board_platform(s.w.g, boat, platform);
  EXPECT_EQ(s.u(boat).typ, "citizen");
  EXPECT_FALSE(s.u(boat).raft_of);
  EXPECT_EQ(s.u(boat).inside, platform);
  EXPECT_TRUE(s.u(boat).at_work);
  EXPECT_EQ(std::pair(s.u(boat).x, s.u(boat).z), std::pair(px, pz));

  // Released, the land worker is a boat on the water below the platform.
  raft::leave_platform(s.w.g, boat, platform);
  EXPECT_EQ(s.u(boat).typ, "raft");
  EXPECT_TRUE(s.w.g.nav.passable_at(core::sim::nav::Domain::sea, s.u(boat).x, s.u(boat).z));
  // The released unit is a boat again, on a sea-passable point with a z greater than the
  // platform's.
  EXPECT_GT(s.u(boat).z, pz);
  // A fishing boat is only moved.
  const auto fisher = s.add(0, "fishing_boat", 15.5, 1.5);
  // A native boat type keeps its type and is put on the same spot the released raft got.
  raft::leave_platform(s.w.g, fisher, platform);
  EXPECT_EQ(s.u(fisher).typ, "fishing_boat");
  EXPECT_EQ(std::pair(s.u(fisher).x, s.u(fisher).z), std::pair(s.u(boat).x, s.u(boat).z));
  // An unknown building id makes board_platform throw data::util::Fatal.
  EXPECT_THROW(raft::board_platform(s.w.g, fisher, 9999), data::util::Fatal);
}

TEST(Offshore, ExploringAcrossWater) {
  struct Case {
    const char* name;
    double x, z;
    std::size_t orders;  // current plus queued
  };
  const std::vector<Case> cases = {
      {"its own land", 7.5, 2.5, 1},
      {"the other land", 24.5, 2.5, 2},
      {"water", 13.5, 2.5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stepping s(channel_rows());
    const auto scout = s.add(0, "scout", 3.5, 3.5);
    // explore_toward reports success for all three targets when sent from a scout on the left
    // land.
    ASSERT_TRUE(raft::explore_toward(s.w.g, scout, c.x, c.z));
    const auto& u = s.u(scout);
    EXPECT_EQ(1 + u.queue.size(), c.orders);
    const auto& first = std::get<ok::Move>(u.order.kind);
    EXPECT_TRUE(first.explore.value_or(false));
    // The first move carries raft only when the target is across the channel or is the water
    // itself, not for a target on the scout's own land.
    EXPECT_EQ(first.raft.value_or(false), c.orders == 2 || c.x == 13.5);
    if (c.orders == 2) {
      // When two orders result, the first is a crossing move to a sea-passable point, and the
      // queued second ends at the target.
      EXPECT_TRUE(first.cross);
      EXPECT_TRUE(s.w.g.nav.passable_at(core::sim::nav::Domain::sea, first.x, first.z));
      const auto& second = std::get<ok::Move>(u.queue[0].kind);
      EXPECT_EQ(std::pair(second.x, second.z), std::pair(c.x, c.z));
    }
  }
  // Another land mass with no water within 10 of the target: no order.
  std::vector<std::string> far = channel_rows();
  // Appends twenty land columns to each row. The right land then runs from column 18 to 49, so x
  // 45.5 is about 28 tiles from water.
  for (auto& r : far) r += std::string(20, '.');
  Stepping s(far);
  const auto scout = s.add(0, "scout", 3.5, 3.5);
  const auto before = s.u(scout).order;
  EXPECT_FALSE(raft::explore_toward(s.w.g, scout, 45.5, 2.5));
  // A failed call leaves the current order exactly as it was.
  EXPECT_EQ(s.u(scout).order, before);
  // A boat sent to water of another sea gets no order either.
  const auto boat = s.add(0, "scout_boat", 13.5, 3.5);
  s.w.g.um(boat).raft_of = intern("scout");
  s.w.g.nav.set_building(9000, 10, 5, 8, false, true);  // a wall across the channel
  // With the wall in place, the water at z 8.5 is not reached from the boat's side at z 3.5, while
  // (15.5, 1.5) is on its side.
  EXPECT_FALSE(raft::explore_toward(s.w.g, boat, 13.5, 8.5));
  EXPECT_TRUE(raft::explore_toward(s.w.g, boat, 15.5, 1.5));
}

}  // namespace

}  // namespace raft_test
