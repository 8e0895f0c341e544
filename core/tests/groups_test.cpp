// Group naming and numbering, and the once-a-second group upkeep: empty
// groups dropped, lost posts cleared with one notice, guarding members
// engaging, chasing within the leash and walking back to their posts.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/groups.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace groups_test {

namespace {

namespace groups = core::sim::groups;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
namespace ok = core::sim::entities::order_kind;
using game_fixture::World;
using match_fixture::notice_texts;

// Builds a definition list by repeating each type's definition as many times as its count, in the
// order given: {{"galley", 3}, {"tank", 2}} gives five entries with the three galleys first. A
// count of zero adds nothing, so defs({}) is empty.
groups::UnitDefs defs(std::initializer_list<std::pair<std::string_view, int>> counts) {
  groups::UnitDefs out;
  for (const auto& [type, n] : counts) {
    for (int i = 0; i < n; ++i) out.push_back(&core::defs::unit_def(type));
  }
  return out;
}

// The expected texts take "th" whenever the last two digits are 11 to 13, as in 111th, 112th,
// 113th and 1013th. Otherwise the suffix follows the last digit, as in 101st and 102nd, and zero
// takes "th". Numbers are passed as doubles.
TEST(GroupNames, Ordinals) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1, "1st"},     {2, "2nd"},     {3, "3rd"},   {4, "4th"},      {11, "11th"},   {12, "12th"},
      {13, "13th"},   {21, "21st"},   {22, "22nd"}, {101, "101st"},  {102, "102nd"}, {111, "111th"},
      {112, "112th"}, {113, "113th"}, {0, "0th"},   {1013, "1013th"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(groups::ordinal(n), text) << n;
}

TEST(GroupNames, ArmsAndEchelons) {
  using A = groups::Arm;
  struct ArmCase {
    const char* what;
    groups::UnitDefs list;
    A arm;
  };
  // Civilians and aircraft do not count toward an arm: two cannons with five citizens still make
  // Artillery, and a list of nothing but civilians and aircraft falls back to Infantry. A single
  // arm needs a strict majority: 3 warships of 5 make Naval, while 2 of 4, and 5 infantry of 10,
  // make Mixed.
  const std::vector<ArmCase> arms = {
      {"only civilians and aircraft", defs({{"citizen", 3}, {"fighter", 2}}), A::Infantry},
      {"3 warships and 2 tanks", defs({{"galley", 3}, {"tank", 2}}), A::Naval},
      {"2 warships and 2 tanks", defs({{"galley", 2}, {"tank", 2}}), A::Mixed},
      {"7 infantry and 3 cavalry", defs({{"hoplite", 5}, {"archer", 2}, {"light_cavalry", 3}}), A::Infantry},
      {"5 infantry, 4 cavalry, 1 cannon", defs({{"musketeer", 5}, {"hussar", 4}, {"cannon", 1}}), A::Mixed},
      {"civilians do not dilute", defs({{"cannon", 2}, {"citizen", 5}}), A::Artillery},
  };
  for (const auto& c : arms) EXPECT_EQ(groups::group_arm(c.list), c.arm) << c.what;

  struct NameCase {
    groups::UnitDefs list;
    std::int64_t n;
    std::string name;
  };
  // The count is passed apart from the list and picks the step. For infantry, 4 is a Squad, 5 a
  // Platoon, 12 a Company, 199 still a Brigade and 200 a Division. Cavalry turns from Troop to
  // Squadron between 5 and 6. An empty list with count 0 is a Squad, and 240 members split evenly
  // between warships and tanks make an Army.
  const std::vector<NameCase> names = {
      {defs({{"hoplite", 4}}), 4, "Squad"},
      {defs({{"hoplite", 5}}), 5, "Platoon"},
      {defs({{"hoplite", 12}}), 12, "Company"},
      {defs({{"hoplite", 199}}), 199, "Brigade"},
      {defs({{"hoplite", 200}}), 200, "Division"},
      {defs({}), 0, "Squad"},
      {defs({{"light_cavalry", 5}}), 5, "Cavalry Troop"},
      {defs({{"light_cavalry", 6}}), 6, "Cavalry Squadron"},
      {defs({{"light_cavalry", 25}}), 25, "Cavalry Regiment"},
      {defs({{"cannon", 5}}), 5, "Artillery Battery"},
      {defs({{"cannon", 6}}), 6, "Artillery Battalion"},
      {defs({{"tank", 30}}), 30, "Armoured Regiment"},
      {defs({{"galley", 4}}), 4, "Flotilla"},
      {defs({{"galley", 12}}), 12, "Task Force"},
      {defs({{"galley", 120}, {"tank", 120}}), 240, "Army"},
  };
  for (const auto& c : names) EXPECT_EQ(groups::formation(c.list, c.n), c.name) << c.name;
  // A full name is the ordinal followed by the formation, here "3rd" and "Cavalry Troop".
  EXPECT_EQ(groups::group_name(defs({{"light_cavalry", 3}}), 3, 3), "3rd Cavalry Troop");

  // Each arm has its steps in ascending order, the first from one member.
  ASSERT_EQ(groups::ECHELONS().size(), 6u);
  for (const auto& [arm, e] : groups::ECHELONS()) {
    EXPECT_EQ(e.steps.front().first, 1);
    for (std::size_t i = 1; i < e.steps.size(); ++i) EXPECT_LT(e.steps[i - 1].first, e.steps[i].first);
  }
}

