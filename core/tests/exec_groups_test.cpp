// The group, ungroup and guard commands through the executor: which units
// form groups, regrouping and dissolving, and where guarding groups take
// their posts around a building.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/util/js.hpp"

namespace exec_groups_test {

namespace {

namespace exec = core::sim::exec;
namespace cmd = core::sim::commands::cmd;
namespace ok = core::sim::entities::order_kind;
namespace types = data::data::types;
using core::sim::commands::Command;
using game_fixture::World;
using Ids = std::vector<std::uint32_t>;

// 64 x 64: land in columns 0-39, water beyond.
std::vector<std::string> shore_rows() {
  // Every row starts as 64 land cells; the next line turns columns 40 to 63 into water.
  std::vector<std::string> rows(64, std::string(64, '.'));
  // Overwrites the 24 characters from column 40 to the end of the row, so 40 + 24 = 64 and nothing
  // is left over.
  for (auto& r : rows) r.replace(40, 24, 24, '~');
  return rows;
}

// A fresh two-player world on the shore map, built again for each case; every command is issued as
// player 0.
struct Fixture {
  std::vector<std::string> rows = shore_rows();
  // Members are initialized in declaration order, so rows must stay declared above w: the views
  // handed to World point into those strings.
  World w{std::vector<std::string_view>(rows.begin(), rows.end()), 2};

