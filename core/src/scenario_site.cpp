// Turning a scenario's placement sites into map points, and the coast search
// behind the "coast" and "water" anchors.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <variant>

#include "core/src/scenario.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"

namespace core::scenario {

namespace {

namespace terrain = ::data::map::terrain;
namespace js = ::data::util::js;

constexpr const char* NO_WATER = "Scenario: this map has no open water to place things on";

// Whether tile (col, row) lies on the map and is water. Taken as doubles so
// that far-off coordinates never wrap.
bool water_tile(const terrain::GameMap& map, double col, double row) {
  if (!(col >= 0 && row >= 0 && col < static_cast<double>(map.w) && row < static_cast<double>(map.h)))
    return false;
  const std::size_t i = static_cast<std::size_t>(row) * map.w + static_cast<std::size_t>(col);
  return i < map.tiles.size() && map.tiles[i] <= terrain::TILE_SHALLOW_WATER;
}

// Whether the 5 x 5 square centred on tile (col, row) is on the map and all
// water. The bounds are tested first, so the loop never runs off the map.
bool open_water(const terrain::GameMap& map, double col, double row) {
  if (!(col - 2 >= 0 && row - 2 >= 0 && col + 2 < static_cast<double>(map.w) &&
        row + 2 < static_cast<double>(map.h)))
    return false;
  for (double r = row - 2; r <= row + 2; r += 1) {
    for (double c = col - 2; c <= col + 2; c += 1) {
      if (!water_tile(map, c, r)) return false;
    }
  }
  return true;
}

// The home point of a player: its capital city, else its first building,
// else its start, else the map's centre.
Point home_point(const sim::game::Game& game, std::int32_t player) {
  for (const std::uint32_t id : game.buildings) {
    const sim::entities::Building& b = game.b(id);
    if (b.owner == player && b.typ == "city" && b.capital) return {b.x, b.z};
  }
  for (const std::uint32_t id : game.buildings) {
    const sim::entities::Building& b = game.b(id);
    if (b.owner == player) return {b.x, b.z};
  }
  const auto& starts = game.map.starts;
  if (player >= 0 && static_cast<std::size_t>(player) < starts.size()) {
    const terrain::Start& s = starts[static_cast<std::size_t>(player)];
    return {s.x, s.z};
  }
  return {static_cast<double>(game.map.w) / 2, static_cast<double>(game.map.h) / 2};
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ScenarioError& error) { return out << error.text; }

bool water_at(const terrain::GameMap& map, Point p) {
  return water_tile(map, std::floor(p.x), std::floor(p.z));
}

bool deep_water(const terrain::GameMap& map, Point p) {
  // Bounds first: far-off coordinates would make the loop run without end.
  if (!(std::isfinite(p.x) && std::isfinite(p.z))) return false;
  const double c0 = std::floor(p.x - 2), c1 = std::floor(p.x + 2);
  const double r0 = std::floor(p.z - 2), r1 = std::floor(p.z + 2);
  if (!(c0 >= 0 && r0 >= 0 && c1 < static_cast<double>(map.w) && r1 < static_cast<double>(map.h)))
    return false;
  for (double r = r0; r <= r1; r += 1) {
    for (double c = c0; c <= c1; c += 1) {
      if (!water_tile(map, c, r)) return false;
    }
  }
  return true;
}

std::optional<CoastFind> nearest_coast(const terrain::GameMap& map, double x, double z) {
  const double w = static_cast<double>(map.w), h = static_cast<double>(map.h);
  if (w - 2 < 3 || h - 2 < 3) return std::nullopt;
  constexpr double DIRS[4][2] = {{5, 0}, {-5, 0}, {0, 5}, {0, -5}};
  std::optional<CoastFind> best;
  for (double r = 2; r <= h - 3; r += 1) {
    for (double c = 2; c <= w - 3; c += 1) {
      if (water_tile(map, c, r)) continue;
      for (const auto& d : DIRS) {
        if (!open_water(map, c + d[0], r + d[1])) continue;
        const double dist = js::hypot(c - x, r - z);
        if (!best || dist < best->distance) {
          best = CoastFind{
              .land = {c + 0.5, r + 0.5}, .water = {c + d[0] + 0.5, r + d[1] + 0.5}, .distance = dist};
        }
        break;
      }
    }
  }
  return best;
}

std::optional<CoastFind> nearest_coast(const sim::game::Game& game, double x, double z) {
  return nearest_coast(game.map, x, z);
}

std::variant<Point, ScenarioError> resolve(const sim::game::Game& game, const Site& site,
                                           std::int32_t default_player) {
  if (const SiteAt* at = std::get_if<SiteAt>(&site)) return Point{at->x, at->z};
  const SiteNear& near = std::get<SiteNear>(site);
  const Point home = home_point(game, near.of.value_or(default_player));
  Point anchor = home;
  if (near.near != Near::capital) {
    const std::optional<CoastFind> coast = nearest_coast(game.map, home.x, home.z);
    if (!coast) return ScenarioError{NO_WATER};
    anchor = near.near == Near::coast ? coast->land : coast->water;
  }
  return Point{anchor.x + near.dx.value_or(0), anchor.z + near.dz.value_or(0)};
}

}  // namespace core::scenario
