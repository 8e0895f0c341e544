#pragma once
// Water crossings by raft: a land unit walks to the shore, becomes a boat,
// sails, steps ashore on a free tile and becomes its land type again.
//
// The crossing points come from one tile search (best_crossing) from the
// target toward the unit over one side (water to embark, land to land), which
// stops at the first tiles of the other side. The units of one command share
// a memo of results, keyed by component pair and 3 x 3-tile block, so that a
// group searches once per block. raft_search.cpp holds the search and the
// planning queries; raft.cpp the per-tick journey, the change of form and
// the offshore work places.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/entities.hpp"
#include "data/src/util/heap.hpp"

namespace core::sim::game {
struct Game;
}
namespace core::sim::player {
struct Player;
}

namespace core::sim::raft {

namespace entities = core::sim::entities;
namespace types = ::data::data::types;

// ---------------------------------------------------------------- the memo

// The memo key of a search from component `a` to component `b` by a unit at
// (x, z): "embark:4:2:3:41", the last two parts floor(x / 3) and floor(z / 3)
// as numbers are written, so that units of one command in the same 3 x 3
// tile block share one result. None without a memo.
std::optional<std::string> memo_key(const entities::SharedMemo& memo, std::string_view prefix, std::int32_t a,
                                    std::int32_t b, double x, double z);

// The stored result under `key` (a crossing, or none when the search found
// nothing), or nothing when the search has not run yet, or there is no memo
// or key.
std::optional<std::optional<entities::Crossing>> memo_get(const entities::SharedMemo& memo,
                                                          const std::optional<std::string>& key);

// Stores a search result under `key`; an existing key keeps its place. Does
// nothing without a memo or key.
void memo_set(const entities::SharedMemo& memo, const std::optional<std::string>& key,
              const std::optional<entities::Crossing>& value);

// ---------------------------------------------------------------- the search (raft_search.cpp)

// What a tile must be for a search: free land, free water, or anything on
// the map (compared by land component).
enum class TileKind : std::uint8_t { land = 0, water = 1, any = 2 };

// A tile of the stop kind met from a search tile.
struct Found {
  std::uint64_t stop = 0;  // the tile of the stop kind
  std::uint64_t from = 0;  // the search tile it was reached from
  double total = 0;        // path cost to it plus its distance to the unit
  double cost = 0;         // path cost of the search tile
  std::uint64_t dir = 0;   // neighbour direction index, 0..7
};

// One thread's search arrays, made once per map size: a generation stamp
// per tile replaces clearing the costs between searches.
struct Scratch {
  std::vector<double> cost{};
  std::vector<std::uint32_t> stamp{};
  ::data::util::heap::MinHeap heap{};
  std::uint32_t generation = 1;
  std::vector<Found> found{};  // candidates of the current search
  std::vector<Found> ties{};   // candidates of the best total, folded
};

// The generation at which the stamps are zeroed and counting starts over.
inline constexpr std::uint32_t GENERATION_RESTART = 4294967280u;

// The calling thread's scratch; absent until its first search.
extern thread_local std::optional<Scratch> SCRATCH;

// A search over tiles of kind `search` in component `search_comp`, from
// `start` (a tile index) toward the unit at (x, z), stopping at tiles of
// kind `stop` in component `stop_comp`.
struct CrossingSearch {
  TileKind stop = TileKind::land;
  std::int32_t stop_comp = 0;
  TileKind search = TileKind::water;
  std::int32_t search_comp = 0;
  double x = 0;
  double z = 0;
  std::uint64_t start = 0;
};

// The tiles where the unit passes over: (stop tile, search tile) of the
// cheapest way to reach the unit, or none. A start off the map is fatal.
// Where equal totals are reached from different search tiles, the answer of
// best_crossing_exact is returned, so that the result never depends on the
// order the open list happens to hold.
std::optional<std::pair<std::uint64_t, std::uint64_t>> best_crossing(game::Game& game,
                                                                     const CrossingSearch& s);
// The same by a plain cost-ordered search: its first cheapest candidate.
std::optional<std::pair<std::uint64_t, std::uint64_t>> best_crossing_exact(game::Game& game,
                                                                           const CrossingSearch& s);
// How many searches (fast and exact) this thread has run; for tests.
std::uint64_t searches_run();

// ---------------------------------------------------------------- planning (raft_search.cpp)

// Where the unit should take to the water to reach the free water tile under
// (x, z): the unit's own position beside that sea, or the best crossing
// (memoised when a memo is given).
std::optional<entities::Crossing> embark_point(game::Game& game, std::uint32_t unit,
                                               const entities::SharedMemo& memo, double x, double z);
// The same for a reader of a world it may not change (a computer player):
// the labels must be fresh already.
std::optional<entities::Crossing> embark_point(const game::Game& game, std::uint32_t unit,
                                               const entities::SharedMemo& memo, double x, double z);
// Where the boat should land to reach (x, z), the land searched within
// `radius` of the point.
std::optional<entities::Crossing> landing_point(game::Game& game, std::uint32_t unit,
                                                const entities::SharedMemo& memo, double x, double z,
                                                double radius);
// landing_point for an entity target: ships and aircraft are reached within
// 12, anything else within 4. None for an empty slot.
std::optional<entities::Crossing> landing_for(game::Game& game, std::uint32_t unit, std::uint32_t entity,
                                              const entities::SharedMemo& memo);
// The embark point beside the water tile of sea `sea` nearest the unit.
std::optional<entities::Crossing> nearest_embark(game::Game& game, std::uint32_t unit, std::int32_t sea,
                                                 double radius);
// Whether a group led by the unit, walking at `speed`, should sail toward
// (x, z) rather than walk, and the water point to sail to.
std::optional<std::pair<double, double>> ferry_point(game::Game& game, std::uint32_t unit, double x, double z,
                                                     double speed);
// Whether the player knows how to cross water by raft ("rafts").
bool has_rafts(const core::sim::player::Player& player);
// Whether units of this definition may cross water for the player: scouts
// always, other land types with "rafts" researched and a finished dock.
bool can_ferry(const game::Game& game, std::int32_t player, const types::UnitDef& def);
// Whether the unit will be a boat once its current and queued orders are
// done.
bool afloat_after(const game::Game& game, std::uint32_t unit);
// The sea component at or near a point (0 for none).
std::int32_t sea_comp_at(game::Game& game, double x, double z);

// ---------------------------------------------------------------- the journey (raft.cpp)

// The fields of a Move order that an embarkation acts on, copied at the start
// of the tick.
struct MoveCopy {
  double x = 0;
  double z = 0;
  std::optional<entities::Crossing> cross{};
  entities::SharedMemo memo{};
  std::uint32_t oid = 0;
  bool explore = false;
};

// Moves a unit whose walk needs a water crossing (embarking, afloat or
// landing) for this tick; whether it did, so that its own walk is skipped.
bool cross_water(game::Game& game, std::uint32_t unit);
// The walk to the embark point and the change into a boat there.
void take_to_water(game::Game& game, std::uint32_t unit, const MoveCopy& move);
// Counts one failed attempt of the Move order `oid`; the fourth gives up.
void retry(game::Game& game, std::uint32_t unit, std::uint32_t oid, bool explore);
// The free land tile a boat near (lx, lz) steps onto, or none.
std::optional<std::uint64_t> landing_tile(game::Game& game, std::uint32_t unit, double lx, double lz);
// Turns a land unit into its boat at (x, z).
void to_raft(game::Game& game, std::uint32_t unit, double x, double z);
// The change of form: new type, carried line, place, the health fraction
// kept, the walk forgotten.
void become_(game::Game& game, std::uint32_t unit, std::string_view type, std::optional<std::string> raft_of,
             double x, double z);
// The land type the unit has, or would have on landing: its owner's current
// variant of the line it carries.
std::string_view rider_type(const game::Game& game, std::uint32_t unit);
// The definition a boat is judged by: the land type it carries.
const types::UnitDef& land_def_of(const game::Game& game, std::uint32_t unit);
// Whether a boat given a context order on the target must land first.
bool goes_ashore(const game::Game& game, std::uint32_t unit, std::uint32_t target);
// The refusal every crossing gives: "Can't reach there.".
void cant_reach(game::Game& game, std::int32_t player);

// ---------------------------------------------------------------- offshore (raft.cpp)

// A worker arriving at an offshore work place goes inside, a boat as its land
// type.
void board_platform(game::Game& game, std::uint32_t unit, std::uint32_t building);
// Puts a unit that leaves an offshore building onto the water beside it, a
// land unit as a boat.
void leave_platform(game::Game& game, std::uint32_t unit, std::uint32_t building);
// Sends an exploring unit toward (x, z), across water when needed; whether
// an order was given.
bool explore_toward(game::Game& game, std::uint32_t unit, double x, double z);

}  // namespace core::sim::raft
