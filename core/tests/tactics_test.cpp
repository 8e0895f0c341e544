// Line tactics: the drill of each unit type, volley timing, close order,
// company keys, and battle lines (forming, turning, advancing, holding,
// releasing soldiers, and members keeping their places on the march).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/tactics.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace tactics_test {

namespace {

namespace tactics = core::sim::tactics;
namespace ents = core::sim::entities;
namespace types = data::data::types;
namespace ok = core::sim::entities::order_kind;
namespace js = data::util::js;
using game_fixture::World;
using tactics::Drill;

const std::vector<std::string_view> OPEN(40, "........................................");

// ---------------------------------------------------------------- drill

TEST(Drill, FollowsTheUnitLineModelAgeAndRange) {
  using C = types::UnitClass;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* line;
    const char* model;
    double age;
    double range;
    C cls;
    Drill drill;
  };
  // clang-format off
  const Case cases[] = {
      {"bow", "bow", 1, 6, C::rangedInf, {.max_ranks = 2, .volley_fire = true}},
      {"bow", "musket", 5, 6, C::rangedInf, {}},
      {"mgun", "mgun", 6, 5.5, C::gunInf, {.machine_gun = true}},
      {"rifle", "musket", 4, 5, C::gunInf,
       {.volley_factor = 2, .range_factor = 0.6, .max_ranks = 3, .volley_fire = true}},
      {"rifle", "musket", 4.5, 5, C::gunInf,
       {.volley_factor = 2, .range_factor = 0.5, .bayonet_after = 3, .max_ranks = 3, .volley_fire = true,
        .fixes_bayonets = true}},
      {"rifle", "musket", 5, 5, C::gunInf,
       {.volley_factor = 2, .range_factor = 0.5, .bayonet_after = 3, .max_ranks = 3, .volley_fire = true,
        .fixes_bayonets = true}},
      {"rifle", "rifle", 6, 6, C::gunInf,
       {.range_factor = 0.85, .bayonet_after = 4, .max_ranks = 2, .volley_fire = true, .fixes_bayonets = true}},
      {"rifle", "rifle", 7, 6, C::gunInf, {}},
      {"rifle", "musket", nan, 5, C::gunInf, {}},
      {"spear", "spear", 3, 1, C::heavyInf, {.close_order_bonus = 0.15, .max_ranks = 4, .pike = true}},
      {"spear", "legion", 4, 1, C::heavyInf, {.close_order_bonus = 0.1, .max_ranks = 3}},
      {"spear", "spear", 5, 1, C::heavyInf, {}},
      {"lightCav", "chariot", 1, 1, C::lightCav, {.charge_factor = 1.6}},
      {"heavyCav", "elephant", 2, 1.5, C::heavyCav, {.charge_factor = 2.0}},
      {"heavyCav", "knight", 3, 1, C::heavyCav, {.charge_factor = 1.8}},
      {"heavyCav", "cataphract", 3, 1, C::lightCav, {.charge_factor = 1.5}},
      {"lightCav", "horse", 2, 1, C::lightCav, {.charge_factor = 1.5}},
      {"lightCav", "dragoon", 5, 2, C::lightCav, {}},
      {"tank", "tank", 7, 6, C::armor, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    types::UnitDef def;
    def.line = c.line;
    def.model = c.model;
    def.age = c.age;
    def.range = c.range;
    def.cls = c.cls;
    EXPECT_EQ(tactics::drill(def), c.drill) << c.line << " " << c.model << " age " << c.age;
  }
  // The compiled-in types reach these rows.
  EXPECT_TRUE(tactics::drill(core::defs::unit_def("pikeman")).pike);
  EXPECT_TRUE(tactics::drill(core::defs::unit_def("musketeer")).fixes_bayonets);
}

TEST(Volleys, PeriodIsTheRoundedIntervalInTicksAtLeastOne) {
  struct Case {
    double rate;
    double factor;
    std::int64_t ticks;
  };
  const Case cases[] = {
      {1.5, 2, 30},
      {0.04, 2, 1},  // 0.8 rounds to 1
      {0.02, 1, 1},  // 0.2 rounds to 0, raised to 1
      {0.25, 1, 3},  // 2.5 rounds up
      {0.7, 1, 7},
      {1e300, 1, std::numeric_limits<std::int64_t>::max()},
      {std::numeric_limits<double>::quiet_NaN(), 1, 1},  // never a period of 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tactics::volley_ticks({.volley_factor = c.factor}, c.rate), c.ticks) << c.rate;
  }
}

// A company key is a polynomial hash of the type id's bytes, the owner and
// the group, kept below 1000003.
TEST(Company, KeyOfTypeOwnerAndGroup) {
  World w{OPEN, 3};
  struct Case {
    const char* type;
    std::int32_t owner;
    std::uint32_t group;
    std::int64_t key;
  };
  const Case cases[] = {
      {"hoplite", 0, 0, 687572},
      {"hoplite", 2, 5, 687639},
      {"arquebusier", 0, 885205, 7},
  };
  for (const Case& c : cases) {
    const std::uint32_t id = w.add_unit(c.owner, c.type, 5.5, 5.5);
    w.g.um(id).group = c.group;
    EXPECT_EQ(tactics::company(w.g, id), c.key) << c.type << " " << c.owner << " " << c.group;
  }
  ents::Unit nameless;
  EXPECT_EQ(tactics::company(nameless), 16554);  // 17, then owner 0 and group 0
}

TEST(Volleys, ACompanyFiresWhenTickPlusKeyIsAMultipleOfThePeriod) {
  World w{OPEN, 2};
  const std::uint32_t a = w.add_unit(0, "arquebusier", 5.5, 5.5);
  const std::uint32_t b = w.add_unit(0, "arquebusier", 6.5, 5.5);
  const std::uint32_t other = w.add_unit(0, "arquebusier", 7.5, 5.5);
  w.g.um(a).group = w.g.um(b).group = 885205;  // company key 7
  w.g.um(other).group = 885206;                // key 8
  const Drill d{.volley_factor = 1};           // 0.7 s: every 7 ticks
  const auto fires = [&](std::uint32_t u, double tick) {
    w.g.tick = tick;
    return tactics::volley_now(w.g, u, d, 0.7);
  };
  EXPECT_TRUE(fires(a, 0));
  EXPECT_TRUE(fires(b, 0));
  EXPECT_FALSE(fires(a, 1));
  EXPECT_TRUE(fires(a, 7));
  EXPECT_FALSE(fires(other, 0));
  EXPECT_TRUE(fires(other, 6));  // 6 + 8
  // The tick counts truncated.
  EXPECT_FALSE(fires(a, 6.9999));
  EXPECT_TRUE(fires(a, 7.9));
}

// ---------------------------------------------------------------- close order

TEST(CloseOrder, APikemanNeedsTwoOfItsOwnersHeavyInfantryBeside) {
  static const types::UnitDef OLD_SPEAR = [] {
    types::UnitDef d = core::defs::unit_def("pikeman");
    d.age = 5;
    return d;
  }();
  struct Case {
    const char* what;
    int neighbours;
    std::int32_t owner;
    double gap;
    bool dead;
    bool old_spear;
    double armour;
  };
  const Case cases[] = {
      {"one heavy infantryman", 1, 0, 1, false, false, 0},
      {"two", 2, 0, 1, false, false, 0.15},
      {"three", 3, 0, 1, false, false, 0.15},
      {"two of another owner", 2, 1, 1, false, false, 0},
      {"two at 1.39", 2, 0, 1.39, false, false, 0.15},
      {"two at 1.41", 2, 0, 1.41, false, false, 0},
      {"two dead", 2, 0, 1, true, false, 0},
      {"a spear of age 5", 2, 0, 1, false, true, 0},
  };
  for (const Case& c : cases) {
    World w{OPEN, 2};
    const std::uint32_t pike = w.add_unit(0, "pikeman", 10.5, 10.5);
    if (c.old_spear) w.g.um(pike).def = &OLD_SPEAR;
    for (int i = 0; i < c.neighbours; ++i) {
      const double side = i % 2 == 0 ? 1 : -1;
      const std::uint32_t n = w.add_unit(c.owner, "hoplite", 10.5 + side * c.gap, 10.5 + (i / 2) * 0.1);
      w.g.um(n).alive = !c.dead;
    }
    const std::uint32_t archer = w.add_unit(0, "bowman", 10.5, 11);  // not heavy infantry
    (void)archer;
    behavior_fixture::rehash(w.g);
    EXPECT_EQ(tactics::close_order_armor(w.g, pike), c.armour) << c.what;
  }
}

// ---------------------------------------------------------------- battle lines

// Two nations at war on open ground that see everything, with tactics on.
struct Field {
  World w{OPEN, 3};
  std::uint32_t enemy = 0;
  Field() {
    w.set_relation(0, 1, 1);
    behavior_fixture::give_vision(w.g);
    w.g.settings.tactics = true;
    w.g.tick = 100;
    enemy = unit(1, "hoplite", 35.5, 20.5);
  }
  std::uint32_t unit(std::int32_t owner, const char* type, double x, double z) {
    const std::uint32_t id = w.add_unit(owner, type, x, z);
    w.g.um(id).hp = 100;
    return id;
  }
  void attack(std::uint32_t who) {
    core::sim::behavior::set_order(w.g, who, ents::Order(ok::Attack{.target = enemy}), false);
  }
  const tactics::Line& line_of(std::uint32_t u) { return w.g.tac_lines.at(tactics::company(w.g, u)); }
  bool has_line(std::uint32_t u) { return w.g.tac_lines.contains(tactics::company(w.g, u)); }
  // One tick of `u` against the enemy, `dist` from it with `reach`.
  std::uint8_t step(std::uint32_t u, double dist, double reach = 5) {
    behavior_fixture::rehash(w.g);
    const ents::Unit& e = w.g.u(enemy);
    return tactics::line_step(w.g, u, {.target = enemy, .tx = e.x, .tz = e.z, .dist = dist, .reach = reach});
  }
  std::pair<double, double> slot_point(std::uint32_t u) {
    const tactics::Line& l = line_of(u);
    const auto& s = l.slots.at(u);
    return {l.cx - s[0] * l.dz - s[1] * l.dx, l.cz + s[0] * l.dx - s[1] * l.dz};
  }
  void put_at_slot(std::uint32_t u) {
    const auto [x, z] = slot_point(u);
    w.g.um(u).x = x;
    w.g.um(u).z = z;
  }
  double spacing(std::uint32_t u) { return std::max(0.75, 2 * w.g.u(u).def->radius + 0.3); }
};

TEST(BattleLine, OnlyReadySoldiersOfTheCompanyNearbyJoin) {
  struct Case {
    const char* what;
    void (*change)(Field&, std::uint32_t);
    bool joins;
  };
  const Case cases[] = {
      {"idle", [](Field&, std::uint32_t) {}, true},
      {"attacking", [](Field& f, std::uint32_t u) { f.attack(u); }, true},
      {"on an attack move",
       [](Field& f, std::uint32_t u) {
         f.w.g.um(u).order = ents::Order(ok::Move{.x = 1, .z = 1, .attack_move = true});
       },
       true},
      {"moving", [](Field& f, std::uint32_t u) { f.w.g.um(u).order = ents::Order(ok::Move{.x = 1, .z = 1}); },
       false},
      {"of another group", [](Field& f, std::uint32_t u) { f.w.g.um(u).group = 4; }, false},
      {"of another owner", [](Field& f, std::uint32_t u) { f.w.g.um(u).owner = 2; }, false},
      {"with bayonet fixed", [](Field& f, std::uint32_t u) { f.w.g.um(u).bayonet = true; }, false},
      {"dead", [](Field& f, std::uint32_t u) { f.w.g.um(u).alive = false; }, false},
      {"11 tiles off", [](Field& f, std::uint32_t u) { f.w.g.um(u).x += 11; }, false},
  };
  for (const Case& c : cases) {
    Field f;
    const std::uint32_t a = f.unit(0, "arquebusier", 10.5, 10.5);
    const std::uint32_t b = f.unit(0, "arquebusier", 10.5, 18.5);  // 8 apart: always in
    const std::uint32_t x = f.unit(0, "arquebusier", 10.5, 12.5);
    f.unit(0, "musketeer", 11.5, 10.5);  // another type
    c.change(f, x);
    f.attack(a);
    behavior_fixture::rehash(f.w.g);
    EXPECT_TRUE(tactics::ensure_line(f.w.g, a, f.enemy, 35.5, 20.5)) << c.what;
    const tactics::Line& l = f.line_of(a);
    EXPECT_EQ(l.slots.size(), c.joins ? 3u : 2u) << c.what;
    EXPECT_TRUE(l.slots.contains(b)) << c.what;
    EXPECT_EQ(l.slots.contains(x), c.joins) << c.what;
  }
}

TEST(BattleLine, TwoRiflemenFormOneRankAndTheIdleOneAttacks) {
  Field f;
  const std::uint32_t a = f.unit(0, "arquebusier", 10.5, 10.5);
  const std::uint32_t b = f.unit(0, "arquebusier", 10.5, 18.5);
  f.attack(a);
  behavior_fixture::rehash(f.w.g);
  ASSERT_TRUE(tactics::ensure_line(f.w.g, a, f.enemy, 35.5, 14.5));  // due +x of the pair
  const tactics::Line& l = f.line_of(a);
  EXPECT_EQ(l.dx, 1);
  EXPECT_EQ(l.dz, 0);
  EXPECT_EQ(l.cx, 10.5);  // one rank: centred on the pair
  EXPECT_EQ(l.cz, 14.5);
  const double s = f.spacing(a);
  // Facing +x, offsets run along +z: a, on the lower side, takes the
  // negative one.
  EXPECT_EQ(l.slots.at(a), (std::array<double, 2>{-s / 2, 0}));
  EXPECT_EQ(l.slots.at(b), (std::array<double, 2>{s / 2, 0}));
  EXPECT_EQ(l.formed, 100);
  EXPECT_EQ(l.seen, 100);
  EXPECT_EQ(l.stepped, 100);
  EXPECT_EQ(l.fired, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(l.speed, f.w.g.stats(f.w.g.u(a)).speed);
  EXPECT_FALSE(l.melee);
  const auto* order = behavior_fixture::order_as<ok::Attack>(f.w.g, b);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->target, f.enemy);
  EXPECT_EQ(order->auto_, true);
  EXPECT_EQ(order->ox, 10.5);
  EXPECT_EQ(order->oz, 18.5);
  // A fresh line is kept as it is.
  f.w.g.tick = 140;
  f.w.g.um(a).x = 20;
  EXPECT_TRUE(tactics::ensure_line(f.w.g, a, f.enemy, 0, 0));
  EXPECT_EQ(f.line_of(a).formed, 100);
}

TEST(BattleLine, SevenPikemenStandInRanksOfThreeThreeAndOne) {
  Field f;
  // Three rows, the enemy due +z of their mean point.
  const std::uint32_t front[] = {f.unit(0, "hoplite", 10.5, 12.5), f.unit(0, "hoplite", 11.5, 12.5),
                                 f.unit(0, "hoplite", 12.5, 12.5)};
  const std::uint32_t second[] = {f.unit(0, "hoplite", 10.5, 11.5), f.unit(0, "hoplite", 11.5, 11.5),
                                  f.unit(0, "hoplite", 12.5, 11.5)};
  const std::uint32_t last = f.unit(0, "hoplite", 11.5, 10.5);
  f.attack(front[0]);
  behavior_fixture::rehash(f.w.g);
  ASSERT_TRUE(tactics::ensure_line(f.w.g, front[0], f.enemy, 11.5, 30));
  const tactics::Line& l = f.line_of(front[0]);
  const double s = f.spacing(last);
  EXPECT_EQ(l.dx, 0);
  EXPECT_EQ(l.dz, 1);
  EXPECT_TRUE(l.melee);
  // Front rank first, each rank from its right end (+x, facing +z); a
  // soldier's slot lies on its own side of the line.
  const std::vector<std::uint32_t> order = {front[2],  front[1],  front[0], second[2],
                                            second[1], second[0], last};
  std::vector<std::uint32_t> got;
  for (const auto& [id, slot] : l.slots) got.push_back(id);
  EXPECT_EQ(got, order);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.slots.at(front[i]), (std::array<double, 2>{(1 - i) * s, 0}));
    EXPECT_EQ(l.slots.at(second[i]), (std::array<double, 2>{(1 - i) * s, s}));
  }
  EXPECT_EQ(l.slots.at(last), (std::array<double, 2>{0, 2 * s}));
  // Three ranks centred on the mean point (11.5, 82.5 / 7).
  EXPECT_EQ(l.cx, 11.5);
  EXPECT_EQ(l.cz, 82.5 / 7 + s);
  EXPECT_EQ(f.slot_point(front[0]).first, 11.5 - s);
  EXPECT_EQ(tactics::rank_of(f.w.g, last), 2 * s);
}

