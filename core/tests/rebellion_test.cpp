// A rising's voice and cause, its events, the services that move people and
// property between a rising and its nation, and a government that falls with
// its capital.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace rebellion_test {

namespace {

namespace rebellion = core::sim::rebellion;
namespace rebels = core::sim::rebels;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
namespace types = data::data::types;
using core::sim::commands::NoticeLevel;
using game_fixture::World;
using grid_fixture::plain_rows;
using match_fixture::notices;
using rebellion::Movement;
using rebels::Cause;
using rebels::Personality;

// Builds a fresh world from the plain grid fixture with a fixed seed of 7, so every test that
// rolls dice sees the same draws; tactics can be switched off to test paths that depend on them.
World make_world(bool tactics = true) {
  game::GameSettings s;
  s.tactics = tactics;
  s.seed = 7;
  return World(plain_rows(), 4, s);
}

// Thin pass-through so the tests below can name the event type alone, with the match fixture doing
// the filtering of the game's event list.
template <class E>
std::vector<E> events_of(const game::Game& g) {
  return match_fixture::events_of<E>(g);
}

// The first unit type of the tables that `pick` accepts.
const types::UnitDef& unit_where(const std::function<bool(const types::UnitDef&)>& pick) {
  // Walks the unit table in its own iteration order, so "first" means first in that order, not the
  // lowest cost or age.
  for (const auto& [id, def] : data::data::units::UNIT_DEFS()) {
    if (pick(def)) return def;
  }
  // On no match the test is marked failed but still gets a real definition back, so the caller can
  // keep running without dereferencing nothing.
  ADD_FAILURE() << "no such unit type";
  return data::data::units::UNIT_DEFS().begin()->second;
}

// The first line whose first variant `pick` accepts.
std::string line_where(const std::function<bool(const types::UnitDef&)>& pick) {
  // Lines with no variants are skipped before the front variant is looked up, since there would be
  // no first type to test.
  for (const auto& [id, line] : data::data::units::UNIT_LINES()) {
    if (!line.variants.empty() && pick(core::defs::unit_def(line.variants.front()))) return id;
  }
  // An empty id here makes the later arms_line calls see an unknown line; the test has already
  // been failed by this point.
  ADD_FAILURE() << "no such line";
  return "";
}

// A land unit that is not civilian and has a positive attack, the same shape of unit the defender
// count looks for.
bool armed_land(const types::UnitDef& d) {
  return d.domain == types::Domain::land && d.cls != types::UnitClass::civilian && d.attack > 0;
}

// ---------------------------------------------------------------- voice and causes

TEST(RisingVoice, TraitsGiveOneVoiceAndOneDominantTrait) {
  struct Case {
    Personality traits;
    std::string_view voice;
    rebels::Trait dominant;
  };
  // The rows pin the tie rules: all three equal gives threat and ruthless, and honour level with
  // cunning above ruthless gives appeal and honour, as with 0.5, 0.2, 0.5.
  const Case cases[] = {
      {{0.5, 0.5, 0.5}, "threat", rebels::Trait::ruthless},
      {{0.6, 0.5, 0.4}, "appeal", rebels::Trait::honour},
      {{0.4, 0.3, 0.5}, "plain", rebels::Trait::cunning},
      {{0.5, 0.2, 0.5}, "appeal", rebels::Trait::honour},
      {{0, 0, 0}, "threat", rebels::Trait::ruthless},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.voice));
    EXPECT_EQ(rebels::voice(c.traits), c.voice);
    EXPECT_EQ(rebels::dominant(c.traits), c.dominant);
  }
}

