// Diplomacy: the saved proposal, the diplomacy command, offers and their
// cleaning, acceptance with its transfers, and tribute.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"

namespace diplomacy_test {

namespace {

namespace game = core::sim::game;
namespace dip = core::sim::diplomacy;
namespace commands = core::sim::commands;
namespace ev = core::sim::commands::ev;
namespace opinion = core::sim::opinion;
namespace pacts = core::sim::pacts;
namespace rec = data::util::record;
namespace msgpack = data::util::msgpack;
namespace types = data::data::types;
using dip::Cost;
using dip::DiploAction;
using dip::Proposal;
using dip::ProposalKind;
using game_fixture::bag;
using game_fixture::World;
using grid_fixture::wide_rows;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::error_of;

// NaN and INF are passed as amounts, caravans and people to check how offers and tribute clean out
// amounts that are not finite.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
using core::sim::game::ALLIANCE;
using core::sim::game::PEACE;
using core::sim::game::WAR;

// Four nations, Ann, Bo, Cy and Di, all met and at peace, each with a
// capital and a second city; Di is dead.
struct Nations {
  // Four players on `wide_rows`. `met` is a flat 4×4 matrix, so 16 ones mark every pair as met.
  // Capitals sit at x = 2, 14, 26, 38 on row 2, and second cities at the same x on row 12. Every
  // stock starts at 1000 and slot 3 is dead.
  World w{wide_rows(), 4};
  game::Game& g = w.g;
  std::vector<std::uint32_t> capital;
  std::vector<std::uint32_t> town;
  Nations() {
    g.met.assign(16, 1);
    const char* names[] = {"Ann", "Bo", "Cy", "Di"};
    for (std::int32_t i = 0; i < 4; ++i) {
      auto& p = g.players[static_cast<std::size_t>(i)];
      p.name = names[i];
      p.alive = i != 3;
      p.res = {1000, 1000, 1000, 1000, 1000, 1000};
      capital.push_back(w.add_building(i, "city", 2 + 12.0 * i, 2));
      g.bm(capital.back()).capital = true;
      town.push_back(w.add_building(i, "city", 2 + 12.0 * i, 12));
    }
  }
  void relate(std::int32_t a, std::int32_t b, std::uint8_t r) { w.set_relation(a, b, r); }
  void diplo(std::int32_t a, std::int32_t to, DiploAction action,
             std::optional<dip::DeclineWhy> why = std::nullopt) {
    dip::diplomacy_command(g, a, commands::cmd::Diplo{.to = to, .action = action, .why = why});
  }
  void deal(std::int32_t a, commands::cmd::Deal d) { dip::deal_command(g, a, d); }
  // `n` captives of `origin`'s nation held by `holder`.
  std::vector<std::uint32_t> captives(std::int32_t holder, std::int32_t origin, int n) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < n; ++i) {
      const std::uint32_t id = w.add_unit(holder, "hoplite", 30.5, 20.5);
      g.um(id).captured_at = 1;
      g.um(id).origin = origin;
      ids.push_back(id);
    }
    return ids;
  }
  std::vector<opinion::Memory> memories_of(std::int32_t observer, opinion::MemoryKind kind) const {
    std::vector<opinion::Memory> out;
    for (const auto& m : g.memories) {
      if (m.observer == observer && m.kind == kind) out.push_back(m);
    }
    return out;
  }
};

// Keeps only the events whose variant holds `E`, in the order they were raised.
template <class E>
std::vector<E> events_of(const game::Game& g) {
  std::vector<E> out;
  for (const auto& e : g.events) {
    if (const auto* x = std::get_if<E>(&e)) out.push_back(*x);
  }
  return out;
}

std::vector<std::string> texts(const game::Game& g) { return match_fixture::notice_texts(g); }

// ---------------------------------------------------------------- saved form

