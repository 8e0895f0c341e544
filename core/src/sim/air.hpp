#pragma once
// Air warfare: the bases that hold aircraft (airports and carriers) with
// their deck geometry, aircraft on the ground and in flight, the wings
// aircraft fly in, and the bomb sticks of bombers. Bases and slots are in
// air_bases.cpp, the per-tick dispatch in air.cpp, parking, take-off and
// landing in air_ground.cpp, flight in air_flight.cpp, wings in
// air_wings.cpp, bombs in air_bombs.cpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/entities.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/util/collections.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::air {

namespace entities = core::sim::entities;
namespace types = data::data::types;

// A deck has this many parking places, numbered from 0; no base holds more
// aircraft than that, whatever its hangar value says.
inline constexpr std::size_t DECK_SLOTS = 7;

// Where a base puts its aircraft: its origin and heading in the world, and
// in the deck's own frame (along the heading, across it) the parking slots,
// the take-off lane and the approach and landing path. An angled carrier
// deck lands along a line shifted and turned from the deck's heading.
struct Deck {
  bool angled = false;
  double shift_along = 0;
  double shift_across = 0;
  double shift_turn = 0;
  double x = 0;
  double z = 0;
  double heading = 0;
  std::array<std::pair<double, double>, DECK_SLOTS> slots{};  // (along, across) of each slot
  double lane = 0;
  double ref_along = 0;
  double roll_end = 0;
  double approach = 0;
  double climb = 0;
  double touchdown = 0;
  double rollout_end = 0;
  double takeoff_time = 0;  // seconds
  double landing_time = 0;  // seconds
  // The parked headings less the deck's, by slot; empty where aircraft park
  // across the deck (heading + π/2).
  std::span<const double> park_turns{};
  // The across position of the take-off lane by slot parity; empty at an
  // airport, which takes off along `lane`.
  std::span<const double> catapults{};
};

// The world point of (along, across) in the frame of origin (x0, z0) and
// heading h: (x0 + a sin h − c cos h, z0 + a cos h + c sin h). The one
// transform of every deck position.
std::pair<double, double> frame_point(double x0, double z0, double heading, double along, double across);
// The same in the deck's own frame.
std::pair<double, double> deck_point(const Deck& deck, double along, double across);

// How many aircraft the entity with this id holds as an air base: an
// airport's seven parking places, a carrier's hangar, otherwise (another
// building, a node, an empty slot, an id past the end) none. Whether the
// base is alive, built or whose it is does not enter.
double base_capacity(const entities::Entities& ents, std::uint32_t id);
// Whether the id names a base that can hold aircraft now: a living carrier,
// or a living airport that is built.
bool base_entity(const entities::Entities& ents, std::uint32_t id);
// The deck of a carrier (angled when the carrier's `angled` is set) or of an
// airport. An id that is neither a unit nor a building is fatal
// ("deckOf: no base 7").
Deck deck_of(const game::Game& game, std::uint32_t base);
// The point an aircraft lines up on before it lands: `approach` before the
// touchdown reference, on the landing lane.
std::pair<double, double> approach_fix(const Deck& deck);

// The aircraft whose home is the base (living, of the air domain), in unit
// order, and how many there are.
std::vector<std::uint32_t> hosted(const game::Game& game, std::uint32_t base);
std::size_t hosted_count(const game::Game& game, std::uint32_t base);
// Whether the base may take the aircraft: a base of its owner, a carrier
// only for carrier aircraft, an airport not while it is being assimilated,
// and room for it unless it is its home already.
bool accepts(const game::Game& game, std::uint32_t aircraft, std::uint32_t base);
// The lowest parking slot of the base that no hosted aircraft holds (that
// of `aircraft` not counted when `skip_self`), or −1 when all are taken or
// the entity is no base.
double free_slot(const game::Game& game, std::uint32_t base, bool skip_self, std::uint32_t aircraft);
// Makes the base the aircraft's home with a free slot (its own slot when it
// is home already): the slot, or none when the base is full.
std::optional<double> assign_home(game::Game& game, std::uint32_t aircraft, std::uint32_t base);
// The nearest base that accepts the aircraft: airports before carriers,
// each in list order, and only a strictly nearer one replaces the best.
std::optional<std::uint32_t> nearest_base(const game::Game& game, std::uint32_t aircraft);
// How many more aircraft the base can take, counting those in its
// production queue (a carrier's production list, an airport's queue).
double hangar_room(const game::Game& game, std::uint32_t base);

