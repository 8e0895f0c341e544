#pragma once
// A rebel camp on an open map for the tests of what camps do: nations 0 to
// 3, a rising in slot 4 against nation 0 in its camp stage (its leader by a
// finished headquarters), slot 5 empty; tactics on.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/data/nations.hpp"

namespace camp_fixture {

namespace game = core::sim::game;
namespace rebellion = core::sim::rebellion;
namespace ev = core::sim::commands::ev;
using game_fixture::World;
using rebellion::Movement;
using rebellion::MovementStage;
using rebellion::RebelEventKind;

inline std::vector<std::string_view> open_rows() {
  static const std::vector<std::string> rows(100, std::string(120, '.'));
  return {rows.begin(), rows.end()};
}

// Nations 0 to 3 and a rising in slot 4 against 0, in its camp stage with
// its headquarters finished at tiles (20, 20), centred on (21.5, 21.5).
struct Camp {
  World w;
  std::uint32_t hq = 0;
  double hx = 0, hz = 0;

  // `first_id`: the id the headquarters gets (0: the next one).
  explicit Camp(std::uint32_t first_id = 0) : w(open_rows(), 6, settings()) {
    if (first_id != 0) w.g.next_id = first_id;
    const auto* greeks = data::data::nations::NATION_DEFS().find("greeks")->second;
    for (std::size_t i = 0; i < w.g.players.size(); ++i) {
      auto& p = w.g.players[i];
      p.nation = greeks;
      p.alive = i <= 4;
      if (i >= 4) {
        p.slot = true;
        p.team = 100 + static_cast<std::int32_t>(i);
      }
    }
    w.g.players[4].movement = true;
    w.g.players[4].rebel_of = 0;
    hq = w.add_building(4, "rebel_hq", 20, 20);
    hx = w.g.b(hq).x;
    hz = w.g.b(hq).z;
    Movement m;
    m.slot = 4;
    m.parent = 0;
    m.stage = MovementStage::camp;
    m.hq = hq;
    m.traits.honour = 1;  // an honourable camp never turns on its backers
    m.leader = w.add_unit(4, "pretender", hx + 2, hz + 2.5);
    w.g.movements.push_back(m);
    w.g.tick = 1000;
  }

  static game::GameSettings settings() {
    game::GameSettings s;
    s.tactics = true;
    s.seed = 9;
    return s;
  }

  Movement& row() { return w.g.movements[0]; }

  // Runs one stage (or the whole step) on a copy of the row, as the driver does.
  template <class Stage>
  void run(Stage stage) {
    Movement copy = w.g.movements[0];
    behavior_fixture::rehash(w.g);
    stage(w.g, copy);
    w.g.movements[0] = std::move(copy);
  }

  std::vector<ev::Rebel> rebel_events(RebelEventKind kind) const {
    std::vector<ev::Rebel> out;
    for (const auto& e : w.g.events) {
      if (const auto* r = std::get_if<ev::Rebel>(&e); r != nullptr && r->kind == kind) out.push_back(*r);
    }
    return out;
  }

  // The rising's queued commands of one kind.
  template <class Kind>
  std::vector<Kind> commands() const {
    std::vector<Kind> out;
    for (const auto& pc : w.g.pending_commands) {
      if (const auto* c = std::get_if<Kind>(&pc.command); c != nullptr && pc.player == 4) out.push_back(*c);
    }
    return out;
  }
};

}  // namespace camp_fixture