TEST(ProposalSave, OptionalTermsMissingKeysAndKindByIndex) {
  const Bytes four = build([](msgpack::Writer& w) {
    w.map(4);
    w.str("tick");
    w.f64(40);
    w.str("kind");
    w.str("alliance");
    w.str("to");
    w.uint(2);
    w.str("from");
    w.uint(1);
  });
  EXPECT_EQ(rec::from_msgpack<Proposal>(four),
            (Proposal{.from = 1, .to = 2, .kind = ProposalKind::alliance, .tick = 40}));
  EXPECT_EQ(rec::to_msgpack(rec::from_msgpack<Proposal>(four)).size(), four.size())
      << "absent terms stay out";

  const Bytes no_tick = build([](msgpack::Writer& w) {
    w.map(3);
    w.str("from");
    w.uint(1);
    w.str("to");
    w.uint(2);
    w.str("kind");
    w.uint(3);
  });
  EXPECT_EQ(error_of([&] { rec::from_msgpack<Proposal>(no_tick); }), "missing field `tick`");

  const Bytes by_index = build([](msgpack::Writer& w) {
    w.map(5);
    w.str("from");
    w.uint(1);
    w.str("to");
    w.uint(2);
    w.str("kind");
    w.uint(3);
    w.str("zzz");
    w.uint(9);  // unknown: skipped
    w.str("tick");
    w.f64(7);
  });
  EXPECT_EQ(rec::from_msgpack<Proposal>(by_index).kind, ProposalKind::pact);

  const Proposal full{.from = 0,
                      .to = 3,
                      .kind = ProposalKind::trade,
                      .tick = 1234.5,
                      .give = bag({{types::Res::food, 100}}),
                      .ask = bag({{types::Res::wealth, 50}}),
                      .caravans = 4,
                      .people = dip::People{2, 0},
                      .cities = dip::CityLists{{7, 9}, {}}};
  const Bytes bytes = rec::to_msgpack(full);
  EXPECT_EQ(rec::from_msgpack<Proposal>(bytes), full);
  EXPECT_EQ(rec::to_msgpack(rec::from_msgpack<Proposal>(bytes)), bytes);
  EXPECT_EQ(rec::from_msgpack<Proposal>(rec::to_msgpack(full, false)), full) << "the positional array";
}

// ---------------------------------------------------------------- the diplomacy command

TEST(DiploCommand, UnmetAndBadSlotsChangeNothing) {
  // Each action sent to an unmet nation gives the same notice, changes no relation and raises no
  // event.
  for (const DiploAction a : {DiploAction::war, DiploAction::break_, DiploAction::peace,
                              DiploAction::alliance, DiploAction::accept, DiploAction::decline}) {
    Nations n;
    n.g.met.assign(16, 0);
    n.diplo(0, 1, a);
    EXPECT_EQ(texts(n.g), std::vector<std::string>{"You have not met Bo yet: find them first."});
    EXPECT_EQ(n.g.relation(0, 1), PEACE);
    EXPECT_TRUE(events_of<ev::Diplo>(n.g).empty());
  }
  Nations n;
  // Targets -1, out of range (4, 1000), oneself (0) and the dead Di (3), and the senders Di and
  // -5, are all dropped without a notice, an event or a bump of `diplo_version`.
  for (const std::int32_t to : {-1, 0, 3, 4, 1000}) n.diplo(0, to, DiploAction::war);
  n.diplo(3, 1, DiploAction::war);
  n.diplo(-5, 1, DiploAction::war);
  EXPECT_TRUE(n.g.events.empty());
  EXPECT_EQ(n.g.diplo_version, 0);
}