  Fixture() { w.add_fog_grids(); }
  void run(Command c) { exec::exec_command(w.g, 0, c); }
  // Places n units of one type in a column one cell apart, the i-th at z + i; for example, three
  // at z = 10.5 stand at 10.5, 11.5 and 12.5.
  Ids units(std::string_view type, int n, double x, double z) {
    Ids out;
    for (int i = 0; i < n; ++i) out.push_back(w.add_unit(0, type, x, z + i));
    return out;
  }
  std::uint32_t group_of(std::uint32_t u) const { return w.g.u(u).group; }
  // The tests compare this before and after a command to count how many times player 0's groups
  // changed.
  double version() const { return w.g.players[0].groups_version; }
  // Ids in the order the groups container iterates; the tests compare the result with ascending
  // lists.
  std::vector<std::uint32_t> group_ids() const {
    std::vector<std::uint32_t> out;
    for (const auto& [id, g] : w.g.groups) out.push_back(id);
    return out;
  }
};

// Concatenates the parts in the order given, keeping duplicates.
Ids join(std::initializer_list<Ids> parts) {
  Ids out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(GroupCommand, LandAndSeaFormSeparateGroups) {
  Fixture f;
  const Ids foot = f.units("hoplite", 3, 10.5, 10.5);
  const Ids ships = f.units("galley", 2, 50.5, 10.5);
  const Ids left_out = {f.w.add_unit(0, "scout", 12.5, 12.5), f.w.add_unit(0, "citizen", 12.5, 13.5),
                        f.w.add_unit(0, "fighter", 12.5, 14.5), f.w.add_unit(0, "v2_rocket", 12.5, 15.5)};
  const auto theirs = f.w.add_unit(1, "hoplite", 14.5, 14.5);
  // The list puts the left-out units and ships ahead of the foot, yet the foot get group 1, so ids
  // do not follow list order; player 1's hoplite and the listed unit types are left ungrouped.
  f.run(cmd::Group{.ids = join({left_out, ships, foot, {theirs}})});

  ASSERT_EQ(f.group_ids(), (std::vector<std::uint32_t>{1, 2}));
  for (const auto u : foot) EXPECT_EQ(f.group_of(u), 1u);
  for (const auto u : ships) EXPECT_EQ(f.group_of(u), 2u);
  for (const auto u : left_out) EXPECT_EQ(f.group_of(u), 0u);
  EXPECT_EQ(f.group_of(theirs), 0u);
  EXPECT_EQ(f.w.g.groups.at(1u).num, 1);
  EXPECT_EQ(f.w.g.groups.at(2u).num, 2);
  EXPECT_EQ(f.w.g.groups.at(2u).owner, 0);
  EXPECT_EQ(f.w.g.next_group_id, 3u);
  // Two groups formed and the version stands at 2.
  EXPECT_EQ(f.version(), 2);

  // One of each kind is no group at all.
  Fixture g;
  // A single land unit and a single sea unit each stay ungrouped, so no id is used and the version
  // does not move.
  g.run(cmd::Group{.ids = {g.w.add_unit(0, "hoplite", 5.5, 5.5), g.w.add_unit(0, "galley", 50.5, 5.5)}});
  EXPECT_TRUE(g.w.g.groups.empty());
  EXPECT_EQ(g.w.g.next_group_id, 1u);
  EXPECT_EQ(g.version(), 0);
}

TEST(GroupCommand, RegroupingDropsEmptiedGroupsAndFreesTheirNumbers) {
  Fixture f;
  const Ids a = f.units("hoplite", 2, 10.5, 10.5);
  const Ids b = f.units("archer", 2, 20.5, 10.5);
  f.run(cmd::Group{.ids = a});
  f.run(cmd::Group{.ids = b});
  // Takes both of a's units and one of b's, leaving group 1 with no members.
  f.run(cmd::Group{.ids = {a[0], a[1], b[0]}});

  // Group 1 lost every member and went; its number 1 went to group 3.
  ASSERT_EQ(f.group_ids(), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(f.w.g.groups.at(3u).num, 1);
  EXPECT_EQ(f.group_of(b[0]), 3u);
  EXPECT_EQ(f.group_of(b[1]), 2u);

  // Ungrouping through one member ends its whole group.
  const double v = f.version();
  f.run(cmd::Ungroup{.ids = {b[0]}});
  EXPECT_EQ(f.group_ids(), (std::vector<std::uint32_t>{2}));
  for (const auto u : a) EXPECT_EQ(f.group_of(u), 0u);
  // Dissolving one whole group raises the version by exactly one.
  EXPECT_EQ(f.version(), v + 1);

  const Ids loose = f.units("hoplite", 2, 30.5, 30.5);
  // Units in no group: nothing changes, including the version.
  f.run(cmd::Ungroup{.ids = loose});
  EXPECT_EQ(f.version(), v + 1);
  EXPECT_EQ(f.group_ids(), (std::vector<std::uint32_t>{2}));
}

// The distance of the point from (bx, bz) along the unit direction (ux, uz).
double along(const core::sim::entities::Post& p, double bx, double bz, double ux, double uz) {
  // A dot product; for example, a post at (bx - 5, bz) along (-1, 0) gives 5.
  return (p.x - bx) * ux + (p.z - bz) * uz;
}

TEST(GuardCommand, GroupsFaceAwayOnTheirOwnSides) {
  Fixture f;
  const auto barracks = f.w.add_building(0, "barracks", 18, 30);
  const auto& b = f.w.g.b(barracks);
  // r0 is half the building's size plus 1.5: the expected distance of the nearest post from the
  // centre along the group's side.
  const double bx = b.x, bz = b.z, r0 = b.size * 0.5 + 1.5;
  const Ids west = f.units("hoplite", 6, bx - 12, bz - 2.5);
  const Ids east = f.units("archer", 4, bx + 10, bz - 1.5);
  f.run(cmd::Group{.ids = west});
  f.run(cmd::Group{.ids = east});
  const double v = f.version();
  f.run(cmd::Guard{.ids = join({east, west}), .target = barracks});

  struct Side {
    std::uint32_t group;
    const Ids& members;
    double ux;
  };
  // The west group is expected to face -x and the east one +x, which gives faces of -atan2(1, 0)
  // and +atan2(1, 0).
  for (const Side s : {Side{1, west, -1}, Side{2, east, 1}}) {
    SCOPED_TRACE(s.group);
    const auto& g = f.w.g.groups.at(s.group);
    EXPECT_EQ(g.guard, barracks);
    EXPECT_NEAR(g.face, s.ux * data::util::js::atan2(1, 0), 1e-12);
    ASSERT_EQ(g.posts.size(), s.members.size());
    double nearest = 1e9;
    for (const auto u : s.members) {
      const auto& post = g.posts.at(u);
      nearest = std::min(nearest, along(post, bx, bz, s.ux, 0));
      // Every member is on its way, facing the group's way.
      const auto* mv = std::get_if<ok::Move>(&f.w.g.u(u).order.kind);
      ASSERT_NE(mv, nullptr);
      EXPECT_EQ(mv->face, g.face);
    }
    // The rearmost rank stands just clear of the walls.
    EXPECT_NEAR(nearest, r0, 1e-9);
  }
  // Guarding raised the version by two, with both groups given posts.
  EXPECT_EQ(f.version(), v + 2);

  // Ordering one member elsewhere relieves its whole group.
  f.run(cmd::Stop{.ids = {west[0]}});
  EXPECT_EQ(f.w.g.groups.at(1u).guard, 0u);
  EXPECT_TRUE(f.w.g.groups.at(1u).posts.empty());
  EXPECT_EQ(f.w.g.groups.at(2u).guard, barracks);
}

TEST(GuardCommand, OnlyOwnOrAlliedLivingBuildings) {
  struct Case {
    const char* what;
    std::int32_t owner;
    std::uint8_t relation;
    bool alive;
    bool guards;
  };
  const std::vector<Case> cases = {
      {"own", 0, 0, true, true},      {"ally's", 1, 2, true, true},           {"neutral", 1, 0, true, false},
      {"enemy's", 1, 1, true, false}, {"own, destroyed", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.w.set_relation(0, 1, c.relation);
    const auto target = f.w.add_building(c.owner, "barracks", 18, 30);
    f.w.g.bm(target).alive = c.alive;
    const Ids men = f.units("hoplite", 2, 10.5, 10.5);
    f.run(cmd::Group{.ids = men});
    // The order id is noted so the check below can tell whether Guard issued new orders: it
    // changes only when guarding is accepted.
    const auto oid = f.w.g.u(men[0]).order.oid;
    f.run(cmd::Guard{.ids = men, .target = target});
    EXPECT_EQ(f.w.g.groups.at(1u).guard, c.guards ? target : 0u);
    EXPECT_EQ(f.w.g.u(men[0]).order.oid != oid, c.guards);
  }
}

TEST(GuardCommand, PostsOnWaterMoveAshore) {
  Fixture f;
  // A barracks by the shore; the group stands between it and the water.
  const auto barracks = f.w.add_building(0, "barracks", 36, 30);
  const auto& b = f.w.g.b(barracks);
  // Eight hoplites on column 39, the last land column, starting 3.5 before the building's z.
  const Ids men = f.units("hoplite", 8, 39.5, b.z - 3.5);
  f.run(cmd::Group{.ids = men});
  f.run(cmd::Guard{.ids = men, .target = barracks});
  const auto& g = f.w.g.groups.at(1u);
  ASSERT_EQ(g.posts.size(), men.size());
  for (const auto& [u, post] : g.posts) {
    // Every post must be passable for land units, so no post is left on the water.
    EXPECT_TRUE(f.w.g.nav.passable_at(types::Domain::land, post.x, post.z)) << post.x << "," << post.z;
  }
  // The group faces the water: its whole layout fell beyond the shore line.
  EXPECT_NEAR(g.face, data::util::js::atan2(1, 0), 1e-12);
}

}  // namespace

}  // namespace exec_groups_test
