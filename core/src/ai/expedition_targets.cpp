// Land masses, the target search, the exclusion set, the home water and the
// dock question of the expedition planner.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/src/ai/expedition.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::expedition {

namespace ticks = ::core::sim::ticks;

namespace js = ::data::util::js;
namespace nav = ::core::sim::nav;
using nav::Domain;

// Per-thread buffers reused by each `reach_masses` call. A tile counts as visited only when its
// stamp equals the current generation, so the buffers need no clearing between searches, and
// threads never share them.
thread_local Scratch SCRATCH;

namespace {

// The sample grid of the land-mass table: every third tile from (1, 1), each
// standing for 9 tiles.
constexpr std::size_t EXP_SAMPLE_STEP = 3;
constexpr double EXP_TILES_PER_SAMPLE = 9;
// A mass is kept only when its samples times 9 reach this figure: 34 samples give 306 and are
// kept, 33 give 297 and are dropped.
constexpr double EXP_MIN_MASS_AREA = 300;
// Terrain code whose tiles are never sampled.
constexpr std::uint8_t EXP_UNSAMPLED_CODE = 7;
// At least 23 unseen samples are needed, since 23 × 9 = 207, while 22 give only 198.
constexpr double EXP_MIN_UNEXPLORED = 200;
// Unknown area beyond this scores the same as this amount.
constexpr double EXP_SCORE_CAP = 30000;
// The search gives up after this many breadth-first layers of sea.
constexpr double EXP_DEPTH_LIMIT = 700;
// A mass a scout explores stays open while this much of it is unknown.
constexpr double EXP_BUSY_MASS = 15000;
constexpr double EXP_HOME_RADIUS = 4;
constexpr double EXP_DOCK_SEA_RADIUS = 3;
// How far `nearest_passable` may look from the dock spot.
constexpr std::int32_t EXP_WATER_RADIUS = 6;
constexpr double EXP_CAP_CEILING = 6;
// The launch cap stays at `launch_allowance` for this many seconds, then grows by one per growth
// period, up to the ceiling.
constexpr double EXP_EARLY_SECONDS = 1500;
constexpr double EXP_CAP_GROWTH_SECONDS = 600;
// How long a remembered yes (`EXP_MEMO_YES`) or no (`EXP_MEMO_NO`) answer of `wants_dock` stands,
// counted in game ticks.
constexpr double EXP_MEMO_YES = 200;
constexpr double EXP_MEMO_NO = 600;

// Centre of tile i in a row-major grid of width w. For example, i = 25 and w = 10 give (5.5, 2.5).
double exp_centre_x(std::size_t i, std::size_t w) { return static_cast<double>(i % w) + 0.5; }
double exp_centre_z(std::size_t i, std::size_t w) { return static_cast<double>(i / w) + 0.5; }

// Linear scan that returns null when the mass is not a candidate.
const Candidate* exp_candidate(std::span<const Candidate> candidates, std::int32_t mass) {
  for (const Candidate& c : candidates) {
    if (c.mass == mass) return &c;
  }
  return nullptr;
}

bool exp_reached(const std::vector<Reached>& reached, std::int32_t mass) {
  for (const Reached& r : reached) {
    if (r.mass == mass) return true;
  }
  return false;
}

// Readies this thread's buffers for a search over `n` tiles: fresh ones when
// the map's size changed, else the next generation (stamps zeroed when it
// wraps).
std::uint32_t exp_next_generation(Scratch& s, std::size_t n) {
  // The queue gets n slots because a tile is stamped before it is queued, so no tile enters the
  // queue twice.
  if (s.stamp.size() != n) {
    s.stamp.assign(n, 0);
    s.queue.assign(n, 0);
    s.generation = 1;
    return s.generation;
  }
  ++s.generation;
  // Restarting at 1 with every stamp zeroed keeps an old stamp from matching a new generation.
  if (s.generation > nav::MAX_STAMP) {
    s.generation = 1;
    std::fill(s.stamp.begin(), s.stamp.end(), 0U);
  }
  return s.generation;
}

}  // namespace

MassTable land_masses(const Game& game) {
  const nav::NavGrid& grid = game.nav;
  // `base_comp` is only meaningful while the labels are fresh.
  grid.expect_fresh_labels();
  MassTable table;
  for (std::size_t z = 1; z < grid.h; z += EXP_SAMPLE_STEP) {
    for (std::size_t x = 1; x < grid.w; x += EXP_SAMPLE_STEP) {
      const std::size_t i = z * grid.w + x;
      const std::int32_t c = ::data::util::at(grid.base_comp, i);
      // Component 0 belongs to no land mass.
      if (c == 0 || ::data::util::at(game.map.tiles, i) == EXP_UNSAMPLED_CODE) continue;
      table[c].tiles.push_back(i);
    }
  }
  MassTable kept;
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (static_cast<double>(it->second.tiles.size()) * EXP_TILES_PER_SAMPLE >= EXP_MIN_MASS_AREA)
      kept.emplace(it->first, std::move(it.value()));
  }
  return kept;
}

