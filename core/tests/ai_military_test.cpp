// The computer player's military turn: the army roster and its training,
// unit upgrades, the diplomacy step and the choice of war, and attack waves,
// on small worlds drawn in code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "core/src/ai/ai.hpp"
#include "core/src/defs.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/example_fixture.hpp"
#include "core/tests/expedition_fixture.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/techs.hpp"

namespace ai_military_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
namespace sdip = core::sim::diplomacy;
using core::match_::match::Match;
using core::sim::player::AiLevel;
using expedition_fixture::Chart;

// The rows are static, so the string_views returned here point into storage that lives for the
// whole program; each call gives a 64 x 64 plain of '.' tiles.
std::vector<std::string_view> flat64() {
  static const std::vector<std::string> rows(64, std::string(64, '.'));
  return {rows.begin(), rows.end()};
}

// Slot 0, computer-played at `level`, with a capital at tiles 30..33 of a
// 64 x 64 plain, a large stock and a population cap of 200; four nations
// of their own teams, at peace, all met.
struct Camp {
  game_fixture::World w;
  game::Game& g = w.g;
  ai::AiPlayer me;
  std::uint32_t city = 0;

  explicit Camp(AiLevel level = AiLevel::moderate, const std::vector<std::string_view>& rows = flat64(),
                double cx = 30, double cz = 30, game::GameSettings settings = {})
      : w(rows, 4, std::move(settings)) {
    w.add_fog_grids();
    // A fixed seed keeps the seat's random draws repeatable, which the peace-draw tests compare
    // step by step.
    g.settings.seed = 5;
    // Every pair of slots is marked as met; the declare_war test clears this again to check that
    // the unmet are skipped.
    std::fill(g.met.begin(), g.met.end(), 1);
    city = w.add_building(0, "city", cx, cz);
    g.bm(city).capital = true;
    // Every slot is alive and holds 1e6 of each resource, so costs never block a command unless a
    // test lowers the stock.
    for (auto& p : g.players) {
      p.alive = true;
      for (double& r : p.res) r = 1e6;
      p.mods.pop_cap = 200;
    }
    // Land components are recomputed after the capital is placed and before the seat is created,
    // so geography queries see the final map.
    g.nav.refresh_components();
    me = ai::AiPlayer::create(g, 0, level);
    ai_turn_fixture::ready(me.core, g);
  }
  ai::AiCore& core() { return ai_turn_fixture::ready(me.core, g); }
  // at() rejects a slot outside the player list instead of reading past it.
  core::sim::player::Player& p(std::int32_t slot = 0) { return g.players.at(static_cast<std::size_t>(slot)); }

  std::vector<std::uint32_t> units(std::int32_t owner, std::string_view type, int n, double x = 20.5,
                                   double z = 20.5) {
    std::vector<std::uint32_t> out;
    // Units are laid out in rows of 8: unit i goes to x + i % 8 and z + i / 8. For example, 14
    // units fill one row of 8 and a second row of 6.
    for (int i = 0; i < n; ++i) out.push_back(w.add_unit(owner, type, x + i % 8, z + i / 8));
    return out;
  }
  // Two items in the production queue: too busy to train.
  void busy(std::uint32_t building) { g.bm(building).queue.resize(2); }
  // relation_since is a square table indexed by a * n + b. Both directions are stamped, so with 4
  // slots a war between 0 and 1 writes indices 1 and 4.
  void war(std::int32_t a, std::int32_t b, double since = 0) {
    w.set_relation(a, b, game::WAR);
    const std::size_t n = g.players.size();
    g.relation_since.at(static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b)) =
        static_cast<std::int32_t>(since);
    g.relation_since.at(static_cast<std::size_t>(b) * n + static_cast<std::size_t>(a)) =
        static_cast<std::int32_t>(since);
  }
  template <class C>
  std::vector<C> sent() const {
    return game_fixture::sent<C>(g);
  }
  // Returns the unit field of each queued Train command, in the order the commands were sent.
  std::vector<std::string> trained() const {
    std::vector<std::string> out;
    for (const auto& t : sent<cmd::Train>()) out.push_back(t.unit);
    return out;
  }
  // Returns the tech field of each queued Research command, in order.
  std::vector<std::string> researched() const {
    std::vector<std::string> out;
    for (const auto& r : sent<cmd::Research>()) out.push_back(r.tech);
    return out;
  }
  void clear() { g.pending_commands.clear(); }
  // The roster is refreshed first, so units added by the test are counted by army() and by the
  // training gates.
  void train() {
    g.refresh_roster();
    core().train_army(g, core().army(g));
  }
};

// ---------------------------------------------------------------- the army

TEST(AiArmy, CompositionByAge) {
  // Flattens the age's composition into (line, weight) pairs, keeping their order, since the
  // expectations below compare whole vectors.
  const auto lines = [](double age) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& lw : ai::composition(age)) out.emplace_back(std::string(lw.line), lw.weight);
    return out;
  };
  using L = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(lines(1), (L{{"spear", 3}, {"bow", 3}, {"lightCav", 2}}));
  EXPECT_EQ(lines(3), (L{{"spear", 3}, {"bow", 3}, {"lightCav", 2}, {"heavyCav", 2}, {"siege", 1}}));
  EXPECT_EQ(lines(5), (L{{"heavyCav", 2}, {"siege", 1}, {"rifle", 4}, {"bow", 1}, {"lightCav", 1}}));
  EXPECT_EQ(lines(8), (L{{"siege", 1},
                         {"rifle", 4},
                         {"mgun", 2},
                         {"tank", 3},
                         {"at", 1},
                         {"fighter", 1},
                         {"bomber", 1},
                         {"aa", 1}}));
}

// Only the living land fighter and the loaded raft belong to slot 0's army. The citizen, the
// scout, the other nation's hoplite, the empty raft and the dead bowman do not.
TEST(AiArmy, TheRosterKeepsLandFightersAndRaftsAsTheirLine) {
  Camp c;
  const auto spear = c.w.add_unit(0, "hoplite");
  c.w.add_unit(0, "citizen");
  c.w.add_unit(0, "scout");
  c.w.add_unit(1, "hoplite");
  const auto raft = c.w.add_unit(0, "raft");
  c.w.add_unit(0, "raft");  // an empty transport: no line of its own
  // Setting raft_of to the bow line makes this raft count as a soldier of that line.
  c.g.um(raft).raft_of = core::state::codec::intern("bow");
  const auto dead = c.w.add_unit(0, "bowman");
  c.g.um(dead).alive = false;
  EXPECT_EQ(c.core().soldiers(c.g, 0), (ai::Ids{spear, raft}));
  EXPECT_EQ(c.core().army(c.g), (ai::Ids{spear, raft}));

  // The diplomat counts any nation's army through its hooks; a slot
  // outside the player list is a broken invariant.
  ai::CoreHooks hooks(c.core());
  EXPECT_EQ(hooks.soldiers(c.g, 1), 1);
  // fatal_text returns a non-empty message when the call hits a fatal check; slot 9 is outside the
  // four players.
  EXPECT_NE(match_fixture::fatal_text([&] { (void)hooks.soldiers(c.g, 9); }), "");
}

