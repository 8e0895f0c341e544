// A camp's own turn: its room, who finds it, its arms and militia, the hunt
// for informers and its reprisals, and its economy and raids.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/camp.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/covert.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/tests/camp_fixture.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace camp_step_test {

namespace {

namespace camp = core::sim::camp;
namespace rebellion = core::sim::rebellion;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
namespace cmd = core::sim::commands::cmd;
namespace types = data::data::types;
namespace js = data::util::js;
using camp_fixture::Camp;
using rebellion::Movement;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

// The size of the atrocity `observer` remembers of the rising; 0 for none.
double atrocity_of(const game::Game& g, std::int32_t observer) {
  // Returns the first atrocity memory of the rising that `observer` holds; the tests read the sign
  // and value of its size, negative when an atrocity is remembered.
  for (const auto& mem : g.memories) {
    if (mem.observer == observer && mem.subject == 4 && mem.kind == core::sim::opinion::MemoryKind::atrocity)
      return mem.size;
  }
  return 0;
}

TEST(CampStepTest, ALostHeadquartersFallsBeforeAnythingElse) {
  // The recruit is marked for the rising but left with nation 0, so a step that gathered would
  // hand it over.
  Camp c;
  const std::uint32_t recruit = c.w.add_unit(0, "citizen", 30, 30);
  c.w.g.um(recruit).rebel = 4;
  c.w.g.bm(c.hq).alive = false;
  // `run` copies the row in and out, as the driver does, so the fall shows up in `row()`
  // afterwards.
  c.run(camp::camp_step);
  EXPECT_EQ(c.row().stage, MovementStage::leader);
  EXPECT_EQ(c.rebel_events(RebelEventKind::fallen).size(), 1u);
  EXPECT_EQ(c.w.g.u(recruit).owner, 0);  // nobody was gathered
  EXPECT_FALSE(c.w.g.players[4].camp_cap.has_value());
}

TEST(CampStepTest, RoomGrowsWithFinishedBuildingsUpTo150) {
  struct Case {
    int finished;
    int unfinished;
    double cap;
  };
  // Room is 30 plus 10 per finished building of the camp, up to 150: one finished gives 40, twelve
  // give 150, and a thirteenth still gives 150; unfinished ones add nothing.
  for (const Case k : {Case{0, 0, 30}, Case{1, 2, 40}, Case{12, 0, 150}, Case{13, 0, 150}}) {
    Camp c;
    for (int i = 0; i < k.finished + k.unfinished; ++i) {
      // Buildings laid five per row, 3 tiles apart from (14, 14), all near the headquarters.
      const std::uint32_t id = c.w.add_building(4, "farm", 14 + (i % 5) * 3, 14 + (i / 5) * 3);
      c.w.g.bm(id).built = i < k.finished;
    }
    c.w.add_building(4, "farm", 60, 60);  // not the camp's
    camp::room(c.w.g, c.row());
    EXPECT_EQ(c.w.g.players[4].camp_cap, k.cap) << k.finished;
  }
}

TEST(CampStepTest, DetectorsFindTheCampWithinTheirRangeAndAMargin) {
  // The spy sees 8; finding reaches 1.5 further, so 9.4 finds the camp and 9.6 does not.
  for (const double d : {9.4, 9.6}) {
    Camp c;
    c.w.add_unit(1, "spy", c.hx + d, c.hz);  // detects 8
    c.run(camp::reveal);
    const bool found = d < 9.5;
    EXPECT_EQ(c.row().marked.contains(1), found) << d;
    EXPECT_EQ(c.rebel_events(RebelEventKind::found).size(), found ? 1u : 0u) << d;
  }
  // An ally's detector finds it for the nation; a unit inside a building,
  // or one without a detector, does not.
  Camp c;
  c.w.set_relation(1, 2, game::ALLIANCE);
  c.w.add_unit(2, "spy", c.hx + 4, c.hz);
  // A spy of nation 3 inside the headquarters, which detects nothing; nation 3 still ends up in
  // `revealed` through `recognized_by`.
  c.w.g.um(c.w.add_unit(3, "spy", c.hx + 4, c.hz)).inside = c.hq;
  c.w.add_unit(0, "hoplite", c.hx + 2, c.hz);
  c.w.g.players[4].recognized_by = {3};
  c.run(camp::reveal);
  EXPECT_EQ(c.row().marked.size(), 2u);
  // A finding holds for 1800 ticks: made at 1000 it lasts to 2800.
  EXPECT_EQ(c.row().marked.at(1), 1000 + 1800);
  EXPECT_EQ(c.row().revealed, (std::vector<std::int32_t>{1, 2, 3}));
  const auto found = c.rebel_events(RebelEventKind::found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].to, 1);
  // Finders are told the headquarters' true x, not a rumoured point.
  EXPECT_EQ(found[0].x, c.hx);
  // Found again while the finding counts: marked anew, not announced again.
  c.w.g.events.clear();
  // Found again at 1500, inside the 2800 window.
  c.w.g.tick = 1500;
  c.run(camp::reveal);
  // The mark is pushed on to 1500 + 1800 = 3300.
  EXPECT_EQ(c.row().marked.at(1), 1500 + 1800);
  EXPECT_TRUE(c.rebel_events(RebelEventKind::found).empty());
}

