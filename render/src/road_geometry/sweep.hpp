#pragma once
// Sweeping a chain into a road surface: cut back by its set-backs, sharp
// bends rounded with arcs, resampled, given mitred row frames whose inner
// side never crosses itself, swept with the style's cross-section and
// wandering edges, and closed at dead ends with square or round caps.

#include <functional>
#include <limits>
#include <vector>

#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/mesh.hpp"
#include "render/src/road_geometry/network.hpp"
#include "render/src/road_geometry/point.hpp"
#include "render/src/road_geometry/style.hpp"

namespace render::road_geometry {

inline constexpr double NO_LIMIT = std::numeric_limits<double>::infinity();
// Road vertices sit this far above the ground.
inline constexpr double LIFT = 0.008;
// Arcs turn at most pi / 10 a row.
inline constexpr double ARC_STEP = 0.3141592653589793;

// One point of a chain's working polyline.
struct RoadPt {
  bool arc = false;         // made by bend rounding
  double lim_l = NO_LIMIT;  // largest offsets towards the negative and positive across side
  double lim_r = NO_LIMIT;
  Pt tan;  // direction of travel at an arc point
  Pt p;
};

// One row of a sweep: a profile point at offset x lies at o + x * across,
// with x clamped to [-lim_l, lim_r].
struct RowFrame {
  Pt o;
  Pt across;
  double lim_l = NO_LIMIT;
  double lim_r = NO_LIMIT;
};

// The profile to lay across row i; every row of one sweep has as many points.
using ProfileSource = std::function<const std::vector<SecPt>&(std::size_t)>;

// Emits the vertices of every row and the triangles between consecutive
// rows (and the last and the first when closed), facing up whichever way the
// rows run. Wander reaches full strength at offset `lim` (everywhere when
// lim <= 0). Profiles of different lengths are a broken invariant.
void sweep_rows(MeshBuf& mesh, const ProfileSource& profiles, const std::vector<RowFrame>& rows, bool closed,
                double lim);
void sweep_rows(MeshBuf& mesh, const std::vector<SecPt>& profile, const std::vector<RowFrame>& rows,
                bool closed, double lim);

// A round cap about the polyline's first point (at_start) or last point.
// Fewer than two points is a broken invariant.
void round_end(MeshBuf& mesh, const StyleData& s, const std::vector<Pt>& points, bool at_start);

// The road mesh of one chain without its decorations: cut back by its
// set-backs, bends rounded, swept, dead ends capped. Gives the road points
// (after bend rounding, not resampled; a closed chain's first point again at
// the end) that the decorations follow, none when the chain adds nothing.
std::vector<RoadPt> sweep_chain(MeshBuf& mesh, const Network& net, const Chain& chain);

// The road mesh of one chain, decorations included.
void build_chain(MeshBuf& mesh, const Network& net, const Chain& chain);

// Segments longer than this (far beyond the largest map) or of no finite
// length are degenerate input: they are neither resampled nor decorated.
inline constexpr double LONGEST_RUN = 100000;

}  // namespace render::road_geometry