TEST(AiArmy, TheMilitaryScheduleStaggersBySlot) {
  // Counter floor(tick / 10): camps on slot mod 5 with tactics, smugglers on
  // slot mod 10.
  EXPECT_EQ(ai::military_schedule(75, 2, true),
            (ai::MilitarySchedule{.hunt_camps = true, .smugglers = false}));
  // At tick 75 the counter is 7. For slot 2 without tactics, 7 mod 5 matches 2 but camps need
  // tactics, and 7 mod 10 is not 2, so nothing is scheduled.
  EXPECT_EQ(ai::military_schedule(75, 2, false), (ai::MilitarySchedule{}));
  // At tick 125 the counter is 12; 12 mod 5 and 12 mod 10 both equal 2, so both tasks fall to slot
  // 2.
  EXPECT_EQ(ai::military_schedule(125, 2, true),
            (ai::MilitarySchedule{.hunt_camps = true, .smugglers = true}));
  // For slot 12, 12 mod 10 equals the counter's 12 mod 10 and smugglers are due; camps stay off
  // without tactics.
  EXPECT_EQ(ai::military_schedule(125, 12, false),
            (ai::MilitarySchedule{.hunt_camps = false, .smugglers = true}));
  // At tick 135 the counter is 13, which matches slot 2 neither mod 5 nor mod 10.
  EXPECT_EQ(ai::military_schedule(135, 2, true), (ai::MilitarySchedule{}));
}

// Both easy and expert train only from 14 citizens. Expert with a cap of 100 still trains at 44
// soldiers but stops at 45.
TEST(AiArmy, TrainingGatesOnCitizensAndTheCap) {
  const struct {
    AiLevel level;
    int citizens;
    int soldiers;
    double cap;
    bool trains;
  } rows[] = {
      {AiLevel::easy, 13, 0, 200, false},   {AiLevel::easy, 14, 0, 200, true},
      {AiLevel::expert, 13, 0, 200, false}, {AiLevel::expert, 40, 45, 100, false},
      {AiLevel::expert, 40, 44, 100, true},
  };
  for (const auto& r : rows) {
    Camp c(r.level);
    c.p().mods.pop_cap = r.cap;
    // All three training buildings are present and free, so only the gates decide whether a
    // soldier is trained.
    c.w.add_building(0, "barracks", 10, 10);
    c.w.add_building(0, "archery", 14, 10);
    c.w.add_building(0, "stable", 18, 10);
    // Citizens are placed apart from the soldiers so the two groups' rows do not overlap.
    c.units(0, "citizen", r.citizens, 40.5, 40.5);
    c.units(0, "hoplite", r.soldiers);
    c.train();
    EXPECT_EQ(c.trained().size(), r.trains ? 1U : 0U)
        << static_cast<int>(r.level) << " " << r.citizens << " citizens, " << r.soldiers << " soldiers";
  }
}

TEST(AiArmy, TheLineMostBehindItsShareTrainsAtTheFirstFreeBuilding) {
  const struct {
    int spear, bow;
    bool barracks_busy, archery_busy, stable_busy;
    std::vector<std::string> want;
  } rows[] = {
      // no soldiers: spear, bow, lightCav by the first free building
      {0, 0, false, false, false, {"spear"}},
      {0, 0, true, false, false, {"bow"}},
      {0, 0, true, true, false, {"lightCav"}},
      {0, 0, true, true, true, {}},
      // 6 spear, 4 bow: lightCav (0), bow (1.33), spear (2); limits 6.25, 6.25, 4.5
      {6, 4, false, false, false, {"lightCav"}},
      {6, 4, false, false, true, {"bow"}},
      {6, 4, false, true, true, {"spear"}},
      // 7 spear: above its limit of 6.25
      {7, 3, false, true, true, {}},
  };
  for (const auto& r : rows) {
    Camp c(AiLevel::moderate);
    const auto barracks = c.w.add_building(0, "barracks", 10, 10);
    const auto archery = c.w.add_building(0, "archery", 14, 10);
    const auto stable = c.w.add_building(0, "stable", 18, 10);
    if (r.barracks_busy) c.busy(barracks);
    if (r.archery_busy) c.busy(archery);
    if (r.stable_busy) c.busy(stable);
    // Thirty citizens clear the 14-citizen gate, so only the line shares and the busy buildings
    // matter.
    c.units(0, "citizen", 30, 40.5, 40.5);
    c.units(0, "hoplite", r.spear);
    // Bowmen go to their own row at z 30.5.
    c.units(0, "bowman", r.bow, 20.5, 30.5);
    c.train();
    EXPECT_EQ(c.trained(), r.want) << r.spear << " spear " << r.bow << " bow " << r.barracks_busy
                                   << r.archery_busy << r.stable_busy;
    if (!r.want.empty()) {
      const auto at = c.sent<cmd::Train>().front().building;
      // Each line trains at its own building: spear at the barracks, bow at the archery and
      // lightCav at the stable.
      EXPECT_EQ(at, r.want[0] == "spear" ? barracks : r.want[0] == "bow" ? archery : stable);
    }
  }
}

TEST(AiArmy, AnIslandDropsTheLinesItCannotTrainFromTheMix) {
  // An island of 24 x 24 tiles in open sea: no stable, so the mix is spear
  // and bow, total 6, and 7 spear of 10 stay below their cap of 8.
  Chart chart(64, 64);
  chart.paint(20, 20, 43, 43);
  Camp c(AiLevel::moderate, chart.views(), 30, 30);
  // Precondition: the seat must see its land as an island for the stable lines to drop out.
  ASSERT_TRUE(c.core().geography(c.g).island);
  c.w.add_building(0, "barracks", 22, 22);
  // The archery is busy, so the barracks is the only free building and spear is the only line that
  // can come out.
  c.busy(c.w.add_building(0, "archery", 26, 22));
  c.units(0, "citizen", 20, 34.5, 34.5);
  c.units(0, "hoplite", 7, 22.5, 36.5);
  c.units(0, "bowman", 3, 22.5, 38.5);
  c.train();
  EXPECT_EQ(c.trained(), std::vector<std::string>{"spear"});
}