TEST(CampStepTest, ABackerIsMarkedButNotAnnouncedAndTheParentLosesItsRumour) {
  Camp c;
  // Nation 1 backs the rising since tick 900, 100 ticks ago.
  c.row().sponsors.insert_or_assign(1, 900);
  c.w.add_unit(1, "spy", c.hx + 3, c.hz);
  c.w.add_unit(0, "spy", c.hx - 3, c.hz);
  c.w.g.players[0].rumours.emplace_back(4, 20, 20, 12.5);
  c.w.g.players[0].rumours.emplace_back(5, 50, 50, 12.5);
  c.run(camp::reveal);
  EXPECT_TRUE(c.row().marked.contains(1));
  const auto found = c.rebel_events(RebelEventKind::found);
  ASSERT_EQ(found.size(), 1u);
  // Only the parent is told; the backer is marked silently.
  EXPECT_EQ(found[0].to, 0);
  ASSERT_EQ(c.w.g.players[0].rumours.size(), 1u);
  // The parent's rumour of slot 4 is dropped and that of slot 5 kept.
  EXPECT_EQ(std::get<0>(c.w.g.players[0].rumours[0]), 5);
  EXPECT_EQ(c.row().revealed, (std::vector<std::int32_t>{0, 1}));
}

TEST(CampStepTest, WaitingCitizensTakeTheCampsArmsInTurn) {
  Camp c;
  // Five weapons in store for three waiting citizens.
  c.row().arms = 5;
  std::vector<std::uint32_t> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(c.w.add_unit(4, "citizen", c.hx + 3, c.hz + i));
  // 19 from the headquarters is too far to count as waiting.
  const std::uint32_t far = c.w.add_unit(4, "citizen", c.hx + 19, c.hz);
  c.run(camp::arm_waiting);
  const auto& me = c.w.g.players[4];
  for (std::uint32_t n = 0; n < 3; ++n)
    EXPECT_EQ(c.w.g.u(waiting[n]).armed, me.variant_for(camp::weapon_line(n, me.age))) << n;
  EXPECT_TRUE(c.w.g.u(far).armed.empty());
  EXPECT_EQ(c.row().arms, 2);
  // Slot 4's own turn counter is at 3, the weapons it has handed out.
  EXPECT_EQ(c.row().arms_turn.at(4), 3u);
}

TEST(CampStepTest, TheMilitiaTurnsOutAgainstAnEnemyAndStandsDown100TicksLater) {
  Camp c;
  // Only nation 0 is at war with the rising, so nation 1's hoplite is no threat.
  c.w.set_relation(0, 4, game::WAR);
  const std::uint32_t armed = c.w.add_unit(4, "citizen", c.hx + 3, c.hz);
  c.w.g.um(armed).armed = core::state::codec::intern("hoplite");
  c.w.add_unit(0, "citizen", c.hx + 2, c.hz);  // a civilian is no threat
  c.w.add_unit(1, "hoplite", c.hx + 3, c.hz);  // nor is a nation at peace
  const std::uint32_t far_threat = c.w.add_unit(0, "hoplite", c.hx + 12, c.hz);
  const std::uint32_t threat = c.w.add_unit(0, "hoplite", c.hx - 10, c.hz);
  c.run(camp::militia);
  EXPECT_EQ(c.w.g.u(armed).typ, "hoplite");
  EXPECT_EQ(c.w.g.u(armed).militia, "citizen");
  const auto* attack = std::get_if<ents::order_kind::Attack>(&c.w.g.u(armed).order.kind);
  ASSERT_NE(attack, nullptr);
  // Of the threats at 10 and 12, the militia attacks the one at 10.
  EXPECT_EQ(attack->target, threat);
  EXPECT_EQ(c.row().alarm_at, 1000);

  // The threats leave; the militia is called home while the alarm is fresh.
  c.w.g.um(threat).alive = false;
  c.w.g.um(far_threat).alive = false;
  c.w.g.um(armed).x = c.hx + 20;
  // 99 ticks after the alarm the militia keeps its arms, and the one 20 out is ordered home.
  c.w.g.tick = 1099;
  c.run(camp::militia);
  EXPECT_EQ(c.w.g.u(armed).typ, "hoplite");
  EXPECT_NE(std::get_if<ents::order_kind::Move>(&c.w.g.u(armed).order.kind), nullptr);
  // At 100 ticks the alarm runs out and the militia stands down.
  c.w.g.tick = 1100;
  c.run(camp::militia);
  EXPECT_EQ(c.w.g.u(armed).typ, "citizen");
  EXPECT_TRUE(c.w.g.u(armed).militia.empty());
}

