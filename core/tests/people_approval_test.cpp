// A nation's approval of its own government: the reasons and their order,
// food upkeep and starving, the step toward the target, war weariness, the
// room cities give, and what nations make of civilians killed.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/player.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"

namespace people_approval_test {

namespace {

namespace people = core::sim::people;
namespace game = core::sim::game;
namespace opinion = core::sim::opinion;
namespace ev = core::sim::commands::ev;
using game_fixture::World;
using match_fixture::events_of;
using people::Reasons;

// A field of 24 rows of 24 identical characters, so no case depends on terrain.
const std::vector<std::string_view> FIELD(24, "........................");

// Rebellions default to on. Each case builds its own world, so no state carries over between
// cases.
World world(std::size_t players, bool tactics, game::Rebellions rebellions = game::Rebellions::on) {
  game::GameSettings s;
  s.tactics = tactics;
  World w(FIELD, players, s);
  w.g.rebellions = rebellions;
  return w;
}

core::sim::player::Player& me(World& w) { return w.g.players[0]; }

// Player 0's reasons after one approval stage.
Reasons reasons_of(World& w) {
  people::approval_stage(w.g, 0);
  return me(w).approval_why;
}

// Adopting a government here only adds its name to player 0's techs.
void adopt(World& w, std::string_view government) { me(w).techs.insert(std::string(government)); }

// Each case starts from a fresh four-player world at tick 10000. It checks the reason list,
// compared in order, and that approval_target equals 65 plus the listed values, clamped to 0..100.
TEST(Approval, ReasonsFollowTheNationsStateInTheirFixedOrder) {
  struct Case {
    const char* name;
    bool tactics;
    std::function<void(World&)> setup;
    Reasons want;
  };
  const double now = 10000;
  const Case cases[] = {
      {"nothing at all", false, [](World&) {}, {}},
      {"capital held by the enemy",
       false,
       [](World& w) { me(w).capital_lost_ticks = 5; },
       {{"Capital in enemy hands", -20}}},
      {"losses in battle round half up",
       false,
       [&](World& w) { me(w).battle_losses_at.assign(12, now); },
       {{"Losses in battle", -2}}},
      {"a democracy feels losses twice",
       false,
       [&](World& w) {
         // Twelve losses stamped now are expected to give -2 without democracy and -5 with it.
         me(w).battle_losses_at.assign(12, now);
         adopt(w, "democracy");
       },
       {{"Losses in battle", -5}, {"Government", 10}}},
      {"victory and a full store",
       false,
       [&](World& w) {
         // One city taken now, 150 food in store and a positive food rate give both Victory and
         // Well fed.
         me(w).cities_taken_at = {now};
         me(w).res[0] = 150;
         me(w).rates[0] = 1;
       },
       {{"Well fed", 5}, {"Victory", 5}}},
      {"hellenes celebrate more with tactics",
       true,
       [&](World& w) {
         me(w).cities_taken_at = {now};
         me(w).faith = core::state::codec::intern("hellenic");
       },
       {{"Victory", 8}}},
      {"crowding from nine tenths of the room", false, [](World& w) { me(w).pop = 45; }, {{"Crowding", -5}}},
      {"below nine tenths no crowding", false, [](World& w) { me(w).pop = 44.9; }, {}},
      {"temples count up to three",
       false,
       [](World& w) {
         // Four finished temples give the capped 15.
         for (int i = 0; i < 4; ++i) w.add_building(0, "temple", 2 + 4 * i, 2);
       },
       {{"Temples", 15}}},
      {"shinto counts a fourth temple with tactics",
       true,
       [](World& w) {
         // Five temples under shinto with tactics give 20, one temple more than the usual cap.
         me(w).faith = core::state::codec::intern("shinto");
         for (int i = 0; i < 5; ++i) w.add_building(0, "temple", 2 + 4 * i, 2);
       },
       {{"Temples", 20}}},
      {"an unfinished temple does not count",
       false,
       [](World& w) { w.g.bm(w.add_building(0, "temple", 2, 2)).built = false; },
       {}},
      {"wonders up to fifteen",
       false,
       [](World& w) {
         // Six wonders give the capped 15.
         for (std::uint32_t i = 1; i <= 6; ++i) me(w).wonder_ids.insert(i);
       },
       {{"Wonders", 15}}},
      {"faith and state religion only with tactics",
       false,
       [&](World& w) {
         // Without tactics, neither a fresh conversion nor a state religion adds any reason.
         me(w).converted_at = now;
         me(w).state_religion = true;
         me(w).faith = core::state::codec::intern("islam");
       },
       {}},
      {"faith and state religion with tactics",
       true,
       [&](World& w) {
         // A conversion 2999 ticks ago still gives Faith -10 alongside State religion +5.
         me(w).converted_at = now - 2999;
         me(w).state_religion = true;
         me(w).faith = core::state::codec::intern("islam");
       },
       {{"Faith", -10}, {"State religion", 5}}},
      {"monarchy gives no government reason and softens atrocities",
       false,
       [&](World& w) {
         // Under monarchy an atrocity stamped now gives -5, where the all-stamps case below
         // expects -15.
         adopt(w, "monarchy");
         me(w).atrocity_at = now;
       },
       {{"Atrocity", -5}}},
      {"the latest government counts",
       false,
       [&](World& w) {
         // With two governments adopted, a single Government reason of -5 is expected.
         adopt(w, "republic");
         adopt(w, "socialism");
       },
       {{"Government", -5}}},
      {"killed civilians only with tactics", false, [&](World& w) { me(w).civilians_killed_at = now; }, {}},
      {"killed civilians under despotism",
       true,
       [&](World& w) {
         // Despotism adds its own Government -5 next to the -2 for killed civilians.
         me(w).civilians_killed_at = now;
         adopt(w, "despotism");
       },
       {{"Government", -5}, {"Our soldiers killed civilians", -2}}},
      {"fourteen minutes of captivity are not felt", true, [](World& w) { me(w).captivity = 14; }, {}},
      {"fifteen minutes of captivity round up to one",
       true,
       [](World& w) { me(w).captivity = 15; },
       {{"Our people held abroad", -1}}},
      {"captivity only with tactics", false, [](World& w) { me(w).captivity = 300; }, {}},
      {"a live rising",
       false,
       [](World& w) {
         // Both movements are raiding, but only one Rebellion reason is expected; the movement
         // with parent 1 adds nothing.
         w.g.movements.push_back(
             {.slot = 2, .parent = 0, .stage = core::sim::rebellion::MovementStage::raid});
         w.g.movements.push_back(
             {.slot = 3, .parent = 1, .stage = core::sim::rebellion::MovementStage::raid});
       },
       {{"Rebellion", -5}}},
      {"a finished rising",
       false,
       [](World& w) {
         // A movement in the done stage gives no reason.
         w.g.movements.push_back(
             {.slot = 2, .parent = 0, .stage = core::sim::rebellion::MovementStage::done});
       },
       {}},
      {"foreign agitation rounds half up",
       false,
       [](World& w) { me(w).foreign = 2.5; },
       {{"Foreign agitation", -2}}},
      {"foreign agitation at most fifteen",
       false,
       [](World& w) { me(w).foreign = 40; },
       {{"Foreign agitation", -15}}},
      {"allies of other teams, living",
       false,
       [](World& w) {
         // Relation 2 with players 1, 2 and 3, but player 2 joins team 0 and player 3 is dead, so
         // one ally remains for +2.
         w.set_relation(0, 1, 2);
         w.set_relation(0, 2, 2);
         w.g.players[2].team = 0;  // a team mate is no reason
         w.set_relation(0, 3, 2);
         w.g.players[3].alive = false;
       },
       {{"Alliances", 2}}},
      {"every stamp at once, in order",
       true,
       [&](World& w) {
         // With every stamp set now, the expected list also fixes the order in which reasons are
         // recorded. Its values sum to -41, so the target is 65 - 41 = 24.
         me(w).cities_lost_at = {now, now};
         me(w).capital_lost_ticks = 1;
         me(w).attacked_at = now;
         me(w).humiliated_at = now;
         me(w).atrocity_at = now;
         me(w).homecoming_at = now;
         me(w).crushed_at = now;
         me(w).plot_exposed_at = now;
         me(w).foreign = 1;
         w.set_relation(0, 1, 2);
       },
       {{"Cities lost", -20},
        {"Capital in enemy hands", -20},
        {"Rallying against attack", 5},
        {"Humiliation", -5},
        {"Atrocity", -15},
        {"Our people came home", 3},
        {"Rebellion crushed", 5},
        {"Foreign agitation", -1},
        {"Foreign plot exposed", 5},
        {"Alliances", 2}}},
      {"stamps that have grown old",
       true,
       [&](World& w) {
         // At these ages none of the stamps is expected to give a reason.
         me(w).attacked_at = now - 1800;
         me(w).humiliated_at = now - 3000;
         me(w).atrocity_at = now - 6000;
         me(w).homecoming_at = now - 3000;
         me(w).crushed_at = now - 1800;
         me(w).plot_exposed_at = now - 3000;
         me(w).civilians_killed_at = now - 3000;
       },
       {}},
  };
  for (const Case& c : cases) {
    World w = world(4, c.tactics);
    w.g.tick = now;
    c.setup(w);
    EXPECT_EQ(reasons_of(w), c.want) << c.name;
    // Worked example: Losses in battle -5 and Government +10 under democracy give 65 - 5 + 10 =
    // 70.
    double sum = 65;
    for (const auto& [text, value] : c.want) sum += value;
    EXPECT_EQ(me(w).approval_target, std::clamp(sum, 0.0, 100.0)) << c.name;
  }
}

TEST(Approval, OldLossesAndVictoriesLeaveTheirLists) {
  World w = world(2, false);
  w.g.tick = 10000;
  // At tick 10000, losses of cities are kept while at most 6000 ticks old (4000 stays, 3999 goes).
  // Battle losses are kept to 3000 ticks and victories to 1800.
  me(w).cities_lost_at = {3000, 3999, 4000, 9000};
  me(w).battle_losses_at = {6999, 7000, 7000, 7000, 7000, 7000};
  me(w).cities_taken_at = {8199, 8200};
  // Two cities lost give -20 and five battle losses give -1.
  EXPECT_EQ(reasons_of(w), (Reasons{{"Cities lost", -20}, {"Losses in battle", -1}, {"Victory", 5}}));
  EXPECT_EQ(me(w).cities_lost_at, (std::vector<double>{4000, 9000}));
  EXPECT_EQ(me(w).battle_losses_at, (std::vector<double>(5, 7000)));
  EXPECT_EQ(me(w).cities_taken_at, (std::vector<double>{8200}));
  // A thousand ticks later only the city lost at 9000 remains, halving that reason to -10.
  w.g.tick = 11000;
  EXPECT_EQ(reasons_of(w), (Reasons{{"Cities lost", -10}}));
  EXPECT_TRUE(me(w).battle_losses_at.empty());
  EXPECT_TRUE(me(w).cities_taken_at.empty());
}

TEST(Approval, UpkeepIsWhatCitiesDoNotFeedAndStarvingNeedsIt) {
  // Each case adds player 0's living citizens and captives taken from player 1, sets city count,
  // food store and food rate, then checks reasons, upkeep and starving.
  struct Case {
    const char* name;
    game::Rebellions rebellions;
    bool tactics;
    int citizens;
    int captives;
    double cities;
    double food;
    double income;
    std::function<void(World&)> setup;
    double upkeep;
    bool starving;
    Reasons want;
  };
  const auto none = [](World&) {};
  // Half rations are the only policy change; every other case keeps the default rations.
  const auto half = [](World& w) { me(w).rations = core::sim::player::RationsPolicy::half; };
  const Case cases[] = {
      {"more eaten than the city feeds, nothing in store",
       game::Rebellions::on,
       false,
       20,
       0,
       1,
       0,
       0,
       none,
       5,
       true,
       {{"Starving", -25}}},
      {"the income covers the upkeep", game::Rebellions::on, false, 20, 0, 1, 0, 6, none, 5, false, {}},
      {"the income equals the upkeep", game::Rebellions::on, false, 20, 0, 1, 0, 5, none, 5, false, {}},
      // Cities that feed everybody leave nothing for the economy to take:
      // an empty store is no famine.
      {"cities feed the whole army", game::Rebellions::on, false, 15, 0, 1, 0, 0, none, 0, false, {}},
      {"a little stock is enough", game::Rebellions::on, false, 20, 0, 0, 1, 0, none, 20, false, {}},
      {"well fed above the upkeep",
       game::Rebellions::on,
       false,
       20,
       0,
       1,
       101,
       6,
       none,
       5,
       false,
       {{"Well fed", 5}}},
      {"not well fed at the upkeep", game::Rebellions::on, false, 20, 0, 1, 101, 5, none, 5, false, {}},
      {"without rebellions nobody eats", game::Rebellions::off, false, 40, 0, 0, 0, 0, none, 0, false, {}},
      {"without rebellions a full store and any income",
       game::Rebellions::off,
       false,
       40,
       0,
       0,
       101,
       0.5,
       none,
       0,
       false,
       {{"Well fed", 5}}},
      {"half rations halve what captives eat",
       game::Rebellions::fierce,
       false,
       10,
       10,
       0,
       0,
       100,
       half,
       15,
       false,
       {}},
      {"sikh citizens eat three quarters with tactics",
       game::Rebellions::on,
       true,
       20,
       0,
       0,
       0,
       100,
       [](World& w) { me(w).faith = core::state::codec::intern("sikhism"); },
       15,
       false,
       {}},
  };
  for (const Case& c : cases) {
    World w = world(2, c.tactics, c.rebellions);
    w.g.tick = 100;
    for (int i = 0; i < c.citizens; ++i) w.add_unit(0, "citizen", 5.5, 5.5);
    // Captives are citizens captured from player 1. Under half rations each counts half, so 10
    // citizens and 10 captives give 10 + 5 = 15.
    for (int i = 0; i < c.captives; ++i) {
      auto& u = w.g.um(w.add_unit(0, "citizen", 5.5, 5.5));
      u.captured_at = 1;
      u.origin = 1;
    }
    // A living barracks, a dead citizen and a citizen of player 1 are added to every case, and no
    // expected upkeep counts them.
    w.g.bm(w.add_building(0, "barracks", 10, 10)).alive = true;
    w.g.um(w.add_unit(0, "citizen", 5.5, 5.5)).alive = false;  // the dead eat nothing
    w.g.um(w.add_unit(1, "citizen", 5.5, 5.5));                // nor do others' people
    // One city leaves 20 citizens an upkeep of 5 and 15 citizens none, so it feeds 15. With no
    // city all 20 count.
    me(w).city_count = c.cities;
    me(w).res[0] = c.food;
    me(w).rates[0] = c.income;
    c.setup(w);
    // Starving needs an empty store and an income below the upkeep; an income of 5 against an
    // upkeep of 5 does not starve. Well fed needs more than 100 in store and an income above the
    // upkeep, except without rebellions, where no one eats.
    EXPECT_EQ(reasons_of(w), c.want) << c.name;
    EXPECT_EQ(me(w).upkeep, c.upkeep) << c.name;
    EXPECT_EQ(me(w).starving, c.starving) << c.name;
  }
}

TEST(Approval, MovesAFifthPerStepAndTheAncestralFaithRisesTwiceAsFast) {
  struct Case {
    const char* name;
    bool tactics;
    const char* faith;
    double from;
    double foreign;  // sets the target: 65 less this
    std::vector<double> steps;
  };
  // The target is 65 - 14 = 51 throughout. Approval moves 0.2 per stage and stops on the target,
  // so from 51.1 one stage lands on 51. Ancestral faith with tactics rises 0.4 per stage but falls
  // at the usual 0.2.
  const Case cases[] = {
      {"up to the target", false, "", 50, 14, {50.2, 50.4, 50.6, 50.8, 51, 51}},
      {"down to the target", false, "", 51.1, 14, {51, 51}},
      {"ancestral faith rising", true, "ancestral", 50, 14, {50.4, 50.8, 51}},
      {"ancestral faith falling", true, "ancestral", 52, 14, {51.8, 51.6}},
      {"ancestral faith without tactics", false, "ancestral", 50, 14, {50.2}},
  };
  for (const Case& c : cases) {
    World w = world(2, c.tactics);
    me(w).faith = core::state::codec::intern(c.faith);
    me(w).approval = c.from;
    me(w).foreign = c.foreign;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      people::approval_stage(w.g, 0);
      // Repeated steps of 0.2 are not exact in binary, hence the near-equality.
      EXPECT_DOUBLE_EQ(me(w).approval, c.steps[i]) << c.name << " step " << i + 1;
    }
    EXPECT_EQ(me(w).approval_target, 51) << c.name;
  }
}

TEST(Approval, WarsWearyOnlyAfterFiveMinutesAndWithoutACause) {
  struct Case {
    const char* name;
    bool tactics;
    std::function<void(World&)> setup;
    Reasons want;
  };
  // At tick 4200 a war declared at tick 0 has lasted 7 minutes.
  const auto war = [](World& w, std::int32_t q, std::int32_t since) {
    // A war here is relation 1 between players 0 and q, dated by relation_since[q]. At 600 ticks a
    // minute, since 1200 is exactly five minutes at tick 4200 and gives nothing.
    w.set_relation(0, q, 1);
    w.g.relation_since[static_cast<std::size_t>(q)] = since;
  };
  const Case cases[] = {
      {"exactly five minutes", false, [&](World& w) { war(w, 1, 1200); }, {}},
      {"seven minutes", false, [&](World& w) { war(w, 1, 0); }, {{"War weariness", -1}}},
      {"three wars of seven minutes",
       false,
       [&](World& w) {
         // Each war past five minutes adds -1, up to the -10 cap of the next case.
         war(w, 1, 0);
         war(w, 2, 0);
         war(w, 3, 0);
       },
       {{"War weariness", -3}}},
      {"at most ten", false, [&](World& w) { war(w, 1, -100000); }, {{"War weariness", -10}}},
      {"a live cause",
       false,
       [&](World& w) {
         war(w, 1, 0);
         // A cause against player 1 lasting to 4201, past the tick, spares the war. One lasting
         // only to 4200 does not.
         me(w).casus_belli.insert({1, 4201});
       },
       {}},
      {"an expired cause",
       false,
       [&](World& w) {
         war(w, 1, 0);
         me(w).casus_belli.insert({1, 4200});
       },
       {{"War weariness", -1}}},
      {"a dead enemy",
       false,
       [&](World& w) {
         war(w, 1, 0);
         w.g.players[1].alive = false;
       },
       {}},
      {"our own rising with tactics",
       true,
       [&](World& w) {
         war(w, 1, 0);
         // With tactics, a war against a movement rising from player 0 does not weary. Without
         // tactics, or against player 2's rising, it does.
         w.g.players[1].movement = true;
         w.g.players[1].rebel_of = 0;
       },
       {}},
      {"our own rising without tactics",
       false,
       [&](World& w) {
         war(w, 1, 0);
         w.g.players[1].movement = true;
         w.g.players[1].rebel_of = 0;
       },
       {{"War weariness", -1}}},
      {"someone else's rising with tactics",
       true,
       [&](World& w) {
         war(w, 1, 0);
         w.g.players[1].movement = true;
         w.g.players[1].rebel_of = 2;
       },
       {{"War weariness", -1}}},
  };
  for (const Case& c : cases) {
    World w = world(4, c.tactics);
    w.g.tick = 4200;
    c.setup(w);
    EXPECT_EQ(reasons_of(w), c.want) << c.name;
  }
}

// A village gives 10, a town 20 and a city 30, and tiers beyond the last stay at 30. A capital
// gets 30 even as a village, while unfinished or foreign cities give nothing.
TEST(Approval, CitiesGiveRoomByTierAndTheCapitalMore) {
  struct Case {
    const char* name;
    double tier;
    bool capital;
    bool built;
    std::int32_t owner;
    double room;
  };
  const Case cases[] = {
      {"a village", 0, false, true, 0, 10},    {"a town", 1, false, true, 0, 20},
      {"a city", 2, false, true, 0, 30},       {"beyond the last tier", 5, false, true, 0, 30},
      {"the capital", 0, true, true, 0, 30},   {"unfinished", 2, true, false, 0, 0},
      {"someone else's", 2, true, true, 1, 0},
  };
  for (const Case& c : cases) {
    World w = world(2, false);
    const std::uint32_t city = w.add_building(c.owner, "city", 5, 5);
    w.g.bm(city).tier = c.tier;
    w.g.bm(city).capital = c.capital;
    w.g.bm(city).built = c.built;
    // A razed city and a barracks of player 0 are in every case and never add room.
    const std::uint32_t razed = w.add_building(0, "city", 15, 15);
    w.g.bm(razed).alive = false;
    w.add_building(0, "barracks", 15, 5);
    EXPECT_EQ(people::city_allowance(w.g, 0), c.room) << c.name;
    // The stage copies the same allowance into city_pop.
    people::approval_stage(w.g, 0);
    EXPECT_EQ(me(w).city_pop, c.room) << c.name;
  }
}

// Builds a civilians-kind memory held by who about about, with the given size and fade.
opinion::Memory memory(std::int32_t who, std::int32_t about, double size, double fade) {
  return {
      .observer = who, .subject = about, .kind = opinion::MemoryKind::civilians, .size = size, .fade = fade};
}

TEST(CiviliansKilled, DeepensTheVictimsAndWitnessesMemoriesToTheirFloors) {
  World w = world(4, true);
  // With the flag set, the notice names the killer as "The Northern Marches".
  w.g.players[0].country = {.country = "Northern Marches", .the = true};
  // Only player 2 has met player 0, so only its memory is a witness's. Player 3's memory stays as
  // it was.
  w.g.meet(0, 2);
  w.g.memories = {
      memory(1, 0, -4, 18000),  // the victim's
      memory(2, 0, -1, 12000),  // a witness's
      memory(3, 0, -1, 12000),  // a nation that never met the killer
      memory(1, 2, -4, 18000),  // about someone else
  };
  std::vector<double> victim_sizes;
  // Twelve kills at ticks 100 through 1200.
  for (int i = 1; i <= 12; ++i) {
    w.g.tick = 100.0 * i;
    w.g.events.clear();
    const double version = w.g.opinion_version;
    people::civilian_killed(w.g, 0, 1);
    victim_sizes.push_back(w.g.memories[0].size);
    // Each kill advances opinion_version by exactly 2.
    EXPECT_EQ(w.g.opinion_version, version + 2) << "kill " << i;
    EXPECT_EQ(w.g.players[0].civilians_killed_at, w.g.tick);
    // The victim hears of it at most once every 600 ticks.
    const auto heard = events_of<ev::Notice>(w.g);
    // Kills 1 and 7 fall at ticks 100 and 700, exactly 600 apart, and those are the only ones
    // heard.
    if (i == 1 || i == 7) {
      ASSERT_EQ(heard.size(), 1u) << "kill " << i;
      EXPECT_EQ(heard[0].player, 1);
      EXPECT_EQ(heard[0].text, "The Northern Marches's soldiers are killing our civilians!");
      EXPECT_EQ(heard[0].level, core::sim::commands::NoticeLevel::warn);
    } else {
      EXPECT_TRUE(heard.empty()) << "kill " << i;
    }
  }
  // The victim's memory deepens by 4 per kill and stops at -40 after the tenth kill. Its time
  // follows the latest kill.
  EXPECT_EQ(victim_sizes, (std::vector<double>{-8, -12, -16, -20, -24, -28, -32, -36, -40, -40, -40, -40}));
  EXPECT_EQ(w.g.memories[0].at, 1200);
  // The witness deepens by 1 per kill, from -1 to -13 after twelve, and five more stop at -15.
  EXPECT_EQ(w.g.memories[1].size, -13);
  for (int i = 0; i < 5; ++i) people::civilian_killed(w.g, 0, 1);
  EXPECT_EQ(w.g.memories[1].size, -15);
  EXPECT_EQ(w.g.memories[2].size, -1);
  EXPECT_EQ(w.g.memories[3].size, -4);
}

TEST(CiviliansKilled, IgnoresOwnPeopleNegativeSlotsAndFadedMemories) {
  World w = world(3, true);
  w.g.tick = 5000;
  // At tick 5000, the memory with fade 5000 is treated as faded and the one with fade 5001 is not.
  w.g.memories = {memory(1, 0, -4, 5000), memory(1, 0, -4, 5001)};
  // A kill of one's own people, or with a negative killer or victim slot, changes nothing.
  for (const auto& [killer, victim] : {std::pair{0, 0}, std::pair{-1, 1}, std::pair{0, -1}}) {
    people::civilian_killed(w.g, killer, victim);
  }
  EXPECT_EQ(w.g.players[0].civilians_killed_at, core::sim::player::NEVER);
  EXPECT_EQ(w.g.opinion_version, 0);
  people::civilian_killed(w.g, 0, 1);
  EXPECT_EQ(w.g.memories[0].size, -4) << "a memory that has faded stays as it was";
  EXPECT_EQ(w.g.memories[1].size, -8);
  // A dead victim nation still remembers but hears nothing.
  w.g.players[1].alive = false;
  w.g.events.clear();
  // Moving 1000 ticks on puts the kill past the 600-tick spacing, so the silence comes from the
  // dead victim alone.
  w.g.tick += 1000;
  people::civilian_killed(w.g, 0, 1);
  EXPECT_EQ(w.g.memories[1].size, -12);
  EXPECT_TRUE(events_of<ev::Notice>(w.g).empty());
}

}  // namespace

}  // namespace people_approval_test
