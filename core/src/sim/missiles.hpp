#pragma once
// Missile types, silos and strikes. Only the type lookup is declared so far:
// the event feed asks whether a missile type is nuclear.

#include <cstdint>
#include <string_view>

#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::commands::cmd {
struct Launch;
struct Reload;
}  // namespace core::sim::commands::cmd

namespace core::sim::missiles {

// Flight and blast figures of one missile unit type.
struct MissileSpec {
  double range = 0;            // farthest silo-to-target distance, tiles
  double radius = 0;           // blast radius, tiles
  double unit_damage = 0;      // at the blast centre
  double building_damage = 0;  // at the blast centre
  double speed = 0;            // tiles per second
  double arc = 0;              // drawn flight path height relative to its length
  bool nuclear = false;
};

// The missile type of a unit type id, or none when it is not a missile type.
const MissileSpec* missile_spec(std::string_view unit_type);

// A missile in flight, in launch order in the world.
// pending: the strike's course, target and warhead come with missile strikes.
struct Strike {};

// A silo was lost (destroyed or captured) by `owner`, the player who held
// it: its missiles are lost with it.
void empty_silo(game::Game& game, std::uint32_t silo, std::int32_t owner);

// Moves the strikes in flight one tick and lands those that arrive.
void step_missiles(game::Game& game);

// The launch and reload commands of a player, with their own checks and
// notices.
void launch_command(game::Game& game, std::int32_t player, const commands::cmd::Launch& command);
void reload_command(game::Game& game, std::int32_t player, const commands::cmd::Reload& command);
// A finished missile of `kind` (its line) joins the silo's ammunition and
// the owner's missiles are counted again.
void load_missile(game::Game& game, std::uint32_t silo, std::string_view kind);
// Counts again the missiles that the player's living silos hold, loaded or
// in production, into the player's conventional and nuclear stock.
void recount_missiles(game::Game& game, std::int32_t player);

// Queues one missile of the line in the silo, with its own checks and
// notices; `automatic` when a standing order rather than the player asks.
void queue_missile(game::Game& game, std::int32_t player, std::uint32_t silo, std::string_view line,
                   bool automatic);

}  // namespace core::sim::missiles

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form of a strike in the game record's "strikes" (in missiles.cpp).
template <>
struct data::util::record::Codec<core::sim::missiles::Strike> {
  static void write(msgpack::Writer& w, const core::sim::missiles::Strike& v);
  static void read(msgpack::Reader& r, core::sim::missiles::Strike& v);
};
