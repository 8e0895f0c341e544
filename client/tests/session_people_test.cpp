// The nation's orders: names, prisons and captives, deals and gifts, and the
// orders that only pass their values on.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"

namespace session_people_test {
namespace {

namespace gs = client::game::session;
namespace cmd = core::sim::commands::cmd;
namespace fx = client_world_fixture;
using core::sim::commands::Command;
using core::sim::diplomacy::ProposalKind;
using Res = data::data::types::Res;
using session_fixture::Fixture;
using Ids = std::vector<std::uint32_t>;

// Each rename call bumps `version` once and closes its editor: 1 and 2 for the city, then 3 and 4
// for the country. This holds even when the trimmed name is empty and no command goes out.
TEST(SessionPeople, NamesAreTrimmedAndTheEditorsClose) {
  Fixture f;
  f.s().renaming_city = 7;
  f.s().rename_city(7, "  New Roma\n");
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Rename{.building = 7, .name = "New Roma"}));
  EXPECT_FALSE(f.s().renaming_city);
  EXPECT_EQ(f.s().version, 1u);
  f.s().renaming_city = 7;
  // This name trims to nothing, so no Rename is sent.
  f.s().rename_city(7, " \t\xE3\x80\x80 ");
  EXPECT_EQ(f.transport->sent.size(), 1u);
  EXPECT_FALSE(f.s().renaming_city);
  EXPECT_EQ(f.s().version, 2u);
  f.s().renaming_country = true;
  // The bytes before "Avalonia" and the trailing space are trimmed off, just as plain spaces are.
  f.s().rename_country(
      "\xEF\xBB\xBF"
      "Avalonia ");
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::RenameCountry{.name = "Avalonia"}));
  EXPECT_FALSE(f.s().renaming_country);
  f.s().rename_country("   ");
  EXPECT_EQ(f.transport->sent.size(), 2u);
  EXPECT_EQ(f.s().version, 4u);
}

// The first execute call only arms `confirm_execute` with that prison's id. The same id a second
// time sends the order and disarms. A different prison re-arms instead, and a release is sent at
// once and clears any pending confirmation.
TEST(SessionPeople, AnExecutionIsAskedTwice) {
  using core::sim::commands::PrisonAction;
  Fixture f;
  f.s().prison_action(5, PrisonAction::execute);
  EXPECT_TRUE(f.transport->sent.empty());
  EXPECT_EQ(f.s().confirm_execute, 5u);
  f.s().prison_action(6, PrisonAction::execute);  // another prison re-arms
  EXPECT_EQ(f.s().confirm_execute, 6u);
  EXPECT_TRUE(f.transport->sent.empty());
  f.s().prison_action(6, PrisonAction::execute);
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Prison{.building = 6, .action = PrisonAction::execute}));
  EXPECT_FALSE(f.s().confirm_execute);
  f.s().prison_action(5, PrisonAction::execute);
  f.s().prison_action(5, PrisonAction::release);
  EXPECT_FALSE(f.s().confirm_execute);
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Prison{.building = 5, .action = PrisonAction::release}));
  EXPECT_EQ(f.s().version, 3u);
}

