#pragma once
// What many world tests share beside the world fixture: an open field, two
// nations on a drawn map with or without the tactics setting, the events of
// one kind the world raised, and the text of a fatal error.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace match_fixture {

namespace game = core::sim::game;

// 30 by 30 tiles of open land.
inline const std::vector<std::string_view> OPEN(30, "..............................");

inline game::GameSettings with_tactics(bool on) {
  game::GameSettings s;
  s.tactics = on;
  return s;
}

// Two nations on the map; the first is the one under test.
struct Nations {
  game_fixture::World w;
  game::Game& g = w.g;
  explicit Nations(const std::vector<std::string_view>& rows, game::GameSettings settings = {})
      : w(rows, 2, std::move(settings)) {}
  core::sim::player::Player& p() { return g.players[0]; }
};

// The events of kind `E` raised so far, in order.
template <class E>
std::vector<E> events_of(const game::Game& g) {
  std::vector<E> out;
  for (const auto& e : g.events) {
    if (const auto* k = std::get_if<E>(&e)) out.push_back(*k);
  }
  return out;
}

// The notices raised so far, in order, pointing into the event list.
inline std::vector<const core::sim::commands::ev::Notice*> notices(const game::Game& g) {
  std::vector<const core::sim::commands::ev::Notice*> out;
  for (const auto& e : g.events) {
    if (const auto* n = std::get_if<core::sim::commands::ev::Notice>(&e)) out.push_back(n);
  }
  return out;
}

// The texts of the notices raised so far, in order.
inline std::vector<std::string> notice_texts(const game::Game& g) {
  std::vector<std::string> out;
  for (const auto* n : notices(g)) out.push_back(n->text);
  return out;
}
inline std::vector<std::string> notice_texts(const game_fixture::World& w) { return notice_texts(w.g); }

// The alerts raised so far, in order, pointing into the event list.
inline std::vector<const core::sim::commands::ev::Alert*> alerts(const game::Game& g) {
  std::vector<const core::sim::commands::ev::Alert*> out;
  for (const auto& e : g.events) {
    if (const auto* a = std::get_if<core::sim::commands::ev::Alert>(&e)) out.push_back(a);
  }
  return out;
}

// The text of the fatal error `f` stops with; empty when it returns.
inline std::string fatal_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const data::util::Fatal& e) {
    return e.what();
  }
  return "";
}

}  // namespace match_fixture