// Informers in the headquarters planted by nations 1, 2 and 3, and three
// that are never considered: the rising's own, a turned one and one in
// another nation's building.
void plant(Camp& c) {
  // The first three entries are the informers a sweep considers; indices 3 to 5 are the excluded
  // ones.
  for (const std::int32_t by : {1, 2, 3}) c.w.g.informers.push_back({.host = c.hq, .by = by});
  c.w.g.informers.push_back({.host = c.hq, .by = 4});
  c.w.g.informers.push_back({.host = c.hq, .by = 2, .turned = true});
  c.w.g.informers.push_back({.host = c.w.add_building(1, "farm", 70, 70), .by = 2});
}

TEST(CampStepTest, ASweepDrawsOnceForEveryConsideredInformer) {
  bool caught_after_a_miss = false;
  // Twenty ticks, so at least one seed catches after a miss.
  for (double tick = 1000; tick < 1020; ++tick) {
    Camp c;
    c.w.g.tick = tick;
    // With cunning highest, a caught informer is turned rather than removed, so each keeps its
    // index.
    c.row().traits = {.honour = 0, .ruthless = 0, .cunning = 1};  // cunning turns them
    c.w.g.players[4].pop = 500;
    const double chance = camp::sweep_chance(c.w.g, c.row(), c.hx, c.hz);
    // The catch chance with cunning 1 and a population of 500 is 0.54.
    ASSERT_DOUBLE_EQ(chance, 0.54);
    plant(c);
    const std::uint32_t match_rng = c.w.g.rng.s;
    c.run(camp::sweep);
    // The sweep's own generator, seeded from 4 * 13 + 9 * 29 + tick; one draw per considered
    // informer in list order, caught when below the chance.
    data::util::rng::Rng replica(js::to_uint32(4 * 13 + 9 * 29 + tick));
    bool missed = false;
    for (std::size_t i = 0; i < 3; ++i) {
      const bool caught = replica.next() < chance;
      EXPECT_EQ(c.w.g.informers[i].turned, caught) << tick << " " << i;
      caught_after_a_miss = caught_after_a_miss || (missed && caught);
      missed = missed || !caught;
    }
    // The rising's own informer and the one in nation 1's farm are never turned.
    EXPECT_FALSE(c.w.g.informers[3].turned);
    EXPECT_FALSE(c.w.g.informers[5].turned);
    EXPECT_EQ(c.w.g.rng.s, match_rng);
  }
  EXPECT_TRUE(caught_after_a_miss);  // so a miss that drew nothing would show
}

TEST(CampStepTest, TheWatchmanSharpensTheSweep) {
  Camp c;
  c.w.g.players[4].pop = 149;
  // With no watchman and a population of 149 the chance is 0.14.
  EXPECT_DOUBLE_EQ(camp::sweep_chance(c.w.g, c.row(), c.hx, c.hz), 0.1 + 0.04);
  const std::uint32_t w = c.w.add_unit(4, "watchman", c.hx + 12, c.hz);
  // A watchman 12 from the headquarters lifts it to 0.3.
  EXPECT_DOUBLE_EQ(camp::sweep_chance(c.w.g, c.row(), c.hx, c.hz), 0.1 + 0.2);
  c.w.g.um(w).x = c.hx + 12.1;
  // At 12.1 it is out of range and the chance drops back to 0.14.
  EXPECT_DOUBLE_EQ(camp::sweep_chance(c.w.g, c.row(), c.hx, c.hz), 0.1 + 0.04);
}