// Makes the seat save for its next age: a built library, every library
// step of its age known, and its citizens at the threshold.
void saving_for_next_age(Camp& c) {
  // A built library and every library tech of the age leave nothing but the next age to save for.
  c.w.add_building(0, "library", 40, 10);
  for (const std::string& id : data::data::techs::library_techs_of_age(c.p().age)) c.p().techs.insert(id);
  // The roster is refreshed before the threshold is read, and again after the citizens are added,
  // so saving() sees them.
  c.g.refresh_roster();
  const double need = c.core().age_threshold(c.g);
  // The threshold is truncated to a whole number of citizens; the assert below confirms that this
  // count is enough.
  c.units(0, "citizen", static_cast<int>(need), 40.5, 40.5);
  c.g.refresh_roster();
  ASSERT_TRUE(c.core().saving(c.g));
}

TEST(AiArmy, ASavingSeatTrainsOnlyBelowItsLimit) {
  // Easy age 2 wants 8 and keeps 4 while saving; hard wants 13 and keeps 13.
  const struct {
    AiLevel level;
    int soldiers;
    bool trains;
  } rows[] = {{AiLevel::easy, 3, true},
              {AiLevel::easy, 4, false},
              {AiLevel::hard, 12, true},
              {AiLevel::hard, 13, false}};
  for (const auto& r : rows) {
    Camp c(r.level);
    c.p().age = 2;
    c.w.add_building(0, "barracks", 10, 10);
    c.w.add_building(0, "archery", 14, 10);
    c.w.add_building(0, "stable", 18, 10);
    saving_for_next_age(c);
    c.units(0, "hoplite", r.soldiers);
    c.train();
    EXPECT_EQ(c.trained().size(), r.trains ? 1U : 0U) << static_cast<int>(r.level) << " " << r.soldiers;
    // Training may go on while saving, but no upgrade is researched.
    EXPECT_EQ(c.researched(), std::vector<std::string>{}) << "no upgrade while saving";
  }
}

// Upgrades follow the same gate as training: 13 citizens queue nothing at all, while 14 queue one
// soldier and the spear upgrade.
TEST(AiArmy, NoUpgradeWhenTrainingIsNotAllowed) {
  for (const int citizens : {13, 14}) {
    Camp c(AiLevel::moderate);
    c.p().age = 2;
    c.w.add_building(0, "barracks", 10, 10);
    c.units(0, "citizen", citizens, 40.5, 40.5);
    c.units(0, "hoplite", 2);
    c.train();
    if (citizens < 14) {
      EXPECT_TRUE(c.g.pending_commands.empty());
    } else {
      EXPECT_EQ(c.trained().size(), 1U);
      EXPECT_EQ(c.researched(), std::vector<std::string>{"upgrade_phalanx"});
    }
  }
}

// ---------------------------------------------------------------- upgrades

TEST(AiUpgrades, AirDefenceFirstThenTheCountedLinesThenScoutAndSmuggler) {
  Camp c;
  c.p().age = 4;
  const auto barracks = c.w.add_building(0, "barracks", 10, 10);
  const auto archery = c.w.add_building(0, "archery", 14, 10);
  c.w.add_unit(0, "scout");
  c.w.add_unit(0, "smuggler");
  c.g.refresh_roster();
  ai::LineCounts counts;
  counts["spear"] = 3;
  counts["bow"] = 1;
  // Clears earlier commands, runs one upgrade step and returns what it researched, so each call
  // shows exactly one pick.
  const auto next = [&] {
    c.clear();
    c.core().upgrades(c.g, counts);
    return c.researched();
  };
  // Age 4 is below both air-defence techs: straight to the lines, one
  // research per call.
  EXPECT_EQ(next(), std::vector<std::string>{"upgrade_phalanx"});
  EXPECT_EQ(c.sent<cmd::Research>().front().building, barracks);
  // Making the barracks busy removes the spear upgrade's only building, so the next call moves on
  // to the bow.
  c.busy(barracks);
  EXPECT_EQ(next(), std::vector<std::string>{"upgrade_archer"});
  EXPECT_EQ(c.sent<cmd::Research>().front().building, archery);
  c.busy(archery);
  // The scout's upgrade is researched at a city, the smuggler's at a fort.
  EXPECT_EQ(next(), std::vector<std::string>{"upgrade_explorer"});
  EXPECT_EQ(c.sent<cmd::Research>().front().building, c.city);
  c.busy(c.city);
  // With the city busy and no fort yet, the smuggler's upgrade has no building and nothing is
  // researched.
  EXPECT_EQ(next(), std::vector<std::string>{});
  c.w.add_building(0, "fort", 46, 10);
  c.g.refresh_roster();
  EXPECT_EQ(next(), std::vector<std::string>{"upgrade_gunrunner"});

  // A line at its last variant is passed over.
  c.p().line_tier["smuggler"] = 2;
  EXPECT_EQ(next(), std::vector<std::string>{});
}

TEST(AiUpgrades, TheAgeReserveHoldsAnUpgradeTheStockCovers) {
  Camp c;
  c.p().age = 2;
  c.w.add_building(0, "barracks", 10, 10);
  c.g.refresh_roster();
  ai::LineCounts counts;
  counts["spear"] = 1;
  const auto cost = c.p().research_cost(core::defs::tech_def("upgrade_phalanx"));
  // The stock is set to exactly the upgrade's cost, and 0 for resources it does not use.
  for (std::size_t i = 0; i < c.p().res.size(); ++i) c.p().res[i] = cost.slots[i].value_or(0);
  const auto reserve = c.core().age_reserve(c.g, false, true);
  bool held = false;
  for (std::size_t i = 0; i < c.p().res.size(); ++i)
    held = held || (cost.slots[i].value_or(0) > 0 && reserve.slots[i].value_or(0) > 0);
  ASSERT_TRUE(held) << "the next age's reserve must share a resource with the upgrade";
  // The reserve kept for the next age takes part of that stock, so the upgrade is withheld.
  c.core().upgrades(c.g, counts);
  EXPECT_EQ(c.researched(), std::vector<std::string>{});
  // With a large stock, both the reserve and the upgrade fit.
  for (double& r : c.p().res) r = 1e6;
  c.core().upgrades(c.g, counts);
  EXPECT_EQ(c.researched(), std::vector<std::string>{"upgrade_phalanx"});
}

