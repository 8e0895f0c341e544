// A short match played the way a player plays it: through the input
// controller, on a view that maps screen pixels to world points one to one,
// against two computer seats on the real simulation thread and a manual
// clock. At three checkpoints the clock stops, the match is saved and
// restored, and what the session shows is compared with the match itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "client/src/clock.hpp"
#include "client/src/game/session/mod.hpp"
#include "client/src/input/input_controller.hpp"
#include "client/src/net/transport.hpp"
#include "client/tests/sim_fixture.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/state/mod.hpp"
#include "data/src/data/units.hpp"

namespace session_play_test {
namespace {

namespace gs = client::game::session;
namespace ic = client::input::input_controller;
namespace tr = client::net::transport;
namespace cw = core::net::client_world;
namespace cmd = core::sim::commands::cmd;
namespace protocol = core::net::protocol;
using core::sim::commands::Command;
using namespace std::chrono_literals;

// The local transport, keeping what it was sent.
class Recording final : public tr::GameTransport {
 public:
  // Every call is forwarded to the wrapped LocalTransport, which the Recording owns.
  explicit Recording(std::unique_ptr<tr::LocalTransport> t) : local(std::move(t)) {}
  std::int32_t kind() const override { return 0; }
  const protocol::GameInit& init() const override { return local->init(); }
  std::optional<tr::Camera> scenario_camera() const override { return local->scenario_camera(); }
  void start() override { local->start(); }
  void stop() override { local->stop(); }
  void send(Command c) override {
    // A copy is kept before the command is moved on, so sent lists every order in the order it was
    // issued.
    sent.push_back(c);
    local->send(std::move(c));
  }
  void chat(std::string_view text, protocol::ChatChannel channel,
            std::optional<std::int32_t> target) override {
    local->chat(text, channel, target);
  }
  std::vector<tr::TransportEvent> poll() override { return local->poll(); }
  void quit() override { local->quit(); }
  void flush() override { local->flush(); }

  std::unique_ptr<tr::LocalTransport> local;
  std::vector<Command> sent;
};

// Screen pixels are world points; picks and rectangles read the mirror.
struct MirrorView final : ic::InputView {
  // Set by Play once the session exists; every query reads this session's world.
  const gs::GameSession* s = nullptr;
  std::optional<ic::Ground> screen_to_world(double x, double y) override { return ic::Ground{x, y}; }
  // A visible unit closer than 0.9 wins, the nearest one if several are; next a building whose
  // footprint covers the point, the right and far edges excluded; next a node within half its size
  // on both axes; else -1. The depth argument is ignored.
  std::pair<std::int32_t, std::uint32_t> pick(double x, double y, std::optional<double>) override {
    const cw::CUnit* best = nullptr;
    double near = 0.9;
    for (const cw::CUnit& u : s->world.units) {
      const double d = std::hypot(u.x - x, u.z - y);
      if (!u.inside && d < near) {
        best = &u;
        near = d;
      }
    }
    if (best) return {0, best->id};
    for (const cw::CBuilding& b : s->world.buildings) {
      if (x >= b.tx && x < b.tx + b.size && y >= b.tz && y < b.tz + b.size) return {1, b.id};
    }
    for (const auto& [id, n] : s->world.nodes) {
      if (std::abs(n.x - x) <= n.size / 2 && std::abs(n.z - y) <= n.size / 2) return {2, id};
    }
    return {-1, 0};
  }
  // The bounds are inclusive and the corners may come in any order; units of every owner,
  // including those inside, are returned.
  std::vector<std::uint32_t> units_in_rect(double x0, double y0, double x1, double y1) override {
    std::vector<std::uint32_t> out;
    for (const cw::CUnit& u : s->world.units) {
      if (u.x >= std::min(x0, x1) && u.x <= std::max(x0, x1) && u.z >= std::min(y0, y1) &&
          u.z <= std::max(y0, y1))
        out.push_back(u.id);
    }
    return out;
  }
  data::util::OrderedSet<std::uint32_t> units_on_screen() override {
    data::util::OrderedSet<std::uint32_t> out;
    // Every unit counts as on screen, so screen-wide picks reach the whole world.
    for (const cw::CUnit& u : s->world.units) out.insert(u.id);
    return out;
  }
  std::optional<ic::Ground> minimap_to_world(double x, double y) override { return ic::Ground{x, y}; }
};

struct Play {
  // The manual clock moves only when run advances it, so the simulation can never run ahead of the
  // test.
  std::shared_ptr<client::clock::ManualTime> time = std::make_shared<client::clock::ManualTime>(5000000);
  client::clock::Clock clock{time};
  // Each save the skirmish reports, in order; a null entry is recorded too.
  std::vector<std::optional<client::net::storage::SkirmishSave>> saves;
  // Not owning: the Recording belongs to the session, which outlives every use of this pointer.
  Recording* link = nullptr;
  std::unique_ptr<gs::GameSession> s;
  MirrorView view;
  std::unique_ptr<ic::Input> in;
  std::vector<std::string> heard;  // every named sound, as the audio layer took them

