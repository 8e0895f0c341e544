// The computer player's captives, custody, strays and scouting steps on a
// small town drawn in code: the commands each step leaves behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "core/tests/ai_town_fixture.hpp"

namespace ai_captives_test {
namespace {

namespace ai = core::ai::ai;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
namespace commands = core::sim::commands;
using ai_town_fixture::Town;
using core::sim::player::LabourPolicy;
using core::sim::player::RationsPolicy;

// A captive of slot 0 taken from `origin`.
std::uint32_t captive(Town& t, double x, double z, bool refuser, std::int32_t origin = 1) {
  // Each captive is a plain citizen of slot 0 given a capture tick, a refusal flag and the slot it
  // was taken from; the execution test varies that slot to mix nations at war and at peace.
  const std::uint32_t id = t.unit("citizen", x, z);
  t.g.um(id).captured_at = 5;
  t.g.um(id).refuser = refuser;
  t.g.um(id).origin = origin;
  return id;
}

// ---------------------------------------------------------------- captives

TEST(AiCaptives, PoliciesFollowTheTemperAndTheFood) {
  using P = cmd::Policy;
  // Each expected command sets one field of the policy only, so a row wanting both a labour and a
  // rations change expects two separate commands, labour first.
  const P forced{.labour = commands::Labour::forced};
  const P half{.rations = commands::Rations::half};
  const P full{.rations = commands::Rations::full};
  // The rows pin the thresholds: forcing at ruthless 0.65 but not 0.55, halving at 0.5 but not
  // 0.49, full rations again at 801 food but not 800, and a seat at 0.8 keeping half rations even
  // with 5000 food.
  const struct Row {
    const char* name;
    double ruthless;
    LabourPolicy labour;
    RationsPolicy rations;
    bool starving;
    double food;
    double upkeep;
    int refusers;
    int willing;  // captives that work
    std::vector<P> want;
  } rows[] = {
      {"ruthless enough: forced labour",
       0.65,
       LabourPolicy::free,
       RationsPolicy::full,
       false,
       500,
       0,
       2,
       0,
       {forced}},
      {"too mild to force", 0.55, LabourPolicy::free, RationsPolicy::full, false, 500, 0, 2, 0, {}},
      {"labour already forced", 0.65, LabourPolicy::forced, RationsPolicy::full, false, 500, 0, 2, 0, {}},
      {"no refusers, no forcing", 0.9, LabourPolicy::free, RationsPolicy::full, false, 500, 0, 0, 1, {}},
      {"starving with a captive: half",
       0.5,
       LabourPolicy::free,
       RationsPolicy::full,
       true,
       500,
       0,
       0,
       1,
       {half}},
      {"starving without captives", 0.5, LabourPolicy::free, RationsPolicy::full, true, 500, 0, 0, 0, {}},
      {"eating more than it earns: half",
       0.5,
       LabourPolicy::free,
       RationsPolicy::full,
       false,
       500,
       5,
       0,
       1,
       {half}},
      {"too mild to halve", 0.49, LabourPolicy::free, RationsPolicy::full, true, 500, 0, 0, 1, {}},
      {"fed again: full", 0.7, LabourPolicy::free, RationsPolicy::half, false, 801, 0, 0, 0, {full}},
      {"800 food is not enough", 0.7, LabourPolicy::free, RationsPolicy::half, false, 800, 0, 0, 0, {}},
      {"ruthless keeps half", 0.8, LabourPolicy::free, RationsPolicy::half, false, 5000, 0, 0, 0, {}},
      {"still short of food", 0.7, LabourPolicy::free, RationsPolicy::half, false, 5000, 5, 0, 0, {}},
      {"both at once, read before either",
       0.65,
       LabourPolicy::free,
       RationsPolicy::full,
       true,
       500,
       0,
       2,
       0,
       {forced, half}},
  };
  // A fresh town per row, so no row sees the captives or queued commands of the one before.
  for (const Row& r : rows) {
    Town t;
    auto& p = t.g.players[0];
    p.temper.ruthless = r.ruthless;
    p.labour = r.labour;
    p.rations = r.rations;
    p.starving = r.starving;
    p.res[0] = r.food;
    p.upkeep = r.upkeep;
    // A food income of 4, which an upkeep of 5 outruns: the "eating more than it earns" and "still
    // short of food" rows rest on that difference.
    p.rates[0] = 4;
    // Refusers and willing captives stand on separate rows of tiles, one tile apart along x, so
    // each captive has a tile of its own.
    for (int i = 0; i < r.refusers; ++i) captive(t, 10.5 + i, 20.5, true);
    for (int i = 0; i < r.willing; ++i) captive(t, 10.5 + i, 22.5, false);
    // The step reads the seat's state once and queues its commands; `sent<P>` collects the queued
    // policy commands in order for the comparison.
    t.core().captives(t.g, t.me.diplomat);
    EXPECT_EQ(t.sent<P>(), r.want) << r.name;
  }
}

// Ruthless 0.3 releases and 0.31 imprisons; with ten prisoners already in the first prison, age 3
// finds it full and picks the second, while age 4 still finds room in the first.
TEST(AiCaptives, RefusersAreReleasedOrImprisonedInAPrisonWithRoom) {
  const struct Row {
    const char* name;
    double ruthless;
    LabourPolicy labour;
    double age;
    bool release, imprison_first, imprison_second;
  } rows[] = {
      {"mild: released", 0.3, LabourPolicy::free, 4, true, false, false},
      {"harder: imprisoned", 0.31, LabourPolicy::free, 4, false, true, false},
      {"forced labour keeps them at work", 0.31, LabourPolicy::forced, 4, false, false, false},
      {"age 3: ten prisoners fill a prison", 0.5, LabourPolicy::free, 3, false, false, true},
      {"age 4: room up to twenty", 0.5, LabourPolicy::free, 4, false, true, false},
  };
  for (const Row& r : rows) {
    Town t;
    auto& p = t.g.players[0];
    p.temper.ruthless = r.ruthless;
    p.labour = r.labour;
    p.age = r.age;
    // An unfinished prison, with room, that must never be chosen.
    const std::uint32_t unfinished = t.building("prison", 2, 2);
    t.g.bm(unfinished).built = false;
    const std::uint32_t first = t.building("prison", 6, 2);
    const std::uint32_t second = t.building("prison", 10, 2);
    // Exactly ten prisoners, the number the age 3 row treats as a full prison.
    for (int i = 0; i < 10; ++i) t.g.bm(first).prisoners.push_back(captive(t, 30.5, 2.5 + i, false));
    const std::vector<std::uint32_t> refused{captive(t, 12.5, 20.5, true), captive(t, 13.5, 20.5, true)};
    // One inside a building is no refuser of the step.
    t.g.um(captive(t, 14.5, 20.5, true)).inside = t.city;
    // Checked before the step, so a wrong list of refusers fails here and not as a wrong release
    // or imprisonment below.
    ASSERT_EQ(t.core().refusers(t.g), refused);

    t.core().captives(t.g, t.me.diplomat);
    const auto released = t.sent<cmd::Release>();
    const auto imprisoned = t.sent<cmd::Imprison>();
    // A release is one command carrying both refusers, not one per captive.
    EXPECT_EQ(released.size(), r.release ? 1U : 0U) << r.name;
    if (r.release) {
      EXPECT_EQ(released[0].ids, refused);
    }
    // At most one of the two flags is set in any row, so `into` names the single expected prison
    // or stays empty when nothing is imprisoned.
    std::optional<std::uint32_t> into;
    if (r.imprison_first) into = first;
    if (r.imprison_second) into = second;
    ASSERT_EQ(imprisoned.size(), into ? 1U : 0U) << r.name;
    if (into) {
      // The braced value is wrapped in parentheses because its commas would otherwise split the
      // macro's arguments.
      EXPECT_EQ(imprisoned[0], (cmd::Imprison{.ids = refused, .building = *into})) << r.name;
    }
  }
}

// Ruthless 0.8 executes and 0.79 does not; a grudge of -200 counts as hated and +200 does not.
TEST(AiCaptives, OneExecutionOfAHatedEnemysPrisonerWhenFoodIsShort) {
  const struct Row {
    const char* name;
    double ruthless;
    bool starving;
    double grudge;  // the memory slot 0 keeps of slot 1
    bool war;
    bool executes;
  } rows[] = {
      {"hungry, ruthless, hated enemy", 0.8, true, -200, true, true},
      {"not ruthless enough", 0.79, true, -200, true, false},
      {"fed", 0.9, false, -200, true, false},
      {"not hated enough", 0.9, true, 200, true, false},
      {"at peace", 0.9, true, -200, false, false},
  };
  for (const Row& r : rows) {
    // Three slots, so slot 2 can be a nation with no war set while slot 1 is at war in the war
    // rows.
    Town t(3);
    auto& p = t.g.players[0];
    p.temper.ruthless = r.ruthless;
    p.starving = r.starving;
    p.labour = LabourPolicy::forced;  // nothing imprisoned meanwhile
    // Relation 1 between slots 0 and 1 is what the rows call war; the "at peace" row leaves it
    // unset.
    if (r.war) t.w.set_relation(0, 1, 1);
    // A fade of 1e9 keeps the grudge at its full size for the whole step.
    t.g.memories.push_back(
        core::sim::opinion::Memory{.observer = 0, .subject = 1, .size = r.grudge, .fade = 1e9});
    // The opinion is checked against -30 before the step, so a failing row points at the opinion
    // rather than at the choice of prison; a hated-enemy row that must not execute skips the
    // check.
    if (r.executes) {
      ASSERT_LE(t.me.diplomat.opinion(t.g, 1), -30);
    } else if (r.grudge > 0) {
      ASSERT_GT(t.me.diplomat.opinion(t.g, 1), -30);
    }
    // A prison whose first prisoner comes from a nation at peace is spared
    // whole; the next two would each do, and only the first is emptied.
    const std::uint32_t spared = t.building("prison", 2, 2);
    t.g.bm(spared).prisoners = {captive(t, 30.5, 2.5, false, 2), captive(t, 30.5, 3.5, false, 1)};
    const std::uint32_t first = t.building("prison", 6, 2);
    t.g.bm(first).prisoners = {captive(t, 30.5, 4.5, false, 1)};
    const std::uint32_t second = t.building("prison", 10, 2);
    t.g.bm(second).prisoners = {captive(t, 30.5, 5.5, false, 1)};

    t.core().captives(t.g, t.me.diplomat);
    const auto orders = t.sent<cmd::Prison>();
    // Two prisons qualify, yet one step gives at most one execution order.
    ASSERT_EQ(orders.size(), r.executes ? 1U : 0U) << r.name;
    if (r.executes) {
      EXPECT_EQ(orders[0], (cmd::Prison{.building = first, .action = commands::PrisonAction::execute}));
    }
  }
}

// ---------------------------------------------------------------- custody

TEST(AiCustody, EscortsGoInWithinFortyElseTheirCaptivesGoToTheCity) {
  // The rows set the bound: an escort 40 tiles away goes in, one at 40.5 does not, and a near
  // escort with an order of its own is left alone.
  const struct Row {
    const char* name;
    double away;
    bool busy;
    bool goes_in;
  } rows[] = {
      {"40 tiles from the prison", 40, false, true},
      {"40.5 tiles", 40.5, false, false},
      {"near but busy", 5, true, false},
  };
  for (const Row& r : rows) {
    Town t;
    const std::uint32_t prison = t.building("prison", 0, 0);
    const std::uint32_t full = t.building("prison", 0, 60);
    // The stored ids are the prison's own; the test uses them only to reach a count of ten.
    t.g.bm(full).prisoners.assign(10, prison);  // no room: never a destination
    const auto& pb = t.g.b(prison);
    // The escort stands `away` tiles east of the prison and its captive one tile south of the
    // escort.
    const std::uint32_t escort = t.unit("hoplite", pb.x + r.away, pb.z);
    const std::uint32_t led = captive(t, pb.x + r.away, pb.z + 1, false);
    t.g.um(escort).leading = {led};
    // Any Move order makes the escort count as busy.
    if (r.busy) t.g.um(escort).order = ents::Order(ents::order_kind::Move{});
    t.core().custody(t.g);
    const auto in = t.sent<cmd::Gather>();
    const auto moved = t.sent<cmd::Move>();
    if (r.goes_in) {
      ASSERT_EQ(in.size(), 1U) << r.name;
      EXPECT_EQ(in[0].ids, std::vector<std::uint32_t>{escort});
      EXPECT_EQ(in[0].target, prison);
      EXPECT_TRUE(moved.empty());
    } else {
      EXPECT_TRUE(in.empty()) << r.name;
      ASSERT_EQ(moved.size(), 1U) << r.name;
      const auto& c = t.g.b(t.city);
      // On the fallback the captive, not its escort, is moved to three tiles south of the city, as
      // a plain move.
      EXPECT_EQ(moved[0], (cmd::Move{.ids = {led}, .x = c.x, .z = c.z + 3, .attack_move = false})) << r.name;
    }
  }
}

TEST(AiCustody, LoadedTransportsUnloadAndOneTransportIsTrainedForWaitingCaptives) {
  Town t;
  const std::uint32_t prison = t.building("prison", 2, 2);
  const std::uint32_t far_fort = t.building("fort", 30, 50);
  const std::uint32_t near_fort = t.building("fort", 4, 10);
  // Of the three forts the near finished one should train: the far one lies farther and this one
  // is unfinished.
  t.g.bm(t.building("fort", 5, 20)).built = false;  // an unfinished fort trains nothing
  const auto& pb = t.g.b(prison);

  // Two loaded carts beside the prison: the one told to conduct its load
  // takes it to the city all the same.
  const std::uint32_t conducts = t.unit("prison_cart", pb.x + 2, pb.z);
  const std::uint32_t plain = t.unit("prison_cart", pb.x + 2, pb.z + 1);
  // Each cart's load is linked both ways, the captive aboard the cart and the cart as the
  // captive's container.
  t.g.um(conducts).aboard = {captive(t, 30.5, 30.5, false)};
  t.g.um(conducts).conduct = true;
  t.g.um(plain).aboard = {captive(t, 31.5, 30.5, false)};
  t.g.um(t.g.um(conducts).aboard[0]).inside = conducts;
  t.g.um(t.g.um(plain).aboard[0]).inside = plain;
  // A captive waits to be collected, with no empty transport about.
  const std::uint32_t waiting = captive(t, 6.5, 12.5, false);
  // A collection deadline is what marks the captive as waiting for a transport.
  t.g.um(waiting).collect_by = 900;

  t.core().custody(t.g);
  auto gathers = t.sent<cmd::Gather>();
  ASSERT_EQ(gathers.size(), 2U);
  // The unloads come in the order the carts were made; the conducting cart goes to the city even
  // though the prison stands beside it.
  EXPECT_EQ(gathers[0], (cmd::Gather{.ids = {conducts}, .target = t.city}));
  EXPECT_EQ(gathers[1], (cmd::Gather{.ids = {plain}, .target = prison}));
  ASSERT_EQ(t.sent<cmd::Train>().size(), 1U);
  EXPECT_EQ(t.sent<cmd::Train>()[0], (cmd::Train{.building = near_fort, .unit = "prisoner_transport"}));
  (void)far_fort;

  // While that transport is in a queue, none more.
  t.forget();
  // A queued transport at any fort counts as one on its way, so no second one is trained.
  t.g.bm(near_fort).queue.push_back(ents::queue_item::Unit{
      .line = "prisoner_transport", .unit = core::state::codec::intern("prison_cart")});
  t.core().custody(t.g);
  EXPECT_TRUE(t.sent<cmd::Train>().empty());

  // An empty cart fetches the waiting captive instead.
  t.forget();
  t.g.bm(near_fort).queue.clear();
  // With an idle empty cart about, the step sends it rather than training, giving the two unloads
  // plus this fetch.
  const std::uint32_t empty = t.unit("prison_cart", 20.5, 12.5);
  t.core().custody(t.g);
  EXPECT_TRUE(t.sent<cmd::Train>().empty());
  gathers = t.sent<cmd::Gather>();
  ASSERT_EQ(gathers.size(), 3U);
  EXPECT_EQ(gathers[2], (cmd::Gather{.ids = {empty}, .target = waiting}));

  // Once a cart is on its way to board it, the captive no longer waits.
  t.forget();
  // A Board order aimed at the captive takes it off the waiting list: only the two unloads remain
  // and nothing is trained.
  t.g.um(empty).order = ents::Order(ents::order_kind::Board{.target = waiting});
  t.core().custody(t.g);
  EXPECT_EQ(t.sent<cmd::Gather>().size(), 2U);
  EXPECT_TRUE(t.sent<cmd::Train>().empty());
}

// ---------------------------------------------------------------- strays and scout

TEST(AiStrays, IdleRaftsGoToTheNearestCityUnlessTheyHaveWorkAtSea) {
  // A second city to the north: the raft at z 8.5 is nearer to it, the one at z 40.5 nearer to the
  // capital.
  Town t;
  const std::uint32_t north = t.building("city", 20, 4);
  const auto raft = [&](double x, double z) {
    const std::uint32_t id = t.unit("hoplite", x, z);
    t.g.um(id).raft_of = core::state::codec::intern("hoplite");
    return id;
  };
  const std::uint32_t lost = raft(45.5, 8.5);
  const std::uint32_t waved = raft(45.5, 20.5);
  // A raft among the attackers, one on an expedition mission, one exploring and one with a Move
  // order all count as having work and are left where they are.
  t.core().attackers.insert(waved);
  const std::uint32_t scout = raft(45.5, 30.5);
  t.me.expeditions.mission = core::ai::expedition::Mission{.id = scout};
  const std::uint32_t exploring = raft(45.5, 40.5);
  t.g.um(exploring).explore = true;
  const std::uint32_t moving = raft(45.5, 50.5);
  t.g.um(moving).order = ents::Order(ents::order_kind::Move{});
  const std::uint32_t south = raft(50.5, 40.5);
  // A unit on no raft is never treated as a stray, even in the water.
  t.unit("hoplite", 46.5, 8.5);  // afloat on no raft

  t.core().strays(t.g, t.me.expeditions);
  const auto moved = t.sent<cmd::Move>();
  // Only the two idle rafts move, each to its nearest city, in the order they were made.
  ASSERT_EQ(moved.size(), 2U);
  const auto& n = t.g.b(north);
  const auto& c = t.g.b(t.city);
  EXPECT_EQ(moved[0], (cmd::Move{.ids = {lost}, .x = n.x, .z = n.z}));
  EXPECT_EQ(moved[1], (cmd::Move{.ids = {south}, .x = c.x, .z = c.z}));
}

TEST(AiScout, TheFirstScoutExploresOnceAMatch) {
  Town t;
  t.unit("citizen", 10.5, 10.5);
  t.core().scout(t.g);
  // With no scout the step queues nothing and leaves the flag unset, so it tries again on a later
  // turn.
  EXPECT_EQ(t.queued(), 0U);
  EXPECT_FALSE(t.core().scout_sent) << "tried again next turn";

  const std::uint32_t first = t.unit("scout", 12.5, 10.5);
  t.unit("scout", 13.5, 10.5);
  t.core().scout(t.g);
  ASSERT_EQ(t.sent<cmd::Explore>().size(), 1U);
  // Of two scouts only the first made is sent, with home set.
  EXPECT_EQ(t.sent<cmd::Explore>()[0], (cmd::Explore{.ids = {first}, .home = true}));
  EXPECT_TRUE(t.core().scout_sent);
  t.forget();
  // The whole economy turn runs after the flag is set, to show that no later step sends a second
  // scout home-bound.
  t.core().economy(t.g, t.me.diplomat, t.me.expeditions);
  for (const auto& e : t.sent<cmd::Explore>()) EXPECT_NE(e.home, true) << "a second scout is never sent";
}

}  // namespace
}  // namespace ai_captives_test
