// Sites by the sea and across it: a dock on a good coast beside a city, a
// city on a coast with open sea, and a city on another land mass reached
// over the home sea.

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
using ::data::map::terrain::NodeKind;
using ::data::util::math::PI;

namespace {

// Dock windows are scanned from 15 tiles before a city's centre to 13 past it; a 3x3 window
// starting at +13 reaches +16, and every centre must still lie within DOCK_REACH.
constexpr double DOCK_REACH = 15;
constexpr double DOCK_BEHIND = 13;
// Seas are measured in tiles: below 60 no dock, from 1000 a bonus of 12, from 5000 a bonus of 30.
constexpr std::int32_t DOCK_SEA_MIN = 60;
constexpr std::int32_t OPEN_SEA = 1000;
constexpr std::int32_t WIDE_SEA = 5000;
constexpr double PORT_SEA_PROBE = 7;
constexpr std::int32_t PORT_SEA_MIN = 1000;
constexpr double OVERSEAS_CITY_MAX = 55;
constexpr double COAST_FOREIGN_CITY_MIN = 24;
constexpr double COAST_DEPOSIT_NEAR = 9;
constexpr std::int32_t COAST_WATER_REACH = 12;

// The tile count of a sea, 0 for none.
std::int32_t coast_sea_size(const Game& game, std::int32_t sea) {
  // A label of 0, a negative one or one past the table gives 0, which is below every sea minimum
  // here, so such a point is never chosen.
  const auto& sizes = game.nav.sea_comp_size;
  if (sea <= 0 || static_cast<std::size_t>(sea) >= sizes.size()) return 0;
  return sizes[static_cast<std::size_t>(sea)];
}

// The sea near a point (the labels must be fresh, as in a turn).
std::int32_t coast_sea_at(const Game& game, double x, double z, double radius) {
  return static_cast<std::int32_t>(game.sea_near(x, z, radius));
}

}  // namespace

std::optional<Pt> AiCore::dock_spot(const Game& game, const Ids& cities) {
  Ids order = cities;
  // Capitals go first; the stable sort keeps the other cities in their given order.
  core::ai::stable_sort(
      order, [&](std::uint32_t a, std::uint32_t b) { return game.b(a).capital && !game.b(b).capital; });
  for (const std::uint32_t c : order) {
    const double cx = game.b(c).x, cz = game.b(c).z;
    std::optional<Pt> best;
    double best_score = 0;
    for (double z = std::floor(cz - DOCK_REACH); z <= cz + DOCK_BEHIND; z += 1) {
      for (double x = std::floor(cx - DOCK_REACH); x <= cx + DOCK_BEHIND; x += 1) {
        int water = 0, land = 0;
        for (double dz = 0; dz < 3; dz += 1) {
          for (double dx = 0; dx < 3; dx += 1) {
            const auto t = sim::nav::tile_under(game.map.w, game.map.h, x + dx, z + dz);
            if (!t) continue;
            // A window must hold at least two tiles of each kind so that it straddles the shore;
            // tiles off the map count as neither.
            if (game.map.tiles.at(*t) < 2) {
              ++water;
            } else {
              ++land;
            }
          }
        }
        if (water < 2 || land < 2) continue;
        const Pt centre{.x = x + 1.5, .z = z + 1.5};
        const double d = js::hypot(centre.x - cx, centre.z - cz);
        if (d > DOCK_REACH) continue;
        const std::int32_t size = coast_sea_size(game, coast_sea_at(game, centre.x, centre.z, 2));
        if (size < DOCK_SEA_MIN) continue;
        // A lower score wins. For example, a spot 10 away on a 2000-tile sea scores 10 − 12 = −2
        // and beats a spot 5 away on a 500-tile sea, which scores 5.
        const double bonus = size < OPEN_SEA ? 0 : size < WIDE_SEA ? 12 : 30;
        const double score = d - bonus;
        // The placement check runs only for a window that would beat the best. The point it
        // returns, not the window's centre, is the one kept.
        if (best && score >= best_score) continue;
        if (const std::optional<Pt> q = check(game, "dock", centre.x, centre.z)) {
          best = q;
          best_score = score;
        }
      }
    }
    // The first city in capital-first order that has any spot decides; later cities are never
    // compared.
    if (best) return best;
  }
  return std::nullopt;
}