TEST(AiUpgrades, FlakGunsThenSamMissilesAtAFreeBuilding) {
  Camp c;
  c.p().age = 8;
  const auto nest = c.w.add_building(0, "aa_nest", 10, 10);
  const auto battery = c.w.add_building(0, "flak_battery", 14, 10);
  c.g.refresh_roster();
  c.core().upgrades(c.g, {});
  EXPECT_EQ(c.researched(), std::vector<std::string>{"flak_guns"});
  EXPECT_EQ(c.sent<cmd::Research>().front().building, nest);
  // No free nest: SAM is refused while flak guns are unknown, so nothing.
  c.clear();
  c.busy(nest);
  c.core().upgrades(c.g, {});
  EXPECT_EQ(c.researched(), std::vector<std::string>{});
  // Once flak guns are known, SAM missiles go to the free battery even though the nest is still
  // busy.
  c.p().techs.insert("flak_guns");
  c.clear();
  c.core().upgrades(c.g, {});
  EXPECT_EQ(c.researched(), std::vector<std::string>{"sam_missiles"});
  EXPECT_EQ(c.sent<cmd::Research>().front().building, battery);
}

// ---------------------------------------------------------------- diplomacy

sdip::Proposal proposal(std::int32_t from, sdip::ProposalKind kind, double tick) {
  // Builds a proposal addressed to slot 0, the seat under test, with everything else left at its
  // default.
  sdip::Proposal p;
  p.from = from;
  p.to = 0;
  p.kind = kind;
  p.tick = tick;
  return p;
}

TEST(AiDiplomacy, ProposalsWaitTwentyTicks) {
  Camp c;
  c.war(0, 1, 0);
  // The peace proposal is stamped at tick 100.
  c.g.proposals.push_back(proposal(1, sdip::ProposalKind::peace, 100));
  // Fifteen ticks after the proposal it is still too early for an answer.
  c.g.tick = 115;
  c.core().diplomatic_turn(c.g, c.me.diplomat, {});
  EXPECT_TRUE(c.sent<cmd::Diplo>().empty());
  c.g.tick = 125;
  // All relations are pushed back to tick -1000, so the war is long by tick 125 and the plain rule
  // accepts.
  c.g.relation_since.assign(c.g.relation_since.size(), -1000);
  c.core().diplomatic_turn(c.g, c.me.diplomat, {});
  ASSERT_EQ(c.sent<cmd::Diplo>().size(), 1U);
  EXPECT_EQ(c.sent<cmd::Diplo>()[0], (cmd::Diplo{.to = 1, .action = sdip::DiploAction::accept, .why = {}}));
}

TEST(AiDiplomacy, PlainPeaceByTheWarsAgeTheArmyAndOneDraw) {
  const struct {
    double war_secs;
    int soldiers;
    bool draws;
    // Rows: a 40 s war is declined whatever the army. A 70 s war is accepted outright with 3
    // soldiers and left to one random draw with 4.
    std::optional<sdip::DiploAction> answer;  // none: decided by the draw
  } rows[] = {
      {40, 0, false, sdip::DiploAction::decline},
      {40, 9, false, sdip::DiploAction::decline},
      {70, 3, false, sdip::DiploAction::accept},
      {70, 4, true, std::nullopt},
  };
  for (const auto& r : rows) {
    Camp c(AiLevel::expert);
    c.g.tick = 5000;
    // Ten ticks make a second here: a 40 s war starts at 5000 - 400 = 4600.
    c.war(0, 1, 5000 - r.war_secs * 10);
    c.g.proposals.push_back(proposal(1, sdip::ProposalKind::peace, 100));
    ai::Ids army;
    for (int i = 0; i < r.soldiers; ++i) army.push_back(c.w.add_unit(0, "hoplite"));
    // The generator is copied before the turn to count how many draws the turn uses.
    auto before = c.core().rng;
    c.core().diplomatic_turn(c.g, c.me.diplomat, army);
    const auto answers = c.sent<cmd::Diplo>();
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers[0].to, 1);
    EXPECT_FALSE(answers[0].why.has_value());
    if (r.answer) {
      EXPECT_EQ(answers[0].action, *r.answer) << r.war_secs << " s, " << r.soldiers;
    }
    // Advancing the copy once and finding it equal shows that exactly one draw was taken; rows
    // without a draw must leave the generator unchanged.
    if (r.draws) before.next();
    EXPECT_EQ(c.core().rng, before) << r.war_secs << " s, " << r.soldiers;
  }
}

TEST(AiDiplomacy, ThePeaceChanceByOpinionAndLevel) {
  EXPECT_DOUBLE_EQ(ai::peace_chance(AiLevel::expert, -100), 0.3 * 0.2);
  EXPECT_DOUBLE_EQ(ai::peace_chance(AiLevel::easy, 100), 1.2 * 0.8);
  EXPECT_DOUBLE_EQ(ai::peace_chance(AiLevel::hard, 0), 0.35);
  EXPECT_DOUBLE_EQ(ai::peace_chance(AiLevel::moderate, -50), 0.5 * 0.6);
}