// Soldiers as near the enemy as each other fill the front rank by id, so
// that every machine cuts the ranks alike.
TEST(BattleLine, EqualDistancesToTheEnemyGoToTheLowerIdsFirst) {
  Field f;
  std::vector<std::uint32_t> ids;  // abreast, the lower ids on the +x side
  for (int i = 0; i < 4; ++i) ids.push_back(f.unit(0, "hoplite", 14.5 - i, 10.5));
  behavior_fixture::rehash(f.w.g);
  ASSERT_TRUE(tactics::ensure_line(f.w.g, ids[3], f.enemy, 13, 30));
  const tactics::Line& l = f.line_of(ids[0]);
  const double s = f.spacing(ids[0]);
  std::vector<std::uint32_t> got;
  for (const auto& [id, slot] : l.slots) got.push_back(id);
  EXPECT_EQ(got, (std::vector<std::uint32_t>{ids[0], ids[1], ids[2], ids[3]}));
  EXPECT_EQ(l.slots.at(ids[0]), (std::array<double, 2>{-s / 2, 0}));
  EXPECT_EQ(l.slots.at(ids[1]), (std::array<double, 2>{s / 2, 0}));
  EXPECT_EQ(l.slots.at(ids[3]), (std::array<double, 2>{s / 2, s}));
}