TEST(SessionPeople, CaptivesGoToTheNearestPrisonWithRoom) {
  struct Case {
    std::string name;
    double age;
    double near_workers;
    std::optional<std::uint32_t> prison;
  };
  // The room limit grows with age: 10 below age 4, 20 in ages 4 and 5, and 30 from age 6. The
  // nearer prison 50 is chosen while its workers are below the limit, even with one place left for
  // eight captives, so room means only "not yet full".
  for (const Case& c : std::vector<Case>{{"the nearer one", 1, 9, 50},
                                         {"full at 10 below age 4", 3, 10, 51},
                                         {"room below 20 in age 4", 4, 19, 50},
                                         {"full at 20 in age 5", 5, 20, 51},
                                         {"full at 30 from age 6", 6, 30, 51}}) {
    Fixture f(0, session_fixture::start_record(0, 40));
    auto& w = f.s().world;
    w.me_player->age = c.age;
    // Captives stand at columns 10 to 12 of row 10. Captive 9 is inside something and is left out
    // of the order, so ids 1 to 8 are sent.
    for (std::uint32_t id = 1; id <= 9; ++id) {
      auto u = fx::unit(id, 0, "hoplite", 10 + id % 3, 10);
      u.captured = true;
      w.units.insert(id, u);
    }
    w.units.get_mut(9)->inside = true;
    auto near = fx::building(50, 0, "prison", 12, 14);
    near.workers = c.near_workers;
    w.buildings.insert(50, near);
    auto far = fx::building(51, 0, "prison", 30, 30);
    // This gives 9 workers up to age 5 and 29 from age 6, so the far prison always has room under
    // every case's limit.
    far.workers = 29 - (c.age > 5 ? 0 : 20);
    w.buildings.insert(51, far);
    // Bo's prison is the nearest of all but is never chosen, since it is not the viewer's.
    w.buildings.insert(52, fx::building(52, 1, "prison", 11, 11));  // Bo's
    f.s().selection = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    f.s().imprison_selected();
    ASSERT_EQ(f.transport->sent.size(), 1u) << c.name;
    const auto& sent = std::get<cmd::Imprison>(f.transport->sent[0]);
    EXPECT_EQ(sent.building, c.prison) << c.name;
    EXPECT_EQ(sent.ids, (Ids{1, 2, 3, 4, 5, 6, 7, 8})) << c.name;
  }
  // With no prison and no selection, neither order sends anything. Imprison still posts a notice,
  // and neither makes a sound.
  Fixture none;
  none.s().imprison_selected();
  none.s().release_selected();
  EXPECT_TRUE(none.transport->sent.empty());
  EXPECT_EQ(none.s().notices.at(0).text, "Build a Prison first, or the ones you have are full.");
  EXPECT_TRUE(none.sound_names().empty());
}

TEST(SessionPeople, DealsSendOnlyWhatTheirKindUses) {
  Fixture f;
  data::data::types::Cost empty;
  empty.set(Res::food, 0);
  const cmd::Deal asked{.to = 1,
                        .kind = ProposalKind::pact,
                        .give = data::data::types::Cost::of(Res::food, 10),
                        .ask = empty,
                        .caravans = 3,
                        .people = std::pair{2.0, 0.0},
                        .cities = std::pair{Ids{}, Ids{}}};
  // Opening a dialog takes the next serial, starting at 1, and records the receiver.
  f.s().open_deal(1, asked);
  ASSERT_TRUE(f.s().deal);
  EXPECT_EQ(f.s().deal->serial, 1u);
  EXPECT_EQ(f.s().deal->to, 1);
  // A pact deal sends only the gift and the caravans; people and cities are dropped, and the
  // expected command carries no ask. Closing the open dialog bumps `version` to 2.
  f.s().send_deal(asked);
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Deal{.to = 1,
                                                        .kind = ProposalKind::pact,
                                                        .give = data::data::types::Cost::of(Res::food, 10),
                                                        .caravans = 3}));
  EXPECT_FALSE(f.s().deal);
  EXPECT_EQ(f.s().version, 2u);
  cmd::Deal trade = asked;
  trade.kind = ProposalKind::trade;
  // A trade deal keeps the gift and the people but drops the caravans. With no dialog open,
  // `version` stays 2. Each send clicks once.
  f.s().send_deal(trade);
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Deal{.to = 1,
                                                        .kind = ProposalKind::trade,
                                                        .give = data::data::types::Cost::of(Res::food, 10),
                                                        .people = std::pair{2.0, 0.0}}));
  EXPECT_EQ(f.s().version, 2u);  // no dialog was open
  EXPECT_EQ(f.sound_names().size(), 2u);

  // Only a living other player in the list gets a dialog.
  f.s().world.players[2].alive = false;
  // The viewer herself (0), the dead player 2, and the out-of-list 4 and 0x80000001 open nothing.
  // The serial advances only when a dialog really opens, so the next one gets 2.
  for (std::uint32_t to : {0u, 2u, 4u, 0x80000001u}) f.s().open_deal(to, asked);
  EXPECT_FALSE(f.s().deal);
  EXPECT_EQ(f.s().deal_serial, 1u);
  f.s().open_deal(3, asked);
  EXPECT_EQ(f.s().deal->serial, 2u);

  // A gift sends one Tribute per resource with a nonzero amount, so food 50 is sent and the zero
  // metal is not. It clicks once and closes the open deal dialog.
  data::data::types::Cost gift;
  gift.set(Res::food, 50);
  gift.set(Res::metal, 0);
  f.s().sounds.clear();
  const auto before = f.transport->sent.size();
  f.s().send_gift(2, gift);
  ASSERT_EQ(f.transport->sent.size(), before + 1);
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Tribute{.to = 2, .resource = Res::food, .amount = 50}));
  EXPECT_EQ(f.sound_names(), std::vector<std::string>{"click"});
  EXPECT_FALSE(f.s().deal);
}

