#pragma once
// The expedition planner of a computer player: it finds the land masses the
// player has not seen that a boat can reach from its home water, sends one
// scout at a time across by raft, puts it ashore to explore on its own,
// gives up a mission that goes wrong and leaves its target alone for a
// while. Its record is saved with the match.
//
// expedition.cpp holds the record and its saved form, expedition_targets.cpp
// the land masses, the target search and the dock question, and
// expedition_step.cpp the planner's step. The planner acts on the world only
// by queuing commands through its host, the computer player it serves.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/src/sim/commands_fwd.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/types_base.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/lent_list.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::ai::expedition {

namespace rec = ::data::util::record;
using Game = ::core::sim::game::Game;

// ---------------------------------------------------------------- records

// A map point in tile units (tile (i, j) has its centre at (i + 0.5, j + 0.5)).
struct Spot {
  double x = 0;
  double z = 0;
  friend bool operator==(const Spot&, const Spot&) = default;
};
constexpr auto record_of(const Spot*) {
  return rec::fields("Spot", rec::field("x", &Spot::x), rec::field("z", &Spot::z));
}

// A land mass that a boat can reach, as ranked when it was found.
struct ExpeditionTarget {
  std::int32_t mass = 0;
  double unexplored = 0;  // estimated unexplored area, tiles, uncapped
  Spot water{};           // centre of the water tile the shore was reached from
  Spot shore{};           // centre of the first land tile reached
  double distance = 0;    // water steps of the route
  double score = 0;
  friend bool operator==(const ExpeditionTarget&, const ExpeditionTarget&) = default;
};
constexpr auto record_of(const ExpeditionTarget*) {
  return rec::fields(
      "ExpeditionTarget", rec::field("mass", &ExpeditionTarget::mass),
      rec::field("unexplored", &ExpeditionTarget::unexplored), rec::field("water", &ExpeditionTarget::water),
      rec::field("shore", &ExpeditionTarget::shore), rec::field("distance", &ExpeditionTarget::distance),
      rec::field("score", &ExpeditionTarget::score));
}

// Where a mission stands: sailing to the water spot, then going ashore. No
// mission is made `Idle`; a saved one reads and is followed as `Land`.
enum class ExpeditionPhase : std::uint8_t { Idle, Sail, Land };
constexpr auto enum_of(const ExpeditionPhase*) {
  return rec::names("ExpeditionPhase", {"Idle", "Sail", "Land"});
}

struct Mission {
  std::uint32_t id = 0;  // the scout
  ExpeditionTarget target{};
  ExpeditionPhase phase = ExpeditionPhase::Sail;
  std::int32_t from = 0;  // the land mass the scout set out from
  double since = 0;       // tick the phase began
  double limit = 0;       // ticks the phase may last
  friend bool operator==(const Mission&, const Mission&) = default;
};
constexpr auto record_of(const Mission*) {
  return rec::fields("Mission", rec::field("id", &Mission::id), rec::field("target", &Mission::target),
                     rec::field("phase", &Mission::phase), rec::field("from", &Mission::from),
                     rec::field("since", &Mission::since), rec::field("limit", &Mission::limit));
}

// The last fresh answer of the dock question.
struct Prospect {
  double at = 0;
  bool any = false;
  friend bool operator==(const Prospect&, const Prospect&) = default;
};
constexpr auto record_of(const Prospect*) {
  return rec::fields("Prospect", rec::field("at", &Prospect::at), rec::field("any", &Prospect::any));
}

// The land masses of the player's built cities, worked out at tick `at`.
struct Ours {
  double at = 0;
  ::data::util::OrderedSet<std::int32_t> masses;
  friend bool operator==(const Ours&, const Ours&) = default;
};
constexpr auto record_of(const Ours*) {
  return rec::fields("Ours", rec::field("at", &Ours::at), rec::field("masses", &Ours::masses));
}

// The planner's history in numbers; ticks are -1 until the first.
struct ExpeditionStats {
  double launched = 0;
  double landed = 0;
  double lost = 0;
  double failed = 0;
  double first_launch = -1;
  double first_landing = -1;
  std::vector<double> launches{};  // tick of every launch, in order
  friend bool operator==(const ExpeditionStats&, const ExpeditionStats&) = default;
};
constexpr auto record_of(const ExpeditionStats*) {
  return rec::fields("ExpeditionStats", rec::field("launched", &ExpeditionStats::launched),
                     rec::field("landed", &ExpeditionStats::landed),
                     rec::field("lost", &ExpeditionStats::lost),
                     rec::field("failed", &ExpeditionStats::failed),
                     rec::field("first_launch", &ExpeditionStats::first_launch),
                     rec::field("first_landing", &ExpeditionStats::first_landing),
                     rec::field("launches", &ExpeditionStats::launches));
}