TEST(BattleLine, RanksFollowTheDrillAndFacingFallsBackToPlusZ) {
  struct Case {
    const char* type;
    int soldiers;
    double target_x;  // NaN: at the soldiers' mean point
    std::size_t ranks;
  };
  const double at_mean = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"at_rifle", 8, 35.5, 1},     // no drill: one rank all the same
      {"arquebusier", 7, 35.5, 2},  // ranged: ceil(7 / 6) = 2 of at most 3
      {"hoplite", 12, 35.5, 4},     // melee: ceil(12 / 3) = 4 of at most 4
      {"hoplite", 16, 35.5, 4},     // capped by the drill
      {"hoplite", 4, at_mean, 2},
  };
  for (const Case& c : cases) {
    Field f;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < c.soldiers; ++i) ids.push_back(f.unit(0, c.type, 10.5 + i % 4, 10.5 + i / 4));
    double mx = 0, mz = 0;
    for (const std::uint32_t id : ids) {
      mx += f.w.g.u(id).x;
      mz += f.w.g.u(id).z;
    }
    mx /= c.soldiers;
    mz /= c.soldiers;
    behavior_fixture::rehash(f.w.g);
    const bool facing_mean = std::isnan(c.target_x);
    ASSERT_TRUE(tactics::ensure_line(f.w.g, ids[0], f.enemy, facing_mean ? mx : c.target_x, mz)) << c.type;
    const tactics::Line& l = f.line_of(ids[0]);
    std::vector<double> depths;
    for (const auto& [id, slot] : l.slots) {
      if (std::find(depths.begin(), depths.end(), slot[1]) == depths.end()) depths.push_back(slot[1]);
    }
    EXPECT_EQ(depths.size(), c.ranks) << c.type << " " << c.soldiers;
    if (facing_mean) {
      EXPECT_EQ(l.dx, 0);
      EXPECT_EQ(l.dz, 1);
    }
  }
}