TEST(DiploCommand, WarBreakAndAllies) {
  Nations n;
  n.g.tick = 50;
  // War sets `attacked_at` on the target and gives the target a war grievance. Declaring it a
  // second time at tick 80 is a no-op and does not overwrite tick 50.
  n.diplo(0, 1, DiploAction::war);
  ASSERT_EQ(events_of<ev::Diplo>(n.g).size(), 1u);
  EXPECT_EQ(n.g.relation(1, 0), WAR);
  EXPECT_EQ(n.g.players[1].attacked_at, 50);
  EXPECT_EQ(n.memories_of(1, opinion::MemoryKind::war).size(), 1u) << "the target's grievance";
  n.g.tick = 80;
  n.g.events.clear();
  n.diplo(0, 1, DiploAction::war);
  EXPECT_TRUE(n.g.events.empty());
  EXPECT_EQ(n.g.players[1].attacked_at, 50);

  // An alliance with Cy, an open trade offer from Cy, and a pact between them. These set up the
  // order of events seen after the break.
  n.relate(0, 2, ALLIANCE);
  dip::propose(n.g, 2, 0, ProposalKind::trade, {.give = bag({{types::Res::food, 10}})});
  pacts::make_pact(n.g, 0, 2, std::nullopt, bag({{types::Res::food, 5}}), 3);
  n.g.events.clear();
  n.diplo(0, 2, DiploAction::war);
  EXPECT_EQ(texts(n.g),
            std::vector<std::string>{"You are allied with Cy. Break the alliance before declaring war."});
  EXPECT_TRUE(events_of<ev::Diplo>(n.g).empty());
  n.g.events.clear();
  // Breaking the alliance first ends the pact, with an endPact event tagged with the alliance, and
  // then raises the break. The war follows. The open proposal and the pact are both gone
  // afterwards.
  n.diplo(0, 2, DiploAction::break_);
  n.diplo(0, 2, DiploAction::war);
  const auto d = events_of<ev::Diplo>(n.g);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].kind, commands::DiploKind::endPact);
  EXPECT_EQ(d[0].why, commands::DiploWhy(commands::AllianceTag::alliance));
  EXPECT_EQ(d[1].kind, commands::DiploKind::break_);
  EXPECT_EQ(d[2].kind, commands::DiploKind::war);
  EXPECT_TRUE(n.g.proposals.empty());
  EXPECT_TRUE(n.g.pacts.empty());
  n.g.events.clear();
  // Break between nations at peace has nothing to break, so nothing is raised.
  n.diplo(1, 2, DiploAction::break_);  // at peace
  EXPECT_TRUE(n.g.events.empty());
}

// Declining a pact costs the proposer a snub memory of -6, and the decline event carries no
// reason. Declining a trade records the given reason and adds no snub.
TEST(DiploCommand, DeclineBlocksTheSameOfferAndSnubsOnlyPacts) {
  Nations n;
  n.g.tick = 1000;
  dip::propose(n.g, 1, 0, ProposalKind::pact, {.give = bag({{types::Res::food, 10}}), .caravans = 3});
  n.diplo(0, 1, DiploAction::decline);
  ASSERT_EQ(n.memories_of(1, opinion::MemoryKind::snub).size(), 1u);
  EXPECT_EQ(n.memories_of(1, opinion::MemoryKind::snub)[0].size, -6);
  const auto d = events_of<ev::Diplo>(n.g);
  EXPECT_EQ(d.back().kind, commands::DiploKind::decline);
  EXPECT_FALSE(d.back().why.has_value());

  n.deal(1, {.to = 0, .kind = ProposalKind::trade, .give = bag({{types::Res::food, 100}})});
  n.diplo(0, 1, DiploAction::decline, dip::DeclineWhy::worth);
  EXPECT_EQ(events_of<ev::Diplo>(n.g).back().why, commands::DiploWhy(dip::DeclineWhy::worth));
  EXPECT_EQ(n.memories_of(1, opinion::MemoryKind::snub).size(), 1u) << "a trade declined is no snub";
  n.g.tick = 1100;
  n.g.events.clear();
  // The identical trade, re-offered at 1100, is blocked by the decline at 1000, and the notice
  // gives 10s left. An offer of 101 food has a different cooldown key, so it is stored.
  n.deal(1, {.to = 0, .kind = ProposalKind::trade, .give = bag({{types::Res::food, 100}})});
  EXPECT_EQ(texts(n.g),
            std::vector<std::string>{"Ann recently declined. Try again in 10s, or change the offer."});
  EXPECT_TRUE(n.g.proposals.empty());
  n.deal(1, {.to = 0, .kind = ProposalKind::trade, .give = bag({{types::Res::food, 101}})});
  EXPECT_EQ(n.g.proposals.size(), 1u);

  // The spent blocks go with the periodic run; the live one stays.
  n.g.tick = 1210;
  // By 1210 every decline block has run out. `expire_proposals` also prunes `proposal_cooldown`,
  // but it keeps the offer stored at 1100.
  dip::expire_proposals(n.g);
  EXPECT_TRUE(n.g.proposal_cooldown.empty());
  n.g.tick = 1700;
  n.g.events.clear();
  // At 1700 the offer from 1100 has expired, so accepting finds nothing and Ann's food stays 1000.
  dip::expire_proposals(n.g);  // the offer of tick 1100 has run out
  n.diplo(0, 1, DiploAction::accept);
  EXPECT_TRUE(n.g.events.empty());
  EXPECT_EQ(n.g.players[0].res[0], 1000);
}