TEST(CampStepTest, ARuthlessCampExecutesItsInformersAndTheWorldRemembers) {
  Camp c;
  c.row().traits = {.honour = 0.2, .ruthless = 0.5, .cunning = 0.5};  // ruthless wins the tie
  // A population of 5000 makes the catch certain here.
  c.w.g.players[4].pop = 5000;                                        // nobody escapes
  c.w.g.informers.push_back({.host = c.hq, .by = 1});
  c.run(camp::sweep);
  EXPECT_TRUE(c.w.g.informers.empty());
  const auto executed = c.rebel_events(RebelEventKind::executed);
  ASSERT_EQ(executed.size(), 1u);
  EXPECT_EQ(executed[0].to, 1);
  bool exposed = false;
  for (const auto& e : c.w.g.events) {
    // Only the last Meddle event decides the flag: nation 1 shown meddling against nation 0.
    if (const auto* m = std::get_if<ev::Meddle>(&e)) exposed = m->actor == 1 && m->victim == 0;
  }
  EXPECT_TRUE(exposed);
  EXPECT_EQ(c.row().atrocities, 1u);
  // Every other nation, the parent included, remembers a negative atrocity; the rising records
  // none of its own.
  for (const std::int32_t p : {0, 1, 2, 3}) EXPECT_LT(atrocity_of(c.w.g, p), 0) << p;
  EXPECT_EQ(atrocity_of(c.w.g, 4), 0);
}

TEST(CampStepTest, AnHonourableCampImprisonsOrSendsAwayAndTellsThePlanter) {
  for (const bool full : {false, true}) {
    Camp c;
    c.row().traits = {.honour = 1, .ruthless = 0, .cunning = 0};
    c.w.g.players[4].pop = 5000;
    c.w.g.players[1].age = 3;
    if (full) {
      // Fills the headquarters' prison to the brim, so the informer cannot be held and is sent
      // away.
      while (core::sim::people::prison_free(c.w.g, c.hq) > 0) {
        const std::uint32_t p = c.w.add_unit(0, "citizen", c.hx, c.hz);
        c.w.g.um(p).inside = c.hq;
        c.w.g.bm(c.hq).prisoners.push_back(p);
      }
    }
    c.w.g.informers.push_back({.host = c.hq, .by = 1});
    const std::size_t units = c.w.g.units.size();
    c.run(camp::sweep);
    EXPECT_TRUE(c.w.g.informers.empty());
    std::vector<std::string> notices;
    for (const auto& e : c.w.g.events) {
      if (const auto* n = std::get_if<ev::Notice>(&e); n != nullptr && n->player == 1)
        notices.push_back(n->text);
    }
    const std::string country = core::sim::people::country_of(c.w.g.players[4], false);
    const std::string outcome = full ? "found out and sent away" : "found out and imprisoned";
    EXPECT_EQ(notices, (std::vector<std::string>{"Your informer in the camp of " + country + " has been " +
                                                 outcome + "."}));
    // Imprisoning adds one spy unit held in the headquarters; sending away adds none.
    EXPECT_EQ(c.w.g.units.size(), full ? units : units + 1);
    if (!full) {
      const std::uint32_t spy = c.w.g.units.back();
      EXPECT_EQ(c.w.g.u(spy).typ, "spy");
      EXPECT_EQ(c.w.g.u(spy).inside, c.hq);
    }
    EXPECT_EQ(c.row().atrocities, 0u);
  }
}

