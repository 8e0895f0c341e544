/*
 * Keeps one multimesh per tree kind for each 32-tile cell of the map and fills it lazily. create
 * sizes the cell grid and the per-tile felled flags from the map. update first builds a few
 * missing cells near the view, then swaps every built cell's mesh to the detail level for its
 * camera distance. make_cell scatters trees over the cell's standing tiles, groups their instance
 * floats by kind into the shared scratch buffers, and hands each non-empty kind to the rendering
 * server. tiles_changed refreshes felled flags from the client world and rebuilds the affected
 * cells; free_meshes releases the server objects before each rebuild and on destruction.
 */
#include "gd/src/forest.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "core/src/net/client_world.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/model_keys.hpp"
#include "render/src/scatter.hpp"

namespace gd::forest {

namespace js = data::util::js;
using godot::RenderingServer;

namespace {

// A cell bound from a float: negative and NaN give 0.
std::size_t cell_index(float v) {
  // Written as a negated comparison so that NaN, zero and negatives all fall into the first
  // branch.
  if (!(v > 0.0F)) return 0;
  // Huge values saturate to the maximum instead of reaching an out-of-range float-to-integer cast;
  // update clamps its upper bounds to the grid anyway.
  if (v >= 1.8e19F) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(v);
}

godot::PackedFloat32Array packed(const std::vector<float>& floats) {
  godot::PackedFloat32Array out;
  // Sized first so that the copy can write straight through the array's write pointer.
  out.resize(static_cast<int64_t>(floats.size()));
  std::copy(floats.begin(), floats.end(), out.ptrw());
  return out;
}

}  // namespace

// Rows come out as (s·cos, 0, s·sin, x), (0, h, 0, y), (−s·sin, 0, s·cos, z), then the custom
// data; for example yaw 0, s 2, h 3 at (10, 1, 20) gives (2,0,0,10), (0,3,0,1), (0,0,2,20),
// (1,1,1,1).
void append_instance(std::vector<float>& out, double x, double y, double z, double yaw, double s, double h) {
  const auto sn = static_cast<float>(js::sin(yaw));
  const auto cs = static_cast<float>(js::cos(yaw));
  const auto sf = static_cast<float>(s);
  const auto hf = static_cast<float>(h);
  out.insert(out.end(), {sf * cs, 0.0F, sf * sn, static_cast<float>(x), 0.0F, hf, 0.0F, static_cast<float>(y),
                         -(sf * sn), 0.0F, sf * cs, static_cast<float>(z), 1.0F, 1.0F, 1.0F, 1.0F});
}

Forest::Forest() = default;

std::unique_ptr<Forest> Forest::create(const GameMap& map, const godot::RID& scenario,
                                       const godot::Variant& fog_tex) {
  godot::Ref<godot::Shader> shader = godot::ResourceLoader::get_singleton()->load(MODEL_SHADER, "Shader");
  if (shader.is_null()) {
    godot::_err_print_error("Forest::create", __FILE__, __LINE__,
                            (std::string("cannot load ") + MODEL_SHADER).c_str());
    return nullptr;
  }
  std::unique_ptr<Forest> f(new Forest());
  f->biome_ = map.biome;
  f->width_ = map.w;
  f->height_ = map.h;
  // Rounds up, so a map 100 tiles wide gets 4 cells and the last one covers only tiles 96 to 99.
  f->cells_x_ = (map.w + CELL - 1) / CELL;
  f->cells_y_ = (map.h + CELL - 1) / CELL;
  f->scenario_ = scenario;
  f->material_.instantiate();
  f->material_->set_shader(shader);
  f->material_->set_shader_parameter("fog_tex", fog_tex);
  const godot::Vector2 size(static_cast<float>(map.w), static_cast<float>(map.h));
  f->material_->set_shader_parameter("map_size", size);
  // When this loads, mesh_rid takes every mesh from it and the model library is not consulted.
  f->trees_ = trees::TreeMeshes::load(map.biome, fog_tex, size.x, size.y);
  f->cells_.resize(f->cells_x_ * f->cells_y_);
  // One byte per tile in row-major order; zero means the tile's trees still stand.
  f->cleared_.assign(map.w * map.h, 0);
  return f;
}

Forest::~Forest() {
  for (Cell& c : cells_) free_meshes(c);
}

void Forest::free_meshes(Cell& cell) {
  RenderingServer* rs = RenderingServer::get_singleton();
  for (const CellMesh& m : cell.meshes) {
    rs->free_rid(m.instance);
    rs->free_rid(m.multimesh);
  }
  cell.meshes.clear();
}

std::string Forest::tree_key(std::size_t kind) const {
  return render::model_keys::tree_key_text(biome_, static_cast<long long>(kind)).value_or(std::string());
}

godot::RID Forest::mesh_rid(meshes::ModelLibrary* library, std::size_t kind, std::uint8_t level) const {
  // With the tree scene present, a kind or level it lacks yields an invalid RID rather than a
  // library mesh.
  if (trees_) {
    godot::ArrayMesh* m = trees_->mesh(kind, level);
    return m != nullptr ? m->get_rid() : godot::RID();
  }
  if (library == nullptr) return {};
  godot::Ref<godot::ArrayMesh> m = library->mesh_lod(tree_key(kind), level);
  return m.is_valid() ? m->get_rid() : godot::RID();
}

void Forest::update(const GameMap& map, meshes::ModelLibrary* library, float x0, float z0, float x1, float z1,
                    float cam_x, float cam_y, float cam_z) {
  if (!cells_.empty()) {
    // Widens the view by 16 tiles on each side and divides by 32; for example x0 40 gives
    // floor(24/32) = 0 and x1 100 gives floor(116/32) = 3, clamped to the last column.
    const std::size_t cx0 = cell_index(std::floor((x0 - 16.0F) * 0.03125F));
    const std::size_t cz0 = cell_index(std::floor((z0 - 16.0F) * 0.03125F));
    const std::size_t cx1 = std::min(cell_index(std::floor((x1 + 16.0F) * 0.03125F)), cells_x_ - 1);
    const std::size_t cz1 = std::min(cell_index(std::floor((z1 + 16.0F) * 0.03125F)), cells_y_ - 1);
    std::size_t built = 0;
    // Row by row, stopping after CELL_BUDGET builds; the remaining cells are built by later calls.
    for (std::size_t cz = cz0; cz <= cz1 && built < CELL_BUDGET; ++cz)
      for (std::size_t cx = cx0; cx <= cx1 && built < CELL_BUDGET; ++cx)
        if (!cells_[cz * cells_x_ + cx].built) {
          make_cell(map, library, cx, cz);
          ++built;
        }
  }

  RenderingServer* rs = RenderingServer::get_singleton();
  for (std::size_t cz = 0; cz < cells_y_; ++cz)
    for (std::size_t cx = 0; cx < cells_x_; ++cx) {
      Cell& cell = cells_[cz * cells_x_ + cx];
      if (!cell.built || cell.meshes.empty()) continue;
      // Cell centre in tile units; the distance also counts the camera's height, so d = 100 gives
      // level 1 with shadows on, and d = 130 or more gives level 2 without shadows.
      const float dx = cam_x - static_cast<float>(cx * CELL + CELL / 2);
      const float dz = cam_z - static_cast<float>(cz * CELL + CELL / 2);
      const float d = std::sqrt(dx * dx + cam_y * cam_y + dz * dz);
      const std::uint8_t level = d < 70.0F ? 0 : d < 130.0F ? 1 : 2;
      const bool shadows = d < 130.0F;
      for (CellMesh& m : cell.meshes) {
        if (m.lod == level) continue;
        const godot::RID mesh = mesh_rid(library, m.kind, level);
        if (mesh.is_valid()) {
          rs->multimesh_set_mesh(m.multimesh, mesh);
          rs->instance_geometry_set_cast_shadows_setting(
              m.instance, shadows ? RenderingServer::SHADOW_CASTING_SETTING_ON
                                  : RenderingServer::SHADOW_CASTING_SETTING_OFF);
        }
        // Recorded even when no mesh exists for the level, so the multimesh keeps its previous
        // mesh and is not asked again until the level changes.
        m.lod = level;
      }
    }
}

void Forest::make_cell(const GameMap& map, meshes::ModelLibrary* library, std::size_t cx, std::size_t cy) {
  Cell& cell = cells_.at(cy * cells_x_ + cx);
  cell.built = true;
  // Reusing the member's buffers keeps their capacity from earlier builds.
  std::vector<std::vector<float>>& floats = cell_floats_;
  floats.resize(kinds_);
  for (std::vector<float>& list : floats) list.clear();
  // Bounded by the construction size too, so cleared_ is never indexed past the width and height
  // it was sized for.
  const std::size_t w = std::min<std::size_t>(map.w, width_), h = std::min<std::size_t>(map.h, height_);
  for (std::size_t tz = cy * CELL; tz < std::min(cy * CELL + CELL, h); ++tz)
    for (std::size_t tx = cx * CELL; tx < std::min(cx * CELL + CELL, w); ++tx) {
      const std::size_t i = tz * map.w + tx;
      // Only tiles holding the value 5 whose felled flag is zero get trees.
      if (i >= map.tiles.size() || map.tiles[i] != 5 || cleared_[tz * width_ + tx] != 0) continue;
      for (const render::scatter::TreeSpot& s :
           render::scatter::trees_on(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(tz), kinds_)) {
        const double y = data::map::terrain::height_at(map, s.x, s.z);
        // The modulo keeps any kind from the scatter within the per-kind lists.
        append_instance(floats[s.kind % kinds_], s.x, y, s.z, s.yaw, s.scale, s.height);
      }
    }

  RenderingServer* rs = RenderingServer::get_singleton();
  for (std::size_t kind = 0; kind < kinds_; ++kind) {
    const std::vector<float>& list = floats[kind];
    if (list.empty()) continue;
    const godot::RID mesh = mesh_rid(library, kind, 0);
    // A kind without a level-0 mesh loses its trees in this cell.
    if (!mesh.is_valid()) continue;
    CellMesh m{.kind = kind, .multimesh = rs->multimesh_create(), .instance = {}, .lod = 0};
    rs->multimesh_set_mesh(m.multimesh, mesh);
    // Sixteen floats per instance: a 3D transform plus custom data, without colour, matching
    // append_instance.
    rs->multimesh_allocate_data(m.multimesh, static_cast<int32_t>(list.size() / 16),
                                RenderingServer::MULTIMESH_TRANSFORM_3D, false, true, false);
    rs->multimesh_set_buffer(m.multimesh, packed(list));
    m.instance = rs->instance_create2(m.multimesh, scenario_);
    // The tree scene's meshes carry their own bark and leaf materials.
    if (!trees_) rs->instance_geometry_set_material_override(m.instance, material_->get_rid());
    cell.meshes.push_back(m);
  }
}

void Forest::tiles_changed(const core::net::client_world::ClientWorld& world, const GameMap& map,
                           meshes::ModelLibrary* library, std::span<const std::size_t> changed) {
  // Guards the divisions by the map width below.
  if (map.w == 0) return;
  std::vector<std::size_t> rebuild;
  for (const std::size_t index : changed) {
    if (index >= cleared_.size()) continue;
    // A tile beyond the world's flags counts as felled.
    cleared_[index] = index < world.cleared.size() ? world.cleared[index] : 1;
    // Tile index to cell: with width 100, index 3350 is row 33, column 50, so cell row 1, column
    // 1, which is cell 5 when cells_x_ is 4.
    const std::size_t cell = (index / map.w / CELL) * cells_x_ + (index % map.w) / CELL;
    // Unbuilt cells need no rebuild because make_cell reads cleared_ when they are first built;
    // the linear search keeps each cell listed once.
    if (cell < cells_.size() && cells_[cell].built &&
        std::find(rebuild.begin(), rebuild.end(), cell) == rebuild.end())
      rebuild.push_back(cell);
  }
  for (const std::size_t cell : rebuild) {
    // Freed first because make_cell appends to the cell's mesh list.
    free_meshes(cells_[cell]);
    make_cell(map, library, cell % cells_x_, cell / cells_x_);
  }
}

void Forest::set_visible(bool visible) {
  RenderingServer* rs = RenderingServer::get_singleton();
  // Only instances that exist now are changed; cells built after this call are left as created.
  for (const Cell& c : cells_)
    for (const CellMesh& m : c.meshes) rs->instance_set_visible(m.instance, visible);
}

}  // namespace gd::forest
