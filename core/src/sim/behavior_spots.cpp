// Work spots: where workers and builders stand around their workplace, kept
// in the entity records and recomputed when the grid's passability changes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/lent_list.hpp"

namespace core::sim::behavior {

namespace js = ::data::util::js;
using nav::Domain;

namespace {

// Works out where workers and builders stand around a building or resource node, each spot being
// four doubles in a flat vector: the stand point x, z, then the point it faces. ensure_work_spots
// fills and caches an entity's spots, and check_version drops them whenever the grid's version
// moves on. ring_spots takes the tiles bordering a footprint in the component chosen by
// access_comp, orders them by angle, then interleaves them. wood_spots instead stands beside the
// camp's trees, and farm_spots uses fixed offsets. build_spot and chop_spot then pick one spot for
// a given unit. MAX_WOOD_SPOTS caps the wood spots, which are kept nearest first.
constexpr std::size_t MAX_WOOD_SPOTS = 14;
// How far from its stand point a worker may be and still hold its spot.
constexpr double ON_SPOT = 0.6;

Domain domain_of(bool sea) { return sea ? Domain::sea : Domain::land; }

// A whole tile coordinate from a footprint value; footprints lie on tiles.
std::int64_t tile_coord(double v) {
  // Floors to the tile. Example: 3.7 gives 3 and -0.2 gives -1. NaN and values outside ±1e9 fail
  // the test and give -1e9, which no grid holds, so comp_at reads such a tile as 0.
  const double f = std::floor(v);
  if (!(f > -1e9 && f < 1e9)) return -1'000'000'000;
  return static_cast<std::int64_t>(f);
}

// The component of a passable tile, 0 when (x, z) is off the grid or not
// passable for the domain. The labels must be fresh.
std::int32_t comp_at(const nav::NavGrid& grid, Domain domain, std::int64_t x, std::int64_t z) {
  // The bounds test comes before the casts, since a negative coordinate cast to size_t would wrap
  // to a huge index.
  if (!grid.in_bounds(x, z)) return 0;
  const auto i = static_cast<std::size_t>(z) * grid.w + static_cast<std::size_t>(x);
  if (!grid.passable(domain, i)) return 0;
  return domain == Domain::sea ? grid.sea_comp[i] : grid.land_comp[i];
}

std::int32_t comp_size(const nav::NavGrid& grid, Domain domain, std::int32_t comp) {
  const auto& sizes = domain == Domain::sea ? grid.sea_comp_size : grid.land_comp_size;
  // A negative label cast to size_t becomes huge and fails the bound, so it counts as size 0.
  const auto k = static_cast<std::size_t>(comp);
  return k < sizes.size() ? sizes[k] : 0;
}

// Every reader relies on this order: x at i*4, z at i*4+1, then the facing point.
void push_spot(std::vector<double>& out, const Spot& s) { out.insert(out.end(), {s.x, s.z, s.fx, s.fz}); }

Footprint footprint_of(const entities::Building& b) {
  return {.x0 = b.tx, .z0 = b.tz, .size = b.size, .cx = b.x, .cz = b.z};
}
Footprint footprint_of(const entities::ResourceNode& n) {
  return {.x0 = n.tx, .z0 = n.tz, .size = n.size, .cx = n.x, .cz = n.z};
}

// Forgets cached spots computed for another grid version.
template <class E>
void check_version(const game::Game& game, E& e) {
  // The version is held as a double in the entity. ring_spots are reset too, and chop_spot
  // compares chop_ver against spots_ver, so this reset also makes its assignment stale.
  const double v = static_cast<double>(game.nav.version);
  if (e.spots_ver == v) return;
  e.spots_ver = v;
  e.spots.reset();
  if constexpr (std::is_same_v<E, entities::Building>) e.ring_spots.reset();
}

std::vector<double> farm_spots(const entities::Building& b) {
  // The centre and four diagonal points 0.85 tiles off on each axis. These do not depend on the
  // grid, and each faces a point 0.3 along x and 1.0 along z from where it stands.
  static constexpr std::pair<double, double> OFFSETS[] = {
      {0, 0}, {-0.85, -0.85}, {0.85, -0.85}, {-0.85, 0.85}, {0.85, 0.85}};
  std::vector<double> out;
  out.reserve(std::size(OFFSETS) * 4);
  for (const auto& [dx, dz] : OFFSETS) {
    const double x = b.x + dx, z = b.z + dz;
    push_spot(out, {.x = x, .z = z, .fx = x + 0.3, .fz = z + 1.0});
  }
  return out;
}

// Emits the n sorted spots so that consecutive ones lie about a quarter
// turn apart: every step-th position, then the gaps.
std::vector<double> interleave(const std::vector<std::pair<double, Spot>>& sorted) {
  const std::size_t n = sorted.size();
  // Example for n = 10: the step is 2, giving positions 0, 2, 4, 6, 8. Then 10 % 10 = 0 is taken,
  // so it moves on to 1, 3, 5, 7, 9. With four spots or fewer the step is 1, which keeps the
  // sorted order. The while loop always ends, because fewer than n positions are taken.
  const std::size_t step = n <= 4 ? 1 : n / 4;
  ::data::util::LentList<char> taken;
  taken->assign(n, 0);
  std::vector<double> out;
  out.reserve(n * 4);
  std::size_t pos = 0;
  for (std::size_t emitted = 0; emitted < n; ++emitted) {
    pos %= n;
    while (taken[pos]) pos = (pos + 1) % n;
    push_spot(out, sorted[pos].second);
    (*taken)[pos] = 1;
    pos += step;
  }
  return out;
}

}  // namespace

// Refreshes the labels first, because comp_at needs fresh ones. It scans the footprint plus a
// one-tile border and returns the component with the largest size, 0 when no tile is passable. The
// test is strict, so a tie keeps the first one found in row-major order. best_size starts at -1,
// so even a label whose size reads 0 can win.
std::uint32_t access_comp(game::Game& game, bool sea, const Footprint& fp) {
  nav::NavGrid& grid = game.nav;
  grid.refresh_components();
  const Domain domain = domain_of(sea);
  const std::int64_t x0 = tile_coord(fp.x0), z0 = tile_coord(fp.z0), n = tile_coord(fp.size);
  std::int32_t best = 0, best_size = -1;
  for (std::int64_t z = z0 - 1; z <= z0 + n; ++z) {
    for (std::int64_t x = x0 - 1; x <= x0 + n; ++x) {
      const std::int32_t c = comp_at(grid, domain, x, z);
      if (c == 0) continue;
      const std::int32_t size = comp_size(grid, domain, c);
      if (size > best_size) {
        best = c;
        best_size = size;
      }
    }
  }
  return static_cast<std::uint32_t>(best);
}

std::vector<double> ring_spots(game::Game& game, bool sea, const Footprint& fp) {
  const std::uint32_t comp = access_comp(game, sea, fp);
  if (comp == 0) return {};
  const nav::NavGrid& grid = game.nav;
  const Domain domain = domain_of(sea);
  const std::int64_t x0 = tile_coord(fp.x0), z0 = tile_coord(fp.z0), n = tile_coord(fp.size);
  ::data::util::LentList<std::pair<double, Spot>> kept;
  for (std::int64_t z = z0 - 1; z <= z0 + n; ++z) {
    for (std::int64_t x = x0 - 1; x <= x0 + n; ++x) {
      const bool inside = x >= x0 && x < x0 + n && z >= z0 && z < z0 + n;
      // Only border tiles in the access component qualify, so every spot can reach the others
      // without leaving that component.
      if (inside || comp_at(grid, domain, x, z) != static_cast<std::int32_t>(comp)) continue;
      const double tx = static_cast<double>(x), tz = static_cast<double>(z);
      // The stand point moves 20% from the tile centre toward the footprint centre. Example: a
      // tile centre at x = 10.5 with the footprint centre at 12 gives 10.5 + 1.5 * 0.2 = 10.8.
      const Spot s{.x = tx + 0.5 + (fp.cx - tx - 0.5) * 0.2,
                   .z = tz + 0.5 + (fp.cz - tz - 0.5) * 0.2,
                   .fx = fp.cx,
                   .fz = fp.cz};
      kept->emplace_back(js::atan2(tx + 0.5 - fp.cx, tz + 0.5 - fp.cz), s);
    }
  }
  // Sorted by the angle of each tile centre around the footprint centre. The sort is stable, so
  // equal angles keep their scan order.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return interleave(kept);
}

std::vector<double> wood_spots(game::Game& game, std::uint32_t camp_id) {
  const entities::Building& site = game.b(camp_id);
  const Footprint fp = footprint_of(site);
  const std::uint32_t comp = access_comp(game, false, fp);
  const ::data::util::LentList<depletion::Camp> camps = depletion::camps_of(game);
  // Uses the camp record from camps_of whose id matches, and the building's own position when
  // there is none.
  depletion::Camp camp{.id = static_cast<double>(camp_id), .x = site.x, .z = site.z};
  for (const depletion::Camp& c : camps) {
    if (c.id == camp.id) camp = c;
  }
  const nav::NavGrid& grid = game.nav;
  const std::size_t w = game.map.w;
  ::data::util::LentList<std::pair<double, Spot>> found;
  static constexpr std::pair<std::int64_t, std::int64_t> SIDES[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const std::size_t t : depletion::camp_trees(game.map, camps, camp)) {
    const auto tx = static_cast<std::int64_t>(t % w), tz = static_cast<std::int64_t>(t / w);
    const double cx = static_cast<double>(tx) + 0.5, cz = static_cast<double>(tz) + 0.5;
    std::optional<std::pair<double, double>> best;
    double best_d = std::numeric_limits<double>::infinity();
    // Of the four side tiles of a tree, takes the passable land tile closest to the site. When
    // access_comp found no component (0), any land component is accepted.
    for (const auto& [dx, dz] : SIDES) {
      const std::int32_t c = comp_at(grid, Domain::land, tx + dx, tz + dz);
      if (c == 0 || (comp != 0 && static_cast<std::uint32_t>(c) != comp)) continue;
      const double nx = static_cast<double>(tx + dx) + 0.5, nz = static_cast<double>(tz + dz) + 0.5;
      const double d = js::hypot(nx - site.x, nz - site.z);
      if (!best || d < best_d) {
        best = std::pair{nx, nz};
        best_d = d;
      }
    }
    if (!best) continue;
    const auto [nx, nz] = *best;
    // Stands 30% of the way from that side tile toward the tree and faces the tree. Spots are
    // keyed by the tree's distance from the site, so the sort keeps the nearest trees.
    found->emplace_back(js::hypot(cx - site.x, cz - site.z),
                        Spot{.x = nx + (cx - nx) * 0.3, .z = nz + (cz - nz) * 0.3, .fx = cx, .fz = cz});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<double> out;
  out.reserve(std::min<std::size_t>(found.size(), MAX_WOOD_SPOTS) * 4);
  for (std::size_t i = 0; i < found.size() && i < MAX_WOOD_SPOTS; ++i) push_spot(out, found[i].second);
  return out;
}

void ensure_work_spots(game::Game& game, std::uint32_t id) {
  if (entities::ResourceNode* node = game.ents.find_node(id)) {
    check_version(game, *node);
    // Spots that are still cached for this grid version are kept as they are.
    if (node->spots) return;
    const bool fish = node->node_kind == data::map::terrain::NodeKind::fish;
    std::vector<double> spots = ring_spots(game, fish, footprint_of(*node));
    // When no ring spot exists, one spot is made: on the node itself for fish, otherwise 0.8
    // beyond the footprint's half-size along +z. So after this call an existing node or building
    // always holds at least one spot.
    if (spots.empty()) {
      if (fish) {
        push_spot(spots, {.x = node->x, .z = node->z, .fx = node->x, .fz = node->z});
      } else {
        push_spot(spots, {.x = node->x, .z = node->z + node->size * 0.5 + 0.8, .fx = node->x, .fz = node->z});
      }
    }
    game.nm(id).spots = std::move(spots);
    return;
  }
  entities::Building* b = game.ents.find_building(id);
  if (b == nullptr) return;
  check_version(game, *b);
  if (b->spots) return;
  std::vector<double> spots;
  // Which layout is used is chosen by the building's type string. Every other type uses the ring,
  // on sea when offshore.
  if (b->typ == "woodcutter") {
    spots = wood_spots(game, id);
  } else if (b->typ == "farm") {
    spots = farm_spots(*b);
  } else {
    spots = ring_spots(game, b->offshore, footprint_of(*b));
  }
  entities::Building& site = game.bm(id);
  if (spots.empty()) {
    push_spot(spots, {.x = site.x, .z = site.z + site.size * 0.5 + 0.8, .fx = site.x, .fz = site.z});
  }
  site.spots = std::move(spots);
}

Spot spot_at(std::span<const double> list, double k) {
  const auto n = static_cast<double>(list.size() / 4);
  if (n == 0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  // The double fmod wraps negative k too. Example with 5 spots: k = -1 gives fmod(-1, 5) = -1,
  // plus 5 is 4, so index 4. A fractional index is truncated. An empty list gives an all-NaN spot.
  const double i = std::fmod(std::fmod(k, n) + n, n);
  if (!(i >= 0 && i < n)) return spot_at(list, 0);  // k not a number
  const std::size_t at = static_cast<std::size_t>(i) * 4;
  return {list[at], list[at + 1], list[at + 2], list[at + 3]};
}

Spot build_spot(game::Game& game, std::uint32_t building, std::uint32_t builder) {
  entities::Building& b = game.bm(building);
  const entities::Unit& who = game.u(builder);
  check_version(game, b);
  // Ring spots are cached apart from spots, because woodcutters and farms keep other spots in
  // spots.
  if (!b.ring_spots) {
    std::vector<double> ring = ring_spots(game, b.offshore, footprint_of(b));
    game.bm(building).ring_spots = std::move(ring);
  }
  const entities::Building& site = game.b(building);
  const std::vector<double>& ring = *site.ring_spots;
  if (ring.empty()) return {.x = site.x, .z = site.z + site.size * 0.5 + 0.6, .fx = site.x, .fz = site.z};
  std::size_t best = 0;
  double best_score = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i * 4 < ring.size(); ++i) {
    // Adds 0, 0.6 or 1.2 by (i + builder) % 3, so builders starting from one point favour
    // different spots. Example: builder 4 adds 0.6 at spot 0 and nothing at spot 2.
    const double spread = static_cast<double>((i + builder) % 3) * 0.6;
    const double score = spread + js::hypot(ring[i * 4] - who.x, ring[i * 4 + 1] - who.z);
    if (score < best_score) {
      best = i;
      best_score = score;
    }
  }
  return spot_at(ring, static_cast<double>(best));
}

namespace {

// Hands each living worker of the building a spot of its own: those already
// standing on a free spot keep it, the others take the nearest free one.
::data::util::OrderedMap<std::uint32_t, double> assign_spots(const game::Game& game,
                                                             const entities::Building& b) {
  const std::vector<double>& spots = *b.spots;
  const std::size_t n = spots.size() / 4;
  std::vector<bool> taken(n, false);
  std::vector<const entities::Unit*> waiting;
  ::data::util::OrderedMap<std::uint32_t, double> chop;
  for (const std::uint32_t id : b.workers) {
    const entities::Unit* w = game.unit(id);
    if (w == nullptr) continue;
    bool placed = false;
    // First pass, in worker order: a worker within ON_SPOT of a free spot claims the
    // lowest-indexed such spot.
    for (std::size_t i = 0; i < n && !placed; ++i) {
      if (taken[i] || !(js::hypot(spots[i * 4] - w->x, spots[i * 4 + 1] - w->z) <= ON_SPOT)) continue;
      taken[i] = true;
      chop.emplace(id, static_cast<double>(i));
      placed = true;
    }
    if (!placed) waiting.push_back(w);
  }
  // Second pass: the rest take the nearest free spot. When workers outnumber spots, the late ones
  // get no entry.
  for (const entities::Unit* w : waiting) {
    std::optional<std::size_t> best;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
      const double d = js::hypot(spots[i * 4] - w->x, spots[i * 4 + 1] - w->z);
      if (!best || d < best_d) {
        best = i;
        best_d = d;
      }
    }
    if (!best) continue;
    taken[*best] = true;
    chop.emplace(w->id, static_cast<double>(*best));
  }
  return chop;
}

}  // namespace

Spot chop_spot(game::Game& game, std::uint32_t building, std::uint32_t worker) {
  ensure_work_spots(game, building);
  entities::Building& b = game.bm(building);
  // The assignment is rebuilt when the spot version has changed, when the map is missing or empty,
  // or when this worker has no entry. A rebuild lets workers already on a spot keep it.
  const bool current = b.chop_ver == b.spots_ver && b.chop && !b.chop->empty() && b.chop->contains(worker);
  if (!current) {
    b.chop = assign_spots(game, b);
    b.chop_ver = b.spots_ver;
  }
  const auto it = b.chop->find(worker);
  // A worker left without an entry shares spot 0.
  return spot_at(*b.spots, it == b.chop->end() ? 0.0 : it->second);
}

}  // namespace core::sim::behavior