TEST(CampStepTest, AReprisalDrawsOnceAfterItsGateAndKillsTheFirstPrisoner) {
  bool killed_some = false, spared_some = false;
  for (double tick = 2000; tick < 2012; ++tick) {
    Camp c;
    c.w.g.tick = tick;
    c.row().traits = {.honour = 0, .ruthless = 1, .cunning = 0};
    // An alarm 10 ticks old opens the gate to the draw.
    c.row().alarm_at = tick - 10;  // a fresh alarm opens the gate
    std::vector<std::uint32_t> held;
    for (int i = 0; i < 2; ++i) {
      held.push_back(c.w.add_unit(1, "citizen", c.hx, c.hz));
      // Prisoners whose origin is nation 1.
      c.w.g.um(held.back()).origin = 1;
      c.w.g.um(held.back()).inside = c.hq;
      c.w.g.bm(c.hq).prisoners.push_back(held.back());
    }
    const std::uint32_t match_rng = c.w.g.rng.s;
    c.run(camp::reprisal);
    // The reprisal's own generator, seeded from 4 * 11 + 9 * 31 + tick, draws once; below 0.5 the
    // first prisoner dies and the second is spared.
    data::util::rng::Rng replica(js::to_uint32(4 * 11 + 9 * 31 + tick));
    const bool kill = replica.next() < 0.5;
    (kill ? killed_some : spared_some) = true;
    EXPECT_EQ(c.w.g.u(held[0]).alive, !kill) << tick;
    EXPECT_TRUE(c.w.g.u(held[1]).alive);
    EXPECT_EQ(c.w.g.b(c.hq).prisoners.size(), kill ? 1u : 2u);
    const auto events = c.rebel_events(RebelEventKind::reprisal);
    EXPECT_EQ(events.size(), kill ? 1u : 0u);
    if (kill) {
      EXPECT_EQ(events[0].to, 1);
      // The victims' nation remembers -40, a bystander -10.
      EXPECT_EQ(atrocity_of(c.w.g, 1), -40);
      EXPECT_EQ(atrocity_of(c.w.g, 2), -10);
    }
    EXPECT_EQ(c.w.g.rng.s, match_rng);
  }
  // Twelve ticks give both outcomes, so neither branch goes untested.
  EXPECT_TRUE(killed_some && spared_some);
  // Calm, and nobody of the rising held by the parent: nothing at all.
  Camp c;
  c.row().traits = {.honour = 0, .ruthless = 1, .cunning = 0};
  // With no alarm and a prisoner whose origin is left unset, the gate stays shut on every tick.
  const std::uint32_t p = c.w.add_unit(1, "citizen", c.hx, c.hz);
  c.w.g.bm(c.hq).prisoners.push_back(p);
  for (double tick = 2000; tick < 2012; ++tick) {
    c.w.g.tick = tick;
    c.run(camp::reprisal);
  }
  EXPECT_TRUE(c.w.g.u(p).alive);
}

TEST(CampStepTest, APersonPlayedCampRecruitsArmsAndSweepsButNeverPlaysItsEconomy) {
  for (const bool person : {true, false}) {
    Camp c;
    // Tick 880 holds both a sweep pass of slot 4 and its economy's turn.
    c.w.g.tick = 880;  // a sweep pass of slot 4, and its economy's turn
    for (int i = 0; i < 5; ++i) {
      core::sim::player::PlayerSetup seat;
      // Seat 4 gets no AI in the person case, so `human` reports it as played.
      if (i < 4 || !person) seat.ai = core::sim::player::AiLevel::easy;
      c.w.g.settings.players.push_back(seat);
    }
    c.w.g.players[4].slot = false;
    c.w.g.players[4].pop = 5000;
    c.w.g.players[4].res = {1000, 1000, 1000, 1000, 1000, 1000};
    c.row().traits = {.honour = 0, .ruthless = 0, .cunning = 1};
    // Two weapons: one for the recruit coming over and one for a waiting citizen.
    c.row().arms = 2;  // one goes to the recruit as it comes over
    // 30 away, so the recruit's coming over is not tied to distance.
    const std::uint32_t recruit = c.w.add_unit(0, "citizen", c.hx + 30, c.hz);
    c.w.g.um(recruit).rebel = 4;
    std::vector<std::uint32_t> citizens;
    for (int i = 0; i < 4; ++i) citizens.push_back(c.w.add_unit(4, "citizen", c.hx + 3, c.hz + i));
    c.w.g.informers.push_back({.host = c.hq, .by = 1});
    EXPECT_EQ(camp::human(c.w.g, 4), person);
    c.run(camp::camp_step);
    EXPECT_EQ(c.w.g.u(recruit).owner, 4) << person;
    EXPECT_FALSE(c.w.g.u(citizens[0]).armed.empty()) << person;
    EXPECT_TRUE(c.w.g.informers[0].turned) << person;
    // Only the AI camp goes on to declare in this step.
    EXPECT_EQ(c.row().stage, person ? MovementStage::camp : MovementStage::done) << person;
    std::size_t queued = 0;
    for (const auto& pc : c.w.g.pending_commands) queued += pc.player == 4 ? 1 : 0;
    // A played camp queues no commands; the AI camp queues some.
    EXPECT_EQ(queued == 0, person) << person;
  }
}

