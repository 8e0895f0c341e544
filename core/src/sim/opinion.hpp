#pragma once
// How nations regard each other: the temper each player record carries and
// the memories of what nations did to each other.
// pending: reasons, `remember` and the memory rules are not built yet; only the records exist.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::opinion {

// A nation's character, each term in [0, 1) once a match has drawn it; a new
// record holds 0.5 in each.
struct Temper {
  double ruthless = 0.5;
  double honour = 0.5;
  double ambition = 0.5;
  double ideology = 0.5;
  friend bool operator==(const Temper&, const Temper&) = default;
};

constexpr auto record_of(const Temper*) {
  namespace rec = data::util::record;
  return rec::fields("Temper", rec::field("ruthless", &Temper::ruthless),
                     rec::field("honour", &Temper::honour), rec::field("ambition", &Temper::ambition),
                     rec::field("ideology", &Temper::ideology));
}

// What a memory is about; the order is the saved index.
enum class MemoryKind : std::uint8_t {
  war,
  betrayal,
  oathbreaker,
  city,
  razed,
  blows,
  demand,
  gift,
  deal,
  peace,
  conqueror,
  our_enemy,
  our_friend,
  captives,
  released,
  liberated,
  atrocity,
  ceded,
  secession,
  plot,
  recognized,
  recognition,
  pact,
  snub,
  haggle,
  civilians,
  shoot_orders,
  took_in,
  power_grab,
  fitting_union,
};

constexpr auto enum_of(const MemoryKind*) {
  namespace rec = data::util::record;
  return rec::names("MemoryKind",
                    {"war",       "betrayal",  "oathbreaker", "city",        "razed",     "blows",
                     "demand",    "gift",      "deal",        "peace",       "conqueror", "ourEnemy",
                     "ourFriend", "captives",  "released",    "liberated",   "atrocity",  "ceded",
                     "secession", "plot",      "recognized",  "recognition", "pact",      "snub",
                     "haggle",    "civilians", "shootOrders", "tookIn",      "powerGrab", "fittingUnion"});
}

// One remembered act of one nation towards another. Its weight shrinks
// linearly from `size` to nothing over `fade` ticks from `at`.
struct Memory {
  std::int32_t observer = 0;  // the nation that remembers
  std::int32_t subject = 0;   // the nation it is about
  MemoryKind kind = MemoryKind::war;
  double size = 0;  // negative: a grievance; positive: goodwill
  double at = 0;    // tick recorded or last deepened
  double fade = 0;  // lifetime in ticks
  std::optional<std::string> detail{};
  friend bool operator==(const Memory&, const Memory&) = default;
};

// The victim remembers a harmful act of the actor (and bystanders take
// note); `size` is how bad it was, `fade` how long it is remembered.
void harm(game::Game& game, std::int32_t actor, std::int32_t victim, MemoryKind kind,
          std::optional<std::string_view> detail, double size, double fade);

// The victim nation remembers a unit of its own killed by the killer.
void blow(game::Game& game, std::int32_t killer, std::int32_t victim);

// `who` remembers an act of `about`: `size` is how it weighs (negative: a
// grievance), `fade_seconds` how long it lasts. Ignored for oneself, a
// negative or unknown slot, or a size of 0.
void remember(game::Game& game, std::int32_t who, std::int32_t about, MemoryKind kind,
              std::optional<std::string_view> detail, double size, double fade_seconds);

// Removes faded memories.
void forget(game::Game& game);
// The loser of a city remembers it against the captor, and the living
// nations outside the captor's team that have met the captor take note.
void took_city(game::Game& game, std::int32_t captor, std::int32_t loser, std::string_view city);

}  // namespace core::sim::opinion

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form of a memory in the game record's "memories" (in opinion.cpp).
template <>
struct data::util::record::Codec<core::sim::opinion::Memory> {
  static void write(msgpack::Writer& w, const core::sim::opinion::Memory& v);
  static void read(msgpack::Reader& r, core::sim::opinion::Memory& v);
};
