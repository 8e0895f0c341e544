/*
 * Draws dashed, turning rings on the terrain around the centres in rings through a single engine
 * mesh instance. The constructor creates the mesh, its instance in the given scenario and a shader
 * material, and leaves the instance hidden; the destructor frees the instance. Each draw rebuilds
 * the whole mesh: with no rings it hides the instance, otherwise it lays each ring as a band of
 * quads following the ground height and shows the instance. shown remembers visibility, so the
 * server is only told when it changes.
 */
#include "gd/src/overlays/supply_rings.hpp"

#include <algorithm>
#include <cmath>

#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace gd::overlays {

namespace {
// The band runs from radius - 0.055 to radius + 0.055, 0.11 wide, and sits 0.07 above the ground
// it follows.
constexpr double RING_HALF_WIDTH = 0.055;
constexpr double RING_LIFT = 0.07;
constexpr double WATER_FLOOR = -0.1;
using ::data::util::math::TAU;
}  // namespace

SupplyRings::SupplyRings(godot::RID scenario) {
  godot::RenderingServer* rs = godot::RenderingServer::get_singleton();
  mesh.instantiate();
  // The instance draws this mesh's RID, so the mesh is refilled in place by draw rather than
  // replaced.
  instance = rs->instance_create2(mesh->get_rid(), scenario);
  const godot::Ref<godot::Shader> shader =
      godot::ResourceLoader::get_singleton()->load(SUPPLY_RING_SHADER, "Shader");
  // Without the shader the rings draw plain; the rest of the view goes on.
  if (shader.is_null())
    godot::_err_print_error("SupplyRings::new", __FILE__, __LINE__,
                            godot::String("cannot load ") + godot::String(SUPPLY_RING_SHADER));
  material.instantiate();
  if (shader.is_valid()) material->set_shader(shader);
  material->set_render_priority(2);
  rs->instance_geometry_set_material_override(instance, material->get_rid());
  rs->instance_geometry_set_cast_shadows_setting(instance,
                                                 godot::RenderingServer::SHADOW_CASTING_SETTING_OFF);
  // Stays hidden until a draw that has rings.
  rs->instance_set_visible(instance, false);
}

SupplyRings::~SupplyRings() {
  // The instance is freed before the mesh and material it used are released.
  if (instance.is_valid()) godot::RenderingServer::get_singleton()->free_rid(instance);
  mesh.unref();
  material.unref();
}

void SupplyRings::draw(const data::map::terrain::GameMap& map, double radius, double now_ms) {
  namespace js = data::util::js;
  godot::RenderingServer* rs = godot::RenderingServer::get_singleton();
  if (rings.empty()) {
    if (shown) {
      rs->instance_set_visible(instance, false);
      shown = false;
    }
    return;
  }
  // Seconds times 1.2 wrapped to 0..5: the dash pattern repeats every 5 segments, so wrapping at 5
  // keeps the motion continuous. At 5000 ms this gives 6.0, hence phase 1.0.
  const double phase = std::fmod(now_ms / 1000.0 * 1.2, 5.0);
  const double inner = radius - RING_HALF_WIDTH;
  const double outer = radius + RING_HALF_WIDTH;
  verts.clear();
  const auto point = [&](double cx, double cz, double r, double a) {
    // The angle runs from +z toward +x: sin gives x and cos gives z.
    const double x = cx + r * js::sin(a);
    const double z = cz + r * js::cos(a);
    // Height is sampled at each vertex and held no lower than WATER_FLOOR.
    const double y = std::max(data::map::terrain::height_at(map, x, z), WATER_FLOOR) + RING_LIFT;
    verts.push_back(static_cast<float>(x));
    verts.push_back(static_cast<float>(y));
    verts.push_back(static_cast<float>(z));
  };
  for (const auto& [cx, cz] : rings) {
    for (std::uint32_t i = 0; i < RING_SEGMENTS; ++i) {
      // Segments with i % 5 of 0, 1 or 2 are drawn and 3 or 4 skipped: three on, two off.
      if (i % 5 > 2) continue;
      // Shifting every angle by phase segments turns the dashes around the ring.
      const double a0 = (i + phase) / RING_SEGMENTS * TAU;
      const double a1 = (i + 1 + phase) / RING_SEGMENTS * TAU;
      // Two triangles per segment: (inner a0, outer a0, inner a1) and (inner a1, outer a0, outer
      // a1).
      point(cx, cz, inner, a0);
      point(cx, cz, outer, a0);
      point(cx, cz, inner, a1);
      point(cx, cz, inner, a1);
      point(cx, cz, outer, a0);
      point(cx, cz, outer, a1);
    }
  }
  // verts is flat x, y, z floats, kept as a member so its capacity carries over between frames,
  // and regrouped here into vectors.
  godot::PackedVector3Array positions;
  positions.resize(static_cast<std::int64_t>(verts.size() / 3));
  for (std::size_t v = 0; v * 3 < verts.size(); ++v)
    positions.set(static_cast<std::int64_t>(v),
                  godot::Vector3(verts[v * 3], verts[v * 3 + 1], verts[v * 3 + 2]));
  godot::Array surface;
  // The surface array needs ARRAY_MAX slots; only the vertex slot is filled, with no normals or
  // UVs.
  surface.resize(godot::Mesh::ARRAY_MAX);
  surface[godot::Mesh::ARRAY_VERTEX] = positions;
  // Clearing first leaves the mesh holding only this frame's triangles.
  mesh->clear_surfaces();
  mesh->add_surface_from_arrays(godot::Mesh::PRIMITIVE_TRIANGLES, surface);
  if (!shown) {
    rs->instance_set_visible(instance, true);
    shown = true;
  }
}

}  // namespace gd::overlays