TEST(CampStepTest, AnUnfinishedHeadquartersIsBuiltByTheIdleBuilders) {
  Camp c;
  c.w.g.bm(c.hq).built = false;
  const std::uint32_t idle = c.w.add_unit(4, "citizen", c.hx + 3, c.hz);
  const std::uint32_t busy = c.w.add_unit(4, "citizen", c.hx + 3, c.hz);
  // Busy gathering on target 77, so it is not pulled off to build.
  c.w.g.um(busy).order = ents::Order(ents::order_kind::Gather{.target = 77});
  c.run(camp::camp_step);
  const auto* build = std::get_if<ents::order_kind::Build>(&c.w.g.u(idle).order.kind);
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(build->target, c.hq);
  EXPECT_NE(std::get_if<ents::order_kind::Gather>(&c.w.g.u(busy).order.kind), nullptr);
  // The idle builder gets its order directly, not as a queued command.
  EXPECT_TRUE(c.w.g.pending_commands.empty());
}

// ---------------------------------------------------------------- economy and raids

TEST(CampEconomyTest, AnUnfinishedBuildingGetsAtMostTwoBuilders) {
  // Two builders at most: 0 already gives 2 Repair commands, 1 gives 1, 2 gives none.
  for (const int already : {0, 1, 2}) {
    Camp c;
    const std::uint32_t farm = c.w.add_building(4, "farm", 26, 20);
    c.w.g.bm(farm).built = false;
    for (int i = 0; i < already; ++i) {
      const std::uint32_t b = c.w.add_unit(4, "citizen", c.hx + 5, c.hz);
      c.w.g.um(b).order = ents::Order(ents::order_kind::Build{.target = farm});
    }
    for (int i = 0; i < 3; ++i) c.w.add_unit(4, "citizen", c.hx + 3, c.hz + i);
    c.run(camp::camp_ai);
    std::size_t sent = 0;
    for (const auto& r : c.commands<cmd::Repair>()) sent += r.target == farm ? 1 : 0;
    EXPECT_EQ(sent, static_cast<std::size_t>(2 - already)) << already;
  }
}

TEST(CampEconomyTest, TheBuildOrderSkipsByAgeLimitAndCost) {
  struct Case {
    double age;
    double metal;
    std::string_view next;  // empty: none
  };
  // Age 1 allows nothing; at age 6 with 1000 metal the factory comes next; with 100 metal the
  // factory is skipped for the siege factory.
  for (const Case k : {Case{1, 1000, ""}, Case{6, 1000, "factory"}, Case{6, 100, "siege_factory"}}) {
    Camp c;
    auto& me = c.w.g.players[4];
    me.age = k.age;
    me.res = {1000, 1000, k.metal, 1000, 1000, 1000};
    for (int i = 0; i < 3; ++i) c.w.add_building(4, "farm", 14 + i * 4, 30);
    for (int i = 0; i < 2; ++i) c.w.add_building(4, "woodcutter", 80 + i * 4, 80);  // far away
    c.w.add_building(4, "barracks", 26, 14);
    c.w.add_building(4, "archery", 14, 14);
    c.w.add_building(4, "stable", 14, 20);
    const auto next = camp::next_building(c.w.g, c.row());
    EXPECT_EQ(next.has_value(), !k.next.empty()) << k.age << " " << k.metal;
    if (next && !k.next.empty()) {
      EXPECT_EQ(next->type, k.next);
      // The site lies within 12 of the headquarters.
      EXPECT_LE(js::hypot(next->x - c.hx, next->z - c.hz), 12);
    }
  }
  // The build order has sixteen entries, the factory at index 12.
  EXPECT_EQ(camp::BUILD_ORDER().size(), 16u);
  EXPECT_EQ(camp::BUILD_ORDER()[12], "factory");
}

TEST(CampEconomyTest, ASiteLiesOnTheFirstRingAtItsOwnRadiusOrOnTheNearestDeposit) {
  Camp c;
  const auto spot = camp::camp_spot(c.w.g, c.row(), "farm");
  ASSERT_TRUE(spot.has_value());
  // The farm's ring radius is 3 + 2.5 = 5.5, and the same 5.5 serves as the angle in radians.
  const double r = 3 + 2.5;
  const auto [tx, tz] =
      core::sim::placement::footprint_from_center("farm", c.hx + js::cos(r) * r, c.hz + js::sin(r) * r);
  // The spot is the footprint's tile plus 1.5 on each axis.
  EXPECT_EQ(spot->first, tx + 1.5);
  EXPECT_EQ(spot->second, tz + 1.5);

  const std::uint32_t far = c.w.add_node(30, 22, 2);
  const std::uint32_t near = c.w.add_node(12, 22, 2);
  // Left at its default kind, so neither the mine site nor `free_deposits` counts it.
  c.w.add_node(40, 22, 2);  // beyond 12
  c.w.g.nm(far).node_kind = data::map::terrain::NodeKind::metal;
  c.w.g.nm(near).node_kind = data::map::terrain::NodeKind::metal;
  const auto mine = camp::camp_spot(c.w.g, c.row(), "mine");
  ASSERT_TRUE(mine.has_value());
  // The mine is placed on the deposit at (12, 22).
  EXPECT_EQ(*mine, (std::pair<double, double>{12, 22}));
  EXPECT_EQ(camp::free_deposits(c.w.g, data::map::terrain::NodeKind::metal, c.hx, c.hz).size(), 2u);
}

