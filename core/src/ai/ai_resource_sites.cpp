// City sites for the sake of raw materials: by forests and deposits in free
// land (on the home land mass, or across the home sea), and by a deposit of
// a kind the player lacks.

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
using ::data::map::terrain::NodeKind;
using ::data::util::math::PI;

namespace {

// Player age from which oil is listed as lacking and counts at full weight in a region; before it,
// oil is weighted 0.3.
constexpr double OIL_AGE = 5;
// With this many oil wells or more, oil is no longer listed as lacking, even without an oil node
// in the territory.
constexpr double ENOUGH_OIL_WELLS = 3;
// A lacked deposit is tried only if its distance to the nearest own city lies between this and
// DEPOSIT_FAR, both ends included.
constexpr double DEPOSIT_NEAR = 12;
constexpr double DEPOSIT_FAR = 42;
// Subtracted from an oil deposit's distance score. For example, oil at 30 tiles scores 20 and is
// tried before metal at 25 tiles.
constexpr double OIL_BONUS = 10;
// Only this many of the lowest-scored deposits get their ring of sites checked.
constexpr std::size_t DEPOSITS_TRIED = 6;
// Scaled by the depletion factor, this is the least weighted amount a whole region must hold, and
// also the least a single candidate must have within RESOURCE_REACH. With factor 1.5 the bar is
// 4500.
constexpr double RESOURCE_RICH = 3000;
// Radius around a candidate within which resources are counted. It is also the margin by which the
// candidate grid extends past the region's resources.
constexpr double RESOURCE_REACH = 9;
constexpr double OWN_CITY_MIN = 14;
constexpr double OWN_CITY_MAX = 60;
constexpr double FOREIGN_CITY_MIN = 24;
// At most this many candidates of one land mass go through check(). Candidates that fail the check
// still use up a try.
constexpr int TRIES_PER_MASS = 8;
// Search radius, in tiles, for a home-sea tile near a site across the water.
constexpr std::int32_t WATER_REACH = 12;

// One unclaimed resource: its position and its weighted amount (wood left, or deposit left times
// its weight).
struct ResEntry {
  double x = 0, z = 0, amount = 0;
};
// A possible city centre, the land mass it stands on, and its score.
struct ResCandidate {
  Pt p{};
  std::int32_t mass = 0;
  double score = 0;
};

// A negative territory owner means no player holds the tile.
bool resource_unclaimed(const Game& game, double x, double z) { return game.territory_owner(x, z) < 0; }

// The player's and the other players' cities (the others' unfinished too).
void resource_city_points(const AiCore& core, const Game& game, std::vector<Pt>& own,
                          std::vector<Pt>& foreign) {
  // The own list takes what cities() returns. The foreign list takes every alive "city" building
  // of any other owner, with no check that it is built.
  for (const std::uint32_t id : core.cities(game)) own.push_back(Pt{.x = game.b(id).x, .z = game.b(id).z});
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.alive && b.owner != core.index && b.typ.view() == "city") foreign.push_back(Pt{.x = b.x, .z = b.z});
  }
}

// The distance to the nearest point, or infinity when the list is empty. With no foreign cities,
// the foreign-distance test therefore always passes.
double resource_nearest(const std::vector<Pt>& points, double x, double z) {
  double d = std::numeric_limits<double>::infinity();
  for (const Pt& p : points) d = js::min(d, js::hypot(x - p.x, z - p.z));
  return d;
}

}  // namespace

// A kind counts as held only when an alive node of that kind with no building on it lies in the
// own territory. Metal is listed whenever none is held. Oil is listed only from OIL_AGE on and
// below ENOUGH_OIL_WELLS.
std::vector<NodeKind> AiCore::lacked_deposits(const Game& game) {
  bool metal = false, oil = false;
  for (const std::uint32_t id : game.nodes) {
    const entities::ResourceNode& n = game.n(id);
    if (!n.alive || n.building_id != 0 || game.territory_owner(n.x, n.z) != index) continue;
    metal = metal || n.node_kind == NodeKind::metal;
    oil = oil || n.node_kind == NodeKind::oil;
  }
  std::vector<NodeKind> out;
  const sim::player::Player& p = sim::game::player_at(game, index);
  if (p.age >= OIL_AGE && have(game, "oil_well") < ENOUGH_OIL_WELLS && !oil) out.push_back(NodeKind::oil);
  if (!metal) out.push_back(NodeKind::metal);
  return out;
}

