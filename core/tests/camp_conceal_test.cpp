// What a rebel camp hides and from whom, the foreign agents it may seize,
// how its backers are recorded, and what informers planted in it report.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/camp.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/tests/camp_fixture.hpp"

namespace camp_conceal_test {

namespace {

namespace camp = core::sim::camp;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
using camp_fixture::Camp;

TEST(CampConcealTest, TheCampHidesWhatStandsNearItsHeadquarters) {
  Camp c;
  auto& g = c.w.g;
  // Camp owner 4's buildings are hidden up to exactly 14 from the headquarters: 14 is hidden and
  // 14.01 is not.
  const std::uint32_t near = c.w.add_building(4, "farm", 60, 60);
  g.bm(near).x = c.hx + 14;
  g.bm(near).z = c.hz;
  const std::uint32_t beyond = c.w.add_building(4, "farm", 70, 60);
  g.bm(beyond).x = c.hx + 14.01;
  g.bm(beyond).z = c.hz;
  const std::uint32_t idle = c.w.add_unit(4, "hoplite", c.hx + 3, c.hz);
  const std::uint32_t attacking = c.w.add_unit(4, "hoplite", c.hx + 3, c.hz);
  // An idle hoplite near the camp is hidden, but one under an Attack order shows. A citizen under
  // the same order stays hidden.
  g.um(attacking).order = ents::Order(ents::order_kind::Attack{.target = 99});
  const std::uint32_t citizen = c.w.add_unit(4, "citizen", c.hx + 3, c.hz);
  g.um(citizen).order = ents::Order(ents::order_kind::Attack{.target = 99});
  // The resource node and player 0's farm are never hidden by the camp.
  const std::uint32_t node = c.w.add_node(22, 30, 2);
  const std::uint32_t parents = c.w.add_building(0, "farm", 24, 24);
  struct Case {
    std::uint32_t entity;
    bool hidden;
  };
  for (const Case k :
       {Case{c.hq, true}, Case{near, true}, Case{beyond, false}, Case{idle, true}, Case{attacking, false},
        Case{citizen, true}, Case{node, false}, Case{parents, false}}) {
    EXPECT_EQ(camp::concealed(g, 1, k.entity), k.hidden) << k.entity;
  }
  // Without tactics nothing is hidden.
  g.settings.tactics = false;
  EXPECT_FALSE(camp::concealed(g, 1, c.hq));
}

TEST(CampConcealTest, FindersBackersTheirAlliesAndRecognisersSeeTheCamp) {
  Camp c;
  auto& g = c.w.g;
  // Viewer 2 is in revealed, viewer 1 is allied with 2, and viewer 3 is in recognized_by. All
  // three see the headquarters; viewer 0 does not.
  c.row().revealed = {2};
  c.w.set_relation(1, 2, game::ALLIANCE);
  g.players[4].recognized_by = {3};
  for (const std::int32_t viewer : {1, 2, 3}) EXPECT_FALSE(camp::concealed(g, viewer, c.hq)) << viewer;
  EXPECT_TRUE(camp::concealed(g, 0, c.hq));
  // A fallen headquarters hides nothing.
  g.bm(c.hq).alive = false;
  EXPECT_FALSE(camp::concealed(g, 0, c.hq));
}

TEST(CampConcealTest, ForeignScoutsAndSpiesNearTheCampMayBeSeized) {
  Camp c;
  auto& g = c.w.g;
  c.w.set_relation(2, 4, game::ALLIANCE);
  struct Case {
    std::int32_t owner;
    std::string_view type;
    double d;
    bool agent;
  };
  // A scout 17 away may be seized but one 19 away may not. A spy 5 away may be seized. Units of
  // the camp's ally, a hoplite, and the camp's own scout are never agents.
  for (const Case k : {Case{1, "scout", 17, true}, Case{1, "scout", 19, false}, Case{1, "spy", 5, true},
                       Case{2, "spy", 5, false}, Case{1, "hoplite", 5, false}, Case{4, "scout", 5, false}}) {
    const std::uint32_t id = c.w.add_unit(k.owner, k.type, c.hx + k.d, c.hz);
    EXPECT_EQ(camp::agent_at_camp(g, 4, id), k.agent) << k.owner << " " << k.type << " " << k.d;
  }
  const std::uint32_t scout = c.w.add_unit(1, "scout", c.hx + 2, c.hz);
  EXPECT_FALSE(camp::agent_at_camp(g, 0, scout));  // a nation has no camp
  g.settings.tactics = false;
  EXPECT_FALSE(camp::agent_at_camp(g, 4, scout));
}

TEST(CampConcealTest, BackingTwiceKeepsOneEntryAndMovesTheTick) {
  Camp c;
  auto& g = c.w.g;
  // Backing also adds the backer to revealed. The second call for backer 1 adds no duplicate; it
  // only moves that backer's tick to 1300.
  camp::sponsored(g, 0, 1);
  g.tick = 1300;
  camp::sponsored(g, 0, 2);
  camp::sponsored(g, 0, 1);
  EXPECT_EQ(c.row().revealed, (std::vector<std::int32_t>{1, 2}));
  ASSERT_EQ(c.row().sponsors.size(), 2u);
  EXPECT_EQ(c.row().sponsors.begin()->first, 1);  // keeps its place
  EXPECT_EQ(c.row().sponsors.at(1), 1300);
}

TEST(CampConcealTest, AMeddlersFundingBacksTheCamp) {
  Camp c;
  auto& g = c.w.g;
  g.meet(1, 0);
  g.players[1].age = 9;
  g.players[1].res = {5000, 5000, 5000, 5000, 5000, 5000};
  // Funding through meddling records player 1 as a backer and reveals the camp to it.
  core::sim::meddling::meddle_command(g, 1, 0, core::sim::meddling::MeddleAction::fund);
  EXPECT_TRUE(c.row().sponsors.contains(1));
  EXPECT_EQ(c.row().revealed, (std::vector<std::int32_t>{1}));
}

TEST(CampConcealTest, PayingWhatACampAsksBacksIt) {
  Camp c;
  auto& g = c.w.g;
  g.meet(4, 1);
  g.players[1].res = {0, 0, 0, 0, 1000, 0};
  core::sim::diplomacy::Proposal asks;
  asks.from = 4;
  asks.to = 1;
  asks.kind = core::sim::diplomacy::ProposalKind::trade;
  asks.ask = core::sim::diplomacy::Cost::of(data::data::types::Res::wealth, 50);
  // Accepting the camp's trade ask takes 50 wealth (1000 to 950) and records the payer as a
  // backer.
  core::sim::diplomacy::accept_proposal(g, asks);
  EXPECT_EQ(g.players[1].res[4], 950);
  EXPECT_TRUE(c.row().sponsors.contains(1));
  EXPECT_EQ(c.row().revealed, (std::vector<std::int32_t>{1}));
}

TEST(CampConcealTest, InformersReportWhatTheyHearTurnedOnesDistortIt) {
  // Host 23 read by nation 1 hashes to 6: food and timber down, the rest and
  // the people up, by 30.12 %.
  Camp c(23);
  ASSERT_EQ(c.hq, 23u);
  auto& g = c.w.g;
  auto& p = g.players[4];
  p.res = {123.7, 200, 100, 50, 10, 0};
  p.pop = 40;
  p.camp_cap = 60;
  p.recognized_by = {3};
  c.row().sponsors.insert_or_assign(2, 900);
  c.row().sponsors.insert_or_assign(3, 950);
  // The tick of -5000 is too old, so backer 0 is left out of the reports.
  c.row().sponsors.insert_or_assign(0, 1000 - 6000);  // too old
  g.informers.push_back({.host = c.hq, .by = 1});
  g.informers.push_back({.host = c.hq, .by = 1});
  g.informers.push_back({.host = c.hq, .by = 2});
  // Only informers placed by nation 1 in the headquarters report: two of the four. The one placed
  // by nation 2 and the one in a farm give nothing to nation 1.
  g.informers.push_back({.host = c.w.add_building(0, "farm", 70, 70), .by = 1});
  std::vector<camp::Report> reports = camp::reports_for(g, 1);
  ASSERT_EQ(reports.size(), 2u);
  // The honest report floors resources (123.7 becomes 123) and lists backers {2, 3} and
  // recognisers {3}.
  const camp::Report honest{4, 40, 60, {123, 200, 100, 50, 10, 0}, {2, 3}, {3}};
  EXPECT_EQ(reports[0], honest);
  EXPECT_EQ(reports[1], honest);

  g.informers[1].turned = true;
  reports = camp::reports_for(g, 1);
  const double down = 1 - 0.3012, up = 1 + 0.3012;
  // A turned informer scales the floored values and drops backer 2. For example, people become
  // floor(40 × 1.3012) = 52. The cap of 60 and the last resource, 0, stay as they are.
  const camp::Report turned{4,
                            std::floor(40 * up),
                            60,
                            {std::floor(123 * down), std::floor(200 * down), std::floor(100 * up),
                             std::floor(50 * up), std::floor(10 * up), 0},
                            {3},
                            {3}};
  EXPECT_EQ(reports[1], turned);
  // Food: floor(123 × 0.6988) = floor(85.95) = 85.
  EXPECT_EQ(std::get<3>(reports[1])[0], 85);
  // The other informer at the same host still reports honestly, and reports keep the informers'
  // order.
  EXPECT_EQ(reports[0], honest);
}

}  // namespace

}  // namespace camp_conceal_test