// ---------------------------------------------------------------- offers

TEST(Offers, TermsAreCleaned) {
  Nations n;
  const std::uint32_t second = n.w.add_building(0, "city", 40, 20);
  const std::uint32_t unfinished = n.w.add_building(0, "city", 50, 20);
  n.g.bm(unfinished).built = false;
  const std::uint32_t unit = n.w.add_unit(0);
  // This first offer asks for 250 captives while Ann holds none, so it is refused. It still shows
  // the raw terms before cleaning: fractions, zero, NaN, -0, duplicate and foreign cities, an
  // unfinished city, a unit id and ids that are no building.
  n.deal(0, {.to = 1,
             .kind = ProposalKind::trade,
             .give = bag({{types::Res::food, 150.7},
                          {types::Res::knowledge, 50},
                          {types::Res::wealth, 100001},
                          {types::Res::metal, 0.9},
                          {types::Res::timber, NaN},
                          {types::Res::oil, -0.0}}),
             .people = std::pair<double, double>{250, -3},
             .cities = std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>{
                 {n.town[0], n.town[0], n.capital[0], n.town[1], unfinished, unit, 0, 4294967295u, second},
                 {n.town[1], n.town[2]}}});
  n.captives(0, 1, 200);
  // Refused for want of captives; hold them and try again.
  n.g.events.clear();
  // Index 4 is wealth. With 200000 held, an infinite wealth offer is clamped to the 100000 cap
  // rather than refused.
  n.g.players[0].res[4] = 200000;
  n.deal(0, {.to = 1,
             .kind = ProposalKind::trade,
             .give = bag({{types::Res::food, 150.7}, {types::Res::knowledge, 50}, {types::Res::wealth, INF}}),
             .people = std::pair<double, double>{250, -3},
             .cities = std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>{
                 {n.town[0], n.town[0], n.capital[0], n.town[1], unfinished, unit, 0, 4294967295u, second},
                 {n.town[1], n.town[2]}}});
  ASSERT_EQ(n.g.proposals.size(), 1u) << testing::PrintToString(texts(n.g));
  const Proposal& p = n.g.proposals[0];
  // 150.7 food floors to 150. Knowledge is dropped. Wealth is capped at 100000. The 250 people are
  // cut to the 200 held, and -3 becomes 0.
  EXPECT_EQ(p.give, bag({{types::Res::food, 150}, {types::Res::wealth, 100000}}));
  EXPECT_EQ(p.people, (dip::People{200, 0}));
  // Cities given keep only Ann's finished, non-capital cities, each once, in order. So only
  // town[0] and second stay. Cities asked for keep only cities Bo owns, so town[2], which is Cy's,
  // goes.
  EXPECT_EQ(p.cities, (dip::CityLists{{n.town[0], second}, {n.town[1]}}));

  struct PactCase {
    std::optional<double> caravans;
    double stored;
  };
  // Caravans: 0 is raised to 1 and 25 is cut to 20. A missing, NaN or -INF value becomes 3. In
  // every case the 5000 food is stored as 1000, which equals Ann's stock.
  for (const PactCase& c : std::vector<PactCase>{{0, 1}, {25, 20}, {std::nullopt, 3}, {NaN, 3}, {-INF, 3}}) {
    Nations m;
    m.deal(0, {.to = 1,
               .kind = ProposalKind::pact,
               .give = bag({{types::Res::food, 5000}}),
               .caravans = c.caravans});
    ASSERT_EQ(m.g.proposals.size(), 1u);
    EXPECT_EQ(m.g.proposals[0].caravans, c.stored);
    EXPECT_EQ(m.g.proposals[0].give, bag({{types::Res::food, 1000}}));
  }
}