TEST(CampEconomyTest, HungryCampsFillTheirFarmsFirst) {
  // Below 150 food the camp fills its farm; at 150 it sends the idle citizen elsewhere.
  for (const double food : {149.0, 150.0}) {
    Camp c;
    c.w.g.players[4].res = {food, 0, 0, 0, 0, 0};
    const std::uint32_t farm = c.w.add_building(4, "farm", 26, 20);
    const std::uint32_t wood = c.w.add_building(4, "woodcutter", 14, 20);
    // Four places on each; the farm has three workers, so one place is free.
    c.w.g.bm(farm).slots = 4;
    c.w.g.bm(wood).slots = 4;
    for (int i = 0; i < 3; ++i) c.w.g.bm(farm).workers.push_back(c.w.add_unit(4, "citizen", 27, 21));
    for (auto id : c.w.g.b(farm).workers)
      c.w.g.um(id).order = ents::Order(ents::order_kind::Gather{.target = farm});
    c.w.add_unit(4, "citizen", c.hx + 3, c.hz);
    c.run(camp::camp_ai);
    const auto gather = c.commands<cmd::Gather>();
    ASSERT_EQ(gather.size(), 1u) << food;
    EXPECT_EQ(gather[0].target, food < 150 ? farm : wood) << food;
  }
}

TEST(CampEconomyTest, TrainingAWatchmanCitizensAndSoldiers) {
  // More than three citizens and no watchman: a watchman first; else
  // citizens up to three more than the camp's work places (here a farm's one).
  for (const int citizens : {3, 4}) {
    Camp c;
    c.w.g.players[4].camp_cap = 150;
    c.w.g.bm(c.w.add_building(4, "farm", 26, 20)).slots = 1;
    for (int i = 0; i < citizens; ++i) c.w.add_unit(4, "citizen", c.hx + 30, c.hz + i);
    // A population below its cap, so a refusal can only come from the rule under test.
    ASSERT_LT(c.w.g.players[4].pop, c.w.g.players[4].pop_cap());
    c.run([](game::Game& g, Movement& m) { camp::train(g, m); });
    const auto train = c.commands<cmd::Train>();
    ASSERT_EQ(train.size(), 1u) << citizens;
    EXPECT_EQ(train[0].unit, citizens == 4 ? "watchman" : "citizen") << citizens;
  }
  // A barracks trains only with 60 of each resource to spare after the cost.
  for (const double spare : {59.9, 60.0}) {
    Camp c;
    c.w.g.players[4].camp_cap = 150;
    for (int i = 0; i < 3; ++i) c.w.add_unit(4, "citizen", c.hx + 30, c.hz + i);
    const std::uint32_t barracks = c.w.add_building(4, "barracks", 26, 20);
    auto& me = c.w.g.players[4];
    const std::string type(me.variant_for("spear"));
    const types::Cost cost = me.unit_cost(type);
    // Each resource is the spearman's cost plus the spare, so 59.9 falls short and 60 is just
    // enough.
    for (std::size_t r = 0; r < 6; ++r) me.res[r] = cost.slots[r].value_or(0) + spare;
    c.run([](game::Game& g, Movement& m) { camp::train(g, m); });
    const auto train = c.commands<cmd::Train>();
    EXPECT_EQ(train.size(), spare >= 60 ? 1u : 0u) << spare;
    if (!train.empty()) {
      EXPECT_EQ(train[0].building, barracks);
      EXPECT_EQ(train[0].unit, type);
    }
  }
  // A full camp trains nothing.
  Camp c;
  c.w.g.players[4].camp_cap = 30;
  // Population 30 against room 30.
  c.w.g.players[4].pop = 30;
  for (int i = 0; i < 4; ++i) c.w.add_unit(4, "citizen", c.hx + 30, c.hz + i);
  c.run([](game::Game& g, Movement& m) { camp::train(g, m); });
  EXPECT_TRUE(c.commands<cmd::Train>().empty());
}

