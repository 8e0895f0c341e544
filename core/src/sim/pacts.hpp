#pragma once
// Trade pacts between two nations, served by their caravans: each side names
// what it sends per trip and how many caravans carry the pact, and each time
// one of the first caravans of a side reaches a city of the other on its way
// out, the two bags change hands when both sides can pay them.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/src/data/types_base.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::commands::cmd {
struct Pact;
}  // namespace core::sim::commands::cmd

namespace core::sim::player {
struct Player;
}  // namespace core::sim::player

namespace core::sim::pacts {

using Cost = data::data::types::Cost;

// One trade pact; either side may be named first, and every lookup takes
// the two in either order. Index 0 of each pair is `a`'s, index 1 `b`'s.
struct Pact {
  std::int32_t a = 0;  // first side
  std::int32_t b = 0;  // second side
  // What each side sends per trip; none when it sends nothing. Every amount
  // present is above 0 and at most 1000.
  std::array<std::optional<Cost>, 2> send{};
  std::array<double, 2> limit{3, 3};  // caravan limit each side set, 1 to 20
  std::array<double, 2> trips{0, 0};  // exchanges carried by each side's caravans
  double since = 0;                   // tick the pact was made
  friend bool operator==(const Pact&, const Pact&) = default;
};

constexpr auto record_of(const Pact*) {
  namespace rec = data::util::record;
  return rec::fields("Pact", rec::field("a", &Pact::a), rec::field("b", &Pact::b),
                     rec::field("send", &Pact::send), rec::field("limit", &Pact::limit),
                     rec::field("trips", &Pact::trips), rec::field("since", &Pact::since));
}

// "No resource" from `lacking`.
inline constexpr std::uint8_t NOTHING_LACKING = 255;

// The caravan limit a value asks for: its floor clamped to 1..20; 3 when
// there is no value or it is NaN or infinite.
double caravan_limit(std::optional<double> value);

// A per-trip bag as a pact keeps it: amounts above 1000 become 1000, those
// of 0 or less (and NaN) are dropped, and a bag left empty is none.
std::optional<Cost> cap_per_trip(const std::optional<Cost>& bag);

// The first resource (0 food .. 5 knowledge) that `player` cannot pay for
// `bag`, or NOTHING_LACKING. Without a bag only a negative stock lacks.
std::uint8_t lacking(const std::vector<player::Player>& players, std::int32_t player,
                     const std::optional<Cost>& bag);

// Makes a pact between a and b, replacing any earlier one of the pair: what
// each sends per trip and the one caravan limit both sides start with.
void make_pact(game::Game& game, std::int32_t a, std::int32_t b, const std::optional<Cost>& send_a,
               const std::optional<Cost>& send_b, double caravans);

// The pact between a and b in either order, or null.
const Pact* find_pact(const game::Game& game, std::int32_t a, std::int32_t b);

// The caravans of `owner` whose trade route ends at a living building of
// `partner` (on either leg), by ascending id.
std::vector<std::uint32_t> pact_caravans(const game::Game& game, std::int32_t owner, std::int32_t partner);

// Removes the trade pact between a and b (in either order). `actor` is the
// player who ends it, or -1 when it ends because an alliance did.
void end_pact(game::Game& game, std::int32_t a, std::int32_t b, std::int32_t actor);

// The pact command of a player, with its own checks and notices.
void pact_command(game::Game& game, std::int32_t player, const commands::cmd::Pact& command);

// Whether a trade pact between a and b (in either order) wants another
// caravan: a's caravans routed to b, not counting `exclude`, are fewer than
// the smaller of its two limits. False without such a pact.
bool pact_wants(const game::Game& game, std::int32_t a, std::int32_t b, std::optional<std::uint32_t> exclude);

// The pact bookkeeping of a caravan arriving at its destination city on the
// way out, after its trip income: one of the pact's first caravans swaps
// the two bags when both sides can pay, else both sides hear who is short.
void pact_trip(game::Game& game, std::uint32_t caravan, std::uint32_t dest);

// Ends the trade pacts whose two players are at war, and drops without a
// word those with a side out of play.
void expire_pacts(game::Game& game);

}  // namespace core::sim::pacts

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form of a pact in the game record's "pacts" (in pacts.cpp).
template <>
struct data::util::record::Codec<core::sim::pacts::Pact> {
  static void write(msgpack::Writer& w, const core::sim::pacts::Pact& v);
  static void read(msgpack::Reader& r, core::sim::pacts::Pact& v);
};
