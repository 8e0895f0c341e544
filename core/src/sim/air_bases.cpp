// Air bases: what counts as a base, the deck geometry that places its
// slots, which aircraft a base takes, new aircraft on their slots, and
// aircraft recalled, sent to another base or left without one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/air_layout.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::sim::air {

namespace {

namespace js = data::util::js;
namespace ok = entities::order_kind;
using data::data::types::Domain;
using data::util::math::PI;

// The deck shapes, each at the origin with heading 0; `deck_of` puts one
// where its base stands. The slot values are the exact doubles the parked
// positions were laid out with (0.40800000000000003, not 0.408).
constexpr double CARRIER_ACROSS = 0.40800000000000003;
// The parked heading less the deck's for each slot of the angled deck: the first six slots turn by
// -0.6, the last by 0.6. It is read only where `angled` is set (by `carrier_layout` and
// `park_facing`).
constexpr std::array<double, DECK_SLOTS> ANGLED_PARK_TURNS = {-0.6, -0.6, -0.6, -0.6, -0.6, -0.6, 0.6};
// Indexed by slot parity, per `Deck::catapults`: even and odd slots take off on lanes either side
// of the centre line.
constexpr std::array<double, 2> CARRIER_CATAPULTS = {-0.18, 0.18};
constexpr std::array<double, 2> ANGLED_CATAPULTS = {-0.09, -0.348};

// The straight carrier deck has four slots spaced 0.72 apart on one side and three staggered
// between them on the other. `park_turns` stays empty, so every slot parks at `PARK_TURN`.
constexpr Deck CARRIER_DECK{
    .angled = false,
    .slots = {{{-1.08, -CARRIER_ACROSS},
               {-0.36, -CARRIER_ACROSS},
               {0.36, -CARRIER_ACROSS},
               {1.08, -CARRIER_ACROSS},
               {-0.72, CARRIER_ACROSS},
               {0, CARRIER_ACROSS},
               {0.72, CARRIER_ACROSS}}},
    .lane = 0,
    .ref_along = 0.6,
    .roll_end = 2.28,
    .approach = 8,
    .climb = 4,
    .touchdown = -1.56,
    .rollout_end = 0.48,
    .takeoff_time = 3.2,
    .landing_time = 6.5,
    .catapults = CARRIER_CATAPULTS,
};

// The only deck with `angled` set. The shift fields place its landing line, and `park_turns`
// replaces `PARK_TURN` slot by slot.
constexpr Deck ANGLED_CARRIER_DECK{
    .angled = true,
    .shift_along = -1.5,
    .shift_across = -0.576,
    .shift_turn = 0.17,
    .slots = {{{1.7999999999999998, 0.372},
               {1.32, 0.372},
               {0.84, 0.372},
               {0.36, 0.372},
               {-1.5, 0.3},
               {-1.9799999999999998, 0.3},
               {0.06, -1.05}}},
    .lane = 0,
    .ref_along = 0.6,
    .roll_end = 2.28,
    .approach = 8,
    .climb = 4,
    .touchdown = -1.56,
    .rollout_end = 0.48,
    .takeoff_time = 3.2,
    .landing_time = 6.5,
    .park_turns = ANGLED_PARK_TURNS,
    .catapults = ANGLED_CATAPULTS,
};

// The airport leaves `catapults` empty, so every aircraft takes off along `lane` 1.55. Its
// approach, climb and times are all longer than a carrier's.
constexpr Deck AIRPORT_DECK{
    .angled = false,
    .slots =
        {{{-1.8, -0.15}, {-0.6, -0.15}, {0.6, -0.15}, {1.8, -0.15}, {-1.2, -1.5}, {0, -1.5}, {1.2, -1.5}}},
    .lane = 1.55,
    .ref_along = -2.4,
    .roll_end = 2.5,
    .approach = 13,
    .climb = 6.5,
    .touchdown = -2,
    .rollout_end = 1.4,
    .takeoff_time = 5,
    .landing_time = 8,
};

// An airport's runway runs along +x.
constexpr double AIRPORT_HEADING = PI / 2;
// Aircraft park across the deck, unless the deck says otherwise.
constexpr double PARK_TURN = PI / 2;

// A unit counts as a carrier only when its def gives a non-zero hangar; a missing hangar is false
// too.
bool carrier_def(const entities::Unit& u) {
  const std::optional<double> hangar = entities::def_of(u).hangar;
  return hangar && *hangar != 0;
}

// How many slots of the deck the base may fill: its capacity, but never
// more than the deck's seven places; 0 for an entity that is no base.
double slot_capacity(const entities::Entities& ents, std::uint32_t base) {
  const double c = base_capacity(ents, base);
  // The negated test also turns a NaN capacity into 0.
  if (!(c > 0)) return 0;
  // For example, hangar 4 gives 4, and hangar 10 is cut to 7.
  return c < static_cast<double>(DECK_SLOTS) ? c : static_cast<double>(DECK_SLOTS);
}

// Calls `f` with each living aircraft whose home is the base, in unit order.
template <class F>
void each_hosted(const game::Game& g, std::uint32_t base, F&& f) {
  // Neither the base's life nor its owner is checked here, only each aircraft's own.
  for (const std::uint32_t id : g.units) {
    const entities::Unit& u = g.u(id);
    if (u.alive && u.home_id == base && entities::def_of(u).domain == Domain::air) f(u);
  }
}

// -1 when the id is neither a unit nor a building.
std::int32_t base_owner(const game::Game& g, std::uint32_t base) {
  if (const auto* u = g.ents.find_unit(base)) return u->owner;
  if (const auto* b = g.ents.find_building(base)) return b->owner;
  return -1;
}

// The aircraft production items waiting in a list.
double queued_aircraft(const std::vector<entities::QueueItem>& items) {
  double n = 0;
  for (const auto& item : items) {
    // Only unit items of the air domain count; any other queue item kind is passed over.
    const auto* unit = std::get_if<entities::queue_item::Unit>(&item);
    if (unit != nullptr && core::defs::unit_def(unit->unit).domain == Domain::air) n += 1;
  }
  return n;
}

}  // namespace

