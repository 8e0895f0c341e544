// The street planner of one town: the town's ring, then each building of
// the town nearest first with its door, its path to the streets and, for
// most kinds, its own ring where it touches them; tidied.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "data/src/map/streets.hpp"
#include "data/src/util/js.hpp"

namespace data::map::streets {

namespace {

constexpr double HALF_WINDOW = 23.0;
// A building belongs to the nearest town of its owner within this distance.
constexpr double CATCHMENT = 18.0;
// Kinds that get a door path but no ring street of their own.
constexpr std::array<std::string_view, 6> NO_RING = {"farm",  "mine",     "dock",
                                                     "tower", "oil_well", "woodcutter"};

std::int32_t sat_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

std::pair<double, double> centre_of(const StreetSite& s) {
  return {static_cast<double>(s.x) + static_cast<double>(s.size) * 0.5,
          static_cast<double>(s.z) + static_cast<double>(s.size) * 0.5};
}

double distance(std::pair<double, double> a, std::pair<double, double> b) {
  return ::data::util::js::hypot(a.first - b.first, a.second - b.second);
}

void block_cells(const TileView& view, TownPlan& p, std::span<const StreetSite> sites,
                 std::span<const Footprint> footprints) {
  for (std::int64_t z = p.min_y; z <= p.max_y; ++z) {
    for (std::int64_t x = p.min_x; x <= p.max_x; ++x) {
      const auto i = static_cast<std::size_t>(z * view.width + x);
      if (i >= view.tiles.size() || !detail::open_land(view.tiles[i])) {
        p.blocked[static_cast<std::size_t>((z - p.min_y) * p.width + (x - p.min_x))] = 1;
      }
    }
  }
  const auto square = [&](std::int64_t fx, std::int64_t fz, std::int64_t size) {
    for (std::int64_t z = std::max<std::int64_t>(fz, p.min_y);
         z < std::min<std::int64_t>(fz + size, p.max_y + 1); ++z) {
      for (std::int64_t x = std::max<std::int64_t>(fx, p.min_x);
           x < std::min<std::int64_t>(fx + size, p.max_x + 1); ++x) {
        p.blocked[static_cast<std::size_t>((z - p.min_y) * p.width + (x - p.min_x))] = 1;
      }
    }
  };
  for (const StreetSite& s : sites) square(s.x, s.z, s.size);
  for (const Footprint& f : footprints) square(f.x, f.z, f.size);
}

// The buildings of this town, nearest first (ties by id): of its owner, not
// a town, and nearer to it than to any other town of the owner within 18
// (a later town in the list winning a tie, 18 itself counting).
std::vector<const StreetSite*> candidates(const StreetSite& town, std::span<const StreetSite> sites) {
  std::vector<const StreetSite*> towns;
  for (const StreetSite& s : sites) {
    if (s.kind == "city") towns.push_back(&s);
  }
  const auto tc = centre_of(town);
  std::vector<std::pair<double, const StreetSite*>> out;
  for (const StreetSite& s : sites) {
    if (s.kind == "city" || s.owner != town.owner) continue;
    const auto sc = centre_of(s);
    // No town at all is kept apart from any id, so that a town of id 0
    // does not claim the buildings that belong to none.
    std::optional<std::uint32_t> best;
    double best_d = CATCHMENT;
    for (const StreetSite* t : towns) {
      if (t->owner != s.owner) continue;
      const double d = distance(sc, centre_of(*t));
      if (best_d >= d) {
        best = t->id;
        best_d = d;
      }
    }
    if (best == town.id) out.emplace_back(distance(sc, tc), &s);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->id < b.second->id;
  });
  std::vector<const StreetSite*> sorted;
  sorted.reserve(out.size());
  for (const auto& [d, s] : out) sorted.push_back(s);
  return sorted;
}

bool is_street(const TownPlan& p, std::int32_t t) { return p.street[static_cast<std::size_t>(t)] != 0; }

// A run is worth laying once it touches the network: through a spoke, or a
// tile that is already a street.
bool touches(const TownPlan& p, const RingRun& run) {
  return !run.links.empty() ||
         std::any_of(run.tiles.begin(), run.tiles.end(), [&](std::int32_t t) { return is_street(p, t); });
}

// Plans one building; its door segment, when it gets one, goes to `doors`.
void plan_site(TownPlan& p, const StreetSite& site, const StreetSite& town,
               std::vector<StreetSegment>& doors) {
  const auto [cx, cz] = centre_of(town);
  const auto open = [&](std::int32_t x, std::int32_t y) {
    return x >= p.min_x && x <= p.max_x && y >= p.min_y && y <= p.max_y &&
           p.blocked[static_cast<std::size_t>((y - p.min_y) * p.width + (x - p.min_x))] == 0;
  };
  const std::optional<Door> door = door_of(site, open, cx, cz);
  if (!door) return;
  const std::int32_t d = (door->tile_x - p.min_x) + (door->tile_y - p.min_y) * p.width;
  const bool ringed = std::find(NO_RING.begin(), NO_RING.end(), site.kind) == NO_RING.end();
  std::vector<RingRun> runs;
  if (ringed) runs = p.ring_plan(site.x, site.z, site.size);
  const RingRun* door_run = nullptr;
  for (const RingRun& r : runs) {
    if (std::find(r.tiles.begin(), r.tiles.end(), d) != r.tiles.end()) {
      door_run = &r;
      break;
    }
  }
  const auto lay_touching = [&] {
    for (const RingRun& r : runs) {
      if (touches(p, r)) p.lay_run(r);
    }
  };
  if (ringed && !door_run && !is_street(p, d)) {
    lay_touching();
    return;
  }
  std::optional<std::vector<std::int32_t>> path;
  if (is_street(p, d) || (door_run && touches(p, *door_run))) {
    path = std::vector<std::int32_t>{d};
  } else if (door_run) {
    path = p.route(door_run->tiles);
  } else {
    const std::int32_t start[] = {d};
    path = p.route(start);
  }
  if (!path) return;
  doors.push_back({{door->edge_x, door->edge_y},
                   {static_cast<double>(door->tile_x) + 0.5, static_cast<double>(door->tile_y) + 0.5},
                   town.owner,
                   0});
  for (std::size_t i = 1; i < path->size(); ++i) p.link((*path)[i - 1], (*path)[i]);
  if (ringed) lay_touching();
}

}  // namespace