// The tuning of a level, never saved: seconds before the first mission,
// seconds between missions, and the base number of launches allowed.
struct ExpeditionParams {
  double start_after = 0;
  double cooldown = 120;
  double launch_allowance = 3;
  friend bool operator==(const ExpeditionParams&, const ExpeditionParams&) = default;
};

// The level's column: easy 600/240/2, moderate 0/120/3, hard 0/90/3, expert
// 0/60/3.
ExpeditionParams params_of(sim::player::AiLevel level);

// ---------------------------------------------------------------- the host

class ExpeditionHost {
 public:
  virtual ~ExpeditionHost() = default;
  // Queues the command for the player's slot.
  virtual void issue(sim::commands::Command command) = 0;
  // All of the player's units.
  virtual ::data::util::LentList<std::uint32_t> units(const Game& game) = 0;
  // The player's buildings of the type.
  virtual ::data::util::LentList<std::uint32_t> buildings(const Game& game, std::string_view type) = 0;
  // The player's capital city.
  virtual std::optional<std::uint32_t> capital(const Game& game) = 0;
  // Where the player would place a dock.
  virtual std::optional<Spot> dock_site(const Game& game) = 0;
  // Whether the player can pay the cost and keep a small reserve.
  virtual bool afford(const Game& game, const ::data::data::types::Cost& cost) = 0;
  // True until the player's opening scout has been sent.
  virtual bool touring(const Game& game) = 0;
};

// ---------------------------------------------------------------- the planner

struct Expeditions {
  // saved, in saved order
  ExpeditionStats stats{};
  std::optional<Mission> mission{};
  double next_at = 0;  // no mission begins before this tick
  std::optional<Prospect> prospect{};
  ::data::util::OrderedMap<std::int32_t, double> avoid;       // land mass -> left out until this tick
  ::data::util::OrderedMap<std::uint32_t, double> exploring;  // scout put ashore -> tick of landing
  double watch_at = 0;                                        // next look at `exploring`
  std::optional<Ours> ours{};
  std::int32_t index = 0;  // the player slot
  // the level's tuning, never saved (a read record has the moderate column)
  double start_after = 0;
  double cooldown = 120;
  double launch_allowance = 3;

  Expeditions() = default;
  // A new planner of the slot, tuned for the level.
  Expeditions(std::int32_t slot, sim::player::AiLevel level);

  void set_params(const ExpeditionParams& p);
  ExpeditionParams params() const;

  friend bool operator==(const Expeditions&, const Expeditions&) = default;

  // ---- targets and the dock question (expedition_targets.cpp)

  // The water tile expeditions start from: near the first built dock (else
  // the first dock, else the dock site), in the sea beside it; -1 for none.
  std::int64_t home_water(const Game& game, ExpeditionHost& host) const;
  // The land masses to leave out: the home mass (0 without a capital),
  // those avoided until a later tick (expired entries are dropped), and
  // those a scout of the player explores that are nearly known.
  ::data::util::OrderedSet<std::int32_t> skip(const Game& game, ExpeditionHost& host);
  // Whether a land mass worth an expedition can be reached, so that a dock
  // is worth having; a fresh answer is kept in `prospect` for a while.
  bool wants_dock(const Game& game, ExpeditionHost& host);
  // Whether an expedition may begin soon, so that its dock cannot wait: a
  // level without a start delay, or a player past the first age
  // (expedition.cpp).
  bool urgent(const Game& game) const;

  // ---- the step (expedition_step.cpp)

  // Once per economy turn: look after landed scouts, then follow the
  // mission under way or begin one.
  void tick(const Game& game, ExpeditionHost& host);
  // Whether a land unit stands on a land mass where the player has no built
  // city.
  bool stranded(const Game& game, ExpeditionHost& host, std::uint32_t unit);
  // Gives up the mission while its scout lives; nothing without a mission.
  void end(const Game& game, ExpeditionHost& host);
  // The scout a mission would take: idle, not exploring, nothing queued;
  // the nearest to the capital (the first without one).
  std::optional<std::uint32_t> free_scout(const Game& game, ExpeditionHost& host) const;