// Each case starts with Ann holding 2 of Bo's captives, 499.5 food and a wealth debt of -0.000001.
// Offers that are empty after cleaning are dropped without a notice. A peace offer at peace is
// dropped the same way. With tactics on, only people-for-wealth trades pass at war. Asking 500
// food against 499.5 fails, so stocks are not rounded up. The tiny debt does not block an
// alliance. A stored offer raises exactly one Diplo event.
TEST(Offers, RefusalsAndTheirNotices) {
  struct Case {
    const char* what;
    std::uint8_t rel;
    bool tactics;
    commands::cmd::Deal deal;
    std::vector<std::string> notices;
    bool stored;
  };
  const auto people = [](double a, double b) { return std::optional<dip::People>(dip::People{a, b}); };
  const std::vector<Case> cases{
      {"peace at peace", PEACE, false, {.to = 1, .kind = ProposalKind::peace}, {}, false},
      {"alliance at war",
       WAR,
       false,
       {.to = 1, .kind = ProposalKind::alliance},
       {"You are at war with Bo. Make peace first."},
       false},
      {"captives for wealth at war",
       WAR,
       true,
       {.to = 1,
        .kind = ProposalKind::trade,
        .ask = bag({{types::Res::wealth, 100}}),
        .people = people(2, 0)},
       {},
       true},
      {"captives for food at war",
       WAR,
       true,
       {.to = 1, .kind = ProposalKind::trade, .ask = bag({{types::Res::food, 100}}), .people = people(2, 0)},
       {"You are at war with Bo: nothing is traded with an enemy but people. Make peace first."},
       false},
      {"any trade at war without tactics",
       WAR,
       false,
       {.to = 1,
        .kind = ProposalKind::trade,
        .ask = bag({{types::Res::wealth, 100}}),
        .people = people(2, 0)},
       {"You are at war with Bo: nothing is traded with an enemy. Make peace first."},
       false},
      {"more captives than held",
       PEACE,
       false,
       {.to = 1, .kind = ProposalKind::trade, .people = people(3, 0)},
       {"You hold only 2 of Bo's people."},
       false},
      {"more food than held",
       PEACE,
       false,
       {.to = 1, .kind = ProposalKind::trade, .give = bag({{types::Res::food, 500}})},
       {"You do not have 500 food to offer Bo."},
       false},
      {"pact at war",
       WAR,
       false,
       {.to = 1, .kind = ProposalKind::pact, .give = bag({{types::Res::food, 5}})},
       {"You are at war with Bo: a trade pact needs peace. Make peace first."},
       false},
      {"empty pact",
       PEACE,
       false,
       {.to = 1, .kind = ProposalKind::pact, .give = bag({{types::Res::knowledge, 5}})},
       {},
       false},
      {"union",
       PEACE,
       true,
       {.to = 1, .kind = ProposalKind::union_},
       {"Only a nation born of a rising can join another."},
       false},
      {"empty trade after cleaning",
       PEACE,
       false,
       {.to = 1,
        .kind = ProposalKind::trade,
        .give = bag({{types::Res::food, -5}}),
        .people = people(NaN, -0.0)},
       {},
       false},
      {"a debt a hair below zero", PEACE, false, {.to = 1, .kind = ProposalKind::alliance}, {}, true},
  };
  for (const Case& c : cases) {
    Nations n;
    n.g.settings.tactics = c.tactics;
    n.relate(0, 1, c.rel);
    n.captives(0, 1, 2);
    n.g.players[0].res[0] = 499.5;
    n.g.players[0].res[4] = -0.000001;
    n.deal(0, c.deal);
    EXPECT_EQ(texts(n.g), c.notices) << c.what;
    EXPECT_EQ(n.g.proposals.size(), c.stored ? 1u : 0u) << c.what;
    EXPECT_EQ(events_of<ev::Diplo>(n.g).size(), c.stored ? 1u : 0u) << c.what;
  }
}

