#include "core/src/sim/placement.hpp"

#include <cmath>
#include <cstdint>

#include "data/src/util/fatal.hpp"

namespace core::sim::placement {

const std::array<std::string_view, 9> AGE_LABELS = {"",           "Ancient",   "Classical",
                                                    "Medieval",   "Gunpowder", "Enlightenment",
                                                    "Industrial", "Modern",    "Information"};

std::optional<double> camp_limit(std::string_view type) {
  if (type == "farm") return 3;
  if (type == "mine" || type == "oil_well" || type == "woodcutter") return 2;
  for (const std::string_view one :
       {"dock", "stable", "archery", "airport", "factory", "barracks", "siege_factory"}) {
    if (type == one) return 1;
  }
  return std::nullopt;
}

std::pair<double, double> footprint_from_center(std::string_view type, double x, double z) {
  const types::BuildingDef* def = core::defs::building_def_opt(type);
  const double size = def ? def->size : 1;
  return {data::util::js::round(x - size / 2), data::util::js::round(z - size / 2)};
}

bool is_offshore(const data::map::terrain::GameMap& map, double tx, double tz, double size) {
  const double w = static_cast<double>(map.w), h = static_cast<double>(map.h);
  // Rows outer, columns inner; the first tile off the map or on land decides.
  for (double row = tz; row < tz + size; row += 1) {
    for (double col = tx; col < tx + size; col += 1) {
      if (!(col >= 0 && row >= 0 && col < w && row < h)) return false;
      const auto i =
          static_cast<std::uint64_t>(std::floor(row)) * map.w + static_cast<std::uint64_t>(std::floor(col));
      if (i >= map.tiles.size() || map.tiles[i] > 1) return false;
    }
  }
  return true;
}

namespace detail {

std::string age_refusal(double age) {
  // The label index is the age as an unsigned number: negative and NaN give
  // 0, fractions are cut, and an age past the table has no label.
  const double cut = std::isnan(age) || age < 0 ? 0 : std::trunc(age);
  const std::string_view label = cut < static_cast<double>(AGE_LABELS.size())
                                     ? AGE_LABELS[static_cast<std::size_t>(cut)]
                                     : std::string_view("undefined");
  return "Requires the " + std::string(label) + " Age";
}

bool crowds(std::string_view type, std::optional<std::string_view> other) {
  // A farm may touch anything but a city, and towers may touch each other
  // so that they make a wall.
  if (type == "farm" && other != "city") return false;
  if (other == "farm" && type != "city") return false;
  if (type == "tower" && other == "tower") return false;
  return true;
}

std::uint8_t tile_code(const terrain::GameMap& map, double col, double row) {
  const auto i = static_cast<std::uint64_t>(row) * map.w + static_cast<std::uint64_t>(col);
  return data::util::at(map.tiles, i);
}

int forest_near(const terrain::GameMap& map, double cx, double cz) {
  const double w = static_cast<double>(map.w), h = static_cast<double>(map.h);
  int count = 0;
  for (double row = std::floor(cz - 5); row <= cz + 5; row += 1) {
    for (double col = std::floor(cx - 5); col <= cx + 5; col += 1) {
      if (col < 0 || row < 0 || col >= w || row >= h) continue;
      if (tile_code(map, col, row) == terrain::TILE_FOREST &&
          data::util::js::hypot(col + 0.5 - cx, row + 0.5 - cz) <= 5)
        ++count;
    }
  }
  return count;
}

}  // namespace detail

}  // namespace core::sim::placement