TEST(GroupNames, NumberedAnewWithinEachEchelon) {
  const auto companies = defs({{"hoplite", 12}});
  const auto squad = defs({{"hoplite", 3}});
  // Each entry gives a group id, the group's own number and its members. Groups of one formation
  // are numbered afresh from 1st by ascending own number, so group 8 (numbered 2) comes before
  // group 7 (numbered 4), and the Squad starts again at 1st. The walk below relies on the two
  // Companies being listed before the Squad.
  const auto named = groups::names_by_formation({{7, 4, companies}, {8, 2, companies}, {9, 1, squad}});
  ASSERT_EQ(named.size(), 3u);
  auto it = named.begin();
  EXPECT_EQ(it->first, 8u);
  EXPECT_EQ(it->second, "1st Company");
  ++it;
  EXPECT_EQ(it->first, 7u);
  EXPECT_EQ(it->second, "2nd Company");
  ++it;
  EXPECT_EQ(it->first, 9u);
  EXPECT_EQ(it->second, "1st Squad");
  // A lone group takes 1st whatever its own number, here 9.
  EXPECT_EQ(groups::names_by_formation({{3, 9, squad}}).at(3u), "1st Squad");
}

// The wanted number is the smallest positive whole number that none of player 0's groups holds:
// {1, 3} gives 2, and {2} gives 1. Each case also adds a group of player 1 holding exactly that
// number, and it must not count.
TEST(GroupNames, FreeNumberIsTheSmallestUnusedOfThePlayer) {
  struct Case {
    std::vector<double> own;
    double want;
  };
  const std::vector<Case> cases = {{{}, 1}, {{1}, 2}, {{2}, 1}, {{1, 2, 3}, 4}, {{1, 3}, 2}};
  for (const auto& c : cases) {
    World w({"...."}, 2);
    std::uint32_t id = 1;
    for (const double n : c.own) {
      w.g.groups.insert({id, ents::Group{.id = id, .owner = 0, .num = n}});
      ++id;
    }
    w.g.groups.insert({id, ents::Group{.id = id, .owner = 1, .num = c.want}});  // another player's
    EXPECT_EQ(groups::free_number(w.g, 0), c.want);
  }
}

// ---------------------------------------------------------------- upkeep

// Player 0 guards a barracks of player 1; player 2 is at war with player 0.
const std::string& open_row() {
  // A function-local static keeps the 64-cell row alive for the string views the fixture's map is
  // built from.
  static const std::string row(64, '.');
  return row;
}

// Group 5, numbered 5, guards player 1's barracks at (30, 30). Its hoplites stand in a row at z =
// 20.5 and x = 20.5, 21.5 and so on, each recorded as its own post, so every member starts exactly
// on its post. Relation 2 makes player 1 an ally and relation 1 makes player 2 an enemy.
struct Guarding {
  World w{std::vector<std::string_view>(64, open_row()), 3};
  std::uint32_t barracks = 0;
  std::vector<std::uint32_t> members;
  std::uint32_t group = 5;

  explicit Guarding(int size = 12, bool tactics = false) {
    w.g.settings.tactics = tactics;
    w.set_relation(0, 1, 2);
    w.set_relation(0, 2, 1);
    barracks = w.add_building(1, "barracks", 30, 30);
    ents::Group g{.id = group, .owner = 0, .num = 5, .guard = barracks};
    for (int i = 0; i < size; ++i) {
      const double x = 20.5 + i, z = 20.5;
      const auto u = w.add_unit(0, "hoplite", x, z);
      w.g.um(u).group = group;
      g.posts.insert({u, ents::Post{x, z}});
      members.push_back(u);
    }
    w.g.groups.insert({group, g});
  }
  const ents::Building& b() const { return w.g.b(barracks); }
  // Rebuilds the unit index from living units that are not inside anything. periodic refreshes it
  // before each upkeep pass because the tests place and move units by writing their fields
  // directly.
  void hash() {
    w.g.unit_hash.clear();
    for (const auto id : w.g.units) {
      const auto& u = w.g.u(id);
      if (u.alive && u.inside == 0) w.g.unit_hash.insert(id, u.x, u.z);
    }
  }
  void periodic() {
    hash();
    groups::groups_periodic(w.g);
  }
};

