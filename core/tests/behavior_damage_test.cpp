// Damage after armour and bonuses, firing with and without projectiles,
// what a hit does to units and buildings, calls for aid, and the gathering
// multipliers of boosters, refineries and booms.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/match_fixture.hpp"

namespace behavior_damage_test {

namespace {

namespace behavior = core::sim::behavior;
namespace commands = core::sim::commands;
namespace types = data::data::types;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::order_as;
using game_fixture::World;
using match_fixture::events_of;
using match_fixture::fatal_text;
using match_fixture::OPEN;

// Every unit of `slot` gets exactly `value` for the statistic.
void set_stat(World& w, std::int32_t slot, types::UnitStat stat, double value) {
  // With mult 0 and add `value`, the entry yields `value` whatever the unit type's own figure is.
  // It goes on the player's list of modifiers rather than on any one unit.
  w.g.players[static_cast<std::size_t>(slot)].mods.unit_stats.push_back(
      {.stat = stat, .mult = 0, .add = value});
}

// A unit with 100 hit points.
std::uint32_t add_unit(World& w, std::int32_t owner, const char* type, double x, double z) {
  const std::uint32_t id = w.add_unit(owner, type, x, z);
  // Overrides the type's own hit points so that hits and kills can be checked against a round 100.
  w.g.um(id).hp = 100;
  return id;
}

// ---------------------------------------------------------------- damage after armour

TEST(Damage, ArmourBoostsAndBonusesOnUnits) {
  // Each row builds one target hoplite whose armour statistic is fixed by set_stat. Its timed
  // boosts count only while their end tick lies past the world tick of 100.
  struct Case {
    const char* what;
    double armor;        // the statistic (capped at 0.8 by the statistics)
    double inspired;     // inspired_until
    double rally_until;  // with rally_armor 0.4
    double bonus;        // multiplier against the target's class, 0 for none
    double raw;
    double damage;
  };
  // Armour 0.5 plus the live rally's 0.4 is 0.9, capped so that 10 does 1.5. Even armour 0.75
  // alone would leave 0.25 of a raw 1, yet 0.5 comes out, so 0.5 acts as a floor. A rally ending
  // at tick 100 is already over at tick 100, giving 10 × 0.5 = 5. A bonus of 2 against armour 0.2
  // gives 10 × 2 × 0.8 = 16.
  const Case cases[] = {
      {"armour 0.9 lets 15% through", 0.5, 0, 101, 0, 10, 1.5},
      {"armour 0.85 on a raw 1 still does 0.5", 0.75, 101, 0, 0, 1, 0.5},
      {"inspiration and a rally add up, capped at 85%", 0.75, 101, 101, 0, 10, 1.5},
      {"an expired rally adds nothing", 0.5, 0, 100, 0, 10, 5},
      {"the class bonus multiplies the raw attack", 0.2, 0, 0, 2, 10, 16},
      {"no armour", 0, 0, 0, 0, 3, 3},
  };
  for (const Case& c : cases) {
    World w(OPEN, 2);
    // Tick 100 sits between the two end ticks the rows use: 100, which has ended, and 101, which
    // is still live.
    w.g.tick = 100;
    set_stat(w, 1, types::UnitStat::armor, c.armor);
    const std::uint32_t t = w.add_unit(1, "hoplite", 5.5, 5.5);
    auto& u = w.g.um(t);
    u.inspired_until = c.inspired;
    u.rally_until = c.rally_until;
    // Set for every row but counted only where rally_until is past the tick.
    u.rally_armor = 0.4;
    types::Bonus bonus;
    // Without an entry, the empty table leaves the raw attack unchanged, as the last row's 3 → 3
    // shows.
    if (c.bonus > 0) bonus.set(types::TargetClass::unit(u.def->cls), c.bonus);
    // compute_damage takes the attacker's bonus table, the target id and the raw attack, and
    // returns what the target would lose.
    EXPECT_DOUBLE_EQ(behavior::compute_damage(w.g, bonus, t, c.raw), c.damage) << c.what;
  }
}

// At tick 50, boost ends of 51 and 50 show the same strict end rule for buildings. A raw 100 turns
// armour straight into damage: tier 1's 0.35 leaves 65, and a boost's 0.2 on a farm's 0.1 leaves
// 70. The bonus row is 100 × 16 × 0.9 = 1440.
TEST(Damage, BuildingsCitiesAndNodes) {
  struct Case {
    const char* what;
    const char* type;
    std::uint64_t tier;
    double boost_until;  // with boost_armor 0.2
    double bonus;        // the entry against buildings, 0 for none
    double damage;       // of a raw 100
  };
  const Case cases[] = {
      {"a city of tier 0 has armour 0.3", "city", 0, 0, 0, 70},
      {"tier 1: 0.35", "city", 1, 0, 0, 65},
      {"tier 2: 0.45", "city", 2, 0, 0, 55},
      {"a farm's own armour 0.1", "farm", 0, 0, 0, 90},
      {"a boost adds its armour while it lasts", "farm", 0, 51, 0, 70},
      {"an ended boost adds nothing", "farm", 0, 50, 0, 90},
      {"the building entry of the bonus table", "farm", 0, 0, 16, 1440},
  };
  for (const Case& c : cases) {
    World w(OPEN, 2);
    w.g.tick = 50;
    const std::uint32_t b = w.add_building(1, c.type, 4, 4);
    w.g.bm(b).tier = c.tier;
    w.g.bm(b).boost_until = c.boost_until;
    w.g.bm(b).boost_armor = 0.2;
    types::Bonus bonus;
    if (c.bonus > 0) bonus.set(types::TargetClass::building(), c.bonus);
    EXPECT_DOUBLE_EQ(behavior::compute_damage(w.g, bonus, b, 100), c.damage) << c.what;
  }
  // A fresh world for two ids that are neither units nor buildings.
  World w(OPEN, 2);
  const std::uint32_t node = w.add_node(2, 2);
  // A resource node takes no damage at all.
  EXPECT_EQ(behavior::compute_damage(w.g, types::Bonus{}, node, 100), 0);
  // An id that names nothing gives 0 instead of stopping the run, unlike a missing shooter in
  // fire_at_mult.
  EXPECT_EQ(behavior::compute_damage(w.g, types::Bonus{}, 999, 100), 0);
}

// ---------------------------------------------------------------- firing

struct Fired {
  World w{OPEN, 2};
  std::uint32_t shooter = 0;
  std::uint32_t target = 0;
};

// A shooter of player 0 with attack 7 (and `range`) and an unarmoured
// target of player 1 `distance` east of it.
Fired fire(const char* type, double range, double distance, const char* target = "hoplite") {
  Fired f;
  // Tick 200 is the base for the landing ticks, reveal ends and boost ends that the firing tests
  // check.
  f.w.g.tick = 200;
  // Player 0's figures hold for any shooter type. Player 1 gets armour 0 and 100 hit points, so a
  // hit lands in full.
  set_stat(f.w, 0, types::UnitStat::attack, 7);
  set_stat(f.w, 0, types::UnitStat::range, range);
  set_stat(f.w, 1, types::UnitStat::armor, 0);
  set_stat(f.w, 1, types::UnitStat::hp, 100);
  // Both units stand on z = 5.5, so `distance` is the straight gap along x.
  f.shooter = add_unit(f.w, 0, type, 5.5, 5.5);
  f.target = add_unit(f.w, 1, target, 5.5 + distance, 5.5);
  return f;
}

// A weapon with a projectile leaves the target untouched, emits one Shot event and queues one hit
// for the landing tick. A weapon without a projectile, or of range exactly 1.5, takes the hit
// points at once and queues nothing.
TEST(Firing, ProjectilesFlyAndShortShotsHitAtOnce) {
  struct Case {
    const char* what;
    const char* type;
    double range;
    double distance;
    bool shot;
    double flight;  // ticks, for a shot
    const char* target = "hoplite";
  };
  // 10 tiles give 7 ticks of flight. 0.2 tiles round to 0 and are lifted to 1 tick, so a hit never
  // lands on the tick it was fired.
  const Case cases[] = {
      {"an arrow over 10 tiles flies 7 ticks", "bowman", 6, 10, true, 7},
      {"a flight that rounds to 0 takes 1 tick", "bowman", 6, 0.2, true, 1},
      {"a shot at an aircraft is an air shot", "bowman", 6, 10, true, 7, "fighter"},
      {"a weapon of range exactly 1.5 hits at once", "bowman", 1.5, 1, false, 0},
      {"a weapon without a projectile hits at once", "hoplite", 6, 3, false, 0},
  };
  for (const Case& c : cases) {
    Fired f = fire(c.type, c.range, c.distance, c.target);
    // The last argument multiplies the attack; 1 leaves the shooter's 7 as it is.
    behavior::fire_at_mult(f.w.g, f.shooter, f.target, 1);
    const auto shots = events_of<commands::ev::Shot>(f.w.g);
    // The shooter's class bonus against the hoplite scales the 7 it fires.
    const double d =
        7 * f.w.g.u(f.shooter).def->bonus.factor(types::TargetClass::unit(f.w.g.u(f.target).def->cls));
    // Immediate case: nothing is in flight, so the full bonus-scaled damage is already gone from
    // the 100.
    if (!c.shot) {
      EXPECT_TRUE(shots.empty()) << c.what;
      EXPECT_TRUE(f.w.g.hits.empty()) << c.what;
      EXPECT_DOUBLE_EQ(f.w.g.u(f.target).hp, 100 - d) << c.what;
      continue;
    }
    // Projectile case: the hit points change only when the pending hit lands.
    EXPECT_DOUBLE_EQ(f.w.g.u(f.target).hp, 100) << c.what;
    ASSERT_EQ(shots.size(), 1u) << c.what;
    // The Shot runs from the shooter's position to where the target stands now, with kind 0, and
    // lasts the flight ticks. Its air flag is set only for the fighter target.
    const commands::ev::Shot want{.from = f.shooter,
                                  .to = f.target,
                                  .kind = 0,
                                  .x0 = 5.5,
                                  .z0 = 5.5,
                                  .x1 = 5.5 + c.distance,
                                  .z1 = 5.5,
                                  .dur = c.flight,
                                  .air = std::string_view(c.target) == "fighter"};
    EXPECT_EQ(shots[0], want) << c.what;
    ASSERT_EQ(f.w.g.hits.size(), 1u) << c.what;
    const auto& hit = f.w.g.hits[0];
    // The landing tick is the firing tick 200 plus the flight.
    EXPECT_EQ(hit.tick, 200 + c.flight) << c.what;
    EXPECT_EQ(hit.attacker, f.shooter);
    EXPECT_EQ(hit.owner, 0);
    EXPECT_EQ(std::string_view(*hit.unit_type), "bowman");
    EXPECT_FALSE(hit.building_type.has_value());
    EXPECT_EQ(hit.target, f.target);
    // damage holds the bonus-scaled figure while atk keeps the plain 7, and x records the target's
    // position at the moment of firing.
    EXPECT_DOUBLE_EQ(hit.damage, d);
    EXPECT_DOUBLE_EQ(hit.atk, 7);
    EXPECT_EQ(hit.x, 5.5 + c.distance);
    EXPECT_FALSE(hit.air.has_value());
    EXPECT_FALSE(hit.aim.has_value());
  }
}

TEST(Firing, BoostsStealthSuicideAndMissingEntities) {
  {
    // At tick 200, both boosts end at 201, so both count.
    Fired f = fire("bowman", 6, 4);
    auto& s = f.w.g.um(f.shooter);
    s.inspired_until = 201;
    s.rally_until = 201;
    s.rally_attack = 0.5;
    behavior::fire_at_mult(f.w.g, f.shooter, f.target, 2);
    ASSERT_EQ(f.w.g.hits.size(), 1u);
    // Multiplier 2 × attack 7 × 1.2 for inspiration × (1 + rally_attack 0.5) = 25.2.
    EXPECT_DOUBLE_EQ(f.w.g.hits[0].atk, 2 * 7 * 1.2 * 1.5);
  }
  {
    Fired f = fire("submarine", 6, 4);
    behavior::fire_at_mult(f.w.g, f.shooter, f.target, 1);
    EXPECT_EQ(f.w.g.u(f.shooter).reveal_until, 260) << "a stealthy shooter shows itself for 60 ticks";
  }
  {
    // The fire raft's hit is queued for tick 201 with no Shot event, and the shooter is already
    // dead when fire_at_mult returns.
    Fired f = fire("fire_raft", 6, 4);
    behavior::fire_at_mult(f.w.g, f.shooter, f.target, 1);
    EXPECT_FALSE(f.w.g.u(f.shooter).alive) << "a suicide attacker dies";
    ASSERT_EQ(f.w.g.hits.size(), 1u);
    EXPECT_EQ(f.w.g.hits[0].tick, 201) << "its hit lands next tick";
    EXPECT_TRUE(events_of<commands::ev::Shot>(f.w.g).empty());
    EXPECT_DOUBLE_EQ(f.w.g.u(f.target).hp, 100);
  }
  {
    Fired f = fire("bowman", 6, 4);
    // A target that does not exist is ignored without a hit or any event, while a shooter that
    // does not exist is fatal with the message shown.
    behavior::fire_at_mult(f.w.g, f.shooter, 999, 1);
    EXPECT_TRUE(f.w.g.hits.empty());
    EXPECT_TRUE(f.w.g.events.empty());
    EXPECT_EQ(fatal_text([&] { behavior::fire_at_mult(f.w.g, 998, f.target, 1); }), "no unit 998");
  }
}

// The catapult's range is 1, so its hit lands at once and the city's hit points can be read
// straight after firing.
TEST(Firing, SiegeHitsCitiesLessUnderTactics) {
  for (const bool tactics : {false, true}) {
    core::sim::game::GameSettings settings;
    settings.tactics = tactics;
    World w(OPEN, 2, settings);
    set_stat(w, 0, types::UnitStat::attack, 10);
    set_stat(w, 0, types::UnitStat::range, 1);
    const std::uint32_t s = w.add_unit(0, "catapult", 2.5, 2.5);
    const std::uint32_t city = w.add_building(1, "city", 4, 4);
    w.g.bm(city).hp = 1000;
    behavior::fire_at_mult(w.g, s, city, 1);
    const double bonus = w.g.u(s).def->bonus.factor(types::TargetClass::building());
    // The damage is bonus × 10 × 0.7 for a tier-0 city's armour of 0.3, times a further 0.6 with
    // tactics on. With a bonus of 1 that takes 7 off without tactics and 4.2 with them.
    EXPECT_DOUBLE_EQ(w.g.b(city).hp, 1000 - 10 * bonus * 0.7 * (tactics ? 0.6 : 1)) << tactics;
  }
}

// ---------------------------------------------------------------- what a hit does

TEST(ApplyDamage, BuildingsFallButCitiesStand) {
  // A building at 5 hit points takes 8 from player 0 with no attacking entity, and the overshoot
  // is where the city and the farm part ways.
  struct Case {
    const char* what;
    const char* type;
    bool alive;
  };
  const Case cases[] = {{"a city stops at 0", "city", true}, {"a farm is destroyed", "farm", false}};
  for (const Case& c : cases) {
    World w(OPEN, 2);
    w.g.tick = 500;
    const std::uint32_t b = w.add_building(1, c.type, 4, 4);
    w.g.bm(b).hp = 5;
    // The arguments are the target, the attacking player, the attacking entity or -1, and the
    // damage.
    behavior::apply_damage(w.g, b, 0, -1, 8);
    EXPECT_EQ(w.g.b(b).alive, c.alive) << c.what;
    if (c.alive) {
      // The city's hit points are clamped to 0 rather than left at -3.
      EXPECT_EQ(w.g.b(b).hp, 0) << c.what;
    }
    // The attack tick is recorded whether or not the building survives.
    EXPECT_EQ(w.g.b(b).last_attacked_tick, 500) << c.what;
    const auto alerts = events_of<commands::ev::UnderAttack>(w.g);
    ASSERT_EQ(alerts.size(), 1u) << c.what << ": the owner hears of it, even of a ruin";
    EXPECT_EQ(alerts[0].player, 1);
    EXPECT_EQ(alerts[0].x, w.g.b(b).x);
  }
}

// Player 1's hoplite stands 2 tiles east of the victim, the two players are at war, and every tile
// is lit.
TEST(ApplyDamage, StrikeBackAndDeath) {
  struct Case {
    const char* what;
    const char* victim;
    bool attack_move;  // else idle
    double damage;
    bool strikes_back;
    bool alerted;
  };
  const Case cases[] = {
      {"an idle soldier strikes back", "hoplite", false, 1, true, true},
      {"an attack-moving soldier fights, then moves on", "hoplite", true, 1, true, true},
      {"a killed soldier neither strikes back nor alerts", "hoplite", false, 1000, false, false},
      {"a citizen does not strike back", "citizen", false, 1, false, true},
  };
  for (const Case& c : cases) {
    World w(OPEN, 2);
    w.set_relation(0, 1, 1);
    behavior_fixture::give_vision(w.g);
    const std::uint32_t v = add_unit(w, 0, c.victim, 5.5, 5.5);
    const std::uint32_t a = add_unit(w, 1, "hoplite", 7.5, 5.5);
    std::uint32_t move_oid = 0;
    // The attack-move is set as the current order, not queued, and its oid is kept to check that
    // the same order comes back.
    if (c.attack_move) {
      behavior::set_order(w.g, v, core::sim::entities::Order(ok::Move{.x = 20, .z = 20, .attack_move = true}),
                          false);
      move_oid = w.g.u(v).order.oid;
    }
    // 1000 kills a unit of 100 hit points, while 1 leaves it standing.
    behavior::apply_damage(w.g, v, 1, static_cast<std::int32_t>(a), c.damage);
    const auto& unit = w.g.u(v);
    // last_hit_by is written even on a killing hit, while the alert and the strike back come only
    // from a survivor.
    EXPECT_EQ(unit.alive, c.damage < 100) << c.what;
    EXPECT_EQ(unit.last_hit_by, static_cast<std::int32_t>(a)) << c.what;
    EXPECT_EQ(events_of<commands::ev::UnderAttack>(w.g).size(), c.alerted ? 1u : 0u) << c.what;
    const auto* attack = order_as<ok::Attack>(w.g, v);
    ASSERT_EQ(attack != nullptr, c.strikes_back) << c.what;
    if (!attack) continue;
    // The strike back is an automatic Attack on the hitter, with its origin where the victim stood
    // when struck.
    EXPECT_EQ(*attack, (ok::Attack{.target = a, .auto_ = true, .ox = 5.5, .oz = 5.5})) << c.what;
    EXPECT_NE(unit.order.oid, move_oid);
    // An interrupted attack-move goes to the queue rather than being lost. An idle unit has
    // nothing to keep.
    ASSERT_EQ(unit.queue.size(), c.attack_move ? 1u : 0u) << c.what;
    if (!c.attack_move) continue;
    // Ending the strike back brings the queued move back with its old oid.
    behavior::finish_order(w.g, v);
    EXPECT_EQ(w.g.u(v).order.oid, move_oid) << "the same move resumes";
    EXPECT_NE(order_as<ok::Move>(w.g, v), nullptr);
  }
}

// Player 1 is alerted at tick 1000 and the repeat 10 ticks later is dropped. The call at 20 ticks
// comes as a quiet ping, the one 10 after that is dropped again, and at 1150 a loud alert comes
// once more.
TEST(ApplyDamage, AlertsComeOnceThenAsQuietPings) {
  World w(OPEN, 2);
  struct Step {
    double tick;
    bool alert;
    bool quiet;
  };
  const Step steps[] = {{1000, true, false},
                        {1010, false, false},
                        {1020, true, true},
                        {1030, false, false},
                        {1150, true, false}};
  for (const Step& s : steps) {
    w.g.tick = s.tick;
    // Events are cleared at each step, so each count holds only that call's output.
    w.g.events.clear();
    behavior::attack_notice(w.g, 1, 3, 4);
    const auto alerts = events_of<commands::ev::UnderAttack>(w.g);
    ASSERT_EQ(alerts.size(), s.alert ? 1u : 0u) << s.tick;
    if (s.alert) {
      // quiet may be unset on a loud alert, so an unset value reads as false.
      EXPECT_EQ(alerts[0].quiet.value_or(false), s.quiet) << s.tick;
    }
  }
  w.g.events.clear();
  // Slots 7 and -1 lie outside the two players and are ignored without an error.
  behavior::attack_notice(w.g, 7, 3, 4);
  behavior::attack_notice(w.g, -1, 3, 4);
  EXPECT_TRUE(w.g.events.empty()) << "no alert for a slot outside the players";
}

// ---------------------------------------------------------------- calls for aid

TEST(CallAid, NearbySoldiersJoinAtWarOnly) {
  // The enemy stands 1 tile west of the caller and the mate `friend_distance` east of it, with
  // tactics on for every row.
  struct Case {
    const char* what;
    std::uint8_t relation;
    const char* enemy;
    std::uint32_t caller_group;
    std::uint32_t friend_group;
    double friend_distance;
    bool joins;
    bool pauses;
  };
  // A radius of 12 holds for anyone, and 18 for a member of the caller's own group (both in group
  // 3). A soldier of another group (3 against 4) falls back to 12. A civilian enemy or a peace
  // relation gives no call, so no pause is recorded either.
  const Case cases[] = {
      {"an idle soldier within 12 joins", 1, "hoplite", 0, 0, 11, true, true},
      {"beyond 12 it does not", 1, "hoplite", 0, 0, 13, false, true},
      {"a group member joins from 18", 1, "hoplite", 3, 3, 18, true, true},
      {"a soldier of another group still needs 12", 1, "hoplite", 3, 4, 18, false, true},
      {"no call against a civilian", 1, "citizen", 0, 0, 5, false, false},
      {"no call at peace", 0, "hoplite", 0, 0, 5, false, false},
  };
  for (const Case& c : cases) {
    core::sim::game::GameSettings settings;
    settings.tactics = true;
    World w(OPEN, 2, settings);
    w.g.tick = 40;
    w.set_relation(0, 1, c.relation);
    behavior_fixture::give_vision(w.g);
    const std::uint32_t caller = add_unit(w, 0, "hoplite", 5.5, 5.5);
    const std::uint32_t mate = add_unit(w, 0, "hoplite", 5.5 + c.friend_distance, 5.5);
    const std::uint32_t enemy = add_unit(w, 1, c.enemy, 4.5, 5.5);
    w.g.um(caller).group = c.caller_group;
    w.g.um(mate).group = c.friend_group;
    // Rebuilt after the groups are set, so the hash holds all three units as a tick would.
    behavior_fixture::rehash(w.g);
    behavior::call_aid(w.g, caller, enemy);
    const auto* attack = order_as<ok::Attack>(w.g, mate);
    EXPECT_EQ(attack != nullptr, c.joins) << c.what;
    if (attack) {
      // A responder's Attack is automatic, with its origin where the responder stood.
      EXPECT_EQ(*attack,
                (ok::Attack{.target = enemy, .auto_ = true, .ox = 5.5 + c.friend_distance, .oz = 5.5}));
    }
    EXPECT_EQ(order_as<ok::Attack>(w.g, caller), nullptr) << "the caller is not among its responders";
    // aid_at holds the first tick on which the caller may call again.
    EXPECT_EQ(w.g.aid_at.contains(caller), c.pauses) << c.what;
    if (c.pauses) {
      // Tick 40 plus the 10-tick pause.
      EXPECT_EQ(w.g.aid_at.at(caller), 50);
    }
  }
}

// With tactics on, a hit through apply_damage makes both sides call for aid. The struck unit and
// its attacker each get an aid_at entry, and the attacker's mate 2 tiles behind it joins in.
TEST(CallAid, ACallerWaitsTenTicksAndStruckUnitsCallWithTactics) {
  core::sim::game::GameSettings settings;
  settings.tactics = true;
  World w(OPEN, 2, settings);
  w.set_relation(0, 1, 1);
  behavior_fixture::give_vision(w.g);
  const std::uint32_t caller = add_unit(w, 0, "hoplite", 5.5, 5.5);
  const std::uint32_t enemy = add_unit(w, 1, "hoplite", 7.5, 5.5);
  const std::uint32_t enemy_mate = add_unit(w, 1, "hoplite", 9.5, 5.5);
  behavior_fixture::rehash(w.g);
  w.g.tick = 10;
  behavior::apply_damage(w.g, caller, 1, static_cast<std::int32_t>(enemy), 1);
  EXPECT_TRUE(w.g.aid_at.contains(caller));
  EXPECT_TRUE(w.g.aid_at.contains(enemy)) << "the attacker calls its own side too";
  EXPECT_NE(order_as<ok::Attack>(w.g, enemy_mate), nullptr);

  // A newcomer beside the caller that has not yet answered any call.
  const std::uint32_t late = add_unit(w, 0, "hoplite", 6.5, 6.5);
  behavior_fixture::rehash(w.g);
  // After the call at tick 10, aid_at is 20: tick 19 is still inside the pause and tick 20 is not.
  w.g.tick = 19;
  behavior::call_aid(w.g, caller, enemy);
  EXPECT_EQ(order_as<ok::Attack>(w.g, late), nullptr) << "still pausing";
  w.g.tick = 20;
  behavior::call_aid(w.g, caller, enemy);
  EXPECT_NE(order_as<ok::Attack>(w.g, late), nullptr);
}

// ---------------------------------------------------------------- gathering multipliers

TEST(GatherMultipliers, BoostersRefineriesAndBooms) {
  // Player 0's layout has a farm and a granary in `city`, an oil well also in `city`, a mine in
  // `other_city`, and a farm with no city.
  World w(OPEN, 2);
  w.g.tick = 30;
  const std::uint32_t city = w.add_building(0, "city", 0, 0);
  const std::uint32_t other_city = w.add_building(0, "city", 20, 20);
  const std::uint32_t farm = w.add_building(0, "farm", 5, 0);
  const std::uint32_t lone_farm = w.add_building(0, "farm", 5, 5);
  const std::uint32_t granary = w.add_building(0, "granary", 10, 0);
  const std::uint32_t well = w.add_building(0, "oil_well", 15, 0);
  const std::uint32_t mine = w.add_building(0, "mine", 5, 10);
  w.g.bm(farm).city_id = city;
  w.g.bm(granary).city_id = city;
  w.g.bm(mine).city_id = other_city;
  w.g.bm(well).city_id = city;
  // The farm's city holds a finished granary, which gives 1.15.
  EXPECT_EQ(behavior::booster_mult(w.g, farm), 1.15);
  EXPECT_EQ(behavior::booster_mult(w.g, lone_farm), 1) << "no city";
  // The mine's city has no smelter yet.
  EXPECT_EQ(behavior::booster_mult(w.g, mine), 1) << "no smelter";
  // Gatherers ask every tick and the answer is kept between changes of the
  // buildings: a smelter placed within the same tick counts at once, one
  // destroyed no longer.
  const std::uint32_t smelter = w.add_building(0, "smelter", 20, 10);
  // Joining the mine's city is what makes the smelter count.
  w.g.bm(smelter).city_id = other_city;
  EXPECT_EQ(behavior::booster_mult(w.g, mine), 1.15) << "a smelter placed in the tick";
  // Only the alive flag changes, and the answer follows it at once.
  w.g.bm(smelter).alive = false;
  EXPECT_EQ(behavior::booster_mult(w.g, mine), 1) << "a smelter gone";
  // A granary that is not built no longer boosts its farm.
  w.g.bm(granary).built = false;
  EXPECT_EQ(behavior::booster_mult(w.g, farm), 1) << "an unfinished granary";

  // The granary in the well's city does nothing for an oil well.
  EXPECT_EQ(behavior::booster_mult(w.g, well), 1);
  w.add_building(0, "refinery", 10, 10);
  w.add_building(0, "refinery", 10, 15);
  // This refinery of player 1 is counted under player 1, as refineries(g, 1) shows.
  w.add_building(1, "refinery", 15, 15);
  w.g.tick = 31;  // the count is taken once per tick
  // Player 0's two refineries raise the well to 1.2.
  EXPECT_DOUBLE_EQ(behavior::booster_mult(w.g, well), 1.2);
  EXPECT_EQ(behavior::refineries(w.g, 1), 1);
  // A slot with no refineries gives 0, not an error.
  EXPECT_EQ(behavior::refineries(w.g, 5), 0);
  // A missing building is fatal, with this message.
  EXPECT_EQ(fatal_text([&] { behavior::booster_mult(w.g, 999); }), "no building 999");

  // A boom of 0.25 that ends at tick 40, read at tick 30.
  w.g.bm(city).boom_until = 40;
  w.g.bm(city).boom = 0.25;
  EXPECT_EQ(behavior::boom_mult(w.g, farm), 1.25);
  // The city itself booms as well as the farm linked to it.
  EXPECT_EQ(behavior::boom_mult(w.g, city), 1.25);
  EXPECT_EQ(behavior::boom_mult(w.g, well), 1) << "oil wells never boom";
  EXPECT_EQ(behavior::boom_mult(w.g, lone_farm), 1);
  // At tick 40 the boom has ended, because the end tick itself no longer counts.
  w.g.tick = 40;
  EXPECT_EQ(behavior::boom_mult(w.g, farm), 1);
}

}  // namespace

}  // namespace behavior_damage_test