TEST(RisingVoice, ThePersonalityComesFromItsOwnGenerator) {
  World w = make_world();
  game::Game& g = w.g;
  g.tick = 10;
  // The game's own generator state is snapshotted so the test can show that rolling a personality
  // draws nothing from it and leaves later match randomness where it was.
  const auto before = g.rng.s;
  const Personality p = rebels::roll_personality(g, 2, Cause::freedom);
  EXPECT_EQ(g.rng.s, before);
  EXPECT_EQ(rebels::roll_personality(g, 2, Cause::freedom), p);
  // 10 × 0.7 + (2 × 613 + 7 × 389) + 11
  data::util::rng::Rng own(3967);
  // The three draws fill honour, ruthless and cunning in that order, matching the brace order used
  // for Personality throughout these tests.
  EXPECT_EQ(p, (Personality{own.next(), own.next(), own.next()}));
  // A different slot changes the seed, so two risings started on the same tick still get different
  // characters.
  EXPECT_NE(rebels::roll_personality(g, 3, Cause::freedom), p);
  // A seed that is not a number converts to 0, which the generator replaces.
  g.tick = std::numeric_limits<double>::quiet_NaN();
  // A NaN tick makes the seed fall back to the generator built from 0, so the roll stays defined
  // rather than producing NaN traits.
  data::util::rng::Rng zero(0);
  EXPECT_EQ(rebels::roll_personality(g, 2, Cause::freedom),
            (Personality{zero.next(), zero.next(), zero.next()}));
}

TEST(RisingVoice, CausesLeanTheirTraitAndNeverPastOne) {
  World w = make_world();
  game::Game& g = w.g;
  bool capped_honour = false, capped_ruthless = false;
  // Four hundred ticks give enough different rolls that some honour and ruthless draws land above
  // 0.9, which is needed to see the cap at 1 actually clip.
  for (int t = 0; t < 400; ++t) {
    g.tick = t;
    const Personality plain = rebels::roll_personality(g, 1, Cause::freedom);
    // Faith adds no lean, so its roll must equal the freedom roll for the same tick and slot.
    EXPECT_EQ(rebels::roll_personality(g, 1, Cause::faith), plain);
    const Personality freed = rebels::roll_personality(g, 1, Cause::liberation);
    // Liberation adds 0.1 to honour only, clamped at 1; bread and abandoned below add 0.1 to
    // ruthless instead; cunning is never touched.
    EXPECT_EQ(freed, (Personality{std::min(plain.honour + 0.1, 1.0), plain.ruthless, plain.cunning}));
    for (const Cause c : {Cause::bread, Cause::abandoned}) {
      EXPECT_EQ(rebels::roll_personality(g, 1, c),
                (Personality{plain.honour, std::min(plain.ruthless + 0.1, 1.0), plain.cunning}));
    }
    capped_honour |= plain.honour > 0.9 && freed.honour == 1;
    capped_ruthless |= plain.ruthless > 0.9 && rebels::roll_personality(g, 1, Cause::bread).ruthless == 1;
  }
  EXPECT_TRUE(capped_honour);
  EXPECT_TRUE(capped_ruthless);
}

TEST(RisingCauses, TheStrongestGrievanceChoosesAndBites) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, double>> why;
    Cause chosen;
    std::vector<Cause> bitten;
  };
  // Only a negative value counts as a grievance and only the named reasons map to causes; the
  // lowest wins, an exact tie keeps the earlier entry, and anything else falls back to freedom,
  // which then bites nothing.
  const Case cases[] = {
      {"starving only", {{"Starving", -10}, {"Peace", 5}}, Cause::bread, {Cause::bread}},
      {"faith is worse", {{"Starving", -10}, {"Faith", -20}}, Cause::faith, {Cause::faith}},
      {"held abroad", {{"Our people held abroad", -3}}, Cause::abandoned, {Cause::abandoned}},
      {"a tie keeps the first", {{"Starving", -4}, {"Faith", -4}}, Cause::bread, {Cause::bread}},
      {"no grievance", {{"Starving", 3}}, Cause::freedom, {}},
      {"another grievance", {{"Taxes", -30}, {"Starving", -1}}, Cause::freedom, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = make_world();
    w.g.tick = 20000;
    w.g.players[0].approval_why = c.why;
    // The third argument is the liberation flag and the last the origin slot; -1 here means no
    // origin nation is consulted.
    EXPECT_EQ(rebels::cause_for(w.g, 0, false, -1), c.chosen);
    for (const Cause cause :
         {Cause::freedom, Cause::bread, Cause::abandoned, Cause::liberation, Cause::faith}) {
      const bool bitten = std::find(c.bitten.begin(), c.bitten.end(), cause) != c.bitten.end();
      // Each cause is checked against the approval reasons, and only the chosen cause bites, and
      // only when its grievance is actually present.
      EXPECT_EQ(rebels::cause_bites(w.g, 0, cause), bitten) << data::util::record::name_of(cause);
    }
  }
}

