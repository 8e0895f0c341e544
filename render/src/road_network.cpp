/*
 * Plans the match's street segments for RoadPlanner::plan. Each town, a built city whose owner's
 * age is above 1, is planned from the sites near it and cached under a key of its owner, the nodes
 * version and those sites. The towns' streets are tidied again only when their list of cached
 * street lists changes. Worn road tiles are then marked on a grid beside street and building
 * marks, thinned to one-tile lines, linked into segments and tidied with the town streets through
 * a separate cache.
 */
#include "render/src/road_network.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "core/src/net/client_world.hpp"
#include "data/src/util/js.hpp"
#include "render/src/road_builder.hpp"

namespace render::road_network {

namespace {

namespace js = ::data::util::js;
using streets::StreetSegment;
using streets::StreetSite;

// How far, centre to centre on each axis, a building may stand from a town
// and still shape its streets.
constexpr double NEIGHBOURHOOD = 42;

// owner indexes ages, so a negative or out-of-range owner never makes a town.
bool is_town(const RoadSite& s, std::span<const double> ages) {
  return s.kind == "city" && s.built && s.owner >= 0 && static_cast<std::size_t>(s.owner) < ages.size() &&
         ages[static_cast<std::size_t>(s.owner)] > 1;
}

double centre(std::int32_t corner, std::int32_t size) { return corner + size * 0.5; }

// Any change in a nearby site's id, place, owner or kind, in their order, or in nodes_version
// gives a different key and so replans the town.
std::string town_key(const RoadSite& town, std::uint64_t nodes_version, std::span<const StreetSite> near) {
  std::string key = std::to_string(town.owner) + ":" + std::to_string(nodes_version) + "|";
  for (std::size_t i = 0; i < near.size(); ++i) {
    const StreetSite& t = near[i];
    if (i > 0) key += '|';
    key += std::to_string(t.id) + ":" + std::to_string(t.x) + ":" + std::to_string(t.z) + ":" +
           std::to_string(t.owner) + ":" + t.kind;
  }
  return key;
}

// The three marks of a tile during one plan.
struct Grids {
  std::int64_t w = 0;
  std::int64_t h = 0;
  // One byte per tile, row-major: tile (x, y) is at y * w + x.
  std::vector<std::uint8_t> street;
  std::vector<std::uint8_t> building;
  std::vector<std::uint8_t> road;

  Grids(std::int64_t width, std::int64_t height)
      : w(width),
        h(height),
        street(static_cast<std::size_t>(width * height)),
        building(street.size()),
        road(street.size()) {}