TEST(SessionPeople, OrdersThatPassTheirValuesOn) {
  using core::sim::commands::AirAction;
  using core::sim::commands::TradeAction;
  Fixture f;
  // Unit 1 is an aircraft and unit 2 is not, so the air order filters the selection down to unit
  // 1.
  f.s().world.units.insert(1, fx::unit(1, 0, "fighter", 1, 1));
  f.s().world.units.insert(2, fx::unit(2, 0, "hoplite", 1, 1));
  struct Case {
    std::string name;
    std::function<void(gs::GameSession&)> act;
    std::optional<Command> sent;
    std::size_t clicks;
  };
  // As the expected commands show, set_policy maps 1 and 2 to half rations and seizing civilians,
  // and 0 leaves the third field unset. Trade index 3 is oil, while index 6 names no resource and
  // sends nothing. Meddling is the only order that clicks twice.
  const std::vector<Case> cases{
      {"policy, one left unchanged", [](auto& s) { s.set_policy(1, 2, 0); },
       cmd::Policy{.rations = core::sim::commands::Rations::half,
                   .civilians = core::sim::player::CivilianPolicy::seize},
       1},
      {"state religion", [](auto& s) { s.set_state_religion(true); }, cmd::Policy{.state_religion = true}, 1},
      {"faith", [](auto& s) { s.adopt_faith(4, "zeus"); }, cmd::Faith{.building = 4, .faith = "zeus"}, 1},
      {"pact limit", [](auto& s) { s.set_pact_limit(1, 4); },
       cmd::Pact{.to = 1, .action = core::sim::commands::PactAction::limit, .caravans = 4}, 1},
      {"pact end", [](auto& s) { s.end_pact(1); },
       cmd::Pact{.to = 1, .action = core::sim::commands::PactAction::end}, 1},
      {"air",
       [](auto& s) {
         s.selection = {2, 1};
         s.air(AirAction::defend);
       },
       cmd::Air{.ids = {1}, .action = AirAction::defend}, 1},
      {"air without aircraft",
       [](auto& s) {
         s.selection = {2};
         s.air(AirAction::defend);
       },
       std::nullopt, 0},
      {"meddle clicks twice", [](auto& s) { s.meddle(1, core::sim::meddling::MeddleAction::fund); },
       cmd::Meddle{.to = 1, .action = core::sim::meddling::MeddleAction::fund}, 2},
      {"diplomacy", [](auto& s) { s.diplomacy(1, core::sim::diplomacy::DiploAction::peace); },
       cmd::Diplo{.to = 1, .action = core::sim::diplomacy::DiploAction::peace}, 1},
      {"trade", [](auto& s) { s.trade(3, TradeAction::sell); },
       cmd::Trade{.resource = Res::oil, .action = TradeAction::sell}, 1},
      {"trade of no resource", [](auto& s) { s.trade(6, TradeAction::sell); }, std::nullopt, 0},
      {"to arms", [](auto& s) { s.to_arms(); }, cmd::ToArms{}, 1},
      {"proclaim", [](auto& s) { s.proclaim(); }, cmd::Proclaim{}, 1},
      {"surrender", [](auto& s) { s.surrender(); }, cmd::Surrender{}, 1},
  };
  // The sent list and sounds are cleared before each case, so the last command, or none, belongs
  // to that case alone.
  for (const Case& c : cases) {
    f.transport->sent.clear();
    f.s().sounds.clear();
    c.act(f.s());
    EXPECT_EQ(f.transport->sent.empty() ? std::nullopt : std::optional(f.transport->sent.back()), c.sent)
        << c.name;
    EXPECT_EQ(f.sound_names().size(), c.clicks) << c.name;
  }
}

}  // namespace
}  // namespace session_people_test