// Unbuilt, unclaimed nodes of a lacked kind in the distance band are ranked by distance, with oil
// pulled ahead. The best six are then tried on rings of radius 6, 7.5 and 5, with ten angles each.
// The first point that passes check() on `mass` is returned; `mass` 0 accepts any mass.
std::optional<Pt> AiCore::deposit_site(const Game& game, const Ids& cities, std::int32_t mass) {
  if (cities.empty()) return std::nullopt;
  const std::vector<NodeKind> lacking = lacked_deposits(game);
  if (lacking.empty()) return std::nullopt;
  std::vector<Pt> at;
  for (const std::uint32_t id : cities) at.push_back(Pt{.x = game.b(id).x, .z = game.b(id).z});
  struct Deposit {
    Pt p{};
    double score = 0;
  };
  std::vector<Deposit> found;
  for (const std::uint32_t id : game.nodes) {
    const entities::ResourceNode& n = game.n(id);
    if (!n.alive || n.building_id != 0) continue;
    bool lacked = false;
    for (const NodeKind k : lacking) lacked = lacked || k == n.node_kind;
    if (!lacked || !resource_unclaimed(game, n.x, n.z)) continue;
    const double d = resource_nearest(at, n.x, n.z);
    if (!(d >= DEPOSIT_NEAR && d <= DEPOSIT_FAR)) continue;
    found.push_back(
        Deposit{.p = Pt{.x = n.x, .z = n.z}, .score = d - (n.node_kind == NodeKind::oil ? OIL_BONUS : 0)});
  }
  // A stable sort, so deposits with equal scores keep their node order.
  core::ai::stable_sort(found,
                        [](const Deposit& a, const Deposit& b) { return num_ord(a.score, b.score) < 0; });
  if (found.size() > DEPOSITS_TRIED) found.resize(DEPOSITS_TRIED);
  for (const Deposit& d : found) {
    // Each deposit tried draws one random rotation, so repeated calls test different points around
    // it.
    const double phase = rng.next() * PI * 2;
    for (const double r : {6.0, 7.5, 5.0}) {
      for (int i = 0; i < 10; ++i) {
        const double a = static_cast<double>(i) / 10 * 2 * PI + phase;
        const std::optional<Pt> q = check(game, "city", d.p.x + r * js::cos(a), d.p.z + r * js::sin(a));
        if (q && (mass == 0 || core::ai::unit_mass(game, q->x, q->z) == mass)) return q;
      }
    }
  }
  return std::nullopt;
}

namespace {

using Regions = ::data::util::OrderedMap<std::int32_t, std::vector<ResEntry>>;

// The unclaimed forest tiles and metal and oil deposits by land mass: the
// player's own mass, and every other one when it can go abroad (`open`).
Regions resource_regions(const Game& game, const sim::player::Player& p, std::int32_t mass, bool open) {
  Regions region;
  // Entries on mass 0 are dropped. Entries on other masses than `mass` are kept only when `open`.
  const auto add = [&](std::int32_t m, double x, double z, double amount) {
    if (m != 0 && (m == mass || open)) region[m].push_back(ResEntry{.x = x, .z = z, .amount = amount});
  };
  // Dereferenced without a check: resource_site returns early when there is no forest wood.
  const std::vector<float>& wood = *game.forest_wood;
  for (std::size_t i = 0; i < wood.size(); ++i) {
    if (!(wood[i] > 0)) continue;
    const Pt c = tile_point(i, game.map.w);
    if (!resource_unclaimed(game, c.x, c.z)) continue;
    // A forest tile's land mass is found by probing near it with FOREST_PROBE, not from the tile
    // itself.
    add(static_cast<std::int32_t>(game.mass_near(c.x, c.z, FOREST_PROBE)), c.x, c.z,
        static_cast<double>(wood[i]));
  }
  for (std::size_t i = 0; i < game.nodes.size(); ++i) {
    const std::uint32_t id = game.nodes[i];
    const entities::ResourceNode& n = game.n(id);
    if (!n.alive || n.building_id != 0) continue;
    if (n.node_kind != NodeKind::metal && n.node_kind != NodeKind::oil) continue;
    if (!resource_unclaimed(game, n.x, n.z)) continue;
    // A metal node with 2000 left counts 2400. An oil node with 2000 left counts 600 before
    // OIL_AGE and 2000 after.
    const double weight = n.node_kind == NodeKind::metal ? 1.2 : (p.age < OIL_AGE ? 0.3 : 1.0);
    const double nx = n.x, nz = n.z, left = n.left;
    add(mass_of(game, id), nx, nz, left * weight);
  }
  return region;
}

// Where the player's and the others' cities stand, and how much richer a
// region must be as deposits deplete.
struct CityPoints {
  std::vector<Pt> own, foreign;
  // The depletion factor that scales both the richness bar and the cost of distance from home.
  double factor = 1;
};

// The points of the region's land mass, on a grid of two tiles around its
// resources, with enough resources in reach, at the right distance from
// the own cities and far enough from the others', each scored by its
// resources less its distance from home.
void region_candidates(const Game& game, std::int32_t m, const std::vector<ResEntry>& entries,
                       const CityPoints& cities, std::vector<ResCandidate>& found) {
  const double factor = cities.factor;
  const double w = static_cast<double>(game.map.w), h = static_cast<double>(game.map.h);
  // The bounding box of the region's resources and their total. The box bounds the grid scanned
  // below.
  double minx = std::numeric_limits<double>::infinity(), maxx = -minx, minz = minx, maxz = -minx, total = 0;
  for (const ResEntry& e : entries) {
    minx = js::min(minx, e.x);
    maxx = js::max(maxx, e.x);
    minz = js::min(minz, e.z);
    maxz = js::max(maxz, e.z);
    total += e.amount;
  }
  // A region whose whole total is under the bar yields no candidate, so its grid is never scanned.
  if (total < RESOURCE_RICH * factor) return;
  // The grid steps two tiles at a time over the box widened by RESOURCE_REACH. It is clamped to
  // start at 2 and end no later than size minus 3.
  for (double z = js::max(2, std::floor(minz - RESOURCE_REACH)); z <= js::min(maxz + RESOURCE_REACH, h - 3);
       z += 2) {
    for (double x = js::max(2, std::floor(minx - RESOURCE_REACH)); x <= js::min(maxx + RESOURCE_REACH, w - 3);
         x += 2) {
      const auto t = sim::nav::tile_under(game.nav.w, game.nav.h, x, z);
      // Tiles off the grid, or whose base component is not this region's mass, are skipped.
      if (!t || game.nav.base_comp.at(*t) != m) continue;
      const Pt c{.x = x + 0.5, .z = z + 0.5};
      const double dc = resource_nearest(cities.own, c.x, c.z);
      if (dc < OWN_CITY_MIN || dc > OWN_CITY_MAX) continue;
      if (resource_nearest(cities.foreign, c.x, c.z) < FOREIGN_CITY_MIN) continue;
      double near = 0;
      for (const ResEntry& e : entries) {
        if (js::hypot(e.x - c.x, e.z - c.z) <= RESOURCE_REACH) near += e.amount;
      }
      if (near < RESOURCE_RICH * factor) continue;
      // Each tile of distance to the nearest own city costs 100 times the factor. With 5000 in
      // reach, 20 tiles from home and factor 1, the score is 3000.
      found.push_back(ResCandidate{.p = c, .mass = m, .score = near - dc * 100 * factor});
    }
  }
}

}  // namespace

