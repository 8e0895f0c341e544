// Chat with its whisper syntax, and the orders given to the selection from
// buttons and keys: stop, delete, explore, auto work, reload, the camera
// view report and the formation preview.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/tests/session_fixture.hpp"

namespace session_orders_test {
namespace {

namespace gs = client::game::session;
namespace cmd = core::sim::commands::cmd;
namespace fx = client_world_fixture;
namespace protocol = core::net::protocol;
using core::sim::commands::Command;
using Ids = std::vector<std::uint32_t>;

using ChatLine = session_fixture::FakeTransport::ChatLine;

// Ann (0) with the computer Bo (1) and the humans Lee (2) and Lee Ann (3).
struct Talk : session_fixture::Fixture {
  // Lee (2) and Lee Ann (3) have names where one is the start of the other, so the whisper parser
  // must choose the longest match. Clearing `movement` turns slot 3 from a rising into an ordinary
  // human, so it can be a whisper target.
  static protocol::GameInit record() {
    auto init = session_fixture::start_record();
    init.players[2].name = "Lee";
    init.players[3].name = "Lee Ann";
    init.players[3].movement.reset();
    return init;
  }
  Talk() : Fixture(0, record()) {}
  // Returns only the notice texts, in order, so a case can compare them with a plain string list.
  std::vector<std::string> notice_texts() const {
    std::vector<std::string> out;
    for (const auto& n : session->notices) out.push_back(n.text);
    return out;
  }
};

TEST(SessionChat, LinesAndWhispers) {
  using C = protocol::ChatChannel;
  // These four bytes form one character that the cases count as two of the 200 units.
  const std::string emoji = "\xF0\x9F\x98\x80";
  struct Case {
    std::string name;
    std::string text;
    // As the cases use it, 0 is all, 1 is allies, 2 is whisper, and any other number such as 9
    // falls back to all. `to` is read only when `has_to` is set.
    std::uint8_t channel;
    bool has_to;
    std::uint32_t to;
    std::vector<ChatLine> sent;
    std::vector<std::string> notices;
  };
  // The cut to 200 units comes before the whisper is parsed. In the length cases, 199 'a' plus the
  // two-unit character makes 201, so the character is dropped whole. 198 plus it makes exactly
  // 200, so only the trailing "b" goes. In "a name without a message", the 200 spaces use up the
  // limit, "hi" is cut, and Lee gets no message. In "a shorter name", the double space means "lee
  // ann" does not match, so Lee is chosen and "Ann" becomes the message.
  const std::vector<Case> cases{
      {"trimmed, to allies", " \n hello\xC2\xA0", 1, false, 0, {{"hello", C::allies, std::nullopt}}, {}},
      {"empty", " \t ", 0, false, 0, {}, {}},
      {"cut to 200 units, an emoji never halved",
       std::string(199, 'a') + emoji + std::string(50, 'b'),
       0,
       false,
       0,
       {{std::string(199, 'a'), C::all, std::nullopt}},
       {}},
      {"an emoji counts two",
       std::string(198, 'a') + emoji + "b",
       0,
       false,
       0,
       {{std::string(198, 'a') + emoji, C::all, std::nullopt}},
       {}},
      {"the longest name wins, the word in capitals",
       "/W lee ann hi there",
       0,
       false,
       0,
       {{"hi there", C::whisper, 3}},
       {}},
      {"a shorter name", "/tell LEE  Ann", 0, false, 0, {{"Ann", C::whisper, 2}}, {}},
      {"the word alone is a line", "/w", 1, false, 0, {{"/w", C::allies, std::nullopt}}, {}},
      {"another word is a line", "/x lee hi", 0, false, 0, {{"/x lee hi", C::all, std::nullopt}}, {}},
      {"an unknown name", "/msg bob hi", 0, false, 0, {}, {"Whisper to whom? /w <player> <message>"}},
      {"a computer is no whisper target",
       "/w bo hi",
       0,
       false,
       0,
       {},
       {"Whisper to whom? /w <player> <message>"}},
      {"a name without a message",
       "/w Lee" + std::string(200, ' ') + "hi",
       0,
       false,
       0,
       {},
       {"Say what to Lee? /w Lee <message>"}},
      {"the whisper channel to a target", "psst", 2, true, 2, {{"psst", C::whisper, 2}}, {}},
      {"the whisper channel to a computer", "psst", 2, true, 1, {}, {"That player is not here to hear you."}},
      {"the whisper channel to nobody", "psst", 2, false, 2, {}, {"That player is not here to hear you."}},
      {"a channel the protocol lacks", "hi", 9, false, 0, {{"hi", C::all, std::nullopt}}, {}},
  };
  // Each case gets a fresh fixture so no chat or notice carries over from an earlier case.
  for (const Case& c : cases) {
    Talk f;
    f.s().chat(c.text, c.channel, c.has_to, c.to);
    EXPECT_EQ(f.transport->chats, c.sent) << c.name;
    EXPECT_EQ(f.notice_texts(), c.notices) << c.name;
    // No chat outcome makes a sound, whether the line is sent, refused or dropped.
    EXPECT_TRUE(f.s().sounds.empty()) << c.name;
  }
}

TEST(SessionChat, WhisperTargetsAreMetHumans) {
  Talk f;
  // Only humans the viewer has met appear: the computer Bo and the viewer herself are left out.
  // The expected order is by slot.
  auto targets = f.s().whisper_targets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].name, "Lee");
  EXPECT_EQ(targets[0].index, 2);
  EXPECT_FALSE(targets[0].ally);
  // Forgetting the meeting removes Lee. Putting Lee Ann on team 0, the viewer's team, makes her an
  // ally.
  f.s().world.met.erase(2);
  f.s().world.players[3].info.team = 0;
  targets = f.s().whisper_targets();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].index, 3);
  EXPECT_TRUE(targets[0].ally);
}