TEST(BattleLine, AFormedLineTurnsOnlyAfterFifteenQuietTicks) {
  struct Case {
    double fired;  // relative to forming; -inf: never
    double at;     // tick of the step, relative to forming
    bool turns;
  };
  const double never = -std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {never, 10, false}, {never, 15, false}, {never, 16, true}, {10, 25, false}, {10, 26, true},
  };
  for (const Case& c : cases) {
    Field f;
    const std::uint32_t a = f.unit(0, "arquebusier", 10.5, 10.5);
    f.unit(0, "arquebusier", 10.5, 12.5);
    f.attack(a);
    behavior_fixture::rehash(f.w.g);
    ASSERT_TRUE(tactics::ensure_line(f.w.g, a, f.enemy, 35.5, 11.5));  // facing +x
    f.w.g.tac_lines.at(tactics::company(f.w.g, a)).fired = 100 + c.fired;
    // The enemy has gone round to the line's left flank (+z).
    f.w.g.um(f.enemy).x = 10.5;
    f.w.g.um(f.enemy).z = 30.5;
    f.w.g.tick = 100 + c.at;
    f.step(a, 20);
    const tactics::Line& l = f.line_of(a);
    EXPECT_EQ(l.formed, c.turns ? 100 + c.at : 100) << c.fired << " " << c.at;
    EXPECT_EQ(l.dz > 0.9, c.turns) << c.fired << " " << c.at;
  }
}