// `carrier_layout` copies one spot per deck slot, so the two counts must match.
static_assert(CARRIER_SPOTS == DECK_SLOTS);

// `modern` picks the angled deck. On the straight deck every spot gets the same turn, π/2.
std::array<DeckSpot, CARRIER_SPOTS> carrier_layout(bool modern) {
  const Deck& deck = modern ? ANGLED_CARRIER_DECK : CARRIER_DECK;
  std::array<DeckSpot, CARRIER_SPOTS> out{};
  for (std::size_t i = 0; i < DECK_SLOTS; ++i) {
    const double turn = deck.angled ? deck.park_turns[i] : PARK_TURN;
    out[i] = DeckSpot{deck.slots[i].first, deck.slots[i].second, turn};
  }
  return out;
}

// At heading 0 this is (x0 − across, z0 + along). At an airport's π/2 it is about (x0 + along, z0
// + across), so the runway runs along +x.
std::pair<double, double> frame_point(double x0, double z0, double heading, double along, double across) {
  const double s = js::sin(heading);
  const double c = js::cos(heading);
  return {x0 + along * s - across * c, z0 + along * c + across * s};
}

std::pair<double, double> deck_point(const Deck& deck, double along, double across) {
  return frame_point(deck.x, deck.z, deck.heading, along, across);
}

double base_capacity(const entities::Entities& ents, std::uint32_t id) {
  // A carrier's hangar value is returned as is, even above 7; `slot_capacity` caps it.
  if (const auto* u = ents.find_unit(id)) return u->def && u->def->hangar ? *u->def->hangar : 0.0;
  if (const auto* b = ents.find_building(id)) return b->typ == "airport" ? 7.0 : 0.0;
  return 0;
}

bool base_entity(const entities::Entities& ents, std::uint32_t id) {
  // Id 0 is what `home_id` holds for an aircraft without a base, so it is never a base.
  if (id == 0) return false;
  if (const auto* u = ents.find_unit(id)) return u->alive && carrier_def(*u);
  if (const auto* b = ents.find_building(id)) return b->alive && b->built && b->typ == "airport";
  return false;
}

Deck deck_of(const game::Game& game, std::uint32_t base) {
  if (const auto* u = game.ents.find_unit(base)) {
    // Any unit id gets a carrier deck, chosen by its `angled` flag. It is placed at the unit's
    // position and turned to its facing.
    Deck deck = u->angled ? ANGLED_CARRIER_DECK : CARRIER_DECK;
    deck.x = u->x;
    deck.z = u->z;
    deck.heading = u->facing;
    return deck;
  }
  if (const auto* b = game.ents.find_building(base)) {
    Deck deck = AIRPORT_DECK;
    deck.x = b->x;
    deck.z = b->z;
    deck.heading = AIRPORT_HEADING;
    return deck;
  }
  // Fatal: there is no deck to fall back on.
  data::util::fatal("deckOf: no base " + std::to_string(base));
}

