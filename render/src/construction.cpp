#include "render/src/construction.hpp"

#include <cmath>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "render/src/pose.hpp"

namespace render::construction {

namespace js = data::util::js;

namespace {

constexpr double SCAFFOLD_LEVEL = 0.42;                     // height of one scaffold level
constexpr double SCAFFOLD_BAY = 0.55;                       // length of one plank bay
constexpr double SCAFFOLD_MARGIN = 0.2;                     // scaffold distance from the walls
constexpr double LADDER_LEAN = 0.12;                        // radians, leaning in towards the walls
constexpr std::array<double, 3> CRANE_BASE{2.0, 2.4, 3.6};  // by kind

bool big_kit(const SiteInfo& info) { return info.kind == 2; }

void emit_piece(SiteSink& sink, bool big, Piece p, const Mat4& m) {
  sink.piece(big, static_cast<std::uint8_t>(p), m);
}

// One side of the scaffold, from corner (ax, az) along (dx, dz).
struct ScaffoldSide {
  double ax, az, ux, uz, length;
};

struct ScaffoldLayout {
  double levels;  // t, a whole number >= 1 (NaN only for NaN input)
  double pole;    // P
};

ScaffoldLayout layout_of(const SiteInfo& info) {
  const double top = js::min(0.15 + info.height, js::max(0.45, info.rise + 0.3));
  const double levels = js::max(1.0, std::floor((top - 0.1) / SCAFFOLD_LEVEL));
  const double extra = big_kit(info) ? 0.34 : 0.12;
  return {levels, js::max(top, 0.03 + SCAFFOLD_LEVEL * levels + extra)};
}

void side_pieces(SiteSink& sink, const SiteInfo& info, const ScaffoldLayout& lay, const ScaffoldSide& s,
                 std::size_t index) {
  const bool big = big_kit(info);
  const double ux = s.ux, uz = s.uz, g = info.ground, t = lay.levels;
  const double n = js::max(1.0, js::round(s.length / SCAFFOLD_BAY));
  const double w = s.length / n;
  const double e = index % 2 == 1 ? 0.03 : 0.0;
  for (double i = 0; i < n; ++i) {
    const double bx = s.ax + ux * w * i, bz = s.az + uz * w * i;
    emit_piece(sink, big, Piece::pole, {ux, 0, uz, 0, 0, lay.pole, 0, 0, -uz, 0, ux, 0, bx, g, bz, 1});
    emit_piece(sink, big, Piece::foot, {ux, 0, uz, 0, 0, 1, 0, 0, -uz, 0, ux, 0, bx, g, bz, 1});
    for (double k = 1; k <= t; ++k) {
      emit_piece(sink, big, Piece::bay,
                 {ux * w / SCAFFOLD_BAY, 0, uz * w / SCAFFOLD_BAY, 0, 0, 1, 0, 0, -uz, 0, ux, 0, bx,
                  g + SCAFFOLD_LEVEL * k + e, bz, 1});
    }
  }
  // One diagonal brace, f bays wide and f levels high; its y axis is the
  // diagonal itself.
  const double f = js::min(js::min(2.0, n), t);
  const double a = f * w, r = SCAFFOLD_LEVEL * f - 0.05, o = js::hypot(a, r);
  const double q = big ? 0.041 : 0.058;
  emit_piece(sink, big, Piece::brace,
             {ux * r / o, -a / o, uz * r / o, 0, ux * a, r, uz * a, 0, -uz, 0, ux, 0, s.ax + uz * q, g + 0.05,
              s.az - ux * q, 1});

  if (index != (info.seed + 1) % 4) return;
  // The ladder stands out from the last bay by as much as its lean needs to
  // reach the top level.
  const double out = 0.1 + js::tan(LADDER_LEAN) * (SCAFFOLD_LEVEL * t + 0.1);
  const double fx = s.ax + ux * (n - 0.5) * w + uz * out, fz = s.az + uz * (n - 0.5) * w - ux * out;
  const double sn = js::sin(LADDER_LEAN), cs = js::cos(LADDER_LEAN);
  for (double k = 0; k <= t; ++k) {
    const double m = k == t ? 0.55 : 1.0;
    emit_piece(sink, big, Piece::ladder,
               {ux, 0, uz, 0, m * (-uz * sn), m * cs, m * (ux * sn), 0, -uz * cs, -sn, ux * cs, 0,
                fx - uz * sn * SCAFFOLD_LEVEL * k, g + cs * SCAFFOLD_LEVEL * k,
                fz + ux * sn * SCAFFOLD_LEVEL * k, 1});
  }
}

// A vertex coordinate at the model's drawn scale, as the model's own
// single-precision numbers. GCC 12 drops this rounding when its vectoriser
// pairs the products of two neighbouring coordinates (x and y), so callers
// take y apart from x and z.
float model_coord(float v, double scale) { return scale == 1.0 ? v : static_cast<float>(v * scale); }

}  // namespace

void scaffold(SiteSink& sink, const SiteInfo& info) {
  const ScaffoldLayout lay = layout_of(info);
  const double hx = info.half_x + SCAFFOLD_MARGIN, hz = info.half_z + SCAFFOLD_MARGIN;
  const std::array<std::array<double, 2>, 4> corners{{
      {info.x - hx, info.z - hz},
      {info.x + hx, info.z - hz},
      {info.x + hx, info.z + hz},
      {info.x - hx, info.z + hz},
  }};
  for (std::size_t s = 0; s < 4; ++s) {
    const auto& a = corners[s];
    const auto& b = corners[(s + 1) % 4];
    const double dx = b[0] - a[0], dz = b[1] - a[1];
    const double l = js::hypot(dx, dz);
    side_pieces(sink, info, lay, {a[0], a[1], dx / l, dz / l, l}, s);
  }
}

bool crane_site(const SiteInfo& info) { return info.size >= 3 && info.kind < CRANE_BASE.size(); }

void crane(SiteSink& sink, const SiteInfo& info, double time) {
  if (info.kind >= CRANE_BASE.size()) return;
  const double cx = (info.seed & 1) != 0 ? info.x + (info.half_x + 0.55) : info.x - (info.half_x + 0.55);
  const double cz = (info.seed & 2) != 0 ? info.z + (info.half_z + 0.55) : info.z - (info.half_z + 0.55);
  const double yaw = js::atan2(info.x - cx, info.z - cz);  // facing the building
  const double m = js::max(0.55, js::min(1.25, (info.height + 0.6) / CRANE_BASE[info.kind]));
  const double ph = info.seed * 0.7;
  PoseImage pose{};
  pose::set(pose, pose::Ch::building_turn, 0.35 * js::sin(0.3 * time + ph));  // jib swing
  pose::set(pose, pose::Ch::wheel1, std::fmod(1.2 * time + ph, ::data::util::math::TAU));
  pose::set(pose, pose::Ch::flag_sway, 0.08 * js::sin(1.3 * time + ph));  // hook sway
  sink.crane(info.kind, scatter::trs(cx, info.ground, cz, yaw, m, m, m, 0, 0), pose);
}

Walls wall_extent(std::span<const float> positions, double scale) {
  const std::size_t count = positions.size() / 3;
  double height = 0;
  for (std::size_t i = 0; i < count; ++i) height = js::max(height, model_coord(positions[i * 3 + 1], scale));
  // The foundation and ground skirt do not count as walls.
  const double cut = js::min(0.12 * height, 0.2);
  double hx = 0, hz = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!(model_coord(positions[i * 3 + 1], scale) >= cut)) continue;
    hx = js::max(hx, std::fabs(model_coord(positions[i * 3], scale)));
    hz = js::max(hz, std::fabs(model_coord(positions[i * 3 + 2], scale)));
  }
  return {js::max(hx, 0.3), js::max(hz, 0.3), js::max(height, 0.3)};
}