TEST(BattleLine, SoldiersWalkToTheirSlotsStandAndFire) {
  Field f;
  const std::uint32_t a = f.unit(0, "arquebusier", 10.5, 10.5);
  const std::uint32_t b = f.unit(0, "arquebusier", 10.5, 12.5);
  f.attack(a);
  behavior_fixture::rehash(f.w.g);
  ASSERT_TRUE(tactics::ensure_line(f.w.g, a, f.enemy, 35.5, 11.5));
  const double lx = f.line_of(a).dx, lz = f.line_of(a).dz;
  // b walks: its path ends at its slot.
  f.w.g.um(b).x = 8;
  const auto [bx, bz] = f.slot_point(b);
  EXPECT_EQ(f.step(b, 20), tactics::LINE_WALKS);
  const ents::Unit& walker = f.w.g.u(b);
  EXPECT_TRUE(std::holds_alternative<ents::path_for::Line>(walker.path_for));
  ASSERT_TRUE(walker.path.has_value());
  ASSERT_EQ(walker.path->size(), 2u);
  EXPECT_EQ((*walker.path)[0], bx);
  EXPECT_EQ((*walker.path)[1], bz);
  EXPECT_GT(walker.x, 8);  // and took its first step
  // a at its slot waits out of reach, facing the front, and fires in reach.
  f.put_at_slot(a);
  f.w.g.um(a).path = std::vector<double>{1, 1};
  EXPECT_EQ(f.step(a, 20), tactics::LINE_WAITS);
  EXPECT_FALSE(f.w.g.u(a).path.has_value());
  EXPECT_EQ(f.w.g.u(a).facing, js::atan2(lx, lz));
  EXPECT_FALSE(f.w.g.u(a).moving);
  EXPECT_EQ(f.step(a, 5), tactics::LINE_IN_REACH);
  EXPECT_EQ(f.line_of(a).fired, 100);
  // A soldier stuck on the way stands where it is.
  f.w.g.um(b).stuck = 2;
  EXPECT_EQ(f.step(b, 20), tactics::LINE_WAITS);
  EXPECT_EQ(f.w.g.u(b).stuck, 0);
}

