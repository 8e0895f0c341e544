// The bundled diplomatic story (examples/diplomacy.json with its script
// examples/diplomacy_commands.json): the script names entities by the ids
// the example's scenario creates, so these tests keep the two in step, and
// play the story to see every step of it happen.

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/tests/example_fixture.hpp"

namespace diplomacy_example_test {

namespace {

namespace game = core::sim::game;
namespace ev = core::sim::commands::ev;
using core::match_::match::Match;

using example_fixture::example_text;

Match example_match() { return example_fixture::example("diplomacy.json"); }

struct Entry {
  double tick = 0;
  game::PendingCommand pending;
};

std::vector<Entry> example_script() {
  const nlohmann::json doc = nlohmann::json::parse(example_text("diplomacy_commands.json"));
  std::vector<Entry> script;
  for (const auto& e : doc) {
    auto read = core::sim::commands::read_command(e.at("command").dump());
    if (!read.command) throw std::runtime_error(read.error);
    script.push_back(
        Entry{e.at("tick").get<double>(),
              game::PendingCommand{std::move(*read.command), e.at("player").get<std::int32_t>()}});
  }
  return script;
}

// The living cities of the world: id, owner, capital.
struct City {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  bool capital = false;
};
std::vector<City> cities_of(const game::Game& g) {
  std::vector<City> out;
  for (const auto id : g.buildings) {
    const auto& b = g.b(id);
    if (b.alive && b.typ == "city") out.push_back(City{id, b.owner, b.capital});
  }
  return out;
}

// The ids the script uses for cities, by their part in the story.
constexpr std::uint32_t ANN_CAPITAL = 99;
constexpr std::uint32_t CY_CAPITAL = 111;
constexpr std::uint32_t DI_CAPITAL = 117;
constexpr std::uint32_t ANN_TOWN = 124;

TEST(DiplomacyExample, ScriptNamesTheCitiesTheScenarioCreates) {
  const Match m = example_match();
  std::vector<std::pair<std::uint32_t, std::pair<std::int32_t, bool>>> cities;
  for (const City& c : cities_of(m.game)) cities.push_back({c.id, {c.owner, c.capital}});
  const std::vector<std::pair<std::uint32_t, std::pair<std::int32_t, bool>>> expected = {
      {ANN_CAPITAL, {0, true}},
      {105, {1, true}},
      {CY_CAPITAL, {2, true}},
      {DI_CAPITAL, {3, true}},
      {ANN_TOWN, {0, false}}};
  EXPECT_EQ(cities, expected) << "the scenario's entity ids moved: update the script's cities";
  // Every city id of the script is one of those, so the dishonest offers
  // reach the rules they are meant to.
  std::set<std::uint32_t> used;
  for (const Entry& e : example_script()) {
    if (const auto* deal = std::get_if<core::sim::commands::cmd::Deal>(&e.pending.command);
        deal && deal->cities) {
      used.insert(deal->cities->first.begin(), deal->cities->first.end());
      used.insert(deal->cities->second.begin(), deal->cities->second.end());
    }
  }
  EXPECT_EQ(used, (std::set<std::uint32_t>{ANN_CAPITAL, CY_CAPITAL, DI_CAPITAL, ANN_TOWN}));
}

TEST(DiplomacyExample, TheStoryPlaysOutWithin1500Ticks) {
  Match m = example_match();
  game::Game& g = m.game;
  const std::vector<Entry> script = example_script();
  std::vector<std::string> diplo;
  std::vector<std::string> notices;
  double trips_before_break[2] = {0, 0};
  std::size_t next = 0;
  const double start = g.tick;
  for (int t = 0; t < 1500; ++t) {
    if (g.tick == 1400) {
      if (const auto* pact = core::sim::pacts::find_pact(g, 0, 1)) {
        trips_before_break[0] = pact->trips[0];
        trips_before_break[1] = pact->trips[1];
      }
    }
    for (; next < script.size() && script[next].tick == g.tick; ++next)
      g.pending_commands.push_back(script[next].pending);
    g.step();
    for (const auto& e : g.events) {
      if (const auto* d = std::get_if<ev::Diplo>(&e)) {
        std::string line = std::string(data::util::record::name_of(d->kind)) + " " + std::to_string(d->a) +
                           " " + std::to_string(d->b);
        if (d->why) {
          line +=
              " " + std::visit([](auto w) { return std::string(data::util::record::name_of(w)); }, *d->why);
        }
        diplo.push_back(line);
      } else if (const auto* n = std::get_if<ev::Notice>(&e)) {
        // Ann's merchant wears down on Di's land: not part of the story.
        if (n->text.find("severe attrition") == std::string::npos)
          notices.push_back(std::to_string(n->player) + ": " + n->text);
      }
    }
    if (g.tick == 300) {
      // Ann's idle merchant on Di's land stirs Di's people.
      EXPECT_EQ(g.players[3].foreign, 2);
    }
    if (g.tick == 501) {
      // Of the dishonest offers only the one with a repeated city is kept,
      // cleaned down to the town given once (the capitals dropped).
      ASSERT_EQ(g.proposals.size(), 1U);
      const auto& p = g.proposals[0];
      EXPECT_EQ(std::make_pair(p.from, p.to), std::make_pair(0, 3));
      EXPECT_FALSE(p.give || p.ask || p.people);
      ASSERT_TRUE(p.cities);
      EXPECT_EQ(p.cities->first, std::vector<std::uint32_t>{ANN_TOWN});
      EXPECT_TRUE(p.cities->second.empty());
    }
  }
  EXPECT_EQ(next, script.size()) << "every entry ran, from tick " << start;
  std::string all;
  for (const auto& d : diplo) all += d + "\n";
  for (const auto& n : notices) all += n + "\n";
  // War, an alliance and a pact, peace bought with wealth, a trade, a
  // declined offer, then the break that ends the pact for the alliance.
  const std::vector<std::string> expected_diplo = {
      "war 0 2",   "propose 0 1", "alliance 0 1", "propose 0 1",       "pact 0 1",    "propose 0 2",
      "peace 0 2", "propose 1 0", "propose 3 0",  "decline 0 3 worth", "propose 0 3", "endPact 0 1 alliance",
      "break 0 1"};
  EXPECT_EQ(diplo, expected_diplo) << all;
  // Every payment loses a tenth on the way; the identical offer after the
  // decline meets the cooldown; the self, nobody, negative, knowledge and
  // foreign-city offers are silent, the captives one is refused; the fund
  // against Di is under way; Di's land killed the merchant.
  const std::vector<std::string> expected_notices = {
      "2: Ann sent you 180 wealth.",
      "0: You sent Cy 200 wealth.",
      "0: Bo sent you 90 wealth.",
      "1: You sent Ann 100 wealth.",
      "1: Ann sent you 180 food.",
      "0: You sent Bo 200 food.",
      "3: Ann recently declined. Try again in 19s, or change the offer.",
      "2: Ann sent you 90 wealth.",
      "0: You sent Cy 100 wealth.",
      "0: You hold only 0 of Cy's people.",
      "0: Your agents are at work in Italy.",
      "0: Italy's soldiers are killing our civilians!"};
  EXPECT_EQ(notices, expected_notices) << all;
  // The fund against Di runs 3000 ticks; disinformation in the Medieval
  // age and a fund against an ally are refused without a word.
  EXPECT_EQ(g.players[3].dissidents_until, 600 + 3000);
  EXPECT_EQ(g.players[2].disinfo_until, 0);
  EXPECT_EQ(g.players[1].dissidents_until, 0);
  EXPECT_EQ(g.relation(0, 1), game::PEACE);
  EXPECT_EQ(core::sim::pacts::find_pact(g, 0, 1), nullptr);
  EXPECT_GT(trips_before_break[0], 0) << all;
  EXPECT_GT(trips_before_break[1], 0) << all;
}

}  // namespace

}  // namespace diplomacy_example_test
