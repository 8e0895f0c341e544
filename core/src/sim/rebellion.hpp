#pragma once
// Risings: what a rising announces. The rules of risings themselves are
// built with the rest of the rebellion; until then this module holds only the
// vocabulary that events carry.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::rebellion {

// What happened to a rising, as the "kind" of a rebel event. The order is the
// saved index; index 6 is "revived". JSON takes the names only.
enum class RebelEventKind : std::uint8_t {
  agitator,
  leader,
  raid,
  armed,
  seceded,
  joined,
  revived,
  liberated,
  exodus,
  coup,
  crushed,
  speech,
  absorbed,
  camp,
  found,
  fallen,
  newleader,
  executed,
  reprisal,
  proclaimed,
  plea,
  demand,
  ultimatum,
  betrayed,
  united,
};

// How far a rising has come; done ends it.
enum class MovementStage : std::uint8_t { agitator, leader, raid, exodus, camp, done };

// One rising, playing in a player slot of its own.
// pending: the rest of the rising's state (leader, target, camp, funding, ...) comes with the rebellion
// rules.
struct Movement {
  std::int32_t slot = 0;    // the player slot the rising plays in
  std::int32_t parent = 0;  // the nation it rose against
  MovementStage stage = MovementStage::agitator;
  bool proclaimed = false;  // it has made itself known
  std::uint32_t hq = 0;     // its camp headquarters building, 0 for none
};

constexpr auto enum_of(const RebelEventKind*) {
  namespace rec = data::util::record;
  return rec::names("RebelEventKind", rec::names_only,
                    {"agitator",  "leader",    "raid",      "armed",    "seceded",  "joined",     "revived",
                     "liberated", "exodus",    "coup",      "crushed",  "speech",   "absorbed",   "camp",
                     "found",     "fallen",    "newleader", "executed", "reprisal", "proclaimed", "plea",
                     "demand",    "ultimatum", "betrayed",  "united"});
}

// The first unfinished rising playing in `slot` whose cause is faith, or
// null.
const Movement* faith_rising(const game::Game& game, std::int32_t slot);

// Rolls new risings and advances every movement.
void rebellion_periodic(game::Game& game);
// Frees the slot of every living rising player with no active movement and
// no living unit.
void rebels_gone(game::Game& game);
// Restores the player's suspended government, refreshes its modifiers and
// tells it.
void restore_government(game::Game& game, std::int32_t player);

}  // namespace core::sim::rebellion

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form of a movement in the game record's "movements" (in rebellion.cpp).
template <>
struct data::util::record::Codec<core::sim::rebellion::Movement> {
  static void write(msgpack::Writer& w, const core::sim::rebellion::Movement& v);
  static void read(msgpack::Reader& r, core::sim::rebellion::Movement& v);
};