  bool inside(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  std::size_t at(std::int64_t x, std::int64_t y) const { return static_cast<std::size_t>(y * w + x); }
  bool occupied(std::int64_t x, std::int64_t y) const {
    // Street and road tiles both count as occupied; tiles off the grid never do, so the border
    // acts as empty.
    return inside(x, y) && (road[at(x, y)] != 0 || street[at(x, y)] != 0);
  }
};

// fmod keeps the sign, so a negative x.5 coordinate gives -0.5 and is not a tile centre here.
bool is_tile_centre(double v) { return std::fmod(v, 1.0) == 0.5; }

void mark_streets(Grids& g, std::span<const StreetSegment> town) {
  for (const StreetSegment& s : town) {
    for (const auto& [x, y] : {s.a, s.b}) {
      if (!is_tile_centre(x) || !is_tile_centre(y)) continue;
      const auto tx = js::saturate<std::int64_t>(std::floor(x));
      const auto ty = js::saturate<std::int64_t>(std::floor(y));
      if (g.inside(tx, ty)) g.street[g.at(tx, ty)] = 1;
    }
  }
}

void mark_buildings(Grids& g, std::span<const RoadSite> sites) {
  for (const RoadSite& s : sites) {
    // Footprints are clipped to the grid; one wholly outside leaves both loops empty.
    const std::int64_t x0 = std::max<std::int64_t>(s.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(s.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{s.x} + s.size, g.w);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{s.y} + s.size, g.h);
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = x0; x < x1; ++x) g.building[g.at(x, y)] = 1;
  }
}

// Marks the worn road tiles that may carry a road and lists them in index order.
std::vector<std::size_t> mark_roads(Grids& g, const streets::TileView& view,
                                    std::span<const std::uint8_t> roads) {
  std::vector<std::size_t> list;
  // Only tiles present in all three arrays are considered; tiles under a building or not open land
  // never carry a road.
  const std::size_t n = std::min({roads.size(), g.road.size(), view.tiles.size()});
  for (std::size_t t = 0; t < n; ++t) {
    if (roads[t] == 0 || g.building[t] != 0 || !streets::detail::open_land(view.tiles[t])) continue;
    g.road[t] = 1;
    list.push_back(t);
  }
  return list;
}

// The eight neighbours in cyclic order from north, clockwise.
constexpr std::array<std::array<int, 2>, 8> RING{
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
// Indices into RING of the four edge neighbours.
enum : std::size_t { N = 0, E = 2, S = 4, W = 6 };

bool removable(const Grids& g, std::int64_t x, std::int64_t y, bool first_step) {
  std::array<bool, 8> o{};
  int b = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    o[i] = g.occupied(x + RING[i][0], y + RING[i][1]);
    b += o[i] ? 1 : 0;
  }
  // A tile with fewer than two or more than six occupied neighbours stays.
  if (b < 2 || b > 6) return false;
  int rises = 0;
  // Exactly one step from empty to occupied round the ring means the occupied neighbours form a
  // single run.
  for (std::size_t i = 0; i < 8; ++i) rises += (!o[i] && o[(i + 1) % 8]) ? 1 : 0;
  if (rises != 1) return false;
  // Step one needs an empty tile among N, E, S and another among E, S, W; step two uses N, E, W
  // and N, S, W, so the two steps peel opposite sides.
  if (first_step) return (!o[N] || !o[E] || !o[S]) && (!o[E] || !o[S] || !o[W]);
  return (!o[N] || !o[E] || !o[W]) && (!o[N] || !o[S] || !o[W]);
}

// Two-step thinning: each step decides on the grid as it began, then clears.
void thin(Grids& g, std::span<const std::size_t> list) {
  std::vector<std::size_t> chosen;
  for (;;) {
    bool removed = false;
    for (const bool first_step : {true, false}) {
      chosen.clear();
      for (const std::size_t t : list) {
        // Street tiles are never cleared, and since they count as occupied they anchor the roads
        // that reach them.
        if (g.road[t] == 0 || g.street[t] != 0) continue;
        const auto x = static_cast<std::int64_t>(t) % g.w;
        const auto y = static_cast<std::int64_t>(t) / g.w;
        if (removable(g, x, y, first_step)) chosen.push_back(t);
      }
      // Clearing only after a whole step keeps each decision independent of the order tiles are
      // visited.
      for (const std::size_t t : chosen) g.road[t] = 0;
      removed = removed || !chosen.empty();
    }
    // Stops once a full round of both steps removes nothing.
    if (!removed) return;
  }
}

std::vector<StreetSegment> road_links(const Grids& g, std::span<const std::size_t> list,
                                      std::span<const std::uint8_t> roads) {
  // Each tile looks only at later neighbours in index order (right, down and both lower
  // diagonals), so no two list tiles link from both ends.
  constexpr std::array<std::array<int, 2>, 4> OFFSETS{{{1, 0}, {0, 1}, {1, 1}, {-1, 1}}};
  // A nonzero road value is one above the number the segment receives; 0 means none, as do tiles
  // past the end.
  const auto owner_at = [&](std::size_t t) -> std::uint8_t { return t < roads.size() ? roads[t] : 0; };
  std::vector<StreetSegment> out;
  for (const std::size_t t : list) {
    if (g.road[t] == 0) continue;
    const auto x = static_cast<std::int64_t>(t) % g.w;
    const auto y = static_cast<std::int64_t>(t) / g.w;
    for (const auto& [dx, dy] : OFFSETS) {
      const std::int64_t nx = x + dx;
      const std::int64_t ny = y + dy;
      if (!g.occupied(nx, ny)) continue;
      const std::size_t n = g.at(nx, ny);
      // Links between two street tiles are left to the town streets.
      if (g.street[t] != 0 && g.street[n] != 0) continue;
      // A diagonal is skipped when either tile at its corner is occupied, since the path through
      // that tile already joins the two.
      if (dx != 0 && dy != 0 && (g.occupied(nx, y) || g.occupied(x, ny))) continue;
      const std::pair<double, double> a{x + 0.5, y + 0.5};
      const std::pair<double, double> b{nx + 0.5, ny + 0.5};
      const std::uint8_t ot = owner_at(t);
      const std::uint8_t on = owner_at(n);
      // A link is emitted for t's owner, and again for n's owner when it differs, each only while
      // that end is still a road tile after thinning.
      if (ot != 0 && g.road[t] != 0) out.push_back({a, b, ot - 1, 1});
      if (on != ot && on != 0 && g.road[n] != 0) out.push_back({a, b, on - 1, 1});
    }
  }
  return out;
}

// Compares by pointer: an unchanged town keeps its shared list, so equal pointers in equal order
// mean there is nothing to tidy again.
bool same_lists(const std::vector<SharedStreets>& a, const std::vector<SharedStreets>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].get() != b[i].get()) return false;
  return true;
}

}  // namespace