TEST(AiDiplomacy, GoodsCaptivesAndCitiesAreAnsweredAsDeals) {
  // Each of these would be accepted by the plain rule (a long war, no
  // army); the diplomat's valuation answers them instead.
  Camp c;
  const std::uint32_t their_city = c.w.add_building(1, "city", 50, 50);
  std::vector<sdip::Proposal> offers;
  auto give = proposal(1, sdip::ProposalKind::peace, 0);
  // An offer of goods, one asking for the seat's own capital, and an alliance trading captives.
  give.give = game_fixture::bag({{data::data::types::Res::wealth, 5}});
  offers.push_back(give);
  auto cities = proposal(1, sdip::ProposalKind::peace, 0);
  cities.cities = sdip::CityLists{{}, {c.city}};
  offers.push_back(cities);
  auto people = proposal(1, sdip::ProposalKind::alliance, 0);
  people.people = sdip::People{0, 3};
  offers.push_back(people);
  (void)their_city;
  for (const auto& offer : offers) {
    c.clear();
    c.g.proposals = {offer};
    c.g.tick = 5000;
    // A war since tick -5000 is long at tick 5000, which would satisfy the plain rule.
    c.war(0, 1, -5000);
    // auto copies the diplomat, so computing the expected answer leaves the seat's own diplomat
    // unchanged.
    auto judge = c.me.diplomat;
    ai::CoreHooks hooks(c.core());
    const auto expected = judge.answer_proposal(c.g, hooks, offer, false);
    const auto rng = c.core().rng;
    c.core().diplomatic_turn(c.g, c.me.diplomat, {});
    EXPECT_EQ(c.core().rng, rng) << "no peace draw";
    ASSERT_FALSE(c.g.pending_commands.empty());
    const auto& first = c.g.pending_commands.front().command;
    // A counter-offer goes out as a Deal command; otherwise a Diplo command carries the same
    // accept or decline and the same reason.
    if (expected.counter) {
      EXPECT_TRUE(std::holds_alternative<cmd::Deal>(first));
    } else {
      ASSERT_TRUE(std::holds_alternative<cmd::Diplo>(first));
      const auto& d = std::get<cmd::Diplo>(first);
      EXPECT_EQ(d.action, expected.accept ? sdip::DiploAction::accept : sdip::DiploAction::decline);
      EXPECT_EQ(d.why, expected.why);
    }
  }
  // The seat's own capital asked for: not handed over as a plain peace.
  c.clear();
  // The cities offer lists the seat's capital in its second list.
  c.g.proposals = {cities};
  c.core().diplomatic_turn(c.g, c.me.diplomat, {});
  ASSERT_FALSE(c.sent<cmd::Diplo>().empty());
  EXPECT_EQ(c.sent<cmd::Diplo>().front().action, sdip::DiploAction::decline);
}

TEST(AiDiplomacy, ACounterDealGoesBackWithTheSidesSwappedAndItsCaravans) {
  for (const double caravans : {2.0, 0.0}) {
    Camp c;
    auto offer = proposal(1, sdip::ProposalKind::trade, 0);
    offer.give = game_fixture::bag({{data::data::types::Res::wealth, 60}});
    offer.ask = game_fixture::bag({{data::data::types::Res::food, 100}});
    // Caravans of 2 are passed on in the counter; 0 becomes an empty optional.
    offer.caravans = caravans;
    c.g.proposals = {offer};
    c.g.tick = 100;
    auto judge = c.me.diplomat;
    ai::CoreHooks hooks(c.core());
    const auto expected = judge.answer_proposal(c.g, hooks, offer, false);
    ASSERT_TRUE(expected.counter.has_value()) << "the offer must draw a counter for this test";
    c.core().diplomatic_turn(c.g, c.me.diplomat, {});
    const auto deals = c.sent<cmd::Deal>();
    ASSERT_EQ(deals.size(), 1U);
    EXPECT_EQ(deals[0].to, 1);
    EXPECT_EQ(deals[0].kind, sdip::ProposalKind::trade);
    // The counter is sent with its sides swapped: what the counter asks is what this seat gives.
    EXPECT_EQ(deals[0].give, expected.counter->ask) << "what the proposer asked is what this seat gives";
    EXPECT_EQ(deals[0].ask, expected.counter->give);
    EXPECT_EQ(deals[0].caravans, caravans == 0 ? std::nullopt : std::optional<double>(caravans));
    EXPECT_FALSE(deals[0].people.has_value());
    EXPECT_FALSE(deals[0].cities.has_value());
  }
}

TEST(AiDiplomacy, ABeatenSeatOffersPeaceOnceInNineHundredTicks) {
  Camp c;
  // The war with slot 3 dates from tick 0 and the one with slot 2 from tick 500.
  c.war(0, 3, 0);
  c.war(0, 2, 500);
  ai::Ids two{c.w.add_unit(0, "hoplite"), c.w.add_unit(0, "hoplite")};
  ai::Ids three = two;
  three.push_back(c.w.add_unit(0, "hoplite"));
  const auto offers = [&] {
    std::vector<std::int32_t> out;
    for (const auto& d : c.sent<cmd::Diplo>()) {
      if (d.action == sdip::DiploAction::peace) out.push_back(d.to);
    }
    c.clear();
    return out;
  };
  c.g.tick = 1199;
  // At tick 1199 two soldiers bring no offer yet.
  c.core().diplomatic_turn(c.g, c.me.diplomat, two);
  EXPECT_EQ(offers(), std::vector<std::int32_t>{});
  c.g.tick = 1200;
  // At tick 1200 three soldiers still bring no peace offer, while two do below once no wave is
  // out.
  c.core().diplomatic_turn(c.g, c.me.diplomat, three);
  EXPECT_EQ(offers(), std::vector<std::int32_t>{});
  // A soldier of the two out on a wave holds the offer back.
  c.core().attackers.insert(two[0]);
  c.core().diplomatic_turn(c.g, c.me.diplomat, two);
  EXPECT_EQ(offers(), std::vector<std::int32_t>{}) << "soldiers out on a wave";
  c.core().attackers.clear();
  c.core().muster = ai::Muster{};
  c.core().diplomatic_turn(c.g, c.me.diplomat, two);
  // The offer goes to slot 3, whose war started first.
  EXPECT_EQ(offers(), std::vector<std::int32_t>{3}) << "a mustering army does not hold it back";
  // The next offer waits 900 ticks: 1200 + 900 = 2100.
  EXPECT_EQ(c.core().next_peace_offer, 2100);
  c.g.tick = 2099;
  c.core().diplomatic_turn(c.g, c.me.diplomat, two);
  EXPECT_EQ(offers(), std::vector<std::int32_t>{});
  c.g.tick = 2100;
  c.core().diplomatic_turn(c.g, c.me.diplomat, two);
  // At tick 2100 the offer goes to slot 2.
  EXPECT_EQ(offers(), std::vector<std::int32_t>{2});
}