// Parks a new aircraft of the type at the base's lowest free slot, fuelled:
// its id, or none when the base is full or owned by nobody.
std::optional<std::uint32_t> spawn_aircraft(game::Game& game, std::uint32_t base, std::string_view unit_type);
// Makes the base (an own airport, or an own carrier) the home of an
// aircraft in flight and sends it there: whether it did. Refused for its
// own base, a base that does not accept it, and an aircraft not in flight.
bool rebase_aircraft(game::Game& game, std::uint32_t aircraft, std::uint32_t base);
// Clears the aircraft's orders and sends it back to its base; one on the
// ground stays there, idle.
void recall_aircraft(game::Game& game, std::uint32_t aircraft);
// A lost airport or carrier: its aircraft on the ground are destroyed with
// it, those in flight fly on without a home.
void air_base_lost(game::Game& game, std::uint32_t base);

// Where an aircraft on the slot stands and which way it faces. A slot that
// is not a whole number from 0 to 6 is fatal.
std::pair<double, double> slot_point(const Deck& deck, double slot);
double park_facing(const Deck& deck, double slot);

// How an aircraft turns, by its unit line: the turn factor that sizes its
// orbits and fuel reserve, and the largest heading change in one tick.
struct AirClass {
  double turn = 1.8;
  double max_turn = 0.18;
};
AirClass air_class(const types::UnitDef& def);

// Whether `other` is an enemy the aircraft would go up against: a living
// unit outside any other, of a player at war with the aircraft's owner, one
// the aircraft may attack (an aircraft only while in flight) and that its
// owner sees.
bool air_threat(const game::Game& game, const entities::Unit& aircraft, const entities::Unit& other);

// The whole tick of an aircraft: takeoff, flight, attack and landing.
void update_aircraft(game::Game& game, std::uint32_t unit);

// ---------------------------------------------------------------- on the ground (air_ground.cpp)
// Each requires `base` to be a valid base of the aircraft's owner.

// A tick on the slot: refuel, repair, take up an interrupted attack,
// scramble against threats near the owner's airports and cities, and take
// off for a move or attack once fuelled and repaired, one aircraft per base
// every 8 ticks.
void update_parked(game::Game& game, std::uint32_t unit, std::uint32_t base, double max_hp, double max_fuel);
// A tick of the taxi, roll and climb-out along the deck.
void update_takeoff(game::Game& game, std::uint32_t unit, std::uint32_t base, double speed);
// A tick of the touchdown, rollout and taxi to the slot; parks the aircraft
// (and runs its parked tick) when done.
void update_landing(game::Game& game, std::uint32_t unit, std::uint32_t base, double max_hp, double max_fuel);

// ---------------------------------------------------------------- in the air (air_flight.cpp)

// The airborne tick: fuel, the base to go home to, running dry, turning home
// for fuel, wing following, patrol, attack and the approach.
void update_flight(game::Game& game, std::uint32_t unit, const player::UnitStats& stats, bool has_base,
                   std::uint32_t base);
// Turns and moves the aircraft one tick toward (x, z), easing its airspeed
// toward `speed`: the new position.
std::pair<double, double> steer(game::Game& game, std::uint32_t unit, double x, double z, double speed);
// One tick of an attack run on the entity.
void engage(game::Game& game, std::uint32_t unit, const player::UnitStats& stats, std::uint32_t target);
// A warning to the aircraft's owner, pointing at it.
void alert(game::Game& game, std::uint32_t unit, std::string_view text);
// Heads the aircraft home, keeping an attack order to take up after landing.
void start_return(entities::Unit& unit);

// What wing forming reuses from one run to the next, so that a steady run
// allocates nothing: the group of each key in order of first appearance
// (kept on a vector so that clearing keeps its room), the members of each
// group, one group's members by speed, and the key being built.
struct WingScratch {
  using Pair = std::pair<std::string, std::uint32_t>;
  tsl::ordered_map<std::string, std::uint32_t, data::util::FxHash<std::string>, data::util::TransparentEq,
                   std::allocator<Pair>, std::vector<Pair>>
      groups;
  std::vector<std::vector<std::uint32_t>> members{};
  std::vector<std::pair<double, std::uint32_t>> by_speed{};
  std::string key{};
};
// Regroups the aircraft in flight into wings of up to seven per owner and
// task, each led by its slowest member.
void assign_wings(game::Game& game);

// A bomber's attack on `target`: a stick of four bombs laid across it along
// the bomber's heading, each doing a quarter of `damage` (after armour;
// `raw` before it).
void drop_stick(game::Game& game, std::uint32_t bomber, std::uint32_t target, double damage, double raw);
// Turns the bomb drops that are due into falling bombs (hits to come);
// drops of a bomber that has died vanish.
void release_bombs(game::Game& game);

}  // namespace core::sim::air