  Play() {
    auto settings = sim_fixture::seats(3);
    settings.rebellions = core::sim::game::Rebellions::off;
    settings.players[2].team = 1;  // the computers stand together: a surrender ends the match
    auto made = tr::LocalTransport::start_blocking(settings, 0, std::nullopt, clock, {},
                                                   client::sim::sim_worker::SpawnOptions{.wake = 1ms});
    auto& local = made.value.value();
    // The save hook is set before the transport is wrapped, so no save is missed.
    local->skirmish.on_save = [this](std::optional<client::net::storage::SkirmishSave> save) {
      saves.push_back(std::move(save));
    };
    auto rec = std::make_unique<Recording>(std::move(local));
    link = rec.get();
    s = std::make_unique<gs::GameSession>(std::move(rec), std::nullopt, clock);
    view.s = s.get();
    in = std::make_unique<ic::Input>(clock);
    s->start();
    // The loop waits for the first snapshot, a nonzero tick or any unit, for at most 600000 tries
    // with 100 µs sleeps, about a minute.
    for (int i = 0; i < 600000 && s->world.tick == 0 && s->world.units.empty(); ++i) {
      frame();
      std::this_thread::sleep_for(100us);
    }
  }
  void frame() {
    s->update();
    // Named sounds are copied out and the list is cleared, so each sound is counted once.
    for (const gs::Sound& snd : s->sounds) {
      if (const auto* n = std::get_if<gs::sound::Named>(&snd)) heard.push_back(n->name);
    }
    s->sounds.clear();
  }
  // Steps the clock tick by tick, one frame per step.
  void run(int ticks) {
    for (int i = 0; i < ticks && !link->local->outcome; ++i) {
      // The target is read before the clock moves, so each step waits for exactly one new
      // simulation tick.
      const double target = link->local->tick + 1;
      time->advance(100);
      // Each tick waits at most 600000 tries with 50 µs sleeps, and the frame after the loop takes
      // in the snapshot of that tick.
      for (int tries = 0; link->local->tick < target && !link->local->outcome && tries < 600000; ++tries) {
        frame();
        if (link->local->tick < target) std::this_thread::sleep_for(50us);
      }
      frame();
    }
  }
  template <class Stop>
  bool run_until(int ticks, Stop stop) {
    // The stop test runs every 10 ticks; for 3000 ticks that is at most 300 checks before the
    // final one.
    for (int i = 0; i < ticks; i += 10) {
      if (stop()) return true;
      run(10);
    }
    return stop();
  }
  ic::PointerEvent ev(double x, double y, std::int32_t button = 0) {
    // Pointer id 1 for every event; button 0 is the primary press, and the test passes 2 for
    // secondary presses.
    return {.id = 1, .x = x, .y = y, .button = button};
  }
  void tap(double x, double y) {
    // A press and release at one point with no move between, read as a click and not a drag.
    in->pointer_down(*s, view, ev(x, y));
    in->pointer_up(*s, view, ev(x, y));
  }
  template <class K>
  bool last_sent() const {
    // False when nothing was sent, otherwise whether the latest order has type K.
    return !link->sent.empty() && std::holds_alternative<K>(link->sent.back());
  }
  std::vector<const cw::CUnit*> own_of_line(std::string_view line) const {
    std::vector<const cw::CUnit*> out;
    for (const cw::CUnit* u : s->world.my_units()) {
      // Units without a definition are skipped; units are matched by line, not by type id.
      if (u->def && u->def->line == line) out.push_back(u);
    }
    return out;
  }