// Regions are gathered and scanned for candidates, which are sorted best first and checked. A site
// on `mass`, or any site when `abroad`, is returned as At. Other masses need a home-sea tile
// within reach and a landing beside the site, and are returned as Across.
std::optional<Spot> AiCore::resource_site(const Game& game, std::int32_t mass, bool abroad) {
  if (!game.forest_wood || cities(game).empty()) return std::nullopt;
  // Without a depletion setting the factor of Depletion::off is used.
  const double factor =
      sim::depletion::depletion_factor(game.settings.depletion.value_or(sim::depletion::Depletion::off));
  const std::int32_t sea = home_sea(game);
  const sim::player::Player& p = sim::game::player_at(game, index);
  // Other masses are searched when asked for abroad, or when the player has rafts and a home sea
  // (a positive id).
  const bool open = abroad || (sim::raft::has_rafts(p) && sea > 0);
  const Regions region = resource_regions(game, p, mass, open);
  CityPoints points{.own = {}, .foreign = {}, .factor = factor};
  resource_city_points(*this, game, points.own, points.foreign);
  std::vector<ResCandidate> found;
  for (const auto& [m, entries] : region) region_candidates(game, m, entries, points, found);
  // Descending score; among equal scores the earlier candidate stays first.
  core::ai::stable_sort(
      found, [](const ResCandidate& a, const ResCandidate& b) { return num_ord(b.score, a.score) < 0; });

  // The best few of each land mass, in score order, until one can be built
  // on (and, across the sea, landed at).
  ::data::util::OrderedMap<std::int32_t, int> tried;
  const double city_size = core::defs::building_def("city").size;
  for (const ResCandidate& c : found) {
    int& n = tried[c.mass];
    if (n >= TRIES_PER_MASS) continue;
    ++n;
    const std::optional<Pt> q = check(game, "city", c.p.x, c.p.z);
    if (!q) continue;
    if (abroad || c.mass == mass) return At{.site = *q};
    // A negative result means no passable tile of the home sea lies within WATER_REACH of the
    // site.
    const std::int32_t water = game.nav.nearest_passable(sim::nav::Domain::sea, sea, WATER_REACH, q->x, q->z);
    if (water < 0) continue;
    const Pt wp = tile_point(static_cast<std::size_t>(water), game.nav.w);
    // The landing is the free land tile beside the city footprint that lies nearest to the water
    // tile.
    const std::optional<Pt> landing = beside_site(game, c.mass, q->x, q->z, city_size, wp.x, wp.z);
    if (!landing) continue;
    return Across{.water = wp, .landing = *landing, .site = *q};
  }
  return std::nullopt;
}

}  // namespace core::ai::ai
