#pragma once
// Compiled-in geography of the Earth map: the outlines of the land masses and
// of the inland seas and lakes, the straits and land bridges that fix the
// crossings, the mountain ridges, the climate ellipses, the great metal and
// oil regions and the homeland of every playable nation.
//
// Every position is normalised: u runs from 0 at the west edge to 1 at the
// east edge, v from 0 at the north edge to 1 at the south edge. The frame is
// the outlines' own, not a plain longitude/latitude grid, so positions only
// make sense against one another. Widths and radii are in tiles of the normal
// 1080 x 540 map and are scaled by the size factor where they are used.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/util/collections.hpp"

namespace data::map::world_data {

// A normalised map position.
struct NormPoint {
  double u = 0.0;
  double v = 0.0;
  friend bool operator==(const NormPoint&, const NormPoint&) = default;
};

// A closed outline; the name is a label only, nothing reads it.
struct Outline {
  std::string_view name;
  std::vector<NormPoint> points;
};

// A two-point water passage carved through the land.
struct Strait {
  std::array<NormPoint, 2> points;
  double width = 0.0;
};

// A two-point strip of land painted over the water.
struct Bridge {
  std::array<NormPoint, 2> points;
  double width = 0.0;
};

// A mountain range along an open polyline: `peak` is its height at the spine.
struct Ridge {
  std::vector<NormPoint> points;
  double width = 0.0;
  double peak = 0.0;
};

// Climates, in declaration order. The zone grid numbers them differently
// (see `::data::map::world::Z`).
enum class Zone : std::uint8_t {
  Ice,
  Tundra,
  Boreal,
  Temperate,
  Steppe,
  Desert,
  Jungle,
  Savanna,
  Mediterranean
};

std::string_view to_string(Zone z);

// A climate ellipse: centre (cx, cy) and semi-axes (rx, ry).
struct ZoneEllipse {
  double cx = 0.0;
  double cy = 0.0;
  double rx = 0.0;
  double ry = 0.0;
  Zone zone = Zone::Temperate;
};

// A resource region: centre, radius in tiles and its share when a field is
// chosen at random.
struct Field {
  double u = 0.0;
  double v = 0.0;
  double radius = 0.0;
  double weight = 0.0;
};

// Where a nation starts on the Earth map.
struct HomelandDef {
  std::string_view description;
  double u = 0.0;
  double v = 0.0;
  double radius = 0.0;
  bool coastal = false;
};

// Painted as land, in order.
const std::vector<Outline>& LAND_OUTLINES();
// Painted as water after all land, in order.
const std::vector<Outline>& SEA_OUTLINES();
const std::vector<Strait>& STRAITS();
const std::vector<Bridge>& LAND_BRIDGES();
const std::vector<Ridge>& RIDGES();
// Tested in order; a later match overrides an earlier one.
const std::vector<ZoneEllipse>& ZONES();
const std::vector<Field>& METAL_FIELDS();
const std::vector<Field>& OIL_FIELDS();
// Nation id to homeland, in table order.
const ::data::util::OrderedMap<std::string, HomelandDef>& HOMELANDS();

}  // namespace data::map::world_data
