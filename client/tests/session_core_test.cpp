// The game session's core: its mirror, the first camera request, notices,
// sounds, markers, modes, orders and the short text of a cost.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace session_core_test {
namespace {

namespace gs = client::game::session;
using gs::NoticeLevel;
using session_fixture::Fixture;
using Res = data::data::types::Res;

// The default fixture starts Ann as viewer in a four-player match, with the clock at 100000.
TEST(SessionCore, TheMirrorIsTheStartRecordsAndARefusedRecordIsFatal) {
  Fixture f;
  EXPECT_EQ(f.s().world.me, 0);
  EXPECT_EQ(f.s().world.players.size(), 4u);
  EXPECT_EQ(f.s().started_at, 100000);
  EXPECT_EQ(f.transport->starts, 0);  // nothing runs before `start`

  // check_start returns a refusal text for this record. Building a session from it must throw
  // Fatal carrying exactly that text.
  auto bad = session_fixture::start_record();
  bad.you = 7;
  const auto refusal = core::net::client_world::check_start(bad);
  ASSERT_TRUE(refusal);
  try {
    Fixture refused(7, bad);
    FAIL() << "a refused start record made a session";
  } catch (const data::util::Fatal& e) {
    EXPECT_EQ(std::string(e.what()), *refusal);
  }
}

TEST(SessionCore, NoticesKeepTheNewestSixWithIdsFromTheSharedCounter) {
  Fixture f;
  std::vector<std::uint64_t> ids;
  // Seven notices against a cap of six: the first is dropped, and the ids taken from the shared
  // counter keep rising.
  for (int i = 1; i <= 7; ++i) {
    f.s().notice("n" + std::to_string(i), NoticeLevel::info);
    ids.push_back(f.s().notices.back().id);
  }
  ASSERT_EQ(f.s().notices.size(), 6u);
  EXPECT_EQ(f.s().notices.front().text, "n2");
  EXPECT_EQ(f.s().notices.back().text, "n7");
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  // Notices mark the session dirty but don't step its version.
  EXPECT_TRUE(f.s().dirty);
  EXPECT_EQ(f.s().version, 0u);

  const std::string_view borrowed = "borrowed";
  // A string_view is accepted, and the optional world point is stored with the notice.
  f.s().notice(borrowed, NoticeLevel::warn, 3.0, 4.0);
  const gs::Notice& n = f.s().notices.back();
  EXPECT_EQ(n.text, "borrowed");
  EXPECT_EQ(n.level, NoticeLevel::warn);
  EXPECT_EQ(n.x, 3.0);
  EXPECT_EQ(n.z, 4.0);
  EXPECT_FALSE(n.color);
  EXPECT_EQ(n.time, 100000);
  // After a notice, the shared counter holds the id that the next notice will get.
  EXPECT_EQ(n.id, gs::NOTICE_ID.load() - 1);
}

TEST(SessionCore, SoundsAndMarkersAreBounded) {
  Fixture f;
  // 256 named sounds all stay queued.
  for (int i = 0; i < 256; ++i) f.s().play("s" + std::to_string(i));
  EXPECT_EQ(f.s().sounds.size(), 256u);
  // The 257th sound trims the queue to 128. With 257 entries, the 129 oldest (s0 to s128) go,
  // leaving s129 in front and the battle sound at the back.
  f.s().battle_sound(
      core::sim::commands::GameEvent(core::sim::commands::ev::Boom{.x = 1, .z = 2, .size = 3}));
  ASSERT_EQ(f.s().sounds.size(), 128u);
  EXPECT_EQ(std::get<gs::sound::Named>(f.s().sounds.front()).name, "s129");
  const auto& battle = std::get<gs::sound::Battle>(f.s().sounds.back());
  EXPECT_EQ(
      std::get<core::sim::commands::ev::Boom>(std::get<core::sim::commands::GameEvent>(battle.event)).size,
      3);

  // 21 markers against a cap of 20: marker 0 is dropped, so the front has x = 1. The back is
  // stamped with the clock after 21 one-step advances, 100021.
  for (int i = 0; i < 21; ++i) {
    f.advance(1);
    f.s().marker(gs::CommandMarker::ATTACK, i, -i);
  }
  ASSERT_EQ(f.s().markers.size(), 20u);
  EXPECT_EQ(f.s().markers.front().x, 1);
  EXPECT_EQ(f.s().markers.back().z, -20);
  EXPECT_EQ(f.s().markers.back().time, 100021);
  EXPECT_EQ(f.s().markers.back().kind, gs::CommandMarker::ATTACK);
}

TEST(SessionCore, SendHandsTheOrderToTheTransportWithAClick) {
  Fixture f;
  // send records the order on the transport and plays a click.
  f.s().send(core::sim::commands::cmd::Stop{.ids = {4, 5}});
  ASSERT_EQ(f.transport->sent.size(), 1u);
  EXPECT_EQ(std::get<core::sim::commands::cmd::Stop>(f.transport->sent[0]).ids,
            (std::vector<std::uint32_t>{4, 5}));
  EXPECT_EQ(f.sound_names(), std::vector<std::string>{"click"});
}

TEST(SessionCore, ModesCompareByVariantAndPayloadAndCancelLeavesAnyMode) {
  // Modes are equal only when both the variant and every payload field match.
  EXPECT_EQ(gs::Mode(gs::mode::Place{"farm", false}), gs::Mode(gs::mode::Place{"farm", false}));
  EXPECT_NE(gs::Mode(gs::mode::Place{"farm", false}), gs::Mode(gs::mode::Place{"farm", true}));
  EXPECT_NE(gs::Mode(gs::mode::Place{"farm", false}), gs::Mode(gs::mode::Place{"mine", false}));
  EXPECT_NE(gs::Mode(gs::mode::Launch{true}), gs::Mode(gs::mode::Launch{false}));
  EXPECT_NE(gs::Mode(gs::mode::Ability{1}), gs::Mode(gs::mode::Ability{2}));
  EXPECT_NE(gs::Mode(gs::mode::Rally{}), gs::Mode(gs::mode::Guard{}));
  EXPECT_EQ(gs::mode_name(gs::mode::AttackMove{}), "attackMove");

  Fixture f;
  // With no mode, placement or menu open, cancel reports false and leaves the version alone.
  EXPECT_FALSE(f.s().cancel_mode());
  EXPECT_EQ(f.s().version, 0u);

  // set_mode steps the version. Cancelling then resets the mode to Normal, clears the placement
  // and steps the version again.
  f.s().set_mode(gs::mode::Place{"farm", false});
  f.s().placement = gs::Placement{.building = "farm"};
  EXPECT_EQ(f.s().version, 1u);
  EXPECT_TRUE(f.s().cancel_mode());
  EXPECT_EQ(f.s().version, 2u);
  EXPECT_EQ(f.s().mode, gs::Mode(gs::mode::Normal{}));
  EXPECT_FALSE(f.s().placement);

  // An open build menu alone counts as something to cancel.
  f.s().build_menu = true;
  EXPECT_TRUE(f.s().cancel_mode());
  EXPECT_FALSE(f.s().build_menu);
  EXPECT_EQ(f.s().version, 3u);
}

TEST(SessionCore, StartAsksForTheCameraWhereTheMatchBegins) {
  // A scenario's camera wins over everything.
  {
    // The raw pointer stays usable after ownership moves into the session, so the start count can
    // be read.
    auto t = std::make_unique<session_fixture::FakeTransport>(session_fixture::start_record());
    auto* raw = t.get();
    // A scenario camera at (7, 8) and a manual clock at 50.
    gs::GameSession s(std::move(t), gs::Point{7, 8}, client::clock::Clock::manual(50));
    s.start();
    EXPECT_EQ(raw->starts, 1);
    EXPECT_EQ(s.camera_request, (gs::Point{7, 8}));
    EXPECT_EQ(s.timer_at, 170);
  }
  // Else the first finished building of the viewer, else its first one.
  {
    Fixture f;
    // Building 1 is another player's, so it is skipped.
    f.s().world.buildings.insert(1, client_world_fixture::building(1, 1, "farm", 0, 0));  // another's
    auto unfinished = client_world_fixture::building(2, 0, "farm", 2, 2);
    unfinished.built = false;
    f.s().world.buildings.insert(2, unfinished);
    // Finished building 3 is chosen over unfinished building 2, even though 2 was inserted first.
    f.s().world.buildings.insert(3, client_world_fixture::building(3, 0, "farm", 5, 5));
    f.s().start();
    EXPECT_EQ(f.s().camera_request,
              (gs::Point{f.s().world.buildings.get(3)->x, f.s().world.buildings.get(3)->z}));
    // Once 3 is gone, the unfinished building 2 is used.
    f.s().world.buildings.remove(3);
    f.s().start();
    EXPECT_EQ(f.s().camera_request,
              (gs::Point{f.s().world.buildings.get(2)->x, f.s().world.buildings.get(2)->z}));
  }
  // Else the start position, and without one nothing.
  {
    Fixture f;
    f.s().world.map.starts = {{1.5, 2.5}};
    f.s().start();
    EXPECT_EQ(f.s().camera_request, (gs::Point{1.5, 2.5}));
    Fixture bare;
    // With no start position and no buildings, no camera request is made.
    bare.s().world.map.starts.clear();
    bare.s().start();
    EXPECT_FALSE(bare.s().camera_request);
  }
}

TEST(SessionCore, BagShortNamesEachResourceAboveZero) {
  using data::data::types::Cost;
  struct Case {
    Cost cost;
    std::string text;
  };
  // Set in the order knowledge, food, oil, yet the text lists food, oil, knowledge, so the order
  // follows the resources and not the calls. A value of 1e21 prints as "1e+21".
  Cost three;
  three.set(Res::knowledge, 5);
  three.set(Res::food, 1e21);
  three.set(Res::oil, 2);
  Cost zero_and_negative;
  // Zero and negative amounts are left out, so this bag reads "nothing".
  zero_and_negative.set(Res::food, 0);
  zero_and_negative.set(Res::timber, -3);
  Cost two;
  two.set(Res::food, 120);
  two.set(Res::metal, 30);
  for (const Case& c : std::vector<Case>{{two, "120 food and 30 metal"},
                                         {Cost::of(Res::wealth, 0.5), "0.5 wealth"},
                                         {Cost{}, "nothing"},
                                         {zero_and_negative, "nothing"},
                                         {three, "1e+21 food, 2 oil and 5 knowledge"}}) {
    // Two amounts are joined by "and"; three take commas before the final "and".
    EXPECT_EQ(gs::bag_short(c.cost), c.text);
  }
}

}  // namespace
}  // namespace session_core_test