  // Stops the clock, saves, restores, and compares the viewer's view with
  // the match at the save's tick.
  void checkpoint(const std::string& name) {
    // A save of this very tick may have come already (an autosave): the
    // flush then stores nothing new, and that save is the one to check.
    s->transport->flush();
    frame();
    ASSERT_FALSE(saves.empty()) << name;
    ASSERT_TRUE(saves.back()) << name;
    ASSERT_EQ(saves.back()->tick, link->local->tick) << name;
    // The restored state must be a match; its game is the authority the mirror is compared with.
    auto restored = core::state::restore(saves.back()->state);
    ASSERT_TRUE(std::holds_alternative<core::match_::match::Match>(restored)) << name;
    auto& match = std::get<core::match_::match::Match>(restored);
    const core::sim::game::Game& g = match.game;
    EXPECT_EQ(s->world.tick, g.tick) << name;
    EXPECT_EQ(saves.back()->tick, g.tick) << name;

    std::set<std::uint32_t> units;
    // Every unit of seat 0 in the game must be mirrored with the same type, hp within 1 and
    // position within 1/64 of a tile.
    for (std::uint32_t id : g.units) {
      const auto* u = g.unit(id);
      if (!u || u->owner != 0) continue;
      units.insert(id);
      const cw::CUnit* m = s->world.units.get(id);
      ASSERT_NE(m, nullptr) << name << ": unit " << id;
      EXPECT_EQ(m->owner, 0) << name;
      EXPECT_EQ(m->type_id, std::string_view(u->typ)) << name;
      EXPECT_LE(std::abs(m->hp - u->hp), 1) << name;
      EXPECT_LE(std::abs(m->x - u->x), 1.0 / 64) << name << ": unit " << id;
      EXPECT_LE(std::abs(m->z - u->z), 1.0 / 64) << name << ": unit " << id;
    }
    std::set<std::uint32_t> mirrored;
    for (const cw::CUnit* m : s->world.my_units()) mirrored.insert(m->id);
    // Comparing the sets also proves the mirror holds no own units that the game lacks.
    EXPECT_EQ(mirrored, units) << name;

    std::set<std::uint32_t> buildings;
    for (std::uint32_t id : g.buildings) {
      const auto& b = g.b(id);
      // Buildings at or below zero hp are left out, as the mirror drops them.
      if (b.owner != 0 || b.hp <= 0) continue;
      buildings.insert(id);
      const cw::CBuilding* m = s->world.buildings.get(id);
      ASSERT_NE(m, nullptr) << name << ": building " << id;
      EXPECT_EQ(m->type_id, std::string_view(b.typ)) << name;
      EXPECT_LE(std::abs(m->hp - b.hp), 1) << name;
      EXPECT_EQ(m->x, b.x) << name;
    }
    std::set<std::uint32_t> mirrored_buildings;
    for (const cw::CBuilding* m : s->world.my_buildings()) mirrored_buildings.insert(m->id);
    EXPECT_EQ(mirrored_buildings, buildings) << name;

    // The viewer's own snapshot from the restored match must carry the same resources the session
    // shows.
    const protocol::Snapshot own = match.snapshot(0, true);
    ASSERT_TRUE(own.me && s->world.self_state) << name;
    EXPECT_EQ(s->world.self_state->res, own.me->res) << name;
  }
};

TEST(SessionPlay, AShortMatchThroughTheInputController) {
  // Start time for the seconds property recorded at the end.
  const auto began = std::chrono::steady_clock::now();
  Play p;
  gs::GameSession& s = *p.s;
  ASSERT_FALSE(s.world.my_units().empty());
  p.link->local->dev("res 0");
  p.run(20);

  // Box-select the citizens.
  const auto citizens = p.own_of_line("citizen");
  ASSERT_FALSE(citizens.empty());
  // The citizens' bounding box; the drag starts half a tile before it and ends 8 tiles past it, so
  // every citizen falls inside.
  double x0 = 1e9, z0 = 1e9, x1 = -1e9, z1 = -1e9;
  for (const cw::CUnit* u : citizens) {
    x0 = std::min(x0, u->x), z0 = std::min(z0, u->z), x1 = std::max(x1, u->x), z1 = std::max(z1, u->z);
  }
  p.in->pointer_down(s, p.view, p.ev(x0 - 0.5, z0 - 0.5));
  p.in->pointer_move(s, p.view, p.ev(x1 + 8, z1 + 8));
  p.in->pointer_up(s, p.view, p.ev(x1 + 8, z1 + 8));
  for (const cw::CUnit* u : citizens) {
    EXPECT_NE(std::find(s.selection.begin(), s.selection.end(), u->id), s.selection.end());
  }

  // Place a barracks with the placement mode and a tap.
  const cw::CBuilding* capital = nullptr;
  for (const cw::CBuilding* b : s.world.my_buildings()) {
    // The last capital among the viewer's buildings is kept.
    if (b->capital) capital = b;
  }
  ASSERT_NE(capital, nullptr);
  // The mirror's records move as snapshots arrive: keep the place, not the record.
  const double cx = capital->x;
  const double cz = capital->z;
  s.start_placement("barracks");
  std::optional<std::pair<double, double>> site;
  for (int r = 6; r < 20 && !site; ++r) {
    for (int a = 0; a < 16 && !site; ++a) {
      // Sixteen steps of 0.3927 radians make a full turn, 22.5 degrees each, on rings 6 to 19
      // tiles out; floor plus 0.5 puts each try on a tile centre.
      const double x = std::floor(cx + r * std::cos(a * 0.3927)) + 0.5;
      const double z = std::floor(cz + r * std::sin(a * 0.3927)) + 0.5;
      // A site must pass the placement check and hit nothing in a pick, so the tap cannot select
      // something instead.
      if (s.world.check_placement("barracks", x, z).ok && p.view.pick(x, z, std::nullopt).first == -1)
        site = {x, z};
    }
  }
  ASSERT_TRUE(site);
  // Moving the pointer in the Place mode updates the preview before the tap confirms it without
  // shift.
  p.in->pointer_move(s, p.view, p.ev(site->first, site->second));
  ASSERT_TRUE(s.placement && s.placement->allowed);
  p.tap(site->first, site->second);
  ASSERT_TRUE(p.last_sent<cmd::Build>());
  EXPECT_TRUE(std::holds_alternative<gs::mode::Normal>(s.mode));
  // Thirty ticks let snapshots of the new order reach the mirror before the checkpoint.
  p.run(30);
  p.checkpoint("after placing");

  // One citizen gathers at the nearest resource node: a tap, then a
  // secondary press on the node.
  const cw::CNode* node = nullptr;
  for (const auto& [id, n] : s.world.nodes) {
    // The node nearest to where the capital stood.
    if (!node || std::hypot(n.x - cx, n.z - cz) < std::hypot(node->x - cx, node->z - cz)) node = &n;
  }
  ASSERT_NE(node, nullptr);
  const cw::CUnit* gatherer = p.own_of_line("citizen").back();
  p.tap(gatherer->x, gatherer->z);
  ASSERT_EQ(s.selection, std::vector<std::uint32_t>{gatherer->id});
  // Button 2 makes the press a secondary one; the release uses the default button.
  p.in->pointer_down(s, p.view, p.ev(node->x, node->z, 2));
  p.in->pointer_up(s, p.view, p.ev(node->x, node->z));
  ASSERT_TRUE(p.last_sent<cmd::Gather>());

  // Train three soldiers once the barracks stands.
  const auto barracks = [&]() -> const cw::CBuilding* {
    for (const cw::CBuilding* b : s.world.my_buildings()) {
      if (b->type_id == "barracks" && b->built) return b;
    }
    return nullptr;
  };
  ASSERT_TRUE(p.run_until(3000, [&] { return barracks() != nullptr; }));
  const cw::CBuilding* b = barracks();
  p.tap(b->x, b->z);
  // The tap falls on the building's position, which the pick finds inside its footprint.
  ASSERT_EQ(s.selection, std::vector<std::uint32_t>{b->id});
  for (int i = 0; i < 3; ++i) {
    s.train_selected("spear");
    ASSERT_TRUE(p.last_sent<cmd::Train>());
  }
  ASSERT_TRUE(p.run_until(3000, [&] { return p.own_of_line("spear").size() >= 3; }));
  p.checkpoint("after training");

  // Double-click a soldier, attack-move, group and recall.
  const cw::CUnit* soldier = p.own_of_line("spear").front();
  p.tap(soldier->x, soldier->z);
  // A second tap on the same soldier selects all own units of its kind, all on screen here.
  p.tap(soldier->x, soldier->z);
  EXPECT_EQ(s.selected_own_units().size(), p.own_of_line("spear").size());
  p.in->key_down(s, "KeyA", "a", false, false, false);
  // The A key turns on the attack-move mode, and the next secondary press sends a Move with
  // attack_move set.
  ASSERT_TRUE(std::holds_alternative<gs::mode::AttackMove>(s.mode));
  p.in->pointer_down(s, p.view, p.ev(cx + 3, cz + 3, 2));
  p.in->pointer_up(s, p.view, p.ev(cx + 3, cz + 3));
  ASSERT_TRUE(p.last_sent<cmd::Move>());
  EXPECT_TRUE(std::get<cmd::Move>(p.link->sent.back()).attack_move.value_or(false));
  p.in->key_down(s, "KeyG", "g", false, false, false);
  ASSERT_TRUE(p.last_sent<cmd::Group>());
  const auto chosen = s.selection;
  // With its second flag set, Digit1 stores the selection under 1; the plain press after clearing
  // recalls it.
  p.in->key_down(s, "Digit1", "1", false, true, false);
  s.clear_selection();
  p.in->key_down(s, "Digit1", "1", false, false, false);
  EXPECT_EQ(s.selection, chosen);
  // Fifty ticks let the orders take effect before the last checkpoint.
  p.run(50);
  p.checkpoint("after grouping");

  // Surrender: the match ends for the player.
  s.surrender();
  ASSERT_TRUE(p.last_sent<cmd::Surrender>());
  // The viewer stands alone against the two allied computers, so surrendering ends the match
  // without the viewer among the winners.
  ASSERT_TRUE(p.run_until(600, [&] { return p.link->local->outcome.has_value(); }));
  p.frame();
  const auto& outcome = *p.link->local->outcome;
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_EQ(std::find(outcome.winners.begin(), outcome.winners.end(), 0), outcome.winners.end());
  EXPECT_TRUE(std::any_of(s.notices.begin(), s.notices.end(),
                          [](const gs::Notice& n) { return n.text == "Your nation has fallen."; }));
  EXPECT_NE(std::find(p.heard.begin(), p.heard.end(), "defeat"), p.heard.end());
  s.transport->flush();
  ASSERT_FALSE(p.saves.empty());
  EXPECT_FALSE(p.saves.back());  // the sink hears none: the stored save goes
  // After the end, five more frames change nothing the session shows, so the version stays.
  const auto version = s.version;
  for (int i = 0; i < 5; ++i) {
    p.frame();
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(s.version, version);
  // Properties go into the test report: ticks played, orders sent and wall time.
  RecordProperty("ticks", std::to_string(s.world.tick));
  RecordProperty("orders", std::to_string(p.link->sent.size()));
  RecordProperty(
      "seconds",
      std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count()));
}

}  // namespace
}  // namespace session_play_test