// Ann's scouts 1 to 3, hoplites 4 and 5, a finished city 20 and a city site
// 21; Bo's hoplite 9.
struct Army : session_fixture::Fixture {
  Army() {
    auto& w = s().world;
    // The last three numbers place scout `id` at column `id` of row 1, so the three scouts do not
    // share a tile.
    for (std::uint32_t id = 1; id <= 3; ++id) w.units.insert(id, fx::unit(id, 0, "scout", id, 1));
    w.units.insert(4, fx::unit(4, 0, "hoplite", 4, 4));
    w.units.insert(5, fx::unit(5, 0, "hoplite", 6, 4));
    w.units.insert(9, fx::unit(9, 1, "hoplite", 8, 8));
    w.buildings.insert(20, fx::building(20, 0, "city", 1, 6));
    auto site = fx::building(21, 0, "city", 5, 6);
    site.built = false;
    w.buildings.insert(21, site);
  }
};

TEST(SessionOrders, StopDeleteExploreAutoWorkReloadAndView) {
  Army f;
  // Stop sends only the viewer's own units, so Bo's 9 is dropped. A selection holding none of her
  // units sends nothing at all.
  f.s().selection = {9, 4};
  f.s().stop();
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Stop{.ids = {4}}));
  f.s().selection = {9};
  f.s().stop();
  EXPECT_EQ(f.transport->sent.size(), 1u);

  // Delete keeps the viewer's units and her unfinished sites. The finished city 20 and Bo's 9 are
  // left out, and the selection is cleared even when nothing is sent.
  f.s().selection = {4, 20, 5, 9};
  f.s().delete_selected();
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Delete{.ids = {4, 5}}));
  EXPECT_TRUE(f.s().selection.empty());
  f.s().selection = {20};
  f.s().delete_selected();
  EXPECT_EQ(f.transport->sent.size(), 2u);
  EXPECT_TRUE(f.s().selection.empty());
  f.s().selection = {21};
  f.s().delete_selected();
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Delete{.ids = {21}}));

  // Task 11 is the value the explore toggle checks. With scouts 1 and 3 on it and 2 not, the
  // toggle sends Explore to all three scouts and never to hoplite 4. Once all three are on it, the
  // same toggle sends Stop. A selection with no scouts sends nothing.
  f.s().selection = {1, 2, 3, 4};
  f.s().world.units.get_mut(1)->task = 11;
  f.s().world.units.get_mut(3)->task = 11;
  f.s().toggle_auto_explore();
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Explore{.ids = {1, 2, 3}}));
  f.s().world.units.get_mut(2)->task = 11;
  f.s().toggle_auto_explore();
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Stop{.ids = {1, 2, 3}}));
  const auto sent = f.transport->sent.size();
  f.s().selection = {4};
  f.s().toggle_auto_explore();
  EXPECT_EQ(f.transport->sent.size(), sent);

  f.s().sounds.clear();
  // One Autowork command and one click are sent per id, in order. Id 22 is no building in the
  // world and is still sent.
  f.s().set_auto_work({20, 21, 22}, true);
  EXPECT_EQ(f.transport->sent.size(), sent + 3);
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Autowork{.building = 22, .on = true}));
  EXPECT_EQ(f.sound_names(), (std::vector<std::string>{"click", "click", "click"}));
  f.s().set_reload(7, "nuke");
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::Reload{.building = 7, .line = "nuke"}));

  // A view report is sent only when the tactics setting is on, and never by an onlooker (viewer
  // -1).
  f.s().send_view(0, 1, 2, 3);
  EXPECT_EQ(f.transport->sent.size(), sent + 4);  // tactics off
  f.s().world.settings.tactics = true;
  f.s().send_view(0, 1, 2, 3);
  EXPECT_EQ(f.transport->sent.back(), Command(cmd::View{.x0 = 0, .z0 = 1, .x1 = 2, .z1 = 3}));
  session_fixture::Fixture onlooker(-1);
  onlooker.s().world.settings.tactics = true;
  onlooker.s().send_view(0, 1, 2, 3);
  EXPECT_TRUE(onlooker.transport->sent.empty());
}