namespace {

std::size_t slot_index(double slot) {
  // Rejects NaN, negatives, 7 and above, and fractions: 3 gives index 3, while 2.5 or -1 is fatal.
  if (!(slot >= 0 && slot < static_cast<double>(DECK_SLOTS)) ||
      slot != static_cast<double>(static_cast<int>(slot))) {
    data::util::fatal("air: parking slot " + js::num_to_string(slot) + " is no deck slot");
  }
  return static_cast<std::size_t>(slot);
}

}  // namespace

std::pair<double, double> slot_point(const Deck& deck, double slot) {
  const auto [along, across] = data::util::at(deck.slots, slot_index(slot));
  return deck_point(deck, along, across);
}

double park_facing(const Deck& deck, double slot) {
  return deck.heading + (deck.angled ? data::util::at(deck.park_turns, slot_index(slot)) : PARK_TURN);
}

std::pair<double, double> approach_fix(const Deck& deck) {
  // On a carrier this is 0.6 − 8 = −7.4 along on the centre line. At an airport it is −2.4 − 13 =
  // −15.4 along, 1.55 across.
  return deck_point(deck, deck.ref_along - deck.approach, deck.lane);
}

std::vector<std::uint32_t> hosted(const game::Game& game, std::uint32_t base) {
  std::vector<std::uint32_t> out;
  each_hosted(game, base, [&](const entities::Unit& u) { out.push_back(u.id); });
  return out;
}

std::size_t hosted_count(const game::Game& game, std::uint32_t base) {
  std::size_t n = 0;
  each_hosted(game, base, [&](const entities::Unit&) { ++n; });
  return n;
}

bool accepts(const game::Game& game, std::uint32_t aircraft, std::uint32_t base) {
  if (!base_entity(game.ents, base)) return false;
  const entities::Unit& a = game.u(aircraft);
  if (base_owner(game, base) != a.owner) return false;
  // Only carrier aircraft may use a carrier base.
  if (game.ents.find_unit(base) != nullptr && !entities::def_of(a).carrier.value_or(false)) return false;
  if (const auto* b = game.ents.find_building(base); b != nullptr && b->assimilate > 0) return false;
  // Its own home takes the aircraft back without a room check, even when full.
  if (a.home_id == base) return true;
  return free_slot(game, base, true, aircraft) >= 0;
}

double free_slot(const game::Game& game, std::uint32_t base, bool skip_self, std::uint32_t aircraft) {
  const double capacity = slot_capacity(game.ents, base);
  if (!(capacity > 0)) return -1;
  std::array<bool, DECK_SLOTS> taken{};
  each_hosted(game, base, [&](const entities::Unit& u) {
    if (skip_self && u.id == aircraft) return;
    for (std::size_t s = 0; s < DECK_SLOTS; ++s) {
      // A slot of -1 or a fraction matches no index, so it marks nothing.
      if (u.slot == static_cast<double>(s)) taken[s] = true;
    }
  });
  // The capacity is at most the deck's seven places, so no slot past the
  // last one is handed out.
  for (std::size_t s = 0; s < DECK_SLOTS; ++s) {
    if (!taken[s]) return static_cast<double>(s);
    // The search stops at the capacity. With capacity 2 and slots 0 and 1 taken, s = 1 fails 2 > 2
    // and the result is -1. With capacity 3 it goes on to slot 2.
    if (!(capacity > static_cast<double>(s + 1))) break;
  }
  return -1;
}

std::optional<double> assign_home(game::Game& game, std::uint32_t aircraft, std::uint32_t base) {
  {
    const entities::Unit& a = game.u(aircraft);
    if (a.home_id == base && a.slot >= 0) return a.slot;
  }
  // Skipping itself keeps the aircraft's old slot here from counting against it.
  const double s = free_slot(game, base, true, aircraft);
  if (s < 0) return std::nullopt;
  entities::Unit& a = game.um(aircraft);
  a.home_id = base;
  a.slot = s;
  return s;
}