std::vector<StreetSegment> detail::plan_town_segments(const TileView& view, const StreetSite& town,
                                                      std::span<const StreetSite> sites,
                                                      std::span<const Footprint> footprints) {
  const auto [cx, cz] = centre_of(town);
  const std::int32_t x0 = std::max(0, sat_i32(std::floor(cx - HALF_WINDOW)));
  const std::int32_t z0 = std::max(0, sat_i32(std::floor(cz - HALF_WINDOW)));
  const std::int32_t x1 =
      std::min(sat_i32(static_cast<double>(view.width) - 1), sat_i32(std::ceil(cx + HALF_WINDOW)));
  const std::int32_t z1 =
      std::min(sat_i32(static_cast<double>(view.height) - 1), sat_i32(std::ceil(cz + HALF_WINDOW)));
  // A town off the map has no window: nothing to plan.
  if (x0 > x1 || z0 > z1) return {};

  TownPlan p = TownPlan::create(x0, z0, x1, z1);
  block_cells(view, p, sites, footprints);
  for (const RingRun& r : p.ring_plan(town.x, town.z, town.size)) p.lay_run(r);

  std::vector<StreetSegment> segments;
  for (const StreetSite* site : candidates(town, sites)) plan_site(p, *site, town, segments);

  const auto centre = [&](std::int32_t t) {
    return std::pair<double, double>{static_cast<double>(t % p.width + x0) + 0.5,
                                     static_cast<double>(t / p.width + z0) + 0.5};
  };
  for (const auto& [a, set] : p.links) {
    for (const std::int32_t b : set) {
      if (b >= a) segments.push_back({centre(a), centre(b), town.owner, 0});
    }
  }
  return segments;
}

std::vector<StreetSegment> plan_town_streets(const TileView& view, const StreetSite& town,
                                             std::span<const StreetSite> sites,
                                             std::span<const Footprint> footprints) {
  const std::vector<StreetSegment> planned = detail::plan_town_segments(view, town, sites, footprints);
  return tidy_streets(view, sites, footprints, planned, nullptr);
}

}  // namespace data::map::streets
