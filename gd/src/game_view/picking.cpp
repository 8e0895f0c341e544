// What the pointer is over, which ground a pixel shows, which of the
// viewer's units a screen rectangle holds, and where a world point lies on
// the screen. Nothing is ray-cast against meshes: the entity layer leaves one
// pick point per drawn thing each frame, and the frame keeps a cache of
// building footprints and resource-node squares for the ground fallback.

#include <algorithm>
#include <cmath>
#include <limits>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_int64_array.hpp>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/layers/layers.hpp"

namespace gd::game_view {

namespace {

namespace js = ::data::util::js;

// Whatever is placed on or picked from the ground sits at least on the water
// surface.
constexpr double WATER_FLOOR = -0.1;
// A ray that climbs, or runs flatter than this, never meets the ground.
constexpr double LEVEL_RAY = -0.001;
constexpr int GROUND_PASSES = 4;
// The building footprint is grown by this much for the ground fallback, so
// that a pointer just off a building's edge still picks it.
constexpr double FOOTPRINT_MARGIN = 0.2;
// What units_per_pixel assumes without a viewport, and as the camera's
// distance from the ground without a ground point.
constexpr double NO_VIEWPORT_HEIGHT = 900;
constexpr double NO_VIEWPORT_CX = 800;
constexpr double NO_VIEWPORT_CY = 450;
constexpr double NO_GROUND_DISTANCE = 76;

// Score offsets by kind: a unit under the pointer beats a building, a
// building beats a resource node, unless the preferred one is hit only near
// its rim while the other is hit near its centre.
constexpr std::array<double, 3> KIND_WEIGHT{0.0, 0.6, 1.2};
constexpr std::array<const char*, 3> KIND_NAME{"unit", "building", "node"};

// The larger of two values; a value that is not a number gives way to the
// other.
double larger(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

godot::Dictionary hit(std::uint8_t kind, std::uint32_t id) {
  godot::Dictionary d;
  d["kind"] = KIND_NAME[kind];
  d["id"] = static_cast<std::int64_t>(id);
  return d;
}

// The camera's pose and depth range, read once for a whole list of points.
struct Eye {
  const godot::Camera3D& camera;
  godot::Transform3D pose;
  float near;
  float far;

  explicit Eye(const godot::Camera3D& c)
      : camera(c), pose(c.get_global_transform()), near(c.get_near()), far(c.get_far()) {}

  // The depth in front of the camera along its view axis must lie strictly
  // between the near and far planes; single precision, as the engine works.
  std::optional<std::array<double, 2>> to_screen(double x, double y, double z) const {
    const godot::Vector3 p(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    const float depth = -(p - pose.origin).dot(pose.basis.get_column(2));
    if (near >= depth || depth >= far) return std::nullopt;
    const godot::Vector2 s = camera.unproject_position(p);
    return std::array<double, 2>{s.x, s.y};
  }
};

}  // namespace

std::optional<std::array<double, 2>> GameView::ground_at(float px, float py) const {
  const godot::Camera3D* cam = camera();
  if (cam == nullptr || !map) return std::nullopt;
  const godot::Vector3 o = cam->project_ray_origin(godot::Vector2(px, py));
  const godot::Vector3 d = cam->project_ray_normal(godot::Vector2(px, py));
  const double ox = o.x, oy = o.y, oz = o.z;
  const double dx = d.x, dy = d.y, dz = d.z;
  if (dy > LEVEL_RAY) return std::nullopt;
  // Down to the plane at the last height found, four times, so that the
  // point settles on sloped ground.
  double h = 0;
  std::array<double, 2> at{};
  for (int pass = 0; pass < GROUND_PASSES; ++pass) {
    const double t = (h - oy) / dy;
    at = {ox + t * dx, oz + t * dz};
    h = std::max(data::map::terrain::height_at(*map, at[0], at[1]), WATER_FLOOR);
  }
  return at;
}

std::optional<std::array<double, 2>> GameView::to_screen(const godot::Camera3D& camera, double x, double y,
                                                         double z) {
  return Eye(camera).to_screen(x, y, z);
}

double GameView::units_per_pixel(const godot::Camera3D& camera) const {
  double height = NO_VIEWPORT_HEIGHT;
  double cx = NO_VIEWPORT_CX, cy = NO_VIEWPORT_CY;
  if (const godot::Viewport* viewport = get_viewport()) {
    const godot::Vector2 size = viewport->get_visible_rect().size;
    height = std::max(static_cast<double>(size.y), 1.0);
    cx = size.x * 0.5;
    cy = size.y * 0.5;
  }
  double d = NO_GROUND_DISTANCE;
  if (const auto g = ground_at(static_cast<float>(cx), static_cast<float>(cy))) {
    const double gy =
        map ? std::max(data::map::terrain::height_at(*map, (*g)[0], (*g)[1]), WATER_FLOOR) : 0.0;
    const godot::Vector3 ground(static_cast<float>((*g)[0]), static_cast<float>(gy),
                                static_cast<float>((*g)[1]));
    d = 2.0 * static_cast<double>((camera.get_global_position() - ground).length());
  }
  const double half_fov = data::util::math::deg_to_rad(static_cast<double>(camera.get_fov())) * 0.5;
  return d * js::tan(half_fov) / height;
}

godot::Dictionary GameView::pick_at(float px, float py, float min_radius) const {
  const godot::Camera3D* cam = camera();
  if (!entities || cam == nullptr) return {};
  const double upp = units_per_pixel(*cam);
  const double mx = px, my = py, min_px = min_radius;
  const Eye eye(*cam);

  const entities::Entry* best = nullptr;
  double best_score = std::numeric_limits<double>::infinity();
  for (const entities::Entry& e : entities->entries) {
    if (e.kind >= KIND_WEIGHT.size()) continue;  // no kind this view knows
    const auto s = eye.to_screen(e.x, e.y, e.z);
    if (!s) continue;
    const double threshold = larger(e.min_scale * min_px, e.radius / upp);
    const double dist = js::hypot((*s)[0] - mx, (*s)[1] - my);
    if (dist > threshold) continue;
    // A resource node the viewer has never seen is not there for it.
    if (e.kind == 2 && !pick.explored_nodes.contains(e.id)) continue;
    const double score = dist / threshold + KIND_WEIGHT[e.kind];
    if (best_score > score) {
      best_score = score;
      best = &e;
    }
  }
  if (best != nullptr) return hit(best->kind, best->id);

  // Nothing drawn under the pointer: what stands on the ground there.
  const auto g = ground_at(px, py);
  if (!g) return {};
  const double gx = (*g)[0], gz = (*g)[1];
  for (const PickCache::Building& b : pick.buildings)
    if (gx >= b.x - FOOTPRINT_MARGIN && gz >= b.z - FOOTPRINT_MARGIN &&
        gx <= b.x + b.size + FOOTPRINT_MARGIN && gz <= b.z + b.size + FOOTPRINT_MARGIN)
      return hit(1, b.id);
  for (const PickCache::Node& n : pick.nodes)
    if (n.explored && n.x <= gx && gx <= n.x + n.size && n.z <= gz && gz <= n.z + n.size) return hit(2, n.id);
  return {};
}

godot::PackedInt64Array GameView::units_in_rect(float x0, float y0, float x1, float y1) const {
  godot::PackedInt64Array out;
  const godot::Camera3D* cam = camera();
  if (!entities || cam == nullptr) return out;
  // In single precision, as the corners arrive; a corner that is not a
  // number gives way to the other.
  const double lo_x = std::fmin(x0, x1), hi_x = std::fmax(x0, x1);
  const double lo_y = std::fmin(y0, y1), hi_y = std::fmax(y0, y1);
  const Eye eye(*cam);
  for (const entities::Entry& e : entities->entries) {
    if (e.kind != 0 || e.owner != pick.me) continue;
    const auto s = eye.to_screen(e.x, e.y, e.z);
    if (!s) continue;
    const double sx = (*s)[0], sy = (*s)[1];
    if (lo_x <= sx && sx <= hi_x && lo_y <= sy && sy <= hi_y) out.push_back(e.id);
  }
  return out;
}

godot::PackedInt64Array GameView::units_on_screen() const {
  godot::Vector2 size(0, 0);
  if (const godot::Viewport* viewport = get_viewport()) size = viewport->get_visible_rect().size;
  return units_in_rect(0, 0, size.x, size.y);
}

godot::Variant GameView::screen_to_world(float px, float py) const {
  const auto g = ground_at(px, py);
  if (!g) return {};
  return godot::Vector2(static_cast<float>((*g)[0]), static_cast<float>((*g)[1]));
}

godot::Vector3 GameView::world_to_screen(const godot::Vector3& p) const {
  if (!layers || !layers->projector) return godot::Vector3(0, 0, 0);
  const auto [screen, in_front] = layers->projector->to_screen(p.x, p.y, p.z);
  return godot::Vector3(screen.x, screen.y, in_front ? 1.0F : 0.0F);
}

}  // namespace gd::game_view
