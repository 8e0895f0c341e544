#pragma once
// The four road styles in the form the geometry code reads: linear colours,
// heights scaled to the map, and the derived widths, crown, cap softness and
// mouth length. Style numbers: 0 path, 1 dirt, 2 limestone, 3 asphalt.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/src/road_geometry/spec.hpp"

namespace render::road_geometry {

using Rgb = std::array<double, 3>;

// One cross-section point.
struct SecPt {
  bool has_col = false;
  Rgb col{};  // linear; read only when has_col
  double x = 0;
  double y = 0;      // height above the ground (the written height x 0.75)
  double blend = 0;  // weight of the ground colour: 0 road, 1 ground
};

enum class PartKind : std::uint8_t { quad = 0, tuft = 1, rock = 2 };

// One decoration part.
struct PartData {
  double u = 0;  // along the road
  double v = 0;  // across it
  double y = 0;  // base above the ground
  double l = 0;
  double w = 0;
  double h = 0;
  std::uint64_t mesh = 0;  // rock mesh of SPEC().rocks
  double sink = 0;         // fraction of a rock's height set into the ground
  Rgb col{};
  PartKind kind = PartKind::quad;
};

struct StyleData {
  std::vector<SecPt> sec;
  std::vector<SecPt> corner;
  std::vector<PartData> parts;
  std::vector<PartData> mouth;
  std::vector<PartData> corner_parts;
  std::vector<PartData> apron;
  double corner_in = 0;
  Rgb crown_col{};
  double edge = 0;
  double half = 0;
  double crown_y = 0;
  Rgb fill_col{};
  double every = 0;
  double fillet = 0;
  double bend = 0;
  double mottle = 0;
  double wander = 0;
  double grain = 0;
  double earth = 0;
  double mouth_len = 0;
  double soft_a = 0;
  double soft_b = 0;
  bool round_end = false;
  bool scatter = false;
};

inline constexpr std::size_t STYLE_COUNT = 4;
// The names of the styles by number, as the road style file and key
// texts write them.
inline constexpr std::array<const char*, STYLE_COUNT> STYLE_NAMES{"path", "dirt", "limestone", "asphalt"};

// One road style record in render-ready form. An empty "sec" or
// "corner" is a broken invariant (`data::util::Fatal`).
StyleData make_style(const RoadStyleSpec& s);

// The styles "path", "dirt", "limestone" and "asphalt" of SPEC(), in this
// order, built on first use (from any thread).
const std::array<StyleData, STYLE_COUNT>& STYLES();

// A style by number; a number past the table is a broken invariant.
const StyleData& style_at(std::size_t style);

// How a road of an owner of the given age is drawn.
struct RoadKind {
  std::uint8_t style = 0;
  bool smooth = false;
};
// Paths for tracks of the first age (plain streets then get no road), dirt
// up to age 5, limestone in age 6, asphalt beyond (and for an age that is
// not a number).
std::optional<RoadKind> road_kind_for_age(double age, bool track);

}  // namespace render::road_geometry