TEST(BattleLine, MeleeLinesFightFreelyOnceTheEnemyIsClose) {
  struct Case {
    double dist;  // reach 1.5
    std::uint8_t result;
    bool fired;
  };
  const Case cases[] = {
      {1.5, tactics::LINE_NONE, true},
      {3.1, tactics::LINE_NONE, false},  // within reach + 1.6
      {3.2, tactics::LINE_WALKS, false},
  };
  for (const Case& c : cases) {
    Field f;
    const std::uint32_t a = f.unit(0, "hoplite", 10.5, 10.5);
    f.unit(0, "hoplite", 10.5, 14.5);
    f.attack(a);
    EXPECT_EQ(f.step(a, c.dist, 1.5), c.result) << c.dist;
    EXPECT_EQ(f.line_of(a).fired == 100, c.fired) << c.dist;
  }
}

TEST(BattleLine, AMemberOutOfReachOfAFiringLineLeavesIt) {
  struct Case {
    double age;  // of the line when a member fires
    bool leaves;
  };
  const Case cases[] = {{20, true}, {15, true}, {14, false}};
  for (const Case& c : cases) {
    Field f;
    const std::uint32_t a = f.unit(0, "arquebusier", 10.5, 10.5);
    const std::uint32_t b = f.unit(0, "arquebusier", 10.5, 12.5);
    const std::uint32_t third = f.unit(0, "arquebusier", 10.5, 14.5);
    f.attack(a);
    f.step(a, 20);
    f.w.g.tick = 100 + c.age;
    f.step(a, 4);  // a in reach: the line fires
    f.step(b, 20);
    EXPECT_EQ(f.line_of(a).slots.contains(b), !c.leaves) << c.age;
    // The others keep their slots in their order.
    std::vector<std::uint32_t> got;
    for (const auto& [id, slot] : f.line_of(a).slots) got.push_back(id);
    const std::vector<std::uint32_t> kept =
        c.leaves ? std::vector<std::uint32_t>{a, third} : std::vector<std::uint32_t>{a, b, third};
    EXPECT_EQ(got, kept);
  }
}