std::optional<std::uint32_t> nearest_base(const game::Game& game, std::uint32_t aircraft) {
  const entities::Unit& a = game.u(aircraft);
  std::optional<std::uint32_t> best;
  double best_dist = 0;
  const auto consider = [&](std::uint32_t id, double x, double z) {
    const double d = js::hypot(x - a.x, z - a.z);
    // Only a strictly smaller distance replaces the best. On a tie the earlier candidate stays,
    // and airports come first.
    if (!best || d < best_dist) {
      best = id;
      best_dist = d;
    }
  };
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.alive && b.built && b.typ == "airport" && accepts(game, aircraft, id)) consider(id, b.x, b.z);
  }
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);
    if (u.alive && carrier_def(u) && accepts(game, aircraft, id)) consider(id, u.x, u.z);
  }
  return best;
}

double hangar_room(const game::Game& game, std::uint32_t base) {
  double queued = 0;
  // A carrier counts its `prod` list, an airport its `queue`.
  if (const auto* u = game.ents.find_unit(base)) queued = queued_aircraft(u->prod);
  if (const auto* b = game.ents.find_building(base)) queued = queued_aircraft(b->queue);
  // The result can go negative. An airport with 5 aircraft hosted and 1 queued has 7 − 5 − 1 = 1
  // room; with 7 hosted and 1 queued it has −1.
  return slot_capacity(game.ents, base) - static_cast<double>(hosted_count(game, base)) - queued;
}

std::optional<std::uint32_t> spawn_aircraft(game::Game& game, std::uint32_t base,
                                            std::string_view unit_type) {
  // With `skip_self` false, the aircraft id 0 excludes nothing.
  const double s = free_slot(game, base, false, 0);
  if (s < 0) return std::nullopt;
  // A base that nobody holds (a rising's lost slot, a corrupt owner) has
  // nobody to field the aircraft for.
  const std::int32_t owner = base_owner(game, base);
  // The slot is checked before the owner, so a full base returns none even when its owner is
  // valid.
  if (!game::valid_slot(game, owner)) return std::nullopt;
  const Deck deck = deck_of(game, base);
  const auto [x, z] = slot_point(deck, s);
  const std::uint32_t id = game.spawn_unit(owner, unit_type, x, z);
  entities::Unit& u = game.um(id);
  u.home_id = base;
  u.slot = s;
  u.air_state = entities::AirState::parked;
  // The new aircraft starts with full fuel, taken from its owner's stats for the type.
  u.fuel = game::player_at(game, owner).unit_stats(unit_type).fuel;
  u.facing = park_facing(deck, s);
  u.air_speed = 0;
  return id;
}

bool rebase_aircraft(game::Game& game, std::uint32_t aircraft, std::uint32_t base) {
  if (!accepts(game, aircraft, base)) return false;
  {
    const entities::Unit& a = game.u(aircraft);
    // Refused for an aircraft already homed here, or for one parked, taking off or landing.
    if (a.home_id == base || a.air_state != entities::AirState::flight) return false;
  }
  // `accepts` has already found room, so this step normally succeeds.
  if (!assign_home(game, aircraft, base)) return false;
  entities::Unit& a = game.um(aircraft);
  // The queue and `resume` are cleared, so the return to the new base is the only order left.
  a.queue.clear();
  a.resume.reset();
  a.order = entities::Order(ok::Rtb{});
  return true;
}

void recall_aircraft(game::Game& game, std::uint32_t aircraft) {
  entities::Unit& a = game.um(aircraft);
  a.queue.clear();
  a.resume.reset();
  // An aircraft taking off or landing is also sent to its base with `Rtb`; only a parked one goes
  // idle.
  if (a.air_state == entities::AirState::parked) {
    a.order = entities::Order(ok::Idle{});
  } else {
    a.order = entities::Order(ok::Rtb{});
  }
}

void air_base_lost(game::Game& game, std::uint32_t base) {
  // The list first: destroying an aircraft changes the world being walked.
  for (const std::uint32_t id : hosted(game, base)) {
    entities::Unit* a = game.unit(id);
    // Skips an id the game no longer resolves to a unit.
    if (a == nullptr) continue;
    if (a->air_state == entities::AirState::flight) {
      a->home_id = 0;
      a->slot = -1;
    } else {
      // Any aircraft not in flight dies with the base: parked, taking off or landing.
      game.kill_unit(id, -1);
    }
  }
}

}  // namespace core::sim::air