std::vector<StreetSegment> RoadPlanner::plan(const streets::TileView& view,
                                             const road_builder::Request& request) {
  std::vector<StreetSite> sites;
  sites.reserve(request.sites.size());
  for (const RoadSite& s : request.sites) sites.push_back({s.kind, s.id, s.owner, s.x, s.y, s.size});

  // Towns: plan again only those whose neighbourhood or resource nodes changed.
  std::vector<SharedStreets> current;
  ::data::util::OrderedSet<std::uint32_t> seen;
  std::vector<StreetSite> near;
  for (std::size_t i = 0; i < request.sites.size(); ++i) {
    const RoadSite& s = request.sites[i];
    if (!is_town(s, request.ages)) continue;
    // seen collects every town of this request so that stale cache entries can be dropped below.
    seen.insert(s.id);
    const double cx = centre(s.x, s.size);
    const double cy = centre(s.y, s.size);
    near.clear();
    // near holds every site, the town itself included, whose centre is within NEIGHBOURHOOD of the
    // town's centre on both axes.
    for (const StreetSite& t : sites)
      if (std::abs(centre(t.x, t.size) - cx) <= NEIGHBOURHOOD &&
          std::abs(centre(t.z, t.size) - cy) <= NEIGHBOURHOOD)
        near.push_back(t);
    std::string key = town_key(s, request.nodes_version, near);
    auto it = towns.find(s.id);
    if (it == towns.end() || it->second.key != key) {
      auto planned = std::make_shared<const std::vector<StreetSegment>>(
          streets::plan_town_streets(view, sites[i], near, request.footprints));
      if (it == towns.end())
        it = towns.insert({s.id, TownEntry{std::move(key), std::move(planned)}}).first;
      else
        it.value() = TownEntry{std::move(key), std::move(planned)};
    }
    current.push_back(it->second.streets);
  }
  // Towns missing from this request are erased from the cache.
  for (auto it = towns.begin(); it != towns.end();)
    it = seen.contains(it->first) ? std::next(it) : towns.erase(it);

  // Tidies on the first call, or when any town's list was replanned, added, removed or reordered.
  if (!last || !same_lists(last->towns, current)) {
    std::vector<StreetSegment> all;
    for (const SharedStreets& list : current) all.insert(all.end(), list->begin(), list->end());
    auto tidied = streets::tidy_streets(view, sites, request.footprints, all, &street_cache);
    last = TidiedTowns{std::move(current), std::move(tidied)};
  }
  const std::vector<StreetSegment>& town_streets = last->tidied;

  const std::span<const std::uint8_t> roads =
      request.roads ? std::span<const std::uint8_t>(*request.roads) : std::span<const std::uint8_t>{};
  std::vector<StreetSegment> links = detail::road_segments(view, town_streets, request.sites, roads);
  // With no worn-road links the tidied town streets are returned as they are, with no second tidy.
  if (links.empty()) return town_streets;
  std::vector<StreetSegment> all = town_streets;
  all.insert(all.end(), links.begin(), links.end());
  // Town streets and road links are tidied together through road_cache, which is kept apart from
  // street_cache.
  return streets::tidy_streets(view, sites, request.footprints, all, &road_cache);
}

namespace detail {
std::vector<StreetSegment> road_segments(const streets::TileView& view,
                                         std::span<const StreetSegment> town_streets,
                                         std::span<const RoadSite> sites,
                                         std::span<const std::uint8_t> roads) {
  // Buildings must be marked before roads, which skip building tiles, and streets before thinning,
  // which never clears street tiles.
  Grids g(view.width, view.height);
  mark_streets(g, town_streets);
  mark_buildings(g, sites);
  const std::vector<std::size_t> list = mark_roads(g, view, roads);
  thin(g, list);
  return road_links(g, list, roads);
}
}  // namespace detail

std::int32_t site_size(double size) { return js::saturate<std::int32_t>(size); }

std::vector<RoadSite> road_sites(const core::net::client_world::ClientWorld& world) {
  std::vector<RoadSite> out;
  out.reserve(world.buildings.size());
  // Empty slots are skipped, so the output can be shorter than the reserved size.
  for (const auto& slot : world.buildings.slots) {
    if (!slot) continue;
    const auto& b = slot->second;
    out.push_back({.kind = std::string(b.type_id),
                   .id = b.id,
                   .owner = b.owner,
                   .x = b.tx,
                   .y = b.tz,
                   .size = site_size(b.size),
                   .built = b.built,
                   .no_pad = b.offshore});
  }
  return out;
}

}  // namespace render::road_network
