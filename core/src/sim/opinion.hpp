#pragma once
// How nations regard each other: the temper each player record carries and
// the memories of what nations did to each other, and the opinion of one
// nation of another that the two make: a standing computed afresh from the
// present state of both sides plus the fading weights of the memories.
//
// Every rule that changes how one nation regards another goes through
// `remember` (or `harm`, which calls it), so that the temper scales every
// fade in one place. Fades are given in seconds and stored in ticks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::player {
struct Player;
}  // namespace core::sim::player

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
  double size = 0;                      // negative: a grievance; positive: goodwill
  double at = 0;                        // tick recorded or last deepened
  double fade = 0;                      // lifetime in ticks
  std::optional<std::string> detail{};  // a name shown with the reason
  friend bool operator==(const Memory&, const Memory&) = default;
};

// The saved form leaves `detail` out when there is none (a map of 6 entries)
// and reads it as none when missing, also from a 6-element array.
constexpr auto record_of(const Memory*) {
  namespace rec = data::util::record;
  return rec::fields("Memory", rec::field("observer", &Memory::observer),
                     rec::field("subject", &Memory::subject), rec::field("kind", &Memory::kind),
                     rec::field("size", &Memory::size), rec::field("at", &Memory::at),
                     rec::field("fade", &Memory::fade),
                     rec::field("detail", &Memory::detail, rec::dflt, rec::omit_absent_msgpack));
}

// The weight of a memory at tick `now`: its size shrunk linearly to nothing
// over its fade, 0 once faded or when its fade is not positive.
double weight(const Memory& memory, double now);

// One reason behind an opinion, as snapshots and computer players read it
// (not saved).
struct Reason {
  MemoryKind kind = MemoryKind::war;
  double weight = 0;  // the memory's present weight, signed
  std::optional<std::string> detail{};
  friend bool operator==(const Reason&, const Reason&) = default;
};

// `who` remembers an act of `about`: `size` is how it weighs (negative: a
// grievance), `fade_seconds` how long it lasts before `who`'s temper scales
// it (never below 10 ticks). Ignored for oneself, a negative or unknown
// slot, or a size of 0 or NaN; an empty detail is no detail.
void remember(game::Game& game, std::int32_t who, std::int32_t about, MemoryKind kind,
              std::optional<std::string_view> detail, double size, double fade_seconds);

// The victim remembers a harmful act of the actor (`size` is how bad it
// was, `fade_seconds` how long it is remembered), and each living nation
// outside the actor's team that knows both sides judges it by how it
// regards the victim, for half as long. Both slots must be players.
void harm(game::Game& game, std::int32_t actor, std::int32_t victim, MemoryKind kind,
          std::optional<std::string_view> detail, double size, double fade_seconds);

// The victim nation remembers a unit of its own killed by the killer: the
// deaths pile up into one grievance of at most -15 whose age restarts with
// every death.
void blow(game::Game& game, std::int32_t killer, std::int32_t victim);

// The loser of a city remembers it against the captor, and the living
// nations outside the captor's team that have met the captor take note.
void took_city(game::Game& game, std::int32_t captor, std::int32_t loser, std::string_view city);

// The victim of a broken alliance remembers the betrayal; every other living
// nation that has met the breaker remembers an oathbreaker.
void broke_alliance(game::Game& game, std::int32_t breaker, std::int32_t victim);

// The receiver remembers a gift of `value` (its market worth), weighed
// against the receiver's income. The receiver must be a player.
void gifted(game::Game& game, std::int32_t giver, std::int32_t receiver, double value);

// Peace made, and a trade deal struck: goodwill both ways.
void made_peace(game::Game& game, std::int32_t a, std::int32_t b);
void deal_done(game::Game& game, std::int32_t a, std::int32_t b);

// Drops the faded memories and those whose observer or subject is no longer
// a living player; the others keep their order.
void forget(game::Game& game);

// The government that counts for standing: the first of the six government
// technologies the player has researched, by tier (0 to 2) and side (0 or
// 1); none without one.
struct Government {
  std::string_view id{};
  std::uint8_t tier = 0;
  std::uint8_t side = 0;
};
std::optional<Government> government(const player::Player& player);

// a's regard for b before memories: 100 for oneself and teammates, else the
// relation, the time at peace, a shared enemy, the governments and the
// faiths. Both slots must be players (unless equal).
double standing(const game::Game& game, std::int32_t a, std::int32_t b);

// a's opinion of b: the standing plus the weights of a's memories about b,
// clamped to -100..100.
double opinion_of(const game::Game& game, std::int32_t a, std::int32_t b);

// The strongest reasons behind a's opinion of b, at most `limit`: the
// memories whose weight is at least 1 either way, largest first, equal ones
// in the order they were recorded.
std::vector<Reason> reasons(const game::Game& game, std::int32_t a, std::int32_t b, std::size_t limit);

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