TEST(CampEconomyTest, RaidersAreTheCampsLandFighters) {
  Camp c;
  const std::uint32_t soldier = c.w.add_unit(4, "hoplite", c.hx, c.hz);
  const std::uint32_t militia = c.w.add_unit(4, "hoplite", c.hx, c.hz);
  c.w.g.um(militia).militia = core::state::codec::intern("citizen");
  const std::vector<std::uint32_t> units{c.row().leader,
                                         soldier,
                                         militia,
                                         c.w.add_unit(4, "citizen", c.hx, c.hz),
                                         c.w.add_unit(4, "trireme", c.hx, c.hz),
                                         c.w.add_unit(4, "fighter", c.hx, c.hz)};
  // Only the plain soldier counts: the leader, the militia, the citizen, the ship and the fighter
  // are left out.
  EXPECT_EQ(camp::raiders(c.w.g, units, c.row()), (std::vector<std::uint32_t>{soldier}));
}

TEST(CampEconomyTest, SixIdleSoldiersRaidTheParentsWeakestBuildingThatTrains) {
  struct Case {
    int soldiers;
    bool one_moving;
    bool raid;
  };
  for (const Case k : {Case{5, false, false}, Case{6, false, true}, Case{6, true, false}}) {
    Camp c;
    // The barracks is 40 away and the farm 30; the raid goes to the barracks, as only it trains.
    const std::uint32_t barracks = c.w.add_building(0, "barracks", 60, 20);  // 40 away
    c.w.add_building(0, "farm", 50, 20);                                     // 30 away
    for (int i = 0; i < 3; ++i) c.w.add_unit(0, "hoplite", c.hx + 40, c.hz + 2 + i * 0.5);
    std::vector<std::uint32_t> soldiers;
    for (int i = 0; i < k.soldiers; ++i) soldiers.push_back(c.w.add_unit(4, "hoplite", c.hx - 2, c.hz + i));
    const std::uint32_t straggler = c.w.add_unit(4, "hoplite", c.hx - 20, c.hz);
    c.w.g.um(straggler).militia = core::state::codec::intern("citizen");  // not a raider
    // One soldier on the move is enough to hold back the raid.
    if (k.one_moving) c.w.g.um(soldiers[0]).moving = true;
    c.run([](game::Game& g, Movement& m) { camp::raid(g, m); });
    const auto attacks = c.commands<cmd::Attack>();
    ASSERT_EQ(attacks.size(), k.raid ? 1u : 0u) << k.soldiers << k.one_moving;
    if (k.raid) {
      EXPECT_EQ(attacks[0].target, barracks);
      // The attack carries the six soldiers in the order they were added, without the militia
      // straggler.
      EXPECT_EQ(attacks[0].ids, soldiers);
    }
  }
  // Idle soldiers straying from the camp are called back while it is not busy.
  Camp c;
  // 13 from the headquarters counts as straying, and the idle soldier is sent back to (hx, hz -
  // 3).
  const std::uint32_t stray = c.w.add_unit(4, "hoplite", c.hx + 13, c.hz);
  c.run([](game::Game& g, Movement& m) { camp::raid(g, m); });
  const auto* move = std::get_if<ents::order_kind::Move>(&c.w.g.u(stray).order.kind);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->x, c.hx);
  EXPECT_EQ(move->z, c.hz - 3);
}

TEST(CampEconomyTest, CovertTables) {
  using types::AbilityId;
  const auto& abilities = core::sim::covert::ABILITIES();
  // Five covert abilities; the map starts with counterintel.
  ASSERT_EQ(abilities.size(), 5u);
  EXPECT_EQ(abilities.at(AbilityId::counterintel).cost, 500);
  EXPECT_EQ(abilities.at(AbilityId::snipe).range, 7);
  EXPECT_EQ(abilities.at(AbilityId::informer).name, "Informer");
  EXPECT_EQ(abilities.begin()->first, AbilityId::counterintel);
  const types::Cost& load = core::sim::covert::SHIPMENT_COST();
  // A shipment costs two resources: 60 metal and 40 wealth.
  EXPECT_EQ(load.present(), 2u);
  EXPECT_EQ(load.at(types::Res::metal), 60);
  EXPECT_EQ(load.at(types::Res::wealth), 40);
}

}  // namespace

}  // namespace camp_step_test