TEST(BattleLine, AdvancesAsABlockWhenInPlaceOrAfterThirtyTicks) {
  struct Case {
    double at;  // ticks after forming
    bool in_place;
    double fired;  // ticks after forming; -inf: never
    bool advances;
  };
  const double never = -std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {9, true, never, false},    // still settling
      {10, true, never, true},    // most in place
      {10, false, never, false},  // ragged
      {30, false, never, true},   // ragged but long enough
      {20, true, 15, false},      // holding fire: someone was in reach 5 ticks ago
      {20, true, 14, true},
  };
  for (const Case& c : cases) {
    Field f;
    const std::uint32_t a = f.unit(0, "arquebusier", 10.5, 10.5);
    const std::uint32_t b = f.unit(0, "arquebusier", 10.5, 12.5);
    f.attack(a);
    f.step(a, 20);
    tactics::Line& l = f.w.g.tac_lines.at(tactics::company(f.w.g, a));
    l.fired = 100 + c.fired;
    const double cx = l.cx, dx = l.dx, speed = l.speed;
    if (c.in_place) {
      f.put_at_slot(a);
      f.put_at_slot(b);
    } else {
      f.w.g.um(a).x -= 3;
      f.w.g.um(b).x -= 3;
    }
    f.w.g.tick = 100 + c.at;
    f.step(a, 20);
    const tactics::Line& after = f.line_of(a);
    EXPECT_EQ(after.cx, c.advances ? cx + dx * speed * 0.1 * 0.9 : cx) << c.at << " " << c.in_place;
    EXPECT_EQ(after.stepped, 100 + c.at);
    // Once per tick, however many members step.
    f.step(b, 20);
    EXPECT_EQ(f.line_of(a).cx, after.cx);
  }
}