// Estimates the unknown area of a mass: each unseen sample counts as 9 tiles.
double unexplored_of(const Game& game, std::int32_t player, const Mass& mass) {
  const sim::vision::VisionGrid& seen = game.player_vision(player);
  double unseen = 0;
  for (const std::size_t t : mass.tiles) {
    if (::data::util::at(seen.data, t) == 0) unseen += 1;
  }
  return unseen * EXP_TILES_PER_SAMPLE;
}

std::int32_t home_mass(const Game& game, ExpeditionHost& host) {
  const std::optional<std::uint32_t> capital = host.capital(game);
  // With no capital there is no home mass, so 0 is returned, and `skip` excludes 0.
  if (!capital) return 0;
  const sim::entities::Building& city = game.b(*capital);
  const double x = city.x, z = city.z;
  return static_cast<std::int32_t>(game.mass_near(x, z, EXP_HOME_RADIUS));
}

// Breadth-first search over sea tiles from `start`. When a neighbour is a land tile of a candidate
// mass not yet reached, it records the water tile, the shore tile and the layer of that water
// tile. It stops at `want` masses, past the depth limit, or when the sea runs out.
void reach_masses(const Game& game, std::size_t start, std::span<const Candidate> candidates, double want,
                  std::vector<Reached>& reached) {
  reached.clear();
  const nav::NavGrid& grid = game.nav;
  grid.expect_fresh_labels();
  const std::size_t w = grid.w, n = grid.w * grid.h;
  Scratch& s = SCRATCH;
  const std::uint32_t gen = exp_next_generation(s, n);
  s.queue[0] = static_cast<std::int32_t>(start);
  s.stamp[start] = gen;
  // `layer_end` marks where the current layer ends in the queue. The start tile is layer 0, so
  // shores beside it get distance 0.
  std::size_t head = 0, tail = 1, layer_end = 1;
  double layer = 0;
  // Looks at one neighbour of water tile p.
  const auto visit = [&](std::size_t p, std::size_t t) {
    // Land tiles are stamped too, so a rejected shore tile is not tried again from another water
    // tile. Its mass can still be reached through a different shore tile.
    if (s.stamp[t] == gen) return;
    s.stamp[t] = gen;
    if (grid.passable(Domain::sea, t)) {
      s.queue[tail++] = static_cast<std::int32_t>(t);
      return;
    }
    const std::int32_t m = grid.base_comp[t];
    if (m == 0 || exp_candidate(candidates, m) == nullptr || exp_reached(reached, m)) return;
    if (!grid.passable(Domain::land, t) || grid.is_pocket(t)) return;
    // Each mass is recorded once, at the first shore met, which lies in the nearest layer.
    reached.push_back(Reached{.mass = m, .water = p, .shore = t, .distance = layer});
  };
  while (head < tail && static_cast<double>(reached.size()) < want) {
    if (head == layer_end) {
      layer += 1;
      if (layer > EXP_DEPTH_LIMIT) break;
      layer_end = tail;
    }
    const auto p = static_cast<std::size_t>(s.queue[head++]);
    // The edge checks keep a step from wrapping across rows or leaving the grid.
    if (p % w != 0) visit(p, p - 1);
    if (p % w != w - 1) visit(p, p + 1);
    if (p >= w) visit(p, p - w);
    if (p + w < n) visit(p, p + w);
  }
}

// Returns nothing when `start` is out of range or not sea. Otherwise it keeps the land masses that
// are not excluded and have enough unknown area, searches the sea for them, and scores each
// reached mass by unknown area against distance.
std::vector<ExpeditionTarget> expedition_targets(const Game& game, std::int32_t player, std::int64_t start,
                                                 const ::data::util::OrderedSet<std::int32_t>& exclude,
                                                 double limit) {
  const nav::NavGrid& grid = game.nav;
  const auto tiles = static_cast<std::int64_t>(grid.w * grid.h);
  if (start < 0 || start >= tiles || !grid.passable(Domain::sea, static_cast<std::size_t>(start))) return {};
  const MassTable table = land_masses(game);
  std::vector<Candidate> candidates;
  for (const auto& [id, mass] : table) {
    if (exclude.contains(id)) continue;
    const double u = unexplored_of(game, player, mass);
    if (u >= EXP_MIN_UNEXPLORED) candidates.push_back(Candidate{.mass = id, .unexplored = u});
  }
  if (candidates.empty()) return {};
  // `want` is never more than the number of candidates, so the search can end early once all of
  // them are found.
  const double want = js::min(limit, static_cast<double>(candidates.size()));
  std::vector<Reached> reached;
  reach_masses(game, static_cast<std::size_t>(start), candidates, want, reached);
  std::vector<ExpeditionTarget> out;
  out.reserve(reached.size());
  const std::size_t w = grid.w;
  for (const Reached& r : reached) {
    // Every reached mass is a candidate, so this lookup always finds it.
    const double u = exp_candidate(candidates, r.mass)->unexplored;
    out.push_back(ExpeditionTarget{
        .mass = r.mass,
        .unexplored = u,
        .water = Spot{.x = exp_centre_x(r.water, w), .z = exp_centre_z(r.water, w)},
        .shore = Spot{.x = exp_centre_x(r.shore, w), .z = exp_centre_z(r.shore, w)},
        .distance = r.distance,
        .score = std::sqrt(js::min(u, EXP_SCORE_CAP)) / (0.8 * r.distance + 40),
    });
  }
  // Best score first; a difference of zero or NaN goes to the lower mass id.
  stable_sort(out, [](const ExpeditionTarget& a, const ExpeditionTarget& b) {
    const double d = b.score - a.score;
    // A negative d means a scored higher, so a goes first.
    if (d < 0) return true;
    if (d > 0) return false;
    return a.mass < b.mass;
  });
  return out;
}