TEST(AiDiplomacy, WarCandidatesAndTheirScores) {
  EXPECT_EQ(ai::war_score(30, true, -20, false), -90);
  EXPECT_EQ(ai::war_score(10, false, 50, true), 100360);
  // An infinite first argument carries through to an infinite score.
  EXPECT_EQ(ai::war_score(std::numeric_limits<double>::infinity(), true, 0, false),
            std::numeric_limits<double>::infinity());

  // Slot 1 20 away, slot 2 10 away, slot 3 without a city: 2, 1, 3.
  Camp c;
  c.w.add_building(1, "city", 50, 30);
  c.w.add_building(2, "city", 40, 30);
  // The roster is refreshed so the new cities are seen when distances are ranked.
  c.g.refresh_roster();
  auto& d = c.me.diplomat;
  EXPECT_EQ(c.core().war_candidates(c.g, d), (ai::Slots{2, 1, 3}));
  ai::CoreHooks hooks(c.core());
  EXPECT_EQ(hooks.war_target(c.g, d), 2);

  // Under a truce, allied or at war: never a candidate.
  c.g.tick = 100;
  // A truce with slot 2 runs until tick 200.
  d.truces.insert({2, 200});
  c.w.set_relation(0, 3, game::ALLIANCE);
  // Slot 2 is under truce and slot 3 is allied, so only slot 1 is left.
  EXPECT_EQ(c.core().war_candidates(c.g, d), (ai::Slots{1}));
  c.war(0, 1);
  // At war with slot 1 and with the others excluded, there is no candidate and war_target returns
  // -1.
  EXPECT_EQ(hooks.war_target(c.g, d), -1);
  c.g.tick = 200;
  // At tick 200 the truce no longer holds, so slot 2 is a candidate again; slot 1 is at war.
  EXPECT_EQ(c.core().war_candidates(c.g, d), (ai::Slots{2}));

  // declare_war skips the unmet.
  c.w.set_relation(0, 1, game::PEACE);
  std::fill(c.g.met.begin(), c.g.met.end(), 0);
  c.core().declare_war(c.g, d);
  EXPECT_TRUE(c.sent<cmd::Diplo>().empty());
  // met is a square table indexed by a * 4 + b; only slot 0's entry for slot 1 is set.
  c.g.met.at(0 * 4 + 1) = 1;
  c.core().declare_war(c.g, d);
  ASSERT_EQ(c.sent<cmd::Diplo>().size(), 1U);
  EXPECT_EQ(c.sent<cmd::Diplo>()[0], (cmd::Diplo{.to = 1, .action = sdip::DiploAction::war, .why = {}}));
}

TEST(AiDiplomacy, ANeighbourOnTheHomeLandRanksBeforeANearerNationOverseas) {
  // Home land x 0..39, another land x 48..63.
  Chart chart(64, 64);
  chart.paint(0, 0, 39, 63).paint(48, 0, 63, 63);
  // The capital stands at (10, 30) on the home land.
  Camp c(AiLevel::moderate, chart.views(), 10, 30);
  c.w.add_building(1, "city", 30, 50);  // ~28 away, on the home land
  c.w.add_building(2, "city", 50, 30);  // 40 away, overseas
  c.w.add_building(3, "city", 34, 30);  // 24 away, on the home land
  c.g.refresh_roster();
  EXPECT_EQ(c.core().war_candidates(c.g, c.me.diplomat), (ai::Slots{3, 1, 2}));
}

// ---------------------------------------------------------------- attack waves

// A hard seat of age 3 with a population cap of 40 at war with slot 1,
// whose city stands 20 tiles east on the same land.
struct Front : Camp {
  std::uint32_t target = 0;
  Front() : Camp(AiLevel::hard) {
    p().age = 3;
    p().mods.pop_cap = 40;
    // The target city stands 20 tiles east of the capital on the same plain.
    target = w.add_building(1, "city", 50, 30);
    war(0, 1);
    g.refresh_roster();
  }
  void attack() {
    g.refresh_roster();
    core().attack(g, core().army(g), me.diplomat, me.expeditions);
  }
};

// Rows: 14 ready start a wave on time, 13 do not. 2400 ticks late is not yet overdue; at 2401 a
// wave starts with 7 but not with 6. With 16 there are more than enough.
TEST(AiAttack, AWaveStartsOnTheReadyCountOrWhenOverdue) {
  const struct {
    int ready;
    double past;
    bool starts;
  } rows[] = {{14, 0, true},   {13, 0, false},   {13, 2400, false},
              {7, 2401, true}, {6, 2401, false}, {16, 0, true}};
  for (const auto& r : rows) {
    Front f;
    // The tick is set relative to the seat's own first-wave tick.
    f.g.tick = f.core().next_attack_tick + r.past;
    const auto ids = f.units(0, "hoplite", r.ready);
    f.attack();
    const auto moves = f.sent<cmd::Move>();
    ASSERT_EQ(moves.size(), r.starts ? 1U : 0U) << r.ready << " ready, " << r.past << " past";
    if (!r.starts) continue;
    // Every ready soldier is sent, in the order they were made.
    EXPECT_EQ(moves[0].ids, ids);
    EXPECT_EQ(moves[0].attack_move, true);
    EXPECT_EQ(moves[0].x, f.g.b(f.target).x);
    EXPECT_EQ(f.core().attack_target, f.target);
    // The wave's members are the sent ids themselves.
    EXPECT_EQ(std::vector<std::uint32_t>(f.core().attackers.begin(), f.core().attackers.end()), ids);
  }
}

TEST(AiAttack, WhoIsReady) {
  Front f;
  f.g.tick = f.core().next_attack_tick;
  auto ids = f.units(0, "hoplite", 14);
  const auto gatherer = ids[0];
  // A gatherer is not ready.
  f.g.um(gatherer).order = ents::Order(ents::order_kind::Gather{.target = f.city});
  const auto mover = ids[1];
  // A soldier with a Move order still counts as ready.
  f.g.um(mover).order = ents::Order(ents::order_kind::Move{});
  // Aircraft do not count toward the ready number.
  f.w.add_unit(0, "fighter", 25.5, 25.5);
  f.attack();
  EXPECT_TRUE(f.sent<cmd::Move>().empty()) << "13 ready: the gatherer and the aircraft do not count";
  // One more hoplite brings the count to 14, which starts the wave.
  f.w.add_unit(0, "hoplite", 26.5, 26.5);
  f.attack();
  ASSERT_EQ(f.sent<cmd::Move>().size(), 1U);
  const auto sent = f.sent<cmd::Move>()[0].ids;
  EXPECT_EQ(std::count(sent.begin(), sent.end(), mover), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), gatherer), 0);
}

