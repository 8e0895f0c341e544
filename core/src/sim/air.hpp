#pragma once
// Air warfare: the bases that hold aircraft (airports and carriers) with
// their deck geometry, the wings aircraft fly in, and the bomb sticks of
// bombers. Bases and slots are in air_bases.cpp, wings in air_wings.cpp,
// bombs in air_bombs.cpp.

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
#include "data/src/util/collections.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::air {

namespace entities = core::sim::entities;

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

// The whole tick of an aircraft: takeoff, flight, attack and landing.
void update_aircraft(game::Game& game, std::uint32_t unit);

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