TEST(RisingCauses, FaithAfterAConversionAndForACaptivePeopleOfAnotherFaith) {
  struct Case {
    const char* name;
    double converted_ago;
    bool liberation;
    bool state_religion;
    const char* parent_faith;
    const char* origin_faith;
    Cause chosen;
  };
  // A conversion counts for 5999 ticks but not at 6000, and a recent conversion wins even for a
  // captive; otherwise a captive gets faith only when its nation holds a state religion that
  // differs from the origin's.
  const Case cases[] = {
      {"converted 5999 ticks ago", 5999, false, false, "", "", Cause::faith},
      {"converted 6000 ticks ago", 6000, false, false, "", "", Cause::freedom},
      {"a captive after a conversion", 100, true, false, "", "", Cause::faith},
      {"a captive, no state religion", 9000, true, false, "sun", "moon", Cause::liberation},
      {"a captive of another faith", 9000, true, true, "sun", "moon", Cause::faith},
      {"a captive of the same faith", 9000, true, true, "sun", "sun", Cause::liberation},
      {"a nation without faith", 9000, true, true, "", "moon", Cause::liberation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = make_world();
    w.g.tick = 20000;
    auto& parent = w.g.players[0];
    // Conversion time is set relative to the tick of 20000, so converted_ago is exactly the gap
    // cause_for measures.
    parent.converted_at = w.g.tick - c.converted_ago;
    parent.state_religion = c.state_religion;
    parent.faith = core::state::codec::intern(c.parent_faith);
    w.g.players[1].faith = core::state::codec::intern(c.origin_faith);
    EXPECT_EQ(rebels::cause_for(w.g, 0, c.liberation, 1), c.chosen);
  }
}

TEST(RisingVoice, ASpeechNeedsTacticsAndALiveUnit) {
  for (const bool tactics : {true, false}) {
    World w = make_world(tactics);
    const std::uint32_t speaker = w.add_unit(2);
    const std::uint32_t dead = w.add_unit(2);
    w.g.um(dead).alive = false;
    // These traits are the "plain" row of the voice table, which is why the expected Say event
    // carries voice "plain".
    Movement m{.slot = 2, .parent = 0, .cause = Cause::bread, .traits = {0.4, 0.3, 0.5}};
    rebels::say(w.g, m, speaker, "talk");
    rebels::say(w.g, m, dead, "talk");
    // Id 999 names no unit, so together with the dead one this checks that only the live speaker
    // produces an event.
    rebels::say(w.g, m, 999, "talk");
    const auto said = events_of<ev::Say>(w.g);
    // With tactics off none of the three calls may speak, the live unit included.
    if (!tactics) {
      EXPECT_TRUE(said.empty());
      continue;
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(
        said[0],
        (ev::Say{
            .unit = speaker, .slot = 2, .parent = 0, .moment = "talk", .cause = "bread", .voice = "plain"}));
  }
  World w = make_world();
  // An alert goes to the named player at the given position and always at warn level.
  rebels::alert(w.g, 1, "Recruiters at work", 3.5, 4);
  ASSERT_EQ(events_of<ev::Alert>(w.g).size(), 1u);
  EXPECT_EQ(
      events_of<ev::Alert>(w.g)[0],
      (ev::Alert{.player = 1, .text = "Recruiters at work", .x = 3.5, .z = 4, .level = NoticeLevel::warn}));
}

// ---------------------------------------------------------------- events and the list

TEST(RebelEvents, PositionDetailAndTheRevivedKind) {
  World w = make_world();
  const std::uint32_t leader = w.add_unit(2, "hoplite", 12.5, 7.25);
  // The revived event takes its position from the leader unit, so x and z below are the hoplite's
  // coordinates.
  rebellion::rebel_event(w.g, 2, 0, rebellion::RebelEventKind::revived, leader, "Ashford");
  // Unit 4242 does not exist, so the position stays at 0, 0 while the target slot 3 is still
  // recorded in `to`.
  rebellion::rebel_event(w.g, 2, 0, rebellion::RebelEventKind::found, 4242, "", 3);
  rebellion::rebel_event(w.g, 2, 0, rebellion::RebelEventKind::crushed);
  const auto raised = events_of<ev::Rebel>(w.g);
  ASSERT_EQ(raised.size(), 3u);
  EXPECT_EQ(raised[0], (ev::Rebel{.kind = rebellion::RebelEventKind::revived,
                                  .slot = 2,
                                  .parent = 0,
                                  .x = 12.5,
                                  .z = 7.25,
                                  .detail = "Ashford"}));
  EXPECT_EQ(raised[1],
            (ev::Rebel{.kind = rebellion::RebelEventKind::found, .slot = 2, .parent = 0, .to = 3}));
  std::string json;
  core::sim::commands::write_event(json, w.g.events[0]);
  EXPECT_NE(json.find("\"kind\":\"revived\""), std::string::npos) << json;
  json.clear();
  core::sim::commands::write_event(json, w.g.events[1]);
  // The serialised form always carries x and z, even when they are zero, and puts `to` last.
  EXPECT_EQ(json, R"({"e":"rebel","kind":"found","slot":2,"parent":0,"x":0.0,"z":0.0,"to":3})");
}

TEST(RisingList, TheFaithRisingIsTheFirstUnfinishedOneOfTheSlot) {
  World w = make_world();
  auto& list = w.g.movements;
  // The done entry, the other slot and the bread cause are each one reason a rising is passed
  // over.
  list.push_back({.slot = 2, .stage = rebellion::MovementStage::done, .cause = Cause::faith});
  list.push_back({.slot = 3, .cause = Cause::faith});
  list.push_back({.slot = 2, .cause = Cause::bread});
  EXPECT_EQ(rebellion::faith_rising(w.g, 2), nullptr);
  // Two unfinished faith risings of slot 2 exist from here; list order decides, so the one led by
  // unit 8 is returned.
  list.push_back({.slot = 2, .leader = 8, .cause = Cause::faith});
  list.push_back({.slot = 2, .leader = 9, .cause = Cause::faith});
  ASSERT_NE(rebellion::faith_rising(w.g, 2), nullptr);
  EXPECT_EQ(rebellion::faith_rising(w.g, 2)->leader, 8u);
}

// ---------------------------------------------------------------- people changing sides

TEST(UnitConversion, KeepsTheShareOfHitPointsAndStartsIdle) {
  World w = make_world();
  game::Game& g = w.g;
  auto& owner = g.players[0];
  const types::UnitDef& from = core::defs::unit_def("hoplite");
  // The target type is picked with a different maximum health from the hoplite, otherwise keeping
  // the health share could not be told apart from keeping the raw hit points.
  const types::UnitDef& to = unit_where([&](const types::UnitDef& d) {
    return armed_land(d) && owner.unit_stats(d.id).hp != owner.unit_stats(from.id).hp;
  });
  const std::uint32_t id = w.add_unit(0, from.id);
  ents::Unit& u = g.um(id);
  // Half of the old maximum must become half of the new maximum, and population moves by the
  // difference of the two types' pop costs.
  u.hp = owner.unit_stats(from.id).hp / 2;
  u.moving = true;
  u.queue.push_back(ents::Order(ents::order_kind::Idle{}));
  // The order id is recorded so the test can check the unit gets a fresh Idle order rather than
  // its old one relabelled.
  const std::uint32_t old_order = u.order.oid;
  owner.pop = 10;
  rebellion::transform_unit(g, id, to.id);
  EXPECT_EQ(g.u(id).typ, to.id);
  EXPECT_EQ(g.u(id).def, &to);
  EXPECT_EQ(g.u(id).hp, owner.unit_stats(to.id).hp / 2);
  EXPECT_EQ(owner.pop, 10 + to.pop - from.pop);
  EXPECT_TRUE(std::holds_alternative<ents::order_kind::Idle>(g.u(id).order.kind));
  EXPECT_GT(g.u(id).order.oid, old_order);
  EXPECT_TRUE(g.u(id).queue.empty());
  EXPECT_FALSE(g.u(id).moving);
  EXPECT_FALSE(g.u(id).path.has_value());

  // A sliver of health keeps at least one hit point.
  const types::UnitDef& hundred =
      unit_where([&](const types::UnitDef& d) { return owner.unit_stats(d.id).hp == 100; });
  const std::uint32_t weak = w.add_unit(0, hundred.id);
  // With a maximum of 100, 0.4 hit points is a 0.4 percent share, which on the same type would
  // stay 0.4; the result is raised to 1 so the unit survives.
  g.um(weak).hp = 0.4;
  rebellion::transform_unit(g, weak, hundred.id);
  EXPECT_EQ(g.u(weak).hp, 1);

  // A type that names no unit changes nothing, population included.
  const ents::Unit before = g.u(id);
  const double pop = owner.pop;
  // An unknown type name is ignored without a throw, while an unknown unit id on the next line
  // raises Fatal.
  rebellion::transform_unit(g, id, "no_such_unit");
  EXPECT_EQ(g.u(id), before);
  EXPECT_EQ(owner.pop, pop);
  EXPECT_THROW(rebellion::transform_unit(g, 4242, to.id), data::util::Fatal);
}

TEST(RebelArms, OnlyALandSoldierOfTheAge) {
  const std::string civilian =
      line_where([](const types::UnitDef& d) { return d.cls == types::UnitClass::civilian; });
  const std::string ship = line_where([](const types::UnitDef& d) {
    return d.domain == types::Domain::sea && d.cls != types::UnitClass::civilian;
  });
  const std::string age3 = line_where([](const types::UnitDef& d) {
    return d.domain == types::Domain::land && d.cls != types::UnitClass::civilian && d.age == 3;
  });
  const std::string age1 = line_where([](const types::UnitDef& d) {
    return d.domain == types::Domain::land && d.cls != types::UnitClass::civilian && d.age == 1;
  });
  // Civilian and sea lines give no arms whatever the age.
  EXPECT_EQ(rebellion::arms_line(civilian, false, 9), nullptr);
  EXPECT_EQ(rebellion::arms_line(ship, false, 9), nullptr);
  // With the flag set an age-3 line yields nothing at age 2 and a type of age 3 at age 3; without
  // it the same line still yields a type at age 2.
  EXPECT_EQ(rebellion::arms_line(age3, true, 2), nullptr);
  ASSERT_NE(rebellion::arms_line(age3, false, 2), nullptr);
  EXPECT_EQ(rebellion::arms_line(age3, true, 3)->age, 3);
  const auto& first = data::data::units::UNIT_LINES().at(age1).variants.front();
  // For an age-1 line at age 1 the result is the line's first variant itself, the same definition
  // object.
  EXPECT_EQ(rebellion::arms_line(age1, true, 1), &core::defs::unit_def(first));
  EXPECT_EQ(rebellion::arms_line("no_such_line", false, 9), nullptr);
}

TEST(RebelArms, DefendersAreArmedFriendsOutsideWithinTheRadius) {
  World w = make_world();
  game::Game& g = w.g;
  // Relation 2 between players 0 and 1 is what lets player 1's hoplites count for player 0 here.
  w.set_relation(0, 1, 2);
  const std::string civilian =
      unit_where([](const types::UnitDef& d) {
        return d.cls == types::UnitClass::civilian && d.domain == types::Domain::land;
      }).id;
  const std::string harmless =
      unit_where([](const types::UnitDef& d) {
        return d.cls != types::UnitClass::civilian && d.domain == types::Domain::land && !(d.attack > 0);
      }).id;
  w.add_unit(0, "hoplite", 16, 16);     // own
  w.add_unit(1, "hoplite", 21, 16);     // ally at exactly the radius
  w.add_unit(1, "hoplite", 21.01, 16);  // just beyond
  w.add_unit(2, "hoplite", 16, 17);     // not an ally
  w.add_unit(0, civilian, 16, 15);      // a civilian
  w.add_unit(0, harmless, 15, 16);      // no attack
  const std::uint32_t inside = w.add_unit(0, "hoplite", 17, 16);
  g.um(inside).inside = w.add_building(0, "barracks", 2, 2);
  const std::uint32_t dead = w.add_unit(0, "hoplite", 17, 17);
  g.um(dead).alive = false;
  // The spatial hash is rebuilt from every unit's set position before counting, since the defender
  // count looks units up through it.
  g.unit_hash.clear();
  for (const std::uint32_t id : g.units) g.unit_hash.insert(id, g.u(id).x, g.u(id).z);
  // For player 0 only its own hoplite at the centre and the ally exactly 5 away count; the unit
  // 5.01 away, player 2's, the civilian, the harmless one, the one inside a building and the dead
  // one do not.
  EXPECT_EQ(rebellion::defenders(g, 0, 16, 16, 5), 2);
  // Player 2 has no allies here, so only its own hoplite one tile from the centre counts.
  EXPECT_EQ(rebellion::defenders(g, 2, 16, 16, 5), 1);
}

// ---------------------------------------------------------------- property changing sides

TEST(BuildingSeizure, RefundsTheQueueAndHandsTheBuildingOver) {
  for (const char* type : {"barracks", "city"}) {
    SCOPED_TRACE(type);
    World w = make_world();
    game::Game& g = w.g;
    // This reference is to the old owner, so the refund and research checks below read from the
    // nation that lost the building.
    auto& before = g.players[0];
    const std::uint32_t id = w.add_building(0, type, 4, 4);
    const auto cost = [](double food, double metal) {
      types::Cost c;
      c.set(types::Res::food, food);
      c.set(types::Res::metal, metal);
      return c;
    };
    auto& b = g.bm(id);
    b.queue.push_back(ents::queue_item::Unit{
        .line = "hoplite", .unit = core::state::codec::intern("hoplite"), .paid = cost(10, 5)});
    b.queue.push_back(ents::queue_item::Unit{
        .line = "hoplite", .unit = core::state::codec::intern("hoplite"), .paid = cost(10, 5)});
    b.queue.push_back(
        ents::queue_item::Tech{.tech = core::state::codec::intern("bronze_working"), .paid = cost(0, 30)});
    // Bronze working is researched through this building's queue, so seizing it must drop that
    // entry while pottery and writing, queued elsewhere, stay.
    before.researching.insert("pottery");
    before.researching.insert("bronze_working");
    before.researching.insert("writing");
    const std::uint32_t worker = w.add_unit(0, "hoplite", 5, 5);
    g.um(worker).work_id = id;
    b.workers.push_back(worker);
    b.rally_set = true;
    // Resources start at zero so the refund can be read off exactly: two units at 10 food and 5
    // metal plus a tech at 30 metal give 20 food and 40 metal.
    before.res = {};
    // Both dirty flags are cleared first so the checks show the seizure itself raising them.
    g.territory.dirty = false;
    g.building_hash_dirty = false;
    const auto roster = g.roster_version;

    rebellion::seize_building(g, id, 2);
    const auto& taken = g.b(id);
    EXPECT_EQ(taken.owner, 2);
    EXPECT_TRUE(taken.queue.empty());
    EXPECT_TRUE(taken.workers.empty());
    EXPECT_FALSE(taken.rally_set);
    EXPECT_EQ(g.u(worker).work_id, 0u);
    EXPECT_EQ(before.res[types::idx(types::Res::food)], 20);
    EXPECT_EQ(before.res[types::idx(types::Res::metal)], 40);
    EXPECT_EQ(std::vector<std::string>(before.researching.begin(), before.researching.end()),
              (std::vector<std::string>{"pottery", "writing"}));
    EXPECT_EQ(g.roster_version, roster + 1);
    EXPECT_TRUE(g.building_hash_dirty);
    // Territory is marked for recomputing only when the building claims territory, which the city
    // does and the barracks does not, as the lines after the loop confirm.
    EXPECT_EQ(g.territory.dirty, taken.def->territory.value_or(0) != 0);
  }
  EXPECT_NE(core::defs::building_def("city").territory.value_or(0), 0);
  EXPECT_EQ(core::defs::building_def("barracks").territory.value_or(0), 0);
  World w = make_world();
  EXPECT_THROW(rebellion::seize_building(w.g, 4242, 1), data::util::Fatal);
}

TEST(BuildingSeizure, ASiloIsTakenEmpty) {
  World w = make_world();
  game::Game& g = w.g;
  const std::uint32_t silo = w.add_building(0, "missile_silo", 4, 4);
  // One missile is loaded so the loss notice can state the count in the text.
  g.bm(silo).ammo = {"missile"};
  rebellion::seize_building(g, silo, 2);
  EXPECT_TRUE(g.b(silo).ammo.empty());
  EXPECT_EQ(g.b(silo).owner, 2);
  // The loss is told to the old owner, player 0, and not to the new one.
  const auto said = notices(g);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0]->player, 0);
  EXPECT_EQ(said[0]->text, "A Missile Silo was lost with 1 missile in it.");
}