TEST(AiAttack, AWaveEndsBelowThreeMembersAndPausesByLevelAndAmbition) {
  Camp c(AiLevel::easy);
  EXPECT_EQ(c.core().next_attack_tick, 9000) << "an easy seat's first wave";
  const auto target = c.w.add_building(1, "city", 50, 30);
  c.war(0, 1);
  // The three members stand between x 47.5 and 49.5, within 10 of the target city at (50, 30).
  const auto ids = c.units(0, "hoplite", 3, 47.5, 31.5);
  for (const auto id : ids) c.core().attackers.insert(id);
  c.core().attack_target = target;
  c.g.tick = 10000;
  c.g.refresh_roster();
  // An empty army is passed, so only the running wave is handled.
  c.core().attack(c.g, {}, c.me.diplomat, c.me.expeditions);
  EXPECT_EQ(c.core().attackers.size(), 3U) << "three members go on";
  // Idle within 10 of the target: attack it.
  ASSERT_EQ(c.sent<cmd::Attack>().size(), 1U);
  EXPECT_EQ(c.sent<cmd::Attack>()[0].target, target);
  // With one member dead, two remain, fewer than three.
  c.g.um(ids[1]).alive = false;
  c.clear();
  c.g.refresh_roster();
  c.core().attack(c.g, {}, c.me.diplomat, c.me.expeditions);
  EXPECT_TRUE(c.core().attackers.empty());
  EXPECT_FALSE(c.core().sea_wave);
  // An easy seat waits 3600 ticks after a wave ends.
  EXPECT_EQ(c.core().next_attack_tick, 10000 + 3600);
  // Ambition 1 shortens the pause to 2700.
  c.p().temper.ambition = 1;
  c.core().end_wave(c.g);
  EXPECT_EQ(c.core().next_attack_tick, 10000 + 2700);
}

TEST(AiAttack, WaveMembersBusyAreLeftAloneAndALostTargetIsReplaced) {
  Front f;
  // A second enemy building remains after the target falls.
  const auto other = f.w.add_building(1, "barracks", 40, 20);
  const auto ids = f.units(0, "hoplite", 4, 20.5, 20.5);
  for (const auto id : ids) f.core().attackers.insert(id);
  // This member is already attacking, so it gets no new Move.
  f.g.um(ids[0]).order = ents::Order(ents::order_kind::Attack{.target = other});
  // The dead target forces the wave to pick a new one.
  f.g.bm(f.target).alive = false;
  f.core().attack_target = f.target;
  f.attack();
  EXPECT_EQ(f.core().attack_target, other);
  ASSERT_EQ(f.sent<cmd::Move>().size(), 1U);
  EXPECT_EQ(f.sent<cmd::Move>()[0].ids, (ai::Ids{ids[1], ids[2], ids[3]}));
  // With nothing left on its land a land wave keeps waiting.
  f.clear();
  // Once every enemy building on this land is gone, the land wave keeps its members and sends
  // nothing.
  f.g.bm(other).alive = false;
  f.attack();
  EXPECT_EQ(f.core().attackers.size(), 4U);
  EXPECT_TRUE(f.g.pending_commands.empty());
}

TEST(AiAttack, TargetsByDistanceCitiesFirstAndPrisonsOfOurPeople) {
  game::GameSettings tactics;
  tactics.tactics = true;
  Camp c(AiLevel::moderate, flat64(), 30, 30, tactics);
  c.war(0, 1);
  // From the capital's centre: a barracks 10 away, a city 30 away, a prison
  // 50 away.
  const double hx = c.g.b(c.city).x, hz = c.g.b(c.city).z;
  // Moves a building onto the capital's row at an x offset dx from its centre, so the distances
  // are exact.
  const auto place = [&](std::uint32_t id, double dx) {
    c.g.bm(id).x = hx + dx;
    c.g.bm(id).z = hz;
  };
  const auto barracks = c.w.add_building(1, "barracks", 40, 40);
  const auto city = c.w.add_building(1, "city", 50, 40);
  const auto prison = c.w.add_building(1, "prison", 40, 50);
  place(barracks, 10);
  place(city, 30);
  place(prison, 50);
  c.g.refresh_roster();
  // The city at 30 scores below the barracks at 10 plus 25.
  EXPECT_EQ(c.core().pick_target(c.g, true, 0), city) << "30 < 10 + 25";
  for (int i = 0; i < 10; ++i) {
    const auto held = c.w.add_unit(1, "citizen", 60.5, 60.5);
    // Nine captives are ours; the tenth comes from slot 2.
    c.g.um(held).origin = i < 9 ? 0 : 2;
    c.g.bm(prison).prisoners.push_back(held);
  }
  EXPECT_EQ(c.core().pick_target(c.g, true, 0), city) << "nine of ours held";
  const auto ours = c.w.add_unit(1, "citizen", 60.5, 60.5);
  c.g.um(ours).origin = 0;
  c.g.bm(prison).prisoners.push_back(ours);
  // A tenth captive of ours makes the prison the best target.
  EXPECT_EQ(c.core().pick_target(c.g, true, 0), prison) << "50 + 25 - 60";
  c.g.um(ours).alive = false;
  EXPECT_EQ(c.core().pick_target(c.g, true, 0), city) << "a dead captive is no longer held";
  c.g.um(ours).alive = true;
  // With tactics off the prison is not preferred, even with ten of ours held.
  c.g.settings.tactics = false;
  EXPECT_EQ(c.core().pick_target(c.g, true, 0), city);

  // Equal scores keep the earlier building.
  Camp e;
  e.war(0, 1);
  // The two cities stand at equal distances either side of the capital, so the tie goes to the one
  // added first.
  const auto west = e.w.add_building(1, "city", 10, 30);
  e.w.add_building(1, "city", 50, 30);
  EXPECT_EQ(e.core().pick_target(e.g, true, 0), west);
}

TEST(AiAttack, AtPeaceWithEveryoneTheSeatDeclaresWar) {
  Camp c(AiLevel::hard);
  c.w.add_building(2, "city", 50, 30);
  c.w.add_building(1, "city", 60, 50);
  // Only slot 1 is met; slot 2 is not.
  std::fill(c.g.met.begin(), c.g.met.end(), 0);
  c.g.met.at(0 * 4 + 1) = 1;
  c.g.tick = c.core().next_attack_tick;
  // Twenty hoplites at the first-wave tick would be enough for a wave if there were an enemy.
  c.units(0, "hoplite", 20);
  c.g.refresh_roster();
  c.core().attack(c.g, c.core().army(c.g), c.me.diplomat, c.me.expeditions);
  // With no war there is no target, so no soldier moves.
  EXPECT_TRUE(c.sent<cmd::Move>().empty());
  EXPECT_EQ(c.sent<cmd::Diplo>(),
            (std::vector<cmd::Diplo>{{.to = 1, .action = sdip::DiploAction::war, .why = {}}}))
      << "slot 2 is nearer but not met";
}

