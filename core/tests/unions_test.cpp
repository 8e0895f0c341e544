// Unions of breakaway states: who may join whom, how near and how alike
// they must be, how the parent takes it, and what a union hands over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/unions.hpp"
#include "core/src/state/codec.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/data/nations.hpp"

namespace unions_test {

namespace {

namespace game = core::sim::game;
namespace unions = core::sim::unions;
namespace opinion = core::sim::opinion;
namespace dip = core::sim::diplomacy;
namespace ev = core::sim::commands::ev;
using core::sim::game::ALLIANCE;
using core::sim::game::WAR;
using match_fixture::events_of;

// Player slot indices, matching the order of the countries set up in the fixture.
constexpr std::int32_t PARENT = 0, BREAKAWAY = 1, THIRD = 2, ONLOOKER = 3;

// 120 x 12: a western land (columns 0-79), deep water (80-87), an eastern
// island (88-119).
const std::vector<std::string_view>& two_lands() {
  // Each row has 80 land tiles, then 8 water tiles, then 32 land tiles. The static storage keeps
  // the views below valid.
  static const std::vector<std::string> rows(
      12, std::string(80, '.') + std::string(8, '=') + std::string(32, '.'));
  static const std::vector<std::string_view> views(rows.begin(), rows.end());
  return views;
}

// A parent (0), its breakaway (1, in a reserve slot), a third nation (2) and
// an onlooker (3), all met and at peace, with tactics on. Every nation
// follows one faith and no government.
struct Unions {
  // The world is built in the member initializer, before the constructor body runs. That is why
  // settings() is a static function.
  game_fixture::World w{two_lands(), 4, settings()};
  game::Game& g = w.g;
  std::vector<std::uint32_t> capital;
  static game::GameSettings settings() {
    game::GameSettings s;
    s.tactics = true;
    return s;
  }
  Unions() {
    // The met table is 4 x 4 = 16 entries: everybody has met everybody.
    g.met.assign(16, 1);
    const char* countries[] = {"Persia", "Ionia", "Egypt", "Lydia"};
    for (std::size_t i = 0; i < 4; ++i) {
      auto& p = g.players[i];
      p.name = countries[i];
      // The second field is true only for the breakaway (slot 1).
      p.country = {countries[i], i == 1};
      p.nation = &data::data::nations::NATION_LIST()[i];
      // Every nation shares one faith. Cases that need unlike nations change it.
      p.faith = core::state::codec::intern("traditional");
    }
    g.players[BREAKAWAY].slot = true;
    g.players[BREAKAWAY].rebel_of = PARENT;
    // Capitals are pushed in slot order, so capital[slot] is that nation's capital.
    capital.push_back(city(PARENT, 2, 2));
    capital.push_back(city(BREAKAWAY, 20, 2));
    capital.push_back(city(THIRD, 40, 2));
    capital.push_back(city(ONLOOKER, 110, 2));
    // Land masses are recomputed after the cities are placed. The building-free land check depends
    // on where buildings stand.
    g.nav.refresh_components();
  }
  std::uint32_t city(std::int32_t owner, double tx, double tz) {
    const std::uint32_t id = w.add_building(owner, "city", tx, tz);
    g.bm(id).name = "City " + std::to_string(id);
    return id;
  }
  void adopt(std::int32_t slot, std::string_view government) {
    // Adopting a government means adding its name to the nation's techs.
    g.players[static_cast<std::size_t>(slot)].techs.insert(std::string(government));
  }
  std::optional<std::string> why_not(std::int32_t b, std::int32_t o) const {
    return unions::why_not(g, b, o);
  }
  std::vector<opinion::Memory> memories(std::int32_t observer, opinion::MemoryKind kind) const {
    std::vector<opinion::Memory> out;
    for (const auto& m : g.memories)
      if (m.observer == observer && m.kind == kind) out.push_back(m);
    return out;
  }
};

TEST(UnionRules, WhyNotTakesItsChecksInOrder) {
  struct Case {
    const char* name;
    void (*set)(Unions&);
    std::int32_t breakaway;
    std::int32_t other;
    std::optional<std::string> why;
  };
  // Each case sets up one failure. The test expects the message of the first check that fails, so
  // a breakaway that fails several checks reports the earliest one.
  const Case cases[] = {
      {"tactics off", [](Unions& u) { u.g.settings.tactics = false; }, BREAKAWAY, PARENT,
       "Only a nation born of a rising can join another."},
      {"no parent", [](Unions&) {}, THIRD, BREAKAWAY, "Only a nation born of a rising can join another."},
      {"a rising", [](Unions& u) { u.g.players[BREAKAWAY].movement = true; }, BREAKAWAY, PARENT,
       "Only a nation born of a rising can join another."},
      {"no city", [](Unions& u) { u.g.bm(u.capital[BREAKAWAY]).alive = false; }, BREAKAWAY, PARENT,
       "Only a nation born of a rising can join another."},
      {"slot out of range", [](Unions&) {}, 9, PARENT, "Only a nation born of a rising can join another."},
      {"itself", [](Unions&) {}, BREAKAWAY, BREAKAWAY, "It cannot join that nation."},
      {"no such nation", [](Unions&) {}, BREAKAWAY, -1, "It cannot join that nation."},
      {"a dead nation", [](Unions& u) { u.g.players[THIRD].alive = false; }, BREAKAWAY, THIRD,
       "It cannot join that nation."},
      {"unmet", [](Unions& u) { u.g.met.assign(16, 0); }, BREAKAWAY, THIRD, "They have not met."},
      {"at war", [](Unions& u) { u.w.set_relation(BREAKAWAY, THIRD, WAR); }, BREAKAWAY, THIRD,
       "They are at war: make peace first."},
      {"across the water", [](Unions&) {}, BREAKAWAY, ONLOOKER,
       "Too far apart: a union needs a city within 40 tiles of the breakaway's, on the same land."},
      {"unlike",
       [](Unions& u) {
         u.adopt(BREAKAWAY, "democracy");
         u.adopt(THIRD, "despotism");
       },
       BREAKAWAY, THIRD, "Not alike enough: a union needs an alignment of 60% or more."},
      {"at war with their ally",
       [](Unions& u) {
         u.w.set_relation(ONLOOKER, BREAKAWAY, WAR);
         u.w.set_relation(ONLOOKER, THIRD, ALLIANCE);
       },
       BREAKAWAY, THIRD, "The breakaway is at war with an ally of theirs."},
      {"a like neighbour", [](Unions&) {}, BREAKAWAY, THIRD, std::nullopt},
      // The parent takes its breakaway back however far and unlike.
      {"home across the water",
       [](Unions& u) {
         u.g.bm(u.capital[PARENT]).x = 110;
         u.adopt(BREAKAWAY, "democracy");
         u.adopt(PARENT, "despotism");
       },
       BREAKAWAY, PARENT, std::nullopt},
      {"home, but an ally of the parent fights it",
       [](Unions& u) {
         u.w.set_relation(ONLOOKER, BREAKAWAY, WAR);
         u.w.set_relation(ONLOOKER, PARENT, ALLIANCE);
       },
       BREAKAWAY, PARENT, "The breakaway is at war with an ally of theirs."},
  };
  // Every case starts from a fresh fixture, so the setup of one case never leaks into the next.
  for (const Case& c : cases) {
    Unions u;
    c.set(u);
    EXPECT_EQ(u.why_not(c.breakaway, c.other), c.why) << c.name;
  }
  Unions off;
  off.g.settings.tactics = false;
  // With tactics off, every pair gets the first message, including slots -1 and 4, which lie
  // outside the four players.
  for (std::int32_t a = -1; a < 5; ++a) {
    for (std::int32_t b = -1; b < 5; ++b)
      EXPECT_EQ(off.why_not(a, b), "Only a nation born of a rising can join another.") << a << " " << b;
  }
}

TEST(UnionRules, NearMeansFortyTilesOnOneBuildingFreeLandMass) {
  Unions u;
  const double bx = u.g.b(u.capital[BREAKAWAY]).x;
  u.g.bm(u.capital[THIRD]).z = u.g.b(u.capital[BREAKAWAY]).z;
  u.g.bm(u.capital[THIRD]).x = bx + 40;
  // The 40-tile limit is inclusive. At 40.01 the cities are too far apart.
  EXPECT_TRUE(unions::near(u.g, BREAKAWAY, THIRD)) << "exactly 40 apart";
  u.g.bm(u.capital[THIRD]).x = bx + 40.01;
  EXPECT_FALSE(unions::near(u.g, BREAKAWAY, THIRD)) << "40.01 apart";
  u.g.bm(u.capital[THIRD]).x = bx;
  EXPECT_TRUE(unions::near(u.g, BREAKAWAY, THIRD)) << "0 apart";
  // Slot 9 has no cities, so the two nations are never near.
  EXPECT_FALSE(unions::near(u.g, THIRD, 9)) << "no cities";
  // Both cities on their own blocked tiles, 12 tiles apart across the
  // water: two land masses.
  const std::uint32_t west = u.city(BREAKAWAY, 76, 6);
  const std::uint32_t east = u.city(ONLOOKER, 88, 6);
  u.g.nav.refresh_components();
  EXPECT_LT(u.g.b(east).x - u.g.b(west).x, 40);
  EXPECT_FALSE(unions::near(u.g, BREAKAWAY, ONLOOKER));
  // Cities off the grid have no land at all, not even a shared one.
  u.g.bm(east).x = -5;
  u.g.bm(u.capital[ONLOOKER]).x = -5;
  u.g.bm(west).x = -5;
  EXPECT_FALSE(unions::near(u.g, BREAKAWAY, ONLOOKER));
}

TEST(UnionRules, AlignmentAndSplit) {
  Unions u;
  u.adopt(BREAKAWAY, "republic");
  u.adopt(THIRD, "republic");
  // Alignment is the mean of three parts. Two like republics of one faith score 1, 1 and 0.5,
  // giving 2.5 / 3.
  EXPECT_NEAR(unions::alignment(u.g, BREAKAWAY, THIRD), (1 + 1.0 + 0.5) / 3, 1e-12);
  Unions v;
  v.adopt(BREAKAWAY, "capitalism");
  v.adopt(THIRD, "socialism");
  v.g.players[THIRD].faith = core::state::codec::intern("animism");
  v.g.pacts.push_back(core::sim::pacts::Pact{.a = THIRD, .b = BREAKAWAY});
  // Other governments and another faith, with a pact between the two nations, bring the mean down
  // to 0.4.
  EXPECT_NEAR(unions::alignment(v.g, BREAKAWAY, THIRD), 0.4, 1e-12);
  // Slot 7 lies beyond the four players, so the call throws Fatal.
  EXPECT_THROW(unions::alignment(v.g, BREAKAWAY, 7), data::util::Fatal);

  Unions s;
  // At peace and with no memories, split_of gives 0.
  EXPECT_EQ(unions::split_of(s.g, PARENT, BREAKAWAY), 0);
  // Remembers a gift worth 60, making the parent's opinion of the breakaway positive.
  opinion::remember(s.g, PARENT, BREAKAWAY, opinion::MemoryKind::gift, std::nullopt, 60, 900);
  ASSERT_GT(opinion::opinion_of(s.g, PARENT, BREAKAWAY), 0);
  s.w.set_relation(PARENT, BREAKAWAY, WAR);
  // War between parent and breakaway gives 2 even while the opinion is positive.
  EXPECT_EQ(unions::split_of(s.g, PARENT, BREAKAWAY), 2) << "war is bitter whatever the opinion";
  s.w.set_relation(PARENT, BREAKAWAY, 0);
  // A war memory of -200 also gives 2 once they are at peace again.
  opinion::remember(s.g, PARENT, BREAKAWAY, opinion::MemoryKind::war, std::nullopt, -200, 900);
  EXPECT_EQ(unions::split_of(s.g, PARENT, BREAKAWAY), 2);
  s.g.players[PARENT].alive = false;
  // A dead parent, or slot -1, gives 0.
  EXPECT_EQ(unions::split_of(s.g, PARENT, BREAKAWAY), 0);
  EXPECT_EQ(unions::split_of(s.g, -1, BREAKAWAY), 0);
}

TEST(Unite, HandsOverWarsTreasuryCitiesBuildingsAndPeople) {
  Unions u;
  game::Game& g = u.g;
  u.w.set_relation(BREAKAWAY, ONLOOKER, WAR);
  g.players[BREAKAWAY].res = {10, 20, 30, 40, 50.5, 60};
  g.players[THIRD].res = {1, 1, 1, 1, 1, 1};
  const std::uint32_t town = u.city(BREAKAWAY, 26, 8);
  // Halving the hp checks that a handed-over city keeps its damage ratio instead of being healed.
  g.bm(town).hp = g.b(town).max_hp / 2;
  const std::uint32_t barracks = u.w.add_building(BREAKAWAY, "barracks", 30, 2);
  const std::uint32_t own = u.w.add_unit(BREAKAWAY, "hoplite", 22.5, 6.5);
  const std::uint32_t held = u.w.add_unit(BREAKAWAY, "citizen", 23.5, 6.5);
  // This citizen was taken from the onlooker, a nation other than the one the breakaway joins.
  g.um(held).captured_at = 50;
  g.um(held).origin = ONLOOKER;
  const std::uint32_t home = u.w.add_unit(BREAKAWAY, "citizen", 24.5, 6.5);
  // This citizen was taken from the joining nation itself.
  g.um(home).captured_at = 60;
  g.um(home).origin = THIRD;
  g.tick = 500;

  unions::unite(g, BREAKAWAY, THIRD);

  EXPECT_TRUE(g.is_enemy(THIRD, ONLOOKER));
  const auto diplo = events_of<ev::Diplo>(g);
  ASSERT_EQ(diplo.size(), 1U);
  EXPECT_EQ(diplo[0], (ev::Diplo{.kind = core::sim::commands::DiploKind::war, .a = THIRD, .b = ONLOOKER}));
  EXPECT_TRUE(u.memories(ONLOOKER, opinion::MemoryKind::war).empty()) << "no memories of passed-on wars";
  // The breakaway's resources are added to the third nation's, one entry at a time: 10 + 1, 20 +
  // 1, and so on, including 50.5 + 1.
  EXPECT_EQ(g.players[THIRD].res, (core::sim::player::Bag{11, 21, 31, 41, 51.5, 61}));
  EXPECT_EQ(g.players[BREAKAWAY].res, (core::sim::player::Bag{0, 0, 0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(g.b(town).hp / g.b(town).max_hp, 0.5);
  // The capital was never damaged and is expected at full hp after the hand-over.
  EXPECT_DOUBLE_EQ(g.b(u.capital[BREAKAWAY]).hp, g.b(u.capital[BREAKAWAY]).max_hp);
  for (const std::uint32_t id : g.buildings) {
    if (g.b(id).alive) {
      EXPECT_NE(g.b(id).owner, BREAKAWAY) << id;
    }
  }
  EXPECT_EQ(g.b(barracks).owner, THIRD);
  EXPECT_TRUE(unions::cities_of(g, BREAKAWAY).empty());
  for (const std::uint32_t id : {own, held, home}) EXPECT_EQ(g.u(id).owner, THIRD) << id;
  // Only captives whose origin is the joining nation are freed. Freeing resets captured_at to 0
  // and origin to -1.
  EXPECT_EQ(g.u(held).captured_at, 50) << "a third nation's captive stays one";
  EXPECT_EQ(g.u(held).origin, ONLOOKER);
  EXPECT_EQ(g.u(home).captured_at, 0) << "the joiner's own people come home free";
  EXPECT_EQ(g.u(home).origin, -1);
  const auto rebel = events_of<ev::Rebel>(g);
  ASSERT_EQ(rebel.size(), 1U);
  EXPECT_EQ(rebel[0].kind, core::sim::rebellion::RebelEventKind::united);
  EXPECT_EQ(rebel[0].slot, BREAKAWAY);
  EXPECT_EQ(rebel[0].parent, PARENT);
  EXPECT_EQ(rebel[0].to, THIRD);
  EXPECT_EQ(rebel[0].detail, "amicable:the Ionia");
  EXPECT_EQ(rebel[0].x, 0);
}

TEST(Unite, ReunionAndTheParentsAndOnlookersMemories) {
  {
    Unions u;
    u.g.tick = 700;
    unions::unite(u.g, BREAKAWAY, PARENT);
    // Reuniting with the parent stamps homecoming_at with the current tick. It leaves no took_in
    // memory and no casus belli.
    EXPECT_EQ(u.g.players[PARENT].homecoming_at, 700);
    EXPECT_TRUE(u.memories(PARENT, opinion::MemoryKind::took_in).empty());
    EXPECT_TRUE(u.g.players[PARENT].casus_belli.empty());
    EXPECT_EQ(events_of<ev::Rebel>(u.g).at(0).detail, "reunion:the Ionia");
  }
  {
    Unions u;
    u.g.tick = 700;
    u.w.set_relation(PARENT, BREAKAWAY, WAR);
    unions::unite(u.g, BREAKAWAY, THIRD);
    // A parent at war with its breakaway gets a casus belli against the nation that took the
    // breakaway in, lasting until tick 700 + 12000.
    EXPECT_EQ(u.g.players[PARENT].casus_belli.at(THIRD), 700 + 12000);
    ASSERT_EQ(u.memories(PARENT, opinion::MemoryKind::took_in).size(), 1U);
    EXPECT_EQ(events_of<ev::Rebel>(u.g).at(0).detail, "bitter:the Ionia");
    EXPECT_TRUE(u.g.is_enemy(THIRD, PARENT)) << "the breakaway's war passed on";
  }
  // An unlike onlooker sees a power grab of (1 - a) x W, W = -4 per city up
  // to -15; a like one a fitting union.
  struct Case {
    int extra_cities;
    const char* onlooker_government;
    opinion::MemoryKind kind;
    double weight;
  };
  // The three parts of alignment for despotism against democracy with another faith: 0.2, 0.5 and
  // 0.2.
  const double unlike = (0.2 + (0.5 + 0.2)) / 3;  // despotism against democracy, other faith
  // W is -4 per breakaway city, down to -15. The first case has just the capital, giving -4. The
  // second has five cities, which would give -20, so W stays at -15.
  for (const Case c : {Case{0, "despotism", opinion::MemoryKind::power_grab, (1 - unlike) * -4},
                       Case{4, "despotism", opinion::MemoryKind::power_grab, (1 - unlike) * -15},
                       Case{0, "democracy", opinion::MemoryKind::fitting_union, 3}}) {
    Unions u;
    u.adopt(THIRD, "democracy");
    u.adopt(ONLOOKER, c.onlooker_government);
    // Only the power-grab onlookers are given another faith, which makes them unlike. The
    // democratic onlooker shares the joiner's faith and government.
    if (c.kind == opinion::MemoryKind::power_grab) {
      u.g.players[ONLOOKER].faith = core::state::codec::intern("animism");
    }
    // Extra breakaway cities are placed on row 8 at x = 26, 32, 38 and 44.
    for (int i = 0; i < c.extra_cities; ++i) u.city(BREAKAWAY, 26 + 6.0 * i, 8);
    unions::unite(u.g, BREAKAWAY, THIRD);
    const auto seen = u.memories(ONLOOKER, c.kind);
    ASSERT_EQ(seen.size(), 1U) << c.extra_cities;
    EXPECT_EQ(seen[0].subject, THIRD);
    EXPECT_NEAR(seen[0].size, c.weight, 1e-9) << c.extra_cities;
  }
}

TEST(Unite, AUnionOfferAndItsAcceptanceRunEndToEnd) {
  Unions u;
  // The breakaway's only resource, 300 in entry 4, should reach the parent with the union.
  u.g.players[BREAKAWAY].res = {0, 0, 0, 0, 300, 0};
  // The breakaway proposes a union to its parent. The parent's accept below carries out the union
  // and clears the proposal.
  dip::deal_command(u.g, BREAKAWAY,
                    core::sim::commands::cmd::Deal{.to = PARENT, .kind = dip::ProposalKind::union_});
  ASSERT_EQ(u.g.proposals.size(), 1U);
  dip::diplomacy_command(
      u.g, PARENT, core::sim::commands::cmd::Diplo{.to = BREAKAWAY, .action = dip::DiploAction::accept});
  EXPECT_TRUE(u.g.proposals.empty());
  EXPECT_EQ(u.g.b(u.capital[BREAKAWAY]).owner, PARENT);
  EXPECT_EQ(u.g.players[PARENT].res[4], 300);
  EXPECT_EQ(u.g.players[PARENT].homecoming_at, u.g.tick);
}

}  // namespace

}  // namespace unions_test