  // The steps of `tick`, in its order.
  void watch(const Game& game, ExpeditionHost& host);
  void follow(const Game& game, ExpeditionHost& host);
  void begin(const Game& game, ExpeditionHost& host);
  // Queues "rafts" at the first built dock with room, when allowed and
  // affordable.
  void research(const Game& game, ExpeditionHost& host);
  // Queues a scout at the first city with room, unless one is queued or the
  // player has enough of them.
  void train(const Game& game, ExpeditionHost& host);
  // The water tile a scout starts from: near it when it is already abroad,
  // else the home water (-1 for none).
  std::int64_t origin(const Game& game, ExpeditionHost& host, std::uint32_t scout) const;
  // Sends the scout toward the best of the first three targets it can
  // embark for; whether a mission began.
  bool launch(const Game& game, ExpeditionHost& host, std::uint32_t scout, std::int64_t start);
  // The second half of `launch`: the mission to the first of the first
  // three of the ranked targets that the scout, setting out from land mass
  // `from`, can embark for.
  bool launch_to(const Game& game, ExpeditionHost& host, std::uint32_t scout, std::int32_t from,
                 std::span<const ExpeditionTarget> targets);

 private:
  // The failed (scout alive) or lost ending.
  void end_mission(const Game& game, ExpeditionHost& host, bool lost);
};

constexpr auto record_of(const Expeditions*) {
  return rec::fields(
      "Expeditions", rec::field("stats", &Expeditions::stats), rec::field("mission", &Expeditions::mission),
      rec::field("next_at", &Expeditions::next_at), rec::field("prospect", &Expeditions::prospect),
      rec::field("avoid", &Expeditions::avoid), rec::field("exploring", &Expeditions::exploring),
      rec::field("watch_at", &Expeditions::watch_at), rec::field("ours", &Expeditions::ours),
      rec::field("index", &Expeditions::index));
}

// ---------------------------------------------------------------- land masses and targets

// One land mass as sampled: its sample tiles, in scan order.
struct Mass {
  std::vector<std::size_t> tiles{};
};
// Land-mass id -> sampled mass, in the order of each mass's first sample.
using MassTable = ::data::util::OrderedMap<std::int32_t, Mass>;

// The land masses of the map, sampled every third tile from (1, 1); tiles
// of terrain code 7 are not sampled and masses of fewer than 300 sampled
// tiles' worth are left out. The grid's labels must be fresh (a turn
// refreshes them first); stale ones are fatal.
MassTable land_masses(const Game& game);
// The unexplored area of the mass for the player: 9 per sample tile that
// the player's team has never seen. A player without a fog grid is fatal.
double unexplored_of(const Game& game, std::int32_t player, const Mass& mass);
// The land mass of the player's capital; 0 without a capital.
std::int32_t home_mass(const Game& game, ExpeditionHost& host);
// Whether the unit, or the land unit a raft carries, belongs to the scout
// line: training "scout" fields the line's current variant, so an upgraded
// scout counts as one. An id that names no unit is fatal.
bool scout_line(const Game& game, std::uint32_t unit);

// The unexplored land masses a boat can reach from the water tile `start`,
// best first: masses not in `exclude` with at least 200 unexplored, found
// by a breadth-first search over water of at most 700 steps that stops
// after `limit` masses. Empty when `start` is off the map or no free water.
std::vector<ExpeditionTarget> expedition_targets(const Game& game, std::int32_t player, std::int64_t start,
                                                 const ::data::util::OrderedSet<std::int32_t>& exclude,
                                                 double limit = std::numeric_limits<double>::infinity());

// A mass the water search looks for, and what it found of one.
struct Candidate {
  std::int32_t mass = 0;
  double unexplored = 0;
};
struct Reached {
  std::int32_t mass = 0;
  std::size_t water = 0;  // the water tile the shore was reached from
  std::size_t shore = 0;  // the first free land tile of the mass reached
  double distance = 0;    // water steps from the start
};

// The water search of expedition_targets: from the free water tile `start`
// (on the map), layer by layer, each tile's neighbours west, east, north,
// south; a candidate mass is reached at a land tile that a unit can stand on
// outside a pocket. Stops at `want` masses or past 700 layers. Fills
// `reached` in the order found; allocates nothing once this thread's
// buffers fit the map and `reached` has room.
void reach_masses(const Game& game, std::size_t start, std::span<const Candidate> candidates, double want,
                  std::vector<Reached>& reached);

// This thread's buffers of the water search: a stamp per tile (visited
// when equal to `generation`) and the queue of tiles.
struct Scratch {
  std::vector<std::uint32_t> stamp{};
  std::vector<std::int32_t> queue{};
  std::uint32_t generation = 0;
};
extern thread_local Scratch SCRATCH;

}  // namespace core::ai::expedition

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form, expanded once in expedition.cpp.
template <>
struct data::util::record::Codec<core::ai::expedition::Expeditions> {
  static void write(msgpack::Writer& w, const core::ai::expedition::Expeditions& v);
  static void read(msgpack::Reader& r, core::ai::expedition::Expeditions& v);
};