TEST(AiAttack, RivalsAndAliveLeaveOutTheDeadAndTheAllies) {
  Camp c;
  c.p(2).alive = false;
  c.w.set_relation(0, 3, game::ALLIANCE);
  c.war(0, 1);
  // alive() leaves out the seat itself and dead slot 2; rivals() keeps only slot 1, the one at
  // war.
  EXPECT_EQ(c.core().alive(c.g), (ai::Slots{1, 3}));
  EXPECT_EQ(c.core().rivals(c.g), (ai::Slots{1}));
}

// ---------------------------------------------------------------- a war match

using example_fixture::example_text;
using example_fixture::run;

// Two expert seats at war from the start on a small continental map.
Match war_match() { return example_fixture::example("ai_war.json"); }

// What a seat did on its military turns, as its commands stood before they
// ran.
struct SeatLog {
  // -1 marks an event not yet seen.
  double first_soldier = -1;
  double first_wave = -1;
  // Which of the three start rules let the first wave go.
  std::string wave_rule{};
};

TEST(AiWarMatch, EachSeatTrainsAndSendsItsFirstWaveByTheRules) {
  // Both seats are checked on the same match.
  Match m = war_match();
  std::map<std::int32_t, SeatLog> log;
  std::vector<std::string> faults;
  // Runs after the seats' think hook and before the commands run: the
  // world as the seats saw it, with what they queued.
  m.game.hooks.push_back([&](game::Game& g) {
    // The seats' state is read under the AI lock, so it is not read while the seats are thinking.
    const std::lock_guard<std::mutex> held(m.ai->lock);
    for (auto& seat : m.ai->ais.ais) {
      ai::AiCore& c = seat.core;
      // Only a seat's military turns are checked.
      if (ai::turn_at(c.index, g.tick) != ai::Turn::military) continue;
      SeatLog& s = log[c.index];
      // Citizens are counted at the moment of the turn, the same count the training gate sees.
      const double citizens = static_cast<double>(c.citizens(g).size());
      for (const auto& pc : g.pending_commands) {
        if (pc.player != c.index) continue;
        if (const auto* t = std::get_if<cmd::Train>(&pc.command)) {
          bool soldier = false;
          // A Train command counts as a soldier only if its unit is one of the lines in the seat's
          // age composition.
          for (const auto& lw : ai::composition(g.players.at(static_cast<std::size_t>(c.index)).age))
            soldier = soldier || lw.line == t->unit;
          if (!soldier) continue;
          // Fourteen citizens is the floor for training, as in the gate test.
          if (citizens < 14)
            faults.push_back("soldier trained with " + std::to_string(citizens) + " citizens");
          if (s.first_soldier < 0) s.first_soldier = g.tick;
        }
        const auto* mv = std::get_if<cmd::Move>(&pc.command);
        // The first wave is the first attack-move whose ids equal the wave's attackers.
        if (s.first_wave >= 0 || mv == nullptr || mv->attack_move != true || c.attackers.empty()) continue;
        if (mv->ids != std::vector<std::uint32_t>(c.attackers.begin(), c.attackers.end())) continue;
        s.first_wave = g.tick;
        const auto& b = g.b(c.attack_target);
        // The wave's target must be an enemy building, and the move must head to its exact x and
        // z.
        if (!g.is_enemy(c.index, b.owner) || b.x != mv->x || b.z != mv->z)
          faults.push_back("the first wave goes to a building of no enemy");
        const auto& p = g.players.at(static_cast<std::size_t>(c.index));
        const double n = static_cast<double>(mv->ids.size());
        // The wanted size grows with age: army_base plus army_per_age for each age above the
        // first.
        const double wanted = c.settings.army_base + (p.age - 1) * c.settings.army_per_age;
        // No wave ended before the first, so the timer still holds its
        // first value.
        const double overdue = g.tick - 10 * c.settings.first_attack_secs;
        // The rules are tried in the same order as the attack: wanted size, then 80% of the army's
        // share of the population cap, then overdue with 70% of the base.
        if (n >= wanted) {
          s.wave_rule = "wanted";
        } else if (n >= p.pop_cap() * c.settings.army_share * 0.8) {
          s.wave_rule = "cap";
        } else if (overdue > 2400 && n >= 0.7 * c.settings.army_base) {
          s.wave_rule = "overdue";
        } else {
          faults.push_back("a wave of " + std::to_string(n) + " that no rule starts");
        }
      }
    }
  });
  // Up to tick 24000, or until both seats have sent their first wave.
  for (int t = 0; t < 24000 && !(log[0].first_wave >= 0 && log[1].first_wave >= 0); ++t) m.game.step();
  EXPECT_EQ(faults, std::vector<std::string>{});
  for (const std::int32_t seat : {0, 1}) {
    const SeatLog& s = log[seat];
    EXPECT_GE(s.first_soldier, 0) << "seat " << seat << " trained no soldier";
    // No seat sends its first wave before tick 4200.
    EXPECT_GE(s.first_wave, 4200) << "seat " << seat;
    // The ticks and the rule used are printed for a look at the run.
    std::cout << "seat " << seat << ": first soldier at tick " << s.first_soldier << ", first wave at tick "
              << s.first_wave << " (" << s.wave_rule << ")\n";
  }
}

TEST(AiWarMatch, RepeatableOnAnyThreadCountAndAcrossARestoreMidWave) {
  Match one = war_match(), four = war_match();
  // The same match is run for 9000 ticks on 1 and on 4 threads.
  run(one, 9000, 1);
  run(four, 9000, 4);
  // The world digests must match, so results do not depend on the thread count.
  EXPECT_EQ(core::sim::digest::world_digest(one.game), core::sim::digest::world_digest(four.game));

  // Reports whether any seat has a wave out, reading under the AI lock.
  const auto waving = [](Match& m) {
    const std::lock_guard<std::mutex> lock(m.ai->lock);
    for (const auto& seat : m.ai->ais.ais) {
      if (!seat.core.attackers.empty()) return true;
    }
    return false;
  };
  Match straight = war_match();
  bool out = false;
  // The match steps until a wave is out, up to tick 24000.
  for (int t = 0; t < 24000 && !out; ++t) {
    straight.game.step();
    out = waving(straight);
  }
  ASSERT_TRUE(out) << "no wave by tick 24000";
  // The match is saved and restored while the wave is out.
  auto restored = example_fixture::restored(straight);
  EXPECT_TRUE(waving(restored)) << "the saved record holds the wave";
  // The straight run and the restored one must take the same course for 1500 ticks.
  EXPECT_TRUE(example_fixture::same_course(straight, restored, 1500));
}

}  // namespace
}  // namespace ai_military_test
