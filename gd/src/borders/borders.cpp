/*
 * Keeps one ground ribbon mesh per territory owner and rebuilds only the owners whose land
 * changed. update compares the world's territory_version with the last one seen and lets the watch
 * report each changed cell. For each cell, count adjusts per-owner tile counts in square blocks
 * and marks the old and new owners dirty. outlines turns the grid, those counts and the terrain
 * height into triangle lists, in parallel when allowed. build then replaces each dirty owner's
 * engine mesh and instance, giving it the viewer-side or other material and the player's colour.
 * Owner 0 means unowned and never gets a ribbon.
 */
#include "gd/src/borders/borders.hpp"

#include <limits>
#include <string>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "core/src/net/client_world.hpp"
#include "data/src/map/terrain.hpp"
#include "gd/src/entities/mod.hpp"
#include "render/src/borders.hpp"

namespace gd::borders {

namespace rb = ::render::borders;
using godot::Mesh;

namespace {

constexpr std::uint32_t BLOCK_TILES = render::grid_watch::BLOCK;
// Drawn after the ground and the roads it lies on.
constexpr int32_t BORDER_RENDER_PRIORITY = 3;

}  // namespace

// Block counts round up. With a block size of 64, a 130-wide map has 3 blocks per row.
// last_version_ starts at the largest value so that the first update scans.
BorderLayer::BorderLayer(const godot::Ref<godot::Texture2D>& fog, std::uint32_t width, std::uint32_t height,
                         godot::RID scenario)
    : watch_(std::size_t{width} * height),
      scenario_(scenario),
      width_(width),
      height_(height),
      blocks_per_row_((width + BLOCK_TILES - 1) / BLOCK_TILES),
      block_count_(((height + BLOCK_TILES - 1) / BLOCK_TILES) * blocks_per_row_),
      last_version_(std::numeric_limits<std::uint64_t>::max()) {
  const godot::Ref<godot::Shader> shader =
      godot::ResourceLoader::get_singleton()->load(BORDER_SHADER, "Shader");
  // Without its shader the border only draws nothing. Stopping the world
  // layers for it would take the entities with them, and aborting would take
  // the game.
  if (shader.is_null())
    godot::_err_print_error("BorderLayer::new", __FILE__, __LINE__,
                            godot::String("cannot load ") + godot::String(BORDER_SHADER));
  // Both materials are made even when the shader is missing, so build always has a material to
  // assign.
  mat_mine_ = material(shader, fog, true);
  mat_other_ = material(shader, fog, false);
}

godot::Ref<godot::ShaderMaterial> BorderLayer::material(const godot::Ref<godot::Shader>& shader,
                                                        const godot::Ref<godot::Texture2D>& fog,
                                                        bool mine) const {
  godot::Ref<godot::ShaderMaterial> m;
  m.instantiate();
  if (shader.is_valid()) m->set_shader(shader);
  m->set_shader_parameter("fog_tex", fog);
  m->set_shader_parameter("map_size",
                          godot::Vector2(static_cast<float>(width_), static_cast<float>(height_)));
  // Passed to the shader as a float: 1.0 for the viewer's side, 0.0 otherwise.
  m->set_shader_parameter("mine", mine ? 1.0 : 0.0);
  m->set_render_priority(BORDER_RENDER_PRIORITY);
  return m;
}

BorderLayer::~BorderLayer() {
  godot::RenderingServer* rs = godot::RenderingServer::get_singleton();
  for (std::optional<Shown>& entry : meshes_) {
    if (!entry) continue;
    // Each instance is freed before its mesh is released.
    rs->free_rid(entry->instance);
    entry->mesh.unref();
  }
}

std::vector<std::uint16_t>& BorderLayer::counts_of(std::uint8_t owner) {
  // counts_ grows to hold index owner. Each owner's vector is zero-filled to block_count_ the
  // first time it is used.
  if (counts_.size() <= owner) counts_.resize(std::size_t{owner} + 1);
  std::vector<std::uint16_t>& c = counts_[owner];
  if (c.size() != block_count_) c.assign(block_count_, 0);
  return c;
}

void BorderLayer::count(std::size_t index, std::uint8_t old_owner, std::uint8_t new_owner) {
  const std::size_t row = index / width_;
  const std::size_t col = index % width_;
  // Row-major block index. With 64-tile blocks and 3 blocks per row, tile (row 70, col 130) falls
  // in block 1 * 3 + 2 = 5.
  const std::size_t block = (row / BLOCK_TILES) * blocks_per_row_ + col / BLOCK_TILES;
  if (old_owner != 0) {
    std::uint16_t& c = counts_of(old_owner)[block];
    // The count stops at 0 instead of wrapping.
    if (c > 0) --c;
    dirty_.insert(old_owner);
  }
  if (new_owner != 0) {
    std::uint16_t& c = counts_of(new_owner)[block];
    c = static_cast<std::uint16_t>(c + 1);
    dirty_.insert(new_owner);
  }
}

void BorderLayer::update(const ClientWorld& world) {
  // The same version means nothing changed since the last scan, so the scan is skipped.
  if (world.territory_version == last_version_) return;
  last_version_ = world.territory_version;
  // The version is still recorded, so an empty map is checked only once per version.
  if (width_ == 0) return;  // no cells
  watch_.scan(world.territory, [&](std::size_t i, std::uint8_t o, std::uint8_t n) { count(i, o, n); });
  if (dirty_.empty()) return;
  // A snapshot of the dirty owners, taken before the set is cleared for the next update.
  const std::vector<std::uint8_t> owners(dirty_.begin(), dirty_.end());
  dirty_.clear();
  const std::vector<std::vector<double>> lists = outlines(world, owners, true);
  // lists[i] belongs to owners[i], because outlines keeps the owners' order.
  for (std::size_t i = 0; i < owners.size(); ++i) build(world, owners[i], lists[i]);
}

std::vector<std::vector<double>> BorderLayer::outlines(const ClientWorld& world,
                                                       std::span<const std::uint8_t> owners,
                                                       bool pooled) const {
  std::vector<std::vector<double>> out(owners.size());
  // Each job reads the grid, its owner's counts and the heights, and writes
  // only its own slot: the results keep the owners' order.
  const rb::HeightAt height = [&world](double x, double z) {
    return data::map::terrain::height_at(world.map, x, z);
  };
  const auto job = [&](std::size_t i) {
    const std::uint8_t o = owners[i];
    // An owner with no counts keeps an empty list, so build removes its ribbon.
    if (o >= counts_.size() || counts_[o].empty()) return;
    out[i] = rb::ribbons(rb::owner_edges(world.territory, width_, height_, o, counts_[o], blocks_per_row_),
                         width_, height, WATER_LEVEL);
  };
  if (pooled && owners.size() > 1 && tbb::info::default_concurrency() > 1)
    tbb::parallel_for(std::size_t{0}, owners.size(), job);
  else
    for (std::size_t i = 0; i < owners.size(); ++i) job(i);
  return out;
}

void BorderLayer::build(const ClientWorld& world, std::uint8_t owner, std::span<const double> triangles) {
  godot::RenderingServer* rs = godot::RenderingServer::get_singleton();
  if (meshes_.size() <= owner) meshes_.resize(std::size_t{owner} + 1);
  // The old ribbon is removed even when no new one is built, which is how an owner that lost all
  // its land disappears.
  if (std::optional<Shown>& old = meshes_[owner]) {
    rs->free_rid(old->instance);  // the instance before its mesh
    old.reset();
  }
  // Owner N is player N - 1. An owner beyond the player list gets no mesh.
  if (owner == 0 || triangles.empty() || std::size_t{owner} - 1 >= world.players.size()) return;
  const std::int32_t player = owner - 1;

  // Three doubles per vertex, three vertices per triangle; the list is read as a plain vertex
  // array.
  const auto n = static_cast<std::int64_t>(triangles.size() / 3);
  godot::PackedVector3Array vertices;
  vertices.resize(n);
  godot::Vector3* v = vertices.ptrw();
  for (std::int64_t i = 0; i < n; ++i) {
    const double* p = triangles.data() + 3 * i;
    v[i] = godot::Vector3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
  }
  godot::Array arrays;
  arrays.resize(Mesh::ARRAY_MAX);
  arrays[Mesh::ARRAY_VERTEX] = vertices;
  godot::Ref<godot::ArrayMesh> mesh;
  mesh.instantiate();
  mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);

  const godot::RID instance = rs->instance_create2(mesh->get_rid(), scenario_);
  // If the engine refuses the instance, the slot stays empty and the mesh is released with the
  // local reference.
  if (!instance.is_valid()) return;  // refused with the engine's print
  // A negative world.me gives every owner the other material.
  const bool mine = world.me >= 0 && world.same_team(world.me, player);
  rs->instance_geometry_set_material_override(instance, (mine ? mat_mine_ : mat_other_)->get_rid());
  rs->instance_geometry_set_cast_shadows_setting(instance,
                                                 godot::RenderingServer::SHADOW_CASTING_SETTING_OFF);
  const std::string& text = world.players[static_cast<std::size_t>(player)].info.color;
  const entities::Tint c = entities::hex_linear(text.empty() ? NO_COLOR : text);
  // The colour is set per instance, so each of the two shared materials serves every owner.
  rs->instance_geometry_set_shader_parameter(instance, "border_color", godot::Color(c[0], c[1], c[2]));
  meshes_[owner] = Shown{std::move(mesh), instance};
}

}  // namespace gd::borders
