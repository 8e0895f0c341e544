#pragma once
// What the diplomat's tests share: a world of a few nations on open land
// with the diplomat of slot 0, and a computer player's side of the diplomat
// that answers from values the test sets and queues what it is asked to.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/ai/command_sink.hpp"
#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/tests/game_fixture.hpp"

namespace diplomat_fixture {

namespace dip = core::ai::diplomacy;
namespace game = core::sim::game;
using Command = core::sim::commands::Command;
using core::sim::player::AiLevel;

// The computer player's side: every home at `home` unless set per slot,
// armies of `army` unless set, a reserve of `kept` of each resource, pacts
// possible with the slots in `traders`; commands go to the world's queue in
// the slot of the diplomat, as the real player queues them.
struct Hooks : dip::DiplomatHooks {
  std::int32_t slot = 0;
  std::int32_t target = -1;
  dip::Home home_default{.overseas = false, .distance = 20};
  std::map<std::int32_t, dip::Home> homes{};
  double army = 0;
  std::map<std::int32_t, double> armies{};
  double kept = 100;
  std::set<std::int32_t> traders{};
  std::size_t asked_target = 0;

  std::int32_t war_target(const game::Game&, const dip::Diplomat&) override {
    ++asked_target;
    return target;
  }
  dip::Home home(const game::Game&, std::int32_t player) override {
    const auto it = homes.find(player);
    return it == homes.end() ? home_default : it->second;
  }
  double soldiers(const game::Game&, std::int32_t player) override {
    const auto it = armies.find(player);
    return it == armies.end() ? army : it->second;
  }
  dip::Cost reserve(const game::Game&) override {
    dip::Cost c{};
    for (auto& s : c.slots) s = kept;
    return c;
  }
  bool trades_with(const game::Game&, std::int32_t player) override { return traders.contains(player); }
  void issue(Command command) override { sink.issue(std::move(command)); }
  void hush(std::int32_t human, double until) override { sink.hush(human, until); }
  core::ai::CommandSink sink{};
};

// 60 x 30 open land; `players` nations of their own teams, computer-played
// at `level`, alive, at peace, none met; slot 0's diplomat.
struct Table {
  game_fixture::World w;
  game::Game& g = w.g;
  dip::Diplomat d{};
  Hooks hooks{};

  explicit Table(std::size_t players = 3, AiLevel level = AiLevel::moderate, game::GameSettings settings = {})
      : w(rows(), players, std::move(settings)) {
    for (auto& p : g.players) p.ai = level;
    d = dip::Diplomat::create(g, 0, level);
    hooks.sink = core::ai::CommandSink(g, hooks.slot);
  }

  static std::vector<std::string_view> rows() {
    static const std::vector<std::string> open(30, std::string(60, '.'));
    return {open.begin(), open.end()};
  }

  // Sets the relation both ways, and when it began.
  void relate(std::int32_t a, std::int32_t b, std::uint8_t r, double since = 0) {
    w.set_relation(a, b, r);
    const std::size_t n = g.players.size();
    g.relation_since.at(static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b)) =
        static_cast<std::int32_t>(since);
    g.relation_since.at(static_cast<std::size_t>(b) * n + static_cast<std::size_t>(a)) =
        static_cast<std::int32_t>(since);
  }

  // Contact both ways, as the world records it.
  void meet(std::int32_t a, std::int32_t b) {
    const std::size_t n = g.players.size();
    g.met.at(static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b)) = 1;
    g.met.at(static_cast<std::size_t>(b) * n + static_cast<std::size_t>(a)) = 1;
  }

  // The diplomat knows the player since `at`.
  void know(std::int32_t p, double at) {
    d.met.insert(p);
    d.met_at[p] = at;
  }

  // A memory of `observer` about `subject`, recorded at the current tick.
  void remember(std::int32_t observer, std::int32_t subject, core::sim::opinion::MemoryKind kind, double size,
                double fade = 1e9) {
    g.memories.push_back(
        {.observer = observer, .subject = subject, .kind = kind, .size = size, .at = g.tick, .fade = fade});
  }

  // Sets a's opinion of b to `value` with one lasting memory (the standing
  // under it may move as time passes).
  void opinion_to(std::int32_t a, std::int32_t b, double value) {
    remember(a, b, core::sim::opinion::MemoryKind::deal, value - core::sim::opinion::opinion_of(g, a, b));
  }

  // The queued commands of kind K, with their slots.
  template <class K>
  std::vector<K> queued() const {
    std::vector<K> out;
    for (const auto& pc : g.pending_commands) {
      if (const auto* k = std::get_if<K>(&pc.command)) out.push_back(*k);
    }
    return out;
  }
};

}  // namespace diplomat_fixture