// ---------------------------------------------------------------- governments

std::vector<std::string> techs_of(const core::sim::player::Player& p) {
  return {p.techs.begin(), p.techs.end()};
}

TEST(FallenGovernment, SetAsideInTableOrderAndBackAtTheEnd) {
  World w = make_world();
  game::Game& g = w.g;
  auto& p = g.players[0];
  // Despotism and monarchy are the government forms here; bronze working and writing are ordinary
  // techs that must stay.
  for (const char* t : {"monarchy", "bronze_working", "despotism", "writing"}) p.techs.insert(t);
  // A patriot tier of 3 and a despot unit are set up so the fall can be seen to reset the tier to
  // 0 and kill the unit.
  p.line_tier.insert_or_assign("patriot", 3);
  const std::uint32_t patriot = w.add_unit(0, "despot", 6, 6);
  rebellion::suspend_government(g, 0);
  // Set-aside forms are listed in table order, despotism first, not in the order they were
  // adopted.
  EXPECT_EQ(p.suspended, (std::vector<std::string>{"despotism", "monarchy"}));
  EXPECT_EQ(techs_of(p), (std::vector<std::string>{"bronze_working", "writing"}));
  EXPECT_EQ(p.line_tier.at("patriot"), 0);
  EXPECT_FALSE(g.u(patriot).alive);
  auto said = notices(g);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(*said[0],
            (ev::Notice{.player = 0,
                        .text = "Your government has fallen with your capital! Retake it to restore it.",
                        .level = NoticeLevel::warn}));
  g.events.clear();
  // Monarchy is held again before the restore, so it keeps its place and is not added twice; only
  // despotism is appended at the end.
  p.techs.insert("monarchy");  // adopted again meanwhile: stays where it is
  rebellion::restore_government(g, 0);
  EXPECT_TRUE(p.suspended.empty());
  // The order shows techs keep insertion order: the restore appends what was set aside after what
  // the player already holds.
  EXPECT_EQ(techs_of(p), (std::vector<std::string>{"bronze_working", "writing", "monarchy", "despotism"}));
  said = notices(g);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(*said[0], (ev::Notice{.player = 0,
                                  .text = "Your capital is yours again, and your government restored.",
                                  .level = NoticeLevel::good}));
}