std::optional<Pt> AiCore::port_site(const Game& game, const Ids& cities, std::int32_t mass) {
  std::optional<Pt> best;
  double best_r = 0;
  for (const std::uint32_t c : cities) {
    const double cx = game.b(c).x, cz = game.b(c).z;
    // Rings run from 16 to 30 in steps of 2. Once a site is found, later cities try only smaller
    // rings, so the nearest ring over all cities wins, and equal rings go to the earlier city.
    for (double r = 16; r <= 30 && (!best || r < best_r); r += 2) {
      bool found = false;
      for (int i = 0; i < 24 && !found; ++i) {
        // Each ring's bearings are turned by r × 0.17 radians (2.72 at r = 16), so rings do not
        // sample the same directions.
        const double a = static_cast<double>(i) / 24 * 2 * PI + r * 0.17;
        const Pt p{.x = cx + r * js::cos(a), .z = cz + r * js::sin(a)};
        if (coast_sea_size(game, coast_sea_at(game, p.x, p.z, PORT_SEA_PROBE)) < PORT_SEA_MIN) continue;
        const std::optional<Pt> q = check(game, "city", p.x, p.z);
        // A mass of 0 accepts a site on any land mass.
        if (q && (mass == 0 || core::ai::unit_mass(game, q->x, q->z) == mass)) {
          best = q;
          best_r = r;
          found = true;
        }
      }
      if (found) break;
    }
  }
  return best;
}

std::optional<Spot> AiCore::overseas_city_site(const Game& game, bool lacking) {
  const std::int32_t sea = home_sea(game);
  const IdList mine = cities(game);
  // With no home sea (label 0) or no city, nothing can be reached across the water.
  if (sea == 0 || mine.empty()) return std::nullopt;
  const std::int32_t home = geography(game).mass;
  std::vector<Pt> own, foreign, deposits;
  for (const std::uint32_t id : mine) own.push_back(Pt{.x = game.b(id).x, .z = game.b(id).z});
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.alive && b.owner != index && b.typ.view() == "city") foreign.push_back(Pt{.x = b.x, .z = b.z});
  }
  const std::vector<NodeKind> lacked = lacked_deposits(game);
  // When asked only for lacked deposits and none are lacked, there is no site.
  if (lacking && lacked.empty()) return std::nullopt;
  for (const std::uint32_t id : game.nodes) {
    const entities::ResourceNode& n = game.n(id);
    // Only deposits with no building and outside every territory count.
    if (!n.alive || n.building_id != 0 || game.territory_owner(n.x, n.z) >= 0) continue;
    for (const NodeKind k : lacked) {
      if (k == n.node_kind) {
        deposits.push_back(Pt{.x = n.x, .z = n.z});
        break;
      }
    }
  }
  const double city_size = core::defs::building_def("city").size;
  const double w = static_cast<double>(game.map.w), h = static_cast<double>(game.map.h);
  std::optional<Spot> best;
  double best_score = 0;
  // Candidates are taken every 2 tiles, at least 3 from the map's edges.
  for (double z = 3; z < h - 3; z += 2) {
    for (double x = 3; x < w - 3; x += 2) {
      const auto t = sim::nav::tile_under(game.nav.w, game.nav.h, x, z);
      if (!t) continue;
      const std::int32_t m = game.nav.base_comp.at(*t);
      // The candidate must be on land of another mass than home.
      if (m == 0 || m == home) continue;
      double dc = std::numeric_limits<double>::infinity();
      for (const Pt& p : own) dc = js::min(dc, js::hypot(x - p.x, z - p.z));
      if (dc > OVERSEAS_CITY_MAX) continue;
      bool crowded = false;
      for (const Pt& p : foreign) crowded = crowded || js::hypot(x - p.x, z - p.z) < COAST_FOREIGN_CITY_MIN;
      if (crowded) continue;
      double count = 0;
      for (const Pt& p : deposits) count += js::hypot(x - p.x, z - p.z) < COAST_DEPOSIT_NEAR ? 1 : 0;
      if (lacking && count == 0) continue;
      const auto& sizes = game.nav.base_comp_size;
      const double size =
          m > 0 && static_cast<std::size_t>(m) < sizes.size() ? sizes[static_cast<std::size_t>(m)] : 0;
      // For example, a mass of 600 tiles (capped at 400, giving 40), 30 from the nearest own city,
      // with 2 deposits near (36), scores 40 − 30 + 36 = 46.
      const double score = js::min(size, 400) * 0.1 - dc + js::min(3, count) * 18;
      // Equal scores keep the earlier candidate, and the placement check runs only for a better
      // one.
      if (best && !(score > best_score)) continue;
      const std::optional<Pt> q = check(game, "city", x + 0.5, z + 0.5);
      if (!q) continue;
      // The site needs a tile of the home sea within 12, and a landing beside the site toward that
      // tile.
      const std::int32_t water =
          game.nav.nearest_passable(sim::nav::Domain::sea, sea, COAST_WATER_REACH, q->x, q->z);
      if (water < 0) continue;
      const Pt wp = tile_point(static_cast<std::size_t>(water), game.nav.w);
      const std::optional<Pt> landing = beside_site(game, m, q->x, q->z, city_size, wp.x, wp.z);
      if (!landing) continue;
      best = Across{.water = wp, .landing = *landing, .site = *q};
      best_score = score;
    }
  }
  return best;
}

}  // namespace core::ai::ai
