// Faiths: adoption and its refusals, costs, healing near temples, gathering
// bonuses, how faith colours standing and alignment, and the computer
// player's choice.

#include "core/src/sim/events.hpp"
#include "core/src/sim/faith.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/faiths.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/fatal.hpp"

namespace faith_test {

namespace {

namespace faith = core::sim::faith;
namespace game = core::sim::game;
namespace ev = core::sim::commands::ev;
using data::data::types::Res;
using game_fixture::own_land;
using game_fixture::World;
using grid_fixture::plain_rows;
using match_fixture::notices;

// Indices into a player's res array for the two resources an adoption costs.
constexpr std::size_t WEALTH = 4, KNOWLEDGE = 5;

// A 32 x 32 world of four nations; faith rules on unless `tactics` says
// otherwise. Every nation is rich enough for any adoption.
World make_world(std::optional<bool> tactics = true, std::vector<std::string_view> nations = {}) {
  // tactics is passed through as given; FaithOff below shows that both an empty optional and false
  // switch the faith rules off.
  game::GameSettings settings;
  settings.tactics = tactics;
  World w(plain_rows(), 4, settings);
  for (std::size_t i = 0; i < w.g.players.size(); ++i) {
    auto& p = w.g.players[i];
    // Players past the given list default to italians. A stock of 1000 of each resource exceeds
    // the largest cost in CostGrowsWithAge (360 wealth, 210 knowledge).
    p.nation = data::data::nations::find_nation(i < nations.size() ? nations[i] : "italians");
    p.res[WEALTH] = 1000;
    p.res[KNOWLEDGE] = 1000;
  }
  return w;
}

void set_faith(game::Game& g, std::int32_t player, std::string_view faith) {
  // .at throws std::out_of_range for a bad player index. An empty name leaves the player
  // faithless, which is how the tests use it.
  g.players.at(static_cast<std::size_t>(player)).faith = core::state::codec::intern(faith);
}

std::vector<const ev::Faith*> faith_events(const game::Game& g) {
  // These are pointers into g.events, valid only until g.events is cleared or grows, so callers
  // collect them again after each change.
  std::vector<const ev::Faith*> out;
  for (const auto& e : g.events) {
    if (const auto* f = std::get_if<ev::Faith>(&e)) out.push_back(f);
  }
  return out;
}

// ---------------------------------------------------------------- faith rules off

TEST(FaithOff, EverythingAnswersAsForTheFaithless) {
  // The loop runs once with tactics unset and once with tactics false, and expects the same
  // faithless answers both times.
  for (const std::optional<bool> tactics : {std::optional<bool>{}, std::optional<bool>(false)}) {
    World w = make_world(tactics);
    game::Game& g = w.g;
    set_faith(g, 0, "hinduism");
    set_faith(g, 1, "hinduism");
    const std::uint32_t temple = w.add_building(0, "temple", 10, 10);
    // The faith and the temple spots are set by hand. With the rules off, has still answers false
    // and the gather multiplier stays 1.0 right at the spot.
    g.players[0].temple_spots = {{11.5, 11.5}};
    EXPECT_FALSE(faith::has(g, 0, "hinduism"));
    EXPECT_EQ(faith::gather_mult(g, 0, "farm", Res::food, 11.5, 11.5), 1.0);
    EXPECT_EQ(faith::standing(g, 0, 1), 0.0);
    // 0.7 is the value Alignment expects for two faithless nations, even though players 0 and 1
    // share hinduism here.
    EXPECT_EQ(faith::alignment(g, 0, 1), 0.7);
    EXPECT_EQ(faith::alignment(g, 0, 2), 0.7);

    set_faith(g, 2, "christianity");
    own_land(g, 2, 0, 0, 31, 31);
    w.add_building(2, "temple", 20, 20);
    const std::uint32_t hurt = w.add_unit(2, "hoplite", 21, 21);
    g.um(hurt).hp = 1;
    // The periodic pass neither heals the 1-hp unit beside a Christian temple nor records any
    // temple spot.
    faith::faith_periodic(g);
    EXPECT_EQ(g.u(hurt).hp, 1);
    EXPECT_TRUE(g.players[2].temple_spots.empty());

    set_faith(g, 3, "");
    g.players[3].nation = data::data::nations::find_nation("indians");
    w.add_building(3, "temple", 2, 20);
    // A faithless Indian nation with a finished temple still adopts nothing.
    faith::ai_faith(g, 3);
    EXPECT_TRUE(g.players[3].faith.empty());

    // The adoption is refused with a single notice and leaves the held faith untouched.
    faith::adopt(g, 0, temple, "judaism");
    auto n = notices(g);
    ASSERT_EQ(n.size(), 1U);
    EXPECT_EQ(n[0]->text, "Faiths are not in this game.");
    EXPECT_EQ(g.players[0].faith, "hinduism");
  }
}

// ---------------------------------------------------------------- adoption

TEST(FaithAdopt, RefusalsInOrder) {
  // Player 1 is British, so the "foreign" temple is a finished temple that player 0 does not own.
  World w = make_world(true, {"italians", "british"});
  game::Game& g = w.g;
  const std::uint32_t temple = w.add_building(0, "temple", 10, 10);
  const std::uint32_t unfinished = w.add_building(0, "temple", 16, 10);
  const std::uint32_t fallen = w.add_building(0, "temple", 22, 10);
  const std::uint32_t foreign = w.add_building(1, "temple", 10, 16);
  const std::uint32_t barracks = w.add_building(0, "barracks", 16, 16);
  g.bm(unfinished).built = false;
  g.bm(fallen).alive = false;
  const std::string temple_text = "A faith is adopted at a finished temple of yours.";
  struct Case {
    std::string_view what;
    std::uint32_t building;
    std::string_view faith;
    double age;
    std::string_view held;
    double wealth;
    std::optional<std::string> refusal;
  };
  // The rows fix the order of refusals: the temple check wins over both same-faith and cost,
  // same-faith wins over cost, and the age check wins over cost. At age 1 the wealth price is 80,
  // so 79.99 fails and exactly 80 passes.
  const Case cases[] = {
      {"unfinished temple", unfinished, "judaism", 1, "", 1000, temple_text},
      {"fallen temple", fallen, "judaism", 1, "", 1000, temple_text},
      {"another nation's temple", foreign, "judaism", 1, "", 1000, temple_text},
      {"not a temple", barracks, "judaism", 1, "", 1000, temple_text},
      {"no such building", 9999, "judaism", 1, "", 1000, temple_text},
      {"the temple comes before the faith", barracks, "judaism", 1, "judaism", 0, temple_text},
      {"same faith", temple, "judaism", 1, "judaism", 1000, "That is your faith already."},
      {"same faith before the cost", temple, "judaism", 1, "judaism", 0, "That is your faith already."},
      {"no traditional faith", temple, "traditional", 1, "", 1000,
       "Traditional faith cannot be adopted in this age."},
      {"too early", temple, "secular", 6, "", 1000, "Secularism cannot be adopted in this age."},
      {"too late", temple, "vedic", 2, "", 1000,
       data::data::faiths::faith("vedic")->name + " cannot be adopted in this age."},
      {"the age before the cost", temple, "secular", 6, "", 0, "Secularism cannot be adopted in this age."},
      {"cannot pay", temple, "judaism", 1, "", 79.99, "You cannot afford to adopt it."},
      {"allowed", temple, "judaism", 1, "hinduism", 80, std::nullopt},
  };
  // All rows share one world. Age, wealth and held faith are reset for each row, so a result
  // depends only on its own row.
  for (const Case& c : cases) {
    auto& p = g.players[0];
    p.age = c.age;
    p.res[WEALTH] = c.wealth;
    set_faith(g, 0, c.held);
    // why_not yields nullopt when the adoption would go through, otherwise the exact refusal text.
    EXPECT_EQ(faith::why_not(g, 0, c.building, c.faith), c.refusal) << c.what;
  }
  // Four players exist (0-3); indexes 4 and -1 are fatal rather than refused.
  EXPECT_THROW(faith::why_not(g, 4, temple, "judaism"), data::util::Fatal);
  EXPECT_THROW(faith::why_not(g, -1, temple, "judaism"), data::util::Fatal);
}

TEST(FaithAdopt, CostGrowsWithAge) {
  struct Case {
    double age;
    double wealth;
    double knowledge;
  };
  // The three rows fit wealth 80 + 40 * (age - 1) and knowledge 30 * (age - 1): age 3 gives 160
  // and 60, age 8 gives 360 and 210.
  const Case cases[] = {{1, 80, 0}, {3, 160, 60}, {8, 360, 210}};
  for (const Case& c : cases) {
    World w = make_world();
    game::Game& g = w.g;
    const std::uint32_t temple = w.add_building(0, "temple", 10, 10);
    auto& p = g.players[0];
    p.age = c.age;
    // One hundredth short of the wealth price, so nothing is adopted.
    p.res[WEALTH] = c.wealth - 0.01;
    p.res[KNOWLEDGE] = c.knowledge;
    faith::adopt(g, 0, temple, "judaism");
    EXPECT_TRUE(p.faith.empty()) << c.age;
    p.res[WEALTH] = c.wealth;
    // Five knowledge above the price shows that exactly the price is taken: wealth ends at 0 and
    // knowledge at 5.
    p.res[KNOWLEDGE] = c.knowledge + 5;
    faith::adopt(g, 0, temple, "judaism");
    EXPECT_EQ(p.faith, "judaism") << c.age;
    EXPECT_EQ(p.res[WEALTH], 0) << c.age;
    EXPECT_EQ(p.res[KNOWLEDGE], 5) << c.age;
  }
}

TEST(FaithAdopt, FirstAdoptionAndConversion) {
  World w = make_world(true, {"british"});
  game::Game& g = w.g;
  const std::uint32_t temple = w.add_building(0, "temple", 10, 10);
  auto& p = g.players[0];
  g.tick = 120;
  // A first adoption is not a conversion: converted_at keeps its -1e9 value, the event reports
  // converted false, and faith_version rises from 0 to 1.
  faith::adopt(g, 0, temple, "traditional");
  EXPECT_EQ(p.faith, "traditional");
  EXPECT_EQ(p.converted_at, -1e9);
  EXPECT_EQ(g.faith_version, 1U);
  auto f = faith_events(g);
  ASSERT_EQ(f.size(), 1U);
  // For a British player the event names the traditional faith Celtic faith.
  EXPECT_EQ(*f[0],
            (ev::Faith{.player = 0, .faith = "traditional", .name = "Celtic faith", .converted = false}));

  g.events.clear();
  p.age = 2;
  g.tick = 300;
  // Changing a held faith is a conversion: the old faith moves to faith_before and converted_at
  // takes the current tick, 300.
  faith::adopt(g, 0, temple, "christianity");
  EXPECT_EQ(p.faith, "christianity");
  EXPECT_EQ(p.faith_before, "traditional");
  EXPECT_EQ(p.converted_at, 300);
  EXPECT_EQ(g.faith_version, 2U);
  f = faith_events(g);
  ASSERT_EQ(f.size(), 1U);
  EXPECT_EQ(f[0]->name, data::data::faiths::faith("christianity")->name);
  EXPECT_TRUE(f[0]->converted);

  // An unknown faith is ignored silently; a refusal is heard once per 5 ticks.
  g.events.clear();
  // An unknown faith name changes nothing and posts no event.
  faith::adopt(g, 0, temple, "pastafarianism");
  EXPECT_TRUE(g.events.empty());
  // The same faith at tick 300 posts a warning, at 304 the warning is held back, and at 305 (five
  // ticks on) it is posted again, so there are two notices in all.
  faith::adopt(g, 0, temple, "christianity");
  g.tick = 304;
  faith::adopt(g, 0, temple, "christianity");
  g.tick = 305;
  faith::adopt(g, 0, temple, "christianity");
  auto n = notices(g);
  ASSERT_EQ(n.size(), 2U);
  EXPECT_EQ(n[0]->text, "That is your faith already.");
  EXPECT_EQ(n[0]->level, core::sim::commands::NoticeLevel::warn);
  // Refusals leave faith_version unchanged.
  EXPECT_EQ(g.faith_version, 2U);
}

// ---------------------------------------------------------------- advantages

TEST(FaithPeriodic, ChristiansHealNearOwnTemplesOnOwnLand) {
  World w = make_world();
  game::Game& g = w.g;
  set_faith(g, 0, "christianity");
  // Player 0 owns rows 0-15 and player 1 rows 16-31, so z 16.5 is foreign land.
  own_land(g, 0, 0, 0, 31, 15);
  own_land(g, 1, 0, 16, 31, 31);
  const std::uint32_t temple = w.add_building(0, "temple", 10, 10);  // centre (11.5, 11.5)
  // Healing is measured against the hoplite's full hp from player 0's unit stats.
  const double full = g.players[0].unit_stats("hoplite").hp;
  struct Case {
    std::string_view what;
    double x, z, hp, after;
    std::uint32_t inside = 0;
  };
  // Each pass heals 1.5 % of full hp, capped at full, so 99.5 % ends exactly full. Distance is
  // taken from the temple centre (11.5, 11.5) and the bound of 10 is inclusive: x 21.5 heals, x
  // 21.6 does not. A unit inside a building is skipped.
  const Case cases[] = {
      {"full", 12, 12, full, full},
      {"99.5 % ends exactly full", 12, 12, full * 0.995, full},
      {"1.5 % a pass", 12, 12, full * 0.5, full * 0.5 + 0.015 * full},
      {"exactly 10 away", 21.5, 11.5, full * 0.5, full * 0.5 + 0.015 * full},
      {"farther than 10", 21.6, 11.5, full * 0.5, full * 0.5},
      {"foreign land", 11.5, 16.5, full * 0.5, full * 0.5},
      {"inside a building", 12, 12, full * 0.5, full * 0.5, temple},
  };
  std::vector<std::uint32_t> units;
  for (const Case& c : cases) {
    units.push_back(w.add_unit(0, "hoplite", c.x, c.z));
    g.um(units.back()).hp = c.hp;
    g.um(units.back()).inside = c.inside;
  }
  // A unit of player 1 at the same spot stays at 1 hp, since player 1 holds no faith.
  const std::uint32_t other = w.add_unit(1, "hoplite", 12, 12);  // not Christian
  g.um(other).hp = 1;
  faith::faith_periodic(g);
  for (std::size_t i = 0; i < units.size(); ++i) EXPECT_EQ(g.u(units[i]).hp, cases[i].after) << cases[i].what;
  EXPECT_EQ(g.u(other).hp, 1);
  // The pass records each counted temple by its centre.
  EXPECT_EQ(g.players[0].temple_spots, (std::vector<std::pair<double, double>>{{11.5, 11.5}}));
}

TEST(FaithGather, MultipliersAndWhenATempleCounts) {
  World w = make_world();
  game::Game& g = w.g;
  set_faith(g, 0, "hinduism");
  set_faith(g, 1, "judaism");
  set_faith(g, 2, "christianity");
  const std::uint32_t temple = w.add_building(0, "temple", 10, 10);  // centre (11.5, 11.5)
  // gather_mult reads the temple spots recorded by the last periodic pass, so a pass must run
  // before the cases.
  faith::faith_periodic(g);
  struct Case {
    std::int32_t player;
    std::string_view building;
    Res resource;
    double x, z;
    double mult;
  };
  // Hinduism gives farms within 10 of a temple 1.1, for food and timber alike; 21.5001 is just
  // past 10, and a mine gains nothing. Judaism gives libraries and universities 1.1 on knowledge
  // anywhere, but not on wealth. Christianity has no gather bonus. Player 7, past the four
  // players, gets 1.0 rather than an error.
  const Case cases[] = {
      {0, "farm", Res::food, 21.5, 11.5, 1.1},   {0, "farm", Res::food, 21.5001, 11.5, 1.0},
      {0, "farm", Res::timber, 11.5, 15.5, 1.1}, {0, "mine", Res::metal, 11.5, 11.5, 1.0},
      {1, "library", Res::knowledge, 0, 0, 1.1}, {1, "university", Res::knowledge, 0, 0, 1.1},
      {1, "library", Res::wealth, 0, 0, 1.0},    {1, "farm", Res::food, 11.5, 11.5, 1.0},
      {2, "farm", Res::food, 11.5, 11.5, 1.0},   {7, "farm", Res::food, 11.5, 11.5, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faith::gather_mult(g, c.player, c.building, c.resource, c.x, c.z), c.mult)
        << c.player << " " << c.building << " " << c.x;
  }
  // A temple finished after the last pass counts from the next one; a fallen
  // one until then.
  const std::uint32_t later = w.add_building(0, "temple", 25, 25);
  // The new temple, centred at (26.5, 26.5), does not count before the next pass.
  EXPECT_EQ(faith::gather_mult(g, 0, "farm", Res::food, 26.5, 26.5), 1.0);
  g.bm(temple).alive = false;
  // The fallen temple still counts through the stored spot.
  EXPECT_EQ(faith::gather_mult(g, 0, "farm", Res::food, 11.5, 11.5), 1.1);
  faith::faith_periodic(g);
  // After the pass the new temple counts and the fallen one drops out.
  EXPECT_EQ(faith::gather_mult(g, 0, "farm", Res::food, 26.5, 26.5), 1.1);
  EXPECT_EQ(faith::gather_mult(g, 0, "farm", Res::food, 11.5, 11.5), 1.0);
  // The new temple is left alive by the pass.
  EXPECT_TRUE(g.b(later).alive);
  EXPECT_TRUE(faith::has(g, 0, "hinduism"));
  EXPECT_FALSE(faith::has(g, 0, ""));
  // has matches the faith id exactly: case matters, an empty name never matches, and an
  // out-of-range player answers false.
  EXPECT_FALSE(faith::has(g, 0, "Hinduism"));
  EXPECT_FALSE(faith::has(g, 9, "hinduism"));
}

// ---------------------------------------------------------------- regard between nations

TEST(FaithRegard, Alignment) {
  struct Case {
    std::string_view a, b;
    double value;
  };
  // The same faith, secular included, gives 1.0. Two faithless nations, or a faithless one with a
  // secular one, give 0.7. Any other mix, including faithless with islam, gives 0.2.
  const Case cases[] = {
      {"secular", "secular", 1.0}, {"islam", "islam", 1.0},        {"", "", 0.7},
      {"secular", "", 0.7},        {"", "secular", 0.7},           {"secular", "islam", 0.2},
      {"", "islam", 0.2},          {"christianity", "islam", 0.2},
  };
  World w = make_world();
  for (const Case& c : cases) {
    set_faith(w.g, 0, c.a);
    set_faith(w.g, 1, c.b);
    EXPECT_EQ(faith::alignment(w.g, 0, 1), c.value) << c.a << "/" << c.b;
  }
  set_faith(w.g, 0, "secular");
  EXPECT_EQ(faith::alignment(w.g, 0, 9), 0.7);  // out of the list: faithless
}

TEST(FaithRegard, Standing) {
  struct Case {
    std::string_view what;
    std::string_view a, b;
    bool state_religion;
    double a_people_under_b;   // head count of a's people among b's subjects (-1: no entry)
    std::string_view c_faith;  // faith of player 2, whose people b also rules
    double value;
  };
  // The base is +10 for the same faith, -5 for different faiths and 0 if either is faithless. With
  // a state religion, b ruling a positive head count of a's people under a different faith takes a
  // further 10 off (-15, or -10 for a faithless a). A zero head count gives -10, as in the row
  // where b rules player 2's 4 Islamic people. Without a state religion, subjects are ignored.
  const Case cases[] = {
      {"same faith", "islam", "islam", false, -1, "", 10},
      {"different faiths", "islam", "hinduism", false, -1, "", -5},
      {"one faithless", "", "hinduism", false, -1, "", 0},
      {"b rules a's people under another state religion", "islam", "hinduism", true, 3, "", -15},
      {"faithless a's people ruled", "", "hinduism", true, 3, "", -10},
      {"ruled but same faith", "hinduism", "hinduism", true, 3, "", 10},
      {"no head count: the fellow-believer rule", "islam", "hinduism", true, 0, "", -10},
      {"b rules a's fellow believers", "islam", "hinduism", true, -1, "islam", -10},
      {"b rules other believers", "islam", "hinduism", true, -1, "buddhism", -5},
      {"no state religion: subjects do not count", "islam", "hinduism", false, 3, "islam", -5},
  };
  for (const Case& c : cases) {
    World w = make_world();
    game::Game& g = w.g;
    set_faith(g, 0, c.a);
    set_faith(g, 1, c.b);
    set_faith(g, 2, c.c_faith);
    auto& b = g.players[1];
    b.state_religion = c.state_religion;
    // A negative head count leaves player 0 out of b's subjects entirely.
    if (c.a_people_under_b >= 0)
      b.subjects.insert_or_assign(0, core::sim::player::Subjects{.people = c.a_people_under_b});
    // Player 2 enters b's subjects, with 4 people, only when it holds a faith.
    if (!c.c_faith.empty()) b.subjects.insert_or_assign(2, core::sim::player::Subjects{.people = 4});
    EXPECT_EQ(faith::standing(g, 0, 1), c.value) << c.what;
  }
  World w = make_world();
  set_faith(w.g, 0, "islam");
  // Standing toward oneself, and toward a player past the list, is 0.
  EXPECT_EQ(faith::standing(w.g, 0, 0), 0);
  EXPECT_EQ(faith::standing(w.g, 0, 9), 0);
}

// ---------------------------------------------------------------- computer players

TEST(FaithAi, ChoosesFromHistoryAlikeForOneSeed) {
  // Indians: main hinduism (age 2), vedic (1); minor buddhism (2), sikhism (4).
  std::optional<std::string> first;
  // Three runs with one seed must agree, so the choice depends on the seed and not on the run.
  for (int run = 0; run < 3; ++run) {
    World w = make_world(true, {"italians", "indians"});
    game::Game& g = w.g;
    g.settings.seed = 12345;
    g.players[1].age = 2;
    w.add_building(1, "temple", 10, 10);
    faith::ai_faith(g, 1);
    faith::ai_faith(g, 1);  // a second call keeps the choice
    const std::string got(g.players[1].faith.view());
    EXPECT_TRUE(got == "hinduism" || got == "buddhism") << got;
    if (!first) first = got;
    EXPECT_EQ(got, *first);
    // faith_age records the age in which the choice was made.
    EXPECT_EQ(g.players[1].faith_age, 2);
  }
  // Over many seeds both the main and the minor faith are chosen.
  std::vector<std::string> seen;
  // Over forty seeds both candidates must appear and together account for every run, so no other
  // faith is ever chosen.
  for (double seed = 1; seed <= 40; ++seed) {
    World w = make_world(true, {"italians", "indians"});
    w.g.settings.seed = seed;
    w.g.players[1].age = 2;
    w.add_building(1, "temple", 10, 10);
    faith::ai_faith(w.g, 1);
    seen.emplace_back(w.g.players[1].faith.view());
  }
  EXPECT_NE(std::count(seen.begin(), seen.end(), "hinduism"), 0);
  EXPECT_NE(std::count(seen.begin(), seen.end(), "buddhism"), 0);
  EXPECT_EQ(
      std::count(seen.begin(), seen.end(), "hinduism") + std::count(seen.begin(), seen.end(), "buddhism"),
      40);
}

TEST(FaithAi, NeedsAnEntryATempleAndTheMeans) {
  World w = make_world(true, {"italians", "vietnamese"});  // vietnamese: buddhism from age 2 only
  game::Game& g = w.g;
  auto& p = g.players[1];
  faith::ai_faith(g, 1);  // no temple, no eligible entry at age 1
  const std::uint32_t unfinished = w.add_building(1, "temple", 4, 4);
  // An unfinished temple does not count, and even the finished one added next leaves no choice at
  // age 1.
  g.bm(unfinished).built = false;
  w.add_building(1, "temple", 10, 10);
  faith::ai_faith(g, 1);
  EXPECT_TRUE(p.faith.empty());
  p.age = 2;
  p.res[WEALTH] = 0;
  // At age 2 buddhism is eligible, but with no wealth the adoption fails without a notice.
  faith::ai_faith(g, 1);
  EXPECT_TRUE(p.faith.empty());
  EXPECT_TRUE(g.events.empty());  // no notice when it cannot pay
  p.res[WEALTH] = 500;
  faith::ai_faith(g, 1);
  EXPECT_EQ(p.faith, "buddhism");

  // A faithful nation moves up its history only at a new age.
  World v = make_world(true, {"italians", "indians"});
  auto& q = v.g.players[1];
  v.add_building(1, "temple", 10, 10);
  set_faith(v.g, 1, "vedic");
  q.faith_age = 2;
  q.age = 2;
  // The age equals faith_age, so the nation stays with vedic.
  faith::ai_faith(v.g, 1);
  EXPECT_EQ(q.faith, "vedic");
  q.age = 3;
  // A new age moves it to the next entry, hinduism, and faith_age follows.
  faith::ai_faith(v.g, 1);
  EXPECT_EQ(q.faith, "hinduism");
  EXPECT_EQ(q.faith_age, 3);
  // A faith that stands before the first eligible entry is kept.
  set_faith(v.g, 1, "hinduism");
  q.age = 4;
  faith::ai_faith(v.g, 1);
  EXPECT_EQ(q.faith, "hinduism");
}

TEST(FaithAi, StateReligion) {
  struct Case {
    std::string_view what;
    bool before;
    double approval;
    double people;            // head count of player 2's people among the nation's subjects
    std::string_view faith2;  // faith of player 2
    bool after;
  };
  // Approval 40 declares a state religion and 60 does not. A head count of another faith's people
  // blocks a declaration and drops a declared one, and a faithless player 2 counts as another
  // faith. Fellow believers (hinduism) are no bar. With zero such people, a declared religion is
  // kept.
  const Case cases[] = {
      {"declared when unhappy", false, 40, 0, "", true},
      {"not when content", false, 60, 0, "", false},
      {"not over foreign subjects", false, 40, 3, "islam", false},
      {"fellow believers are no bar", false, 40, 3, "hinduism", true},
      {"dropped over foreign subjects", true, 40, 3, "", false},
      {"kept otherwise", true, 70, 0, "islam", true},
  };
  for (const Case& c : cases) {
    World w = make_world(true, {"italians", "indians"});
    game::Game& g = w.g;
    auto& p = g.players[1];
    set_faith(g, 1, "hinduism");
    p.faith_age = 8;
    p.state_religion = c.before;
    p.approval = c.approval;
    set_faith(g, 2, c.faith2);
    // The entry is inserted in every case, even with zero people.
    p.subjects.insert_or_assign(2, core::sim::player::Subjects{.people = c.people});
    faith::ai_faith(g, 1);
    EXPECT_EQ(p.state_religion, c.after) << c.what;
    // players_version rises by one only when the state religion flag changes.
    EXPECT_EQ(g.players_version, c.before != c.after ? 1 : 0) << c.what;
  }
  // A faithless nation declares nothing.
  World w = make_world(true, {"italians", "indians"});
  // Even very low approval declares nothing for a faithless nation.
  w.g.players[1].approval = 10;
  faith::ai_faith(w.g, 1);
  EXPECT_FALSE(w.g.players[1].state_religion);
}

}  // namespace

}  // namespace faith_test