TEST(FallenGovernment, ASecondFallKeepsWhatTheFirstSetAside) {
  struct Case {
    const char* name;
    std::vector<std::string> suspended;
    std::vector<std::string> held;
    std::vector<std::string> after;
    bool notice;
  };
  // A second fall merges the new forms into the earlier list without duplicates, and the notice
  // appears only when a form was actually set aside.
  const Case cases[] = {
      {"a new form joins the old", {"monarchy"}, {"republic"}, {"monarchy", "republic"}, true},
      {"the same form again is not repeated",
       {"despotism", "socialism"},
       {"socialism"},
       {"despotism", "socialism"},
       true},
      {"no form held", {"despotism"}, {"writing"}, {"despotism"}, false},
      {"nothing at all", {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = make_world();
    auto& p = w.g.players[1];
    p.suspended = c.suspended;
    for (const auto& t : c.held) p.techs.insert(t);
    rebellion::suspend_government(w.g, 1);
    EXPECT_EQ(p.suspended, c.after);
    EXPECT_EQ(notices(w.g).size(), c.notice ? 1u : 0u);
  }
  World w = make_world();
  // Restoring with nothing set aside raises no event and adds no tech.
  rebellion::restore_government(w.g, 0);
  EXPECT_TRUE(w.g.events.empty());
  EXPECT_TRUE(techs_of(w.g.players[0]).empty());
}

}  // namespace

}  // namespace rebellion_test
