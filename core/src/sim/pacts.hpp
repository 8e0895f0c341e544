#pragma once
// Trade pacts between two nations, served by their caravans.

#include <cstdint>
#include <optional>

#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::commands::cmd {
struct Pact;
}  // namespace core::sim::commands::cmd

namespace core::sim::pacts {

// One trade pact; either side may be named first.
// pending: what each side sends, the caravan limits, trips and start come with trade pacts.
struct Pact {
  std::int32_t a = 0;  // first side
  std::int32_t b = 0;  // second side
};

// Removes the trade pact between a and b (in either order). `actor` is the
// player who ends it, or -1 when it ends because an alliance did.
void end_pact(game::Game& game, std::int32_t a, std::int32_t b, std::int32_t actor);

// The pact command of a player, with its own checks and notices.
void pact_command(game::Game& game, std::int32_t player, const commands::cmd::Pact& command);

// Whether a trade pact between a and b (in either order) wants another
// caravan: its caravans, not counting `exclude`, are fewer than the smaller
// of its two limits. False without such a pact.
bool pact_wants(const game::Game& game, std::int32_t a, std::int32_t b, std::optional<std::uint32_t> exclude);

// The pact bookkeeping of a caravan arriving at its destination building.
void pact_trip(game::Game& game, std::uint32_t caravan, std::uint32_t dest);

// Ends the trade pacts whose two players are no longer both in play or at
// peace.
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