TEST(SessionOrders, TheFormationDragAndItsPreview) {
  Army f;
  f.s().selection = {4, 5};
  struct Case {
    gs::Mode mode;
    std::int32_t kind;
    std::uint32_t id;
    bool can;
  };
  // Kind -1 is a drag over nothing. An id that no longer exists counts as nothing picked. Picking
  // Bo's hoplite 9, or any placing, guarding or launching mode, forbids the drag.
  for (const Case& c : std::vector<Case>{{gs::mode::Normal{}, -1, 0, true},
                                         {gs::mode::AttackMove{}, -1, 0, true},
                                         {gs::mode::Normal{}, 0, 77, true},  // gone: nothing picked
                                         {gs::mode::Normal{}, 0, 9, false},
                                         {gs::mode::Place{"farm", false}, -1, 0, false},
                                         {gs::mode::Guard{}, -1, 0, false},
                                         {gs::mode::Launch{false}, -1, 0, false}}) {
    f.s().mode = c.mode;
    EXPECT_EQ(f.s().can_drag_formation(c.kind, c.id), c.can) << gs::mode_name(c.mode) << " " << c.id;
  }
  f.s().mode = gs::mode::Normal{};
  // A selection with none of the viewer's units cannot drag a formation.
  f.s().selection = {9};
  EXPECT_FALSE(f.s().can_drag_formation(-1, 0));

  f.s().selection = {4, 9, 5};
  // Bo's 9 is left out, so the preview holds two radii for the two hoplites but four slot
  // positions. The facing is passed through unchanged. Passing `false` removes the preview.
  f.s().preview_formation(true, 20, 20, 1.0);
  ASSERT_TRUE(f.s().formation);
  EXPECT_EQ(f.s().formation->slots.positions.size(), 4u);
  EXPECT_EQ(f.s().formation->radii.size(), 2u);
  EXPECT_EQ(f.s().formation->face, 1.0);
  f.s().preview_formation(false, 20, 20, 1.0);
  EXPECT_FALSE(f.s().formation);
}

}  // namespace
}  // namespace session_orders_test
