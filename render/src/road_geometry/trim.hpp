#pragma once
// Pulling a polyline's start back by a length: road chains stop short of the
// junctions and caps they meet.

#include <vector>

#include "render/src/road_geometry/point.hpp"

namespace render::road_geometry::trim {

// The line without its first `d` units measured along it: the cut point,
// interpolated on the first segment that reaches past d, then the rest.
// d <= 0 leaves the line as it is; a line no longer than d keeps only its
// last point; an empty line stays empty. A cut exactly on a vertex starts at
// that vertex; zero-length segments are passed over.
std::vector<Pt> cut_start(std::vector<Pt> line, double d);

}  // namespace render::road_geometry::trim