TEST(Offers, DemandsMirrorsCountersAndExpiry) {
  Nations n;
  n.g.tick = 1000;
  // An offer that only asks is a demand, and it gives the target a demand memory of -6. Ann's next
  // offer to Bo replaces the open one, because only one offer per pair stays open.
  n.deal(0, {.to = 1, .kind = ProposalKind::trade, .ask = bag({{types::Res::wealth, 300}})});
  ASSERT_EQ(n.memories_of(1, opinion::MemoryKind::demand).size(), 1u);
  EXPECT_EQ(n.memories_of(1, opinion::MemoryKind::demand)[0].size, -6);
  n.deal(0, {.to = 1, .kind = ProposalKind::alliance});
  ASSERT_EQ(n.g.proposals.size(), 1u) << "the second replaces the first";
  EXPECT_EQ(n.g.proposals[0].kind, ProposalKind::alliance);

  // An offer from tick 1000 survives at 1599 and is gone at 1600, so it lives 600 ticks.
  n.g.tick = 1599;
  dip::expire_proposals(n.g);
  EXPECT_EQ(n.g.proposals.size(), 1u);
  n.g.tick = 1600;
  dip::expire_proposals(n.g);
  EXPECT_TRUE(n.g.proposals.empty());

  // The exact mirror carries the open offer out.
  n.deal(0, {.to = 1,
             .kind = ProposalKind::trade,
             .give = bag({{types::Res::food, 100}}),
             .ask = bag({{types::Res::wealth, 50}})});
  // Bo's exact mirror acts as an acceptance. Ann pays 100 food, and Bo gets 90 because a tenth is
  // lost on the way. No proposal stays open.
  n.deal(1, {.to = 0,
             .kind = ProposalKind::trade,
             .give = bag({{types::Res::wealth, 50}}),
             .ask = bag({{types::Res::food, 100}})});
  EXPECT_TRUE(n.g.proposals.empty());
  EXPECT_EQ(n.g.players[0].res[0], 900);
  EXPECT_EQ(n.g.players[1].res[0], 1090);

  // Any other answer to a pact offer counters it.
  n.deal(0, {.to = 1, .kind = ProposalKind::pact, .give = bag({{types::Res::food, 10}})});
  // A different pact answer replaces the offer with Bo's counter. It raises a counter event, and
  // Ann, the first proposer, gets a haggle memory of -2.
  n.deal(1, {.to = 0, .kind = ProposalKind::pact, .give = bag({{types::Res::food, 20}})});
  ASSERT_EQ(n.g.proposals.size(), 1u);
  EXPECT_EQ(n.g.proposals[0].from, 1);
  EXPECT_EQ(events_of<ev::Diplo>(n.g).back().kind, commands::DiploKind::counter);
  ASSERT_EQ(n.memories_of(0, opinion::MemoryKind::haggle).size(), 1u);
  EXPECT_EQ(n.memories_of(0, opinion::MemoryKind::haggle)[0].size, -2);

  // The key is from:to:kind. A trade adds ":", then the six amounts given, ">", then the six
  // amounts asked, in resource order. People are added after "|", and cities after another "|", as
  // the given ids joined by "." then "," then the asked ids.
  EXPECT_EQ(
      dip::cooldown_key(1, 2, ProposalKind::alliance, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
      "1:2:alliance");
  EXPECT_EQ(dip::cooldown_key(1, 2, ProposalKind::trade, bag({{types::Res::food, 100}}),
                              bag({{types::Res::wealth, 50}}), std::nullopt, std::nullopt),
            "1:2:trade:100,0,0,0,0,0>0,0,0,0,50,0");
  EXPECT_EQ(dip::cooldown_key(0, 1, ProposalKind::trade, std::nullopt, std::nullopt, dip::People{2, 0},
                              dip::CityLists{{5, 6}, {}}),
            "0:1:trade|2,0|5.6,");
}

// ---------------------------------------------------------------- acceptance

TEST(Accept, DealsThatFallThrough) {
  {
    // A captive dies between the offer and the acceptance. Both sides get the same fall-through
    // notice, no wealth moves, and the proposal is removed.
    Nations n;
    const auto held = n.captives(0, 1, 2);
    n.deal(0, {.to = 1,
               .kind = ProposalKind::trade,
               .ask = bag({{types::Res::wealth, 50}}),
               .people = dip::People{2, 0}});
    n.g.um(held[0]).alive = false;
    n.g.events.clear();
    n.diplo(1, 0, DiploAction::accept);
    const std::string text =
        "The deal between Ann and Bo fell through: the people it promised are no longer held.";
    EXPECT_EQ(texts(n.g), (std::vector<std::string>{text, text}));
    EXPECT_EQ(n.g.players[1].res[4], 1000);
    EXPECT_TRUE(n.g.proposals.empty());
  }
  {
    // Ann's stock drops below the 100 food offered. Each side gets its own wording, and Bo gets
    // nothing.
    Nations n;
    n.deal(0, {.to = 1, .kind = ProposalKind::trade, .give = bag({{types::Res::food, 100}})});
    n.g.players[0].res[0] = 10;
    n.g.events.clear();
    n.diplo(1, 0, DiploAction::accept);
    EXPECT_EQ(texts(n.g), (std::vector<std::string>{
                              "The deal between Ann and Bo fell through: you could not cover 100 food.",
                              "The deal between Ann and Bo fell through: Ann could not cover 100 food."}));
    EXPECT_EQ(n.g.players[1].res[0], 1000);
  }
  {
    // Town[0] passes to Cy before Bo accepts, so the deal falls through with a notice to each
    // side.
    Nations n;
    n.deal(0, {.to = 1,
               .kind = ProposalKind::trade,
               .ask = bag({{types::Res::food, 10}}),
               .cities = dip::CityLists{{n.town[0]}, {}}});
    n.g.bm(n.town[0]).owner = 2;
    n.g.events.clear();
    n.diplo(1, 0, DiploAction::accept);
    EXPECT_EQ(texts(n.g).size(), 2u);
    EXPECT_EQ(texts(n.g)[0], "The deal between Ann and Bo fell through: a city in it has changed hands.");
  }
}

TEST(Accept, RelationsTradesPactsAndDemands) {
  Nations n;
  n.g.tick = 300;
  // The accepted alliance takes effect at tick 300. `relation_since` is a flat matrix, so index 1
  // is pair (0,1). The event's `a` is the proposer, and an alliance leaves no memory.
  n.diplo(0, 1, DiploAction::alliance);
  n.diplo(1, 0, DiploAction::accept);
  EXPECT_EQ(n.g.relation(1, 0), ALLIANCE);
  EXPECT_EQ(n.g.relation_since[1], 300);
  EXPECT_EQ(events_of<ev::Diplo>(n.g).back().kind, commands::DiploKind::alliance);
  EXPECT_EQ(events_of<ev::Diplo>(n.g).back().a, 0);
  EXPECT_TRUE(n.g.memories.empty());

  n.relate(0, 2, WAR);
  // Accepted peace gives both sides a peace memory.
  n.diplo(2, 0, DiploAction::peace);
  n.diplo(0, 2, DiploAction::accept);
  EXPECT_EQ(n.g.relation(0, 2), PEACE);
  EXPECT_EQ(n.memories_of(0, opinion::MemoryKind::peace).size(), 1u);
  EXPECT_EQ(n.memories_of(2, opinion::MemoryKind::peace).size(), 1u);

  n.g.events.clear();
  // A tenth of each shipment is lost on the way: 100 food arrives as 90 and 50 wealth as 45. Each
  // side's deal memory is recorded, along with four notices, one per sender and one per receiver.
  n.deal(1, {.to = 2,
             .kind = ProposalKind::trade,
             .give = bag({{types::Res::food, 100}}),
             .ask = bag({{types::Res::wealth, 50}})});
  n.diplo(2, 1, DiploAction::accept);
  EXPECT_EQ(n.g.players[1].res[0], 900);
  EXPECT_EQ(n.g.players[1].res[4], 1045);
  EXPECT_EQ(n.g.players[2].res[0], 1090);
  EXPECT_EQ(n.g.players[2].res[4], 950);
  EXPECT_EQ(texts(n.g), (std::vector<std::string>{"Bo sent you 90 food.", "You sent Cy 100 food.",
                                                  "Cy sent you 45 wealth.", "You sent Bo 50 wealth."}));
  EXPECT_EQ(n.memories_of(1, opinion::MemoryKind::deal).size(), 1u);
  EXPECT_EQ(n.memories_of(2, opinion::MemoryKind::deal).size(), 1u);

  // With no caravans given, the accepted pact's first limit is 3. The proposer's pact memory is 8
  // and the acceptor's is 4.
  n.deal(1, {.to = 2, .kind = ProposalKind::pact, .give = bag({{types::Res::food, 10}})});
  n.diplo(2, 1, DiploAction::accept);
  ASSERT_EQ(n.g.pacts.size(), 1u);
  EXPECT_EQ(n.g.pacts[0].limit[0], 3);
  EXPECT_EQ(n.memories_of(1, opinion::MemoryKind::pact)[0].size, 8);
  EXPECT_EQ(n.memories_of(2, opinion::MemoryKind::pact)[0].size, 4);

  n.g.tick = 400;
  // Accepting a demand, an offer that only asks, sets the acceptor's `humiliated_at` to now.
  n.deal(1, {.to = 2, .kind = ProposalKind::trade, .ask = bag({{types::Res::wealth, 10}})});
  n.diplo(2, 1, DiploAction::accept);
  EXPECT_EQ(n.g.players[2].humiliated_at, 400);

  // Town[1] belongs to Bo, so accepting hands it to Cy.
  n.deal(1, {.to = 2,
             .kind = ProposalKind::trade,
             .give = bag({{types::Res::food, 1}}),
             .cities = dip::CityLists{{n.town[1]}, {}}});
  n.diplo(2, 1, DiploAction::accept);
  EXPECT_EQ(n.g.b(n.town[1]).owner, 2);
}

// ---------------------------------------------------------------- tribute

TEST(Tribute, AmountsAndRefusals) {
  struct Case {
    const char* what;
    std::int32_t to;
    types::Res res;
    double amount;
    double stock;
    double sent;
  };
  // `sent` is what leaves Ann. A gift is capped at 100000. An infinite or too-large amount sends
  // the whole stock. Knowledge, an enemy, oneself, the dead, NaN, a negative amount and a stock in
  // debt send nothing. The receiver gets floor(sent × 0.9), so 20 food arrives as 18, and Bo
  // records one gift memory.
  for (const Case& c : std::vector<Case>{{"capped", 1, types::Res::wealth, 250000, 300000, 100000},
                                         {"the whole stock", 1, types::Res::food, 50, 20, 20},
                                         {"infinite", 1, types::Res::food, INF, 20, 20},
                                         {"knowledge", 1, types::Res::knowledge, 50, 1000, 0},
                                         {"an enemy", 2, types::Res::food, 50, 1000, 0},
                                         {"oneself", 0, types::Res::food, 50, 1000, 0},
                                         {"the dead", 3, types::Res::food, 50, 1000, 0},
                                         {"NaN", 1, types::Res::food, NaN, 1000, 0},
                                         {"negative", 1, types::Res::food, -5, 1000, 0},
                                         {"a debt", 1, types::Res::food, 50, -0.5, 0}}) {
    Nations n;
    n.relate(0, 2, WAR);
    const std::size_t r = types::idx(c.res);
    n.g.players[0].res[r] = c.stock;
    const double before = n.g.players[static_cast<std::size_t>(c.to)].res[r];
    dip::gift_command(n.g, 0, {.to = c.to, .resource = c.res, .amount = c.amount});
    EXPECT_EQ(n.g.players[0].res[r], c.stock - c.sent) << c.what;
    // Refused gifts raise no event at all, not even a notice.
    if (c.sent == 0) {
      EXPECT_TRUE(n.g.events.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(n.g.players[1].res[r], before + std::floor(c.sent * 0.9)) << c.what;
    const auto gifts = n.memories_of(1, opinion::MemoryKind::gift);
    EXPECT_EQ(gifts.size(), 1u) << c.what;
  }
}

}  // namespace

}  // namespace diplomacy_test