// Picks the first built dock, else the first dock listed, else the host's dock site. It returns -1
// when there is no spot or no sea within 3 tiles, and otherwise the sea tile that
// `nearest_passable` gives near the spot.
std::int64_t Expeditions::home_water(const Game& game, ExpeditionHost& host) const {
  std::optional<Spot> at;
  const ::data::util::LentList<std::uint32_t> docks = host.buildings(game, "dock");
  for (const std::uint32_t id : docks) {
    const sim::entities::Building& dock = game.b(id);
    if (dock.built) {
      at = Spot{.x = dock.x, .z = dock.z};
      break;
    }
  }
  if (!at && !docks.empty()) {
    const sim::entities::Building& dock = game.b(docks.front());
    at = Spot{.x = dock.x, .z = dock.z};
  }
  if (!at) at = host.dock_site(game);
  if (!at) return -1;
  const std::uint32_t sea = game.sea_near(at->x, at->z, EXP_DOCK_SEA_RADIUS);
  if (sea == 0) return -1;
  return game.nav.nearest_passable(Domain::sea, static_cast<std::int32_t>(sea), EXP_WATER_RADIUS, at->x,
                                   at->z);
}

::data::util::OrderedSet<std::int32_t> Expeditions::skip(const Game& game, ExpeditionHost& host) {
  ::data::util::OrderedSet<std::int32_t> out;
  // The home mass is always skipped, including 0 when there is no capital.
  out.insert(home_mass(game, host));
  // An avoid entry holds until its tick. Entries that have expired are removed during this walk.
  for (auto it = avoid.begin(); it != avoid.end();) {
    if (it->second > game.tick) {
      out.insert(it->first);
      ++it;
    } else {
      it = avoid.erase(it);  // keeps the order of the rest
    }
  }
  const MassTable table = land_masses(game);
  for (const std::uint32_t id : host.units(game)) {
    const sim::entities::Unit& u = game.u(id);
    if (!u.explore || !scout_line(game, id)) continue;
    const double x = u.x, z = u.z;
    const std::int32_t m = core::ai::unit_mass(game, x, z);
    const auto found = table.find(m);
    // A scout's mass is skipped when the table lacks it (it is too small or is 0) or when less
    // than 15000 of it is unknown.
    if (found == table.end() || unexplored_of(game, index, found->second) < EXP_BUSY_MASS) out.insert(m);
  }
  return out;
}

bool Expeditions::wants_dock(const Game& game, ExpeditionHost& host) {
  const double seconds = ticks::ticks_to_seconds(game.tick);
  // Example: at 2700 seconds the cap is min(6, launch_allowance + 1 + floor(1200 / 600)), which is
  // launch_allowance + 3 when that is below 6.
  const double cap =
      seconds < EXP_EARLY_SECONDS
          ? launch_allowance
          : js::min(EXP_CAP_CEILING, launch_allowance + 1 +
                                         std::floor((seconds - EXP_EARLY_SECONDS) / EXP_CAP_GROWTH_SECONDS));
  if (stats.launched >= cap) return false;
  const sim::player::Player& me = sim::game::player_at(game, index);
  // Without rafts, a player whose age is still below the age of rafts cannot launch.
  if (!me.techs.contains("rafts")) {
    const double age = ::data::data::techs::tech_age(core::defs::tech_def("rafts"), game.settings.map_type);
    if (age > me.age) return false;
  }
  if (prospect) {
    const double elapsed = game.tick - prospect->at;
    // A remembered answer is reused while it is fresh: a yes for 200 ticks and a no for 600.
    if ((prospect->any && elapsed < EXP_MEMO_YES) || (!prospect->any && elapsed < EXP_MEMO_NO))
      return prospect->any;
  }
  const std::int64_t start = home_water(game, host);
  bool any = false;
  // A limit of 1 is enough, since only whether any target exists matters here.
  if (start != -1) any = !expedition_targets(game, index, start, skip(game, host), 1).empty();
  prospect = Prospect{.at = game.tick, .any = any};
  return any;
}

}  // namespace core::ai::expedition