std::vector<std::array<double, 3>> fire_points(std::span<const float> positions,
                                               std::span<const float> normals, double scale) {
  const double h = wall_extent(positions, scale).height;
  const std::size_t count = positions.size() / 3;
  const std::size_t step = std::max<std::size_t>(1, count / 400);
  std::vector<std::array<double, 3>> points;
  for (std::size_t i = 0; i < count && points.size() < 8; i += step) {
    const float y = model_coord(positions[i * 3 + 1], scale);
    if (!(y >= 0.35 * h)) continue;
    if (i * 3 + 2 < normals.size()) {
      // Walls and steep slopes burn on their tops, not their faces.
      const double nx = normals[i * 3], ny = normals[i * 3 + 1], nz = normals[i * 3 + 2];
      if (ny < 0.4 && std::fabs(nx) + std::fabs(nz) > 0.01) continue;
    }
    const float x = model_coord(positions[i * 3], scale), z = model_coord(positions[i * 3 + 2], scale);
    bool apart = true;
    for (const auto& p : points) {
      const double dx = x - p[0], dz = z - p[2];
      if (!std::isfinite(dx) || !std::isfinite(dz)) continue;  // counts as far
      if (!(js::hypot(dx, dz) >= 0.45)) {
        apart = false;
        break;
      }
    }
    if (apart) points.push_back({x, y, z});
  }
  if (points.empty()) points.push_back({0, 0.8 * h, 0});
  return points;
}

}  // namespace render::construction