// Group 9, numbered 3, has twelve hoplites, so it is a second Company of player 0. With tactics
// off, the notice uses group 5's own number (5th). With tactics on, groups are numbered within the
// echelon, and group 9's lower number puts group 5 second.
TEST(GroupUpkeep, ALostPostIsClearedWithOneNotice) {
  struct Case {
    const char* what;
    bool tactics;
    bool destroy;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"alliance ended, named by its own number", false, false,
       "The 5th Company has lost the post it was guarding."},
      {"alliance ended, numbered within its echelon", true, false,
       "The 2nd Company has lost the post it was guarding."},
      {"building destroyed", false, true, "The 5th Company has lost the post it was guarding."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Guarding f(12, c.tactics);
    // Another company of the owner with a lower number.
    const auto a = f.w.add_unit(0, "hoplite", 50.5, 50.5);
    f.w.g.um(a).group = 9;
    f.w.g.groups.insert({9, ents::Group{.id = 9, .owner = 0, .num = 3}});
    for (int i = 0; i < 11; ++i) f.w.g.um(f.w.add_unit(0, "hoplite", 50.5, 51.5 + i)).group = 9;

    f.periodic();  // an ally's building: the post holds
    EXPECT_EQ(f.w.g.groups.at(f.group).guard, f.barracks);
    EXPECT_TRUE(notice_texts(f.w).empty());

    // The post is lost either because the building dies or because the relation to player 1 drops
    // to 0.
    if (c.destroy) {
      f.w.g.bm(f.barracks).alive = false;
    } else {
      f.w.set_relation(0, 1, 0);
    }
    const double version = f.w.g.players[0].groups_version;
    f.periodic();
    const ents::Group& g = f.w.g.groups.at(f.group);
    EXPECT_EQ(g.guard, 0u);
    EXPECT_TRUE(g.posts.empty());
    EXPECT_EQ(f.w.g.players[0].groups_version, version + 1);
    EXPECT_EQ(notice_texts(f.w), std::vector<std::string>{c.notice});

    // Events are cleared first, so only this pass's notices are read. Ten ticks on, the pass finds
    // no guard left to lose, so it neither notifies again nor raises the version.
    f.w.g.events.clear();
    f.w.g.tick += 10;
    f.periodic();
    EXPECT_TRUE(notice_texts(f.w).empty());
    EXPECT_EQ(f.w.g.players[0].groups_version, version + 1);
  }
}

// Group 6 never had a member, and group 5 loses both of its members; both groups are dropped,
// leaving group 7 with its one living hoplite. Player 0's groups version goes from 0 to 2.
TEST(GroupUpkeep, AGroupWithoutLivingMembersGoesSilently) {
  Guarding f(2);
  f.w.g.groups.insert({6, ents::Group{.id = 6, .owner = 0, .num = 1}});  // never had members
  f.w.g.groups.insert({7, ents::Group{.id = 7, .owner = 0, .num = 2}});
  f.w.g.um(f.w.add_unit(0, "hoplite", 40.5, 40.5)).group = 7;
  for (const auto m : f.members) f.w.g.um(m).alive = false;
  f.w.set_relation(0, 1, 0);  // its post is lost too: still no notice
  f.periodic();
  ASSERT_EQ(f.w.g.groups.size(), 1u);
  EXPECT_EQ(f.w.g.groups.begin()->first, 7u);
  EXPECT_EQ(f.w.g.players[0].groups_version, 2);
  EXPECT_TRUE(notice_texts(f.w).empty());
}

