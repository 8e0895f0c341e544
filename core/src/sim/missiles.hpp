#pragma once
// Missiles: the flight and blast figures of each missile type, the silos
// that build and hold them (missiles.cpp), and the strikes in flight with
// their interception, their blasts and the Armageddon Clock that nuclear
// launches wind (missiles_strike.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::entities {
struct Building;
}  // namespace core::sim::entities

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

using MissileTable = ::data::util::OrderedMap<std::string, MissileSpec>;

// Every missile unit type with its figures, in table order.
const MissileTable& MISSILES();

// The missile type of a unit type id, or none when it is not a missile type.
const MissileSpec* missile_spec(std::string_view unit_type);
// The missile type of a unit type id that must be one; fatal ("unknown
// missile x") otherwise.
const MissileSpec& missile_of(std::string_view unit_type);

// The two line texts a silo's ammunition and reload setting hold.
inline constexpr std::string_view CONVENTIONAL = "missile";
inline constexpr std::string_view NUCLEAR = "nuke";

// A missile in flight, in launch order in the world. `engaged` once the
// interception check was made; `kill_at` and `killer` once a battery's
// interceptor is on its way to destroy it.
struct Strike {
  std::int32_t owner = 0;  // the launching player
  std::uint32_t silo = 0;
  std::string type{};  // a key of MISSILES
  double x0 = 0;       // launch point
  double z0 = 0;
  double x = 0;  // target point
  double z = 0;
  double impact = 0;  // tick of impact
  std::optional<bool> engaged{};
  std::optional<double> kill_at{};
  std::optional<std::int32_t> killer{};
  friend bool operator==(const Strike&, const Strike&) = default;
};

// The optional fields are written only when they hold a value, and may be
// missing from a map or from the end of the positional form.
constexpr auto record_of(const Strike*) {
  namespace rec = data::util::record;
  return rec::fields("Strike", rec::field("owner", &Strike::owner), rec::field("silo", &Strike::silo),
                     rec::field("type", &Strike::type), rec::field("x0", &Strike::x0),
                     rec::field("z0", &Strike::z0), rec::field("x", &Strike::x), rec::field("z", &Strike::z),
                     rec::field("impact", &Strike::impact),
                     rec::field("engaged", &Strike::engaged, rec::dflt, rec::omit_absent_msgpack),
                     rec::field("kill_at", &Strike::kill_at, rec::dflt, rec::omit_absent_msgpack),
                     rec::field("killer", &Strike::killer, rec::dflt, rec::omit_absent_msgpack));
}

// ---------------------------------------------------------------- silos (missiles.cpp)

// The silo's loaded missiles in order, then the line of each missile in its
// production queue, in queue order.
std::vector<std::string> silo_load(const entities::Building& silo);

// Counts again the missiles that the player's living silos hold, loaded or
// in production, into the player's conventional and nuclear stock.
void recount_missiles(game::Game& game, std::int32_t player);

// Orders one missile of the line in the silo and pays for it; false, with a
// notice, when the silo is full or the player cannot pay. `silent` for the
// silo's own reload, which says nothing about a full silo and reminds of
// the cost at most every 300 ticks.
bool queue_missile(game::Game& game, std::int32_t player, std::uint32_t silo, std::string_view line,
                   bool silent);

// A finished missile of `line` joins the silo's ammunition and the owner's
// missiles are counted again.
void load_missile(game::Game& game, std::uint32_t silo, std::string_view line);

// The reload command: sets or clears the line a silo rebuilds after each
// launch.
void reload_command(game::Game& game, std::int32_t player, const commands::cmd::Reload& command);

// A silo was lost (destroyed or captured) by `owner`, the player who held
// it: its missiles and its reload setting are lost with it.
void empty_silo(game::Game& game, std::uint32_t silo, std::int32_t owner);

// ---------------------------------------------------------------- strikes (missiles_strike.cpp)

// The launch command: fires the best ready silo's missile at the point.
void launch_command(game::Game& game, std::int32_t player, const commands::cmd::Launch& command);

// One tick of the strikes in flight: engagement and interception, the
// destroyed ones, the impacts, and the world's end when its tick has come.
void step_missiles(game::Game& game);

// The interceptor batteries that would fire at a missile of `owner` falling
// on (x, z), nearest first (equal distances by lower id).
std::vector<std::uint32_t> batteries_covering(const game::Game& game, std::int32_t owner, double x, double z);

// Refuses (fatal) saved strikes that could not fly: an unknown missile type,
// a launcher or a killer that is not a player of the world.
void check_strikes(const game::Game& game);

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
