#include "core/src/sim/placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "data/src/data/buildings.hpp"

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

std::string_view age_refusal(double age) {
  // One text per label and one for an age past the table, built once.
  static const std::array<std::string, AGE_LABELS.size() + 1> texts = [] {
    std::array<std::string, AGE_LABELS.size() + 1> out;
    for (std::size_t i = 0; i < AGE_LABELS.size(); ++i)
      out[i] = "Requires the " + std::string(AGE_LABELS[i]) + " Age";
    out.back() = "Requires the undefined Age";
    return out;
  }();
  // The label index is the age as an unsigned number: negative and NaN give
  // 0, fractions are cut, and an age past the table has no label.
  const double cut = std::isnan(age) || age < 0 ? 0 : std::trunc(age);
  return cut < static_cast<double>(AGE_LABELS.size()) ? texts[static_cast<std::size_t>(cut)] : texts.back();
}

std::string_view per_city_refusal(double per_city) {
  const auto text = [](double n) { return "Only " + data::util::js::num_to_string(n) + " per city"; };
  // The counts of the definitions, read without a lock once built.
  static const std::vector<std::pair<double, std::string>> known = [&] {
    std::vector<std::pair<double, std::string>> out;
    for (const auto& [id, def] : data::data::buildings::BUILDING_DEFS()) {
      if (!def->per_city) continue;
      const double n = *def->per_city;
      if (std::none_of(out.begin(), out.end(), [&](const auto& k) { return k.first == n; }))
        out.emplace_back(n, text(n));
    }
    return out;
  }();
  for (const auto& [n, t] : known) {
    if (n == per_city) return t;
  }
  // Any other count keeps its text for the rest of the run: a deque never
  // moves what it holds.
  static std::mutex lock;
  static std::deque<std::pair<double, std::string>> others;
  const std::lock_guard guard(lock);
  for (const auto& [n, t] : others) {
    if (n == per_city || (std::isnan(n) && std::isnan(per_city))) return t;
  }
  return others.emplace_back(per_city, text(per_city)).second;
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