TEST(GroupUpkeep, GuardDuty) {
  enum class Foe { none, near, inside, ship, fled };
  enum class Want { stay, attack, back, keep };
  struct Case {
    const char* what;
    double off_post;  // the member's distance from its post
    bool attacking;   // already attacking the foe
    Foe foe;
    double foe_dist;  // from the building's centre
    Want want;
  };
  // A building of size 10: guard radius 15, leash 17.
  const std::vector<Case> cases = {
      {"idle at its post, nobody near", 0, false, Foe::none, 0, Want::stay},
      {"idle 1.4 from its post", 1.4, false, Foe::none, 0, Want::stay},
      {"idle 1.6 from its post", 1.6, false, Foe::none, 0, Want::back},
      {"an enemy within the radius", 0, false, Foe::near, 14, Want::attack},
      {"an enemy inside a building", 0, false, Foe::inside, 8, Want::stay},
      {"a ship a spearman cannot hit, idle away", 3, false, Foe::ship, 8, Want::back},
      {"chasing to 16.5", 0, true, Foe::fled, 16.5, Want::keep},
      {"chasing to 17.5", 0, true, Foe::fled, 17.5, Want::back},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Guarding f(1);
    auto& bld = f.w.g.bm(f.barracks);
    bld.size = 10;
    const double bx = bld.x, bz = bld.z;
    const std::uint32_t m = f.members[0];
    // The post lies 7 west of the building's centre, inside the radius, and the member is put
    // off_post further west along x.
    const ents::Post post{bx - 7, bz};
    f.w.g.groups.at(f.group).posts[m] = post;
    f.w.g.groups.at(f.group).face = -1.5;
    f.w.g.um(m).x = post.x - c.off_post;
    f.w.g.um(m).z = post.z;
    std::uint32_t foe = 0;
    if (c.foe != Foe::none) {
      // The foe stands due north of the centre, so its distance from the centre is foe_dist
      // itself. A foe marked inside the barracks is left out of the unit index by hash().
      foe = f.w.add_unit(2, c.foe == Foe::ship ? "galley" : "hoplite", bx, bz + c.foe_dist);
      if (c.foe == Foe::inside) f.w.g.um(foe).inside = f.barracks;
    }
    if (c.attacking) {
      // Giving the attack before the pass lets keep compare against a chase already running.
      core::sim::behavior::set_order(f.w.g, m, ents::Order(ok::Attack{.target = foe}), false);
    }
    // An order id that is unchanged after the pass means no new order was given.
    const auto before = f.w.g.u(m).order;
    f.periodic();
    const ents::Order& o = f.w.g.u(m).order;
    switch (c.want) {
      case Want::stay:
      case Want::keep:
        EXPECT_EQ(o.oid, before.oid);
        break;
      case Want::attack: {
        const auto* a = std::get_if<ok::Attack>(&o.kind);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->target, foe);
        // An engagement is flagged automatic and carries the post's coordinates as ox and oz.
        EXPECT_EQ(a->auto_, true);
        EXPECT_EQ(a->ox, post.x);
        EXPECT_EQ(a->oz, post.z);
        break;
      }
      case Want::back: {
        const auto* mv = std::get_if<ok::Move>(&o.kind);
        ASSERT_NE(mv, nullptr);
        EXPECT_EQ(mv->x, post.x);
        EXPECT_EQ(mv->z, post.z);
        EXPECT_EQ(mv->face, -1.5);
        EXPECT_FALSE(mv->fid.has_value());
        break;
      }
    }
    // Guard duty leaves the group's guard and the player's groups version untouched in every case.
    EXPECT_EQ(f.w.g.groups.at(f.group).guard, f.barracks);
    EXPECT_EQ(f.w.g.players[0].groups_version, 0);
  }
}

TEST(GroupMembership, LeavingKeepsTheGroupUntilPruned) {
  Guarding f(3);
  f.w.g.um(f.members[2]).alive = false;
  // Only living members are listed, here in the order they were added.
  const auto listed = groups::members_by_group(f.w.g);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.at(f.group), (std::vector<std::uint32_t>{f.members[0], f.members[1]}));

  // Two members leaving take the version from 0 to 2, yet the group stays until prune_groups drops
  // it for having no living member, which takes the version to 3. Passing a building id to
  // leave_groups throws Fatal.
  groups::leave_groups(f.w.g, std::vector<std::uint32_t>{f.members[1], f.members[0]});
  EXPECT_EQ(f.w.g.players[0].groups_version, 2);
  ASSERT_TRUE(f.w.g.groups.contains(f.group));
  // The dead member's post stays; the others' are gone, order kept.
  EXPECT_EQ(f.w.g.groups.at(f.group).posts.size(), 1u);
  groups::prune_groups(f.w.g);
  EXPECT_FALSE(f.w.g.groups.contains(f.group));
  EXPECT_EQ(f.w.g.players[0].groups_version, 3);

  EXPECT_THROW(groups::leave_groups(f.w.g, std::vector<std::uint32_t>{f.barracks}), data::util::Fatal);
}

TEST(GroupMembership, OrderingOneMemberRelievesTheWholeGroup) {
  Guarding f(3);
  // Relieving two of the three members clears the whole group's guard and posts with a single
  // version bump. The third member stays in the group.
  groups::relieve_guards(f.w.g, std::vector<std::uint32_t>{f.members[1], f.members[2]});
  EXPECT_EQ(f.w.g.groups.at(f.group).guard, 0u);
  EXPECT_TRUE(f.w.g.groups.at(f.group).posts.empty());
  EXPECT_EQ(f.w.g.players[0].groups_version, 1);
  EXPECT_EQ(f.w.g.u(f.members[0]).group, f.group);
}

}  // namespace

}  // namespace groups_test
