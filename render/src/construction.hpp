#pragma once
// Buildings under construction and two measures of a finished building
// model. `site` lays out, for one frame, the scaffold around a site (poles,
// feet, a plank bay per level, a brace per side, a ladder on one side) and a
// working crane beside a large one, handing every piece straight to a sink;
// `wall_extent` measures a model's walls, `fire_points` picks where its
// fires burn. Deterministic: no stored state, no random numbers.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/src/scatter.hpp"
#include "render/src/skeleton.hpp"

namespace render::construction {

using scatter::Mat4;

// The pose of one drawn model: 64 channels, channel c at element c - 1, all
// zeros the rest pose.
using PoseImage = render::skeleton::Pose;

// Scaffold pieces, in the order of the scaffold kit's model keys.
enum class Piece : std::uint8_t { pole = 0, foot = 1, bay = 2, brace = 3, ladder = 4 };

// Where the pieces of a site (and the rubble of a ruin) are drawn.
class SiteSink {
 public:
  virtual ~SiteSink() = default;
  // One scaffold piece of the normal kit (big false) or the big kit.
  virtual void piece(bool big, std::uint8_t piece, const Mat4& transform) = 0;
  // The crane model of a kind (0..2), posed.
  virtual void crane(std::uint8_t kind, const Mat4& transform, const PoseImage& pose) = 0;
  // A rubble heap of a kind (0..2).
  virtual void rubble(std::uint8_t kind, const Mat4& transform) = 0;
};

// One site as the caller sees it this frame.
struct SiteInfo {
  double x = 0;  // centre on the ground plane
  double z = 0;
  double ground = 0;  // ground height under the site
  double size = 0;    // footprint side; a crane stands from 3 up
  double half_x = 0;  // half extents of the finished walls
  double half_z = 0;
  double height = 0;       // height of the finished building
  double rise = 0;         // height the work has reached
  std::uint32_t seed = 0;  // fixed per site: crane corner, ladder side, crane phase
  std::uint8_t kind = 0;   // 0..2; 2 is the big kit
};

// The scaffold of a site, every piece into the sink.
void scaffold(SiteSink& sink, const SiteInfo& info);

// Whether a site of this size and kind may have a crane at all, before the
// caller is asked for the model. Kinds above 2 have no crane data.
bool crane_site(const SiteInfo& info);

// The crane of a site at drawing time `time` (seconds).
void crane(SiteSink& sink, const SiteInfo& info, double time);

// The scaffold, then the crane when the site may have one and
// crane_ok(kind) says the caller has its model.
template <class CraneOk>
void site(SiteSink& sink, const SiteInfo& info, CraneOk&& crane_ok, double time) {
  scaffold(sink, info);
  if (crane_site(info) && crane_ok(info.kind)) crane(sink, info, time);
}

// The rubble a destroyed building leaves: where, how big, since when, and
// the look class that picks its pieces.
struct RuinInfo {
  double x = 0;
  double z = 0;
  double y = 0;
  double size = 0;
  double start = 0;  // clock, seconds
  double seed = 0;
  std::uint8_t look_class = 0;
};

// The rubble of a ruin at clock `now` (seconds): one heap of the ruin's look
// class from its start until 45 s later, sinking into the ground over the
// last 4 s; nothing before its start or after.
void ruin(SiteSink& sink, const RuinInfo& info, double now);

// Half extents of the walls and the height of a model (positions x, y, z per
// vertex, a trailing partial vertex ignored) drawn at a uniform scale; at
// least 0.3 each.
struct Walls {
  double half_x = 0.3;
  double half_z = 0.3;
  double height = 0.3;
};
Walls wall_extent(std::span<const float> positions, double scale);

// One to eight points of a model (in its space, scaled) where fires burn:
// high, upward-facing and at least 0.45 apart. `normals` may be shorter than
// the positions; a vertex without one is not tested for facing.
std::vector<std::array<double, 3>> fire_points(std::span<const float> positions,
                                               std::span<const float> normals, double scale);

}  // namespace render::construction