TEST(BattleLine, MarchingMembersHoldTheirSlotsWhileTheLineIsCurrent) {
  struct Case {
    double since_seen;
    bool in_line;  // false: the unit left the line
    bool held;
  };
  const Case cases[] = {{15, true, true}, {16, true, false}, {0, false, false}};
  for (const Case& c : cases) {
    Field f;
    const std::uint32_t a = f.unit(0, "arquebusier", 10.5, 10.5);
    const std::uint32_t b = f.unit(0, "arquebusier", 10.5, 12.5);
    f.attack(a);
    f.step(a, 20);
    if (!c.in_line) tactics::leave_line(f.w.g, b);
    f.w.g.um(b).x = 7.5;
    f.w.g.tick = 100 + c.since_seen;
    EXPECT_EQ(tactics::keep_place(f.w.g, b), c.held) << c.since_seen;
    if (c.held) {
      EXPECT_GT(f.w.g.u(b).x, 7.5);  // walking back to its slot
      EXPECT_EQ(f.w.g.u(b).anim, ents::ANIM_MOVING);
      EXPECT_EQ(f.line_of(a).seen, 100);  // holding is not stepping with the line
    }
  }
}

// The attack behaviour through the line: one soldier's attack forms the
// line, calls the idle ones in, and the company walks into its slots and
// then forward as a block.
TEST(BattleLine, ACompanyAttackingFallsInAndAdvances) {
  Field f;
  const std::uint32_t ids[] = {f.unit(0, "arquebusier", 10.5, 10.5), f.unit(0, "arquebusier", 12.5, 13.5),
                               f.unit(0, "arquebusier", 9.5, 15.5)};
  f.attack(ids[0]);
  double formed_cx = 0;
  for (int t = 0; t < 40; ++t) {
    behavior_fixture::rehash(f.w.g);
    tactics::tick(f.w.g);
    for (const std::uint32_t id : ids) core::sim::behavior::update_unit(f.w.g, id);
    if (t == 0) formed_cx = f.line_of(ids[0]).cx;
    f.w.g.tick += 1;
  }
  const tactics::Line& l = f.line_of(ids[0]);
  EXPECT_EQ(l.slots.size(), 3u);
  EXPECT_GT(l.cx, formed_cx + 1);  // toward the enemy, due +x
  for (const std::uint32_t id : ids) {
    EXPECT_NE(behavior_fixture::order_as<ok::Attack>(f.w.g, id), nullptr) << id;
    const auto [x, z] = f.slot_point(id);
    EXPECT_LT(js::hypot(x - f.w.g.u(id).x, z - f.w.g.u(id).z), 0.7) << id;
  }
}

TEST(BattleLine, RankIsKnownOnlyWhileTheLineIsFresh) {
  Field f;
  const std::uint32_t a = f.unit(0, "hoplite", 10.5, 10.5);
  const std::uint32_t b = f.unit(0, "hoplite", 10.5, 11.5);
  const std::uint32_t c = f.unit(0, "hoplite", 10.5, 12.5);
  const std::uint32_t d = f.unit(0, "hoplite", 9.5, 11.5);
  const std::uint32_t loner = f.unit(0, "hoplite", 30.5, 30.5);
  f.attack(a);
  f.step(a, 20, 1.5);  // four melee soldiers: two ranks
  std::vector<double> ranks;
  for (const std::uint32_t u : {a, b, c, d}) ranks.push_back(tactics::rank_of(f.w.g, u).value_or(-1));
  std::sort(ranks.begin(), ranks.end());
  const double s = f.spacing(a);
  EXPECT_EQ(ranks, (std::vector<double>{0, 0, s, s}));
  EXPECT_EQ(tactics::rank_of(f.w.g, loner), std::nullopt);  // same company, not in the line
  f.w.g.tick = 140;
  EXPECT_TRUE(tactics::rank_of(f.w.g, a).has_value());
  f.w.g.tick = 141;
  EXPECT_EQ(tactics::rank_of(f.w.g, a), std::nullopt);
  // A lone soldier forms nothing, and ships never stand in line.
  EXPECT_EQ(f.step(loner, 20, 1.5), tactics::LINE_NONE);
  const std::uint32_t boat = f.unit(0, "fishing_boat", 20.5, 30.5);
  f.unit(0, "fishing_boat", 21.5, 30.5);
  EXPECT_EQ(f.step(boat, 20, 1.5), tactics::LINE_NONE);
  EXPECT_FALSE(f.has_line(boat));
}

}  // namespace

}  // namespace tactics_test
