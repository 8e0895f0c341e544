/*
 * Keeps the resource nodes and the tree stumps of a match on the rendering server, grouped into
 * square cells of map tiles. The node ids are first sorted into cells; any cell whose id list or
 * tiles change is marked unbuilt, and its old drawing stays until `update` rebuilds it. Each
 * `update` rebuilds a few unbuilt cells in or near the view and gathers their pick entries into
 * `visible`. A cell's drawing is one multimesh instance per model key, made from the cell's stumps
 * and nodes and freed before the next build of that cell.
 */
#include "gd/src/scatter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "core/src/net/client_world.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/math.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/model_keys.hpp"
#include "render/src/scatter.hpp"
#include "render/src/terrain_field.hpp"

namespace gd::scatter {

using core::net::client_world::ClientWorld;
using data::map::terrain::NodeKind;
using ::data::util::math::TAU;
using godot::RenderingServer;

namespace {

// Tiles along each side of a cell; the 0.03125 and 32.0 below are its inverse and itself.
constexpr std::size_t CELL = 32;
// Cells rebuilt per `update` at most; the rest wait for later frames, which spreads a big change
// over several frames.
constexpr std::size_t BUILD_BUDGET = 4;
constexpr double CELL_MARGIN = 2.0;
constexpr double PICK_MARGIN = 4.0;

// A cell bound from a position: negative and NaN give 0, the rest is
// capped at `last`.
std::size_t cell_of(double v, std::size_t last) {
  if (!(v > 0.0)) return 0;
  // Checked before the cast so that a huge value is never converted out of range; e.g. v = 5.7
  // with last 3 gives 3, v = 2.9 gives 2.
  if (v >= static_cast<double>(last)) return last;
  return std::min(static_cast<std::size_t>(v), last);
}

constexpr std::string_view BIOME_NAMES[] = {"temperate", "arid", "tundra"};

std::string_view biome_name(data::map::terrain::Biome b) {
  const auto i = static_cast<std::size_t>(b);
  // A biome past the list reads as the first name.
  return i < std::size(BIOME_NAMES) ? BIOME_NAMES[i] : BIOME_NAMES[0];
}

// The instance transforms of one cell, by model key, in the order first met.
using Batches = data::util::OrderedMap<std::string, std::vector<float>>;

bool has_model(const meshes::ModelLibrary* library, const std::string& key) {
  return library != nullptr && library->has(key);
}

// Stumps on the felled forest of cell (cx, cz) that is not forest again.
void add_stumps(const ClientWorld& world, const meshes::ModelLibrary* library, std::size_t cx, std::size_t cz,
                Batches& batches) {
  const data::map::terrain::GameMap& map = world.map;
  const std::string stump = "stump:" + std::string(biome_name(map.biome)) + ":";
  // The cell's tiles, clipped at the map's edge for the last row and column of cells.
  for (std::size_t tz = cz * CELL; tz < std::min(cz * CELL + CELL, static_cast<std::size_t>(map.h)); ++tz)
    for (std::size_t tx = cx * CELL; tx < std::min(cx * CELL + CELL, static_cast<std::size_t>(map.w)); ++tx) {
      const std::size_t i = tz * map.w + tx;
      if (i >= map.tiles.size() || map.tiles[i] == 5) continue;
      // A stump needs both a tile whose code is not 5 and a nonzero cleared mark.
      if (i >= world.cleared.size() || world.cleared[i] == 0) continue;
      for (const render::scatter::TreeSpot& s :
           render::scatter::trees_on(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(tz), 3)) {
        // Kinds fold into three stump variants per biome; a variant the library lacks is left out.
        const std::string key = stump + std::to_string(s.kind % 3);
        if (!has_model(library, key)) continue;
        forest::append_instance(batches[key], s.x, data::map::terrain::height_at(map, s.x, s.z), s.z, s.yaw,
                                s.scale, s.scale);
      }
    }
}

// Where a node stands: its height, and whether it is oil at sea.
struct NodeSpot {
  double y = 0;
  bool at_sea = false;
};

NodeSpot node_spot(const data::map::terrain::GameMap& map, const core::net::client_world::CNode& n) {
  // A footprint off the map reads no terrain code and counts as land.
  const bool on_map = n.tx >= 0 && n.tz >= 0 && static_cast<std::uint64_t>(n.tx) < map.w &&
                      static_cast<std::uint64_t>(n.tz) < map.h;
  const std::uint8_t code =
      on_map ? map.tiles[static_cast<std::size_t>(n.tz) * map.w + static_cast<std::size_t>(n.tx)] : 2;
  const auto kind = static_cast<NodeKind>(n.kind);
  // Fish sit just under the water line whatever the ground.
  if (kind == NodeKind::fish) return {.y = -0.1};
  // Oil on a tile of code 0 or 1 is drawn at sea, at the same depth as fish.
  if (kind == NodeKind::oil && code <= 1) return {.y = -0.1, .at_sea = true};
  if (kind == NodeKind::oil) return {.y = data::map::terrain::height_at(map, n.x, n.z) + 0.02};
  return {.y = data::map::terrain::height_at(map, n.x, n.z)};
}

}  // namespace

NodeLayer::NodeLayer(const ClientWorld& world, const godot::RID& scenario, const godot::Variant& fog)
    : scenario_(scenario) {
  material_.instantiate();
  godot::Ref<godot::Shader> shader =
      godot::ResourceLoader::get_singleton()->load(forest::MODEL_SHADER, "Shader");
  if (shader.is_valid()) {
    material_->set_shader(shader);
  } else {
    godot::_err_print_error("NodeLayer::new", __FILE__, __LINE__,
                            (std::string("cannot load ") + forest::MODEL_SHADER).c_str());
  }
  material_->set_shader_parameter("fog_tex", fog);
  material_->set_shader_parameter(
      "map_size", godot::Vector2(static_cast<float>(world.map.w), static_cast<float>(world.map.h)));
  // Rounded up so that a partial cell covers the map's edge: a width of 100 gives 4 cells.
  cells_x_ = (world.map.w + CELL - 1) / CELL;
  cells_y_ = (world.map.h + CELL - 1) / CELL;
  cells_.resize(cells_x_ * cells_y_);
  place_nodes(world);
}

NodeLayer::~NodeLayer() {
  for (std::size_t i = 0; i < cells_.size(); ++i) free_cell(cells_, i);
}

void NodeLayer::free_cell(std::vector<Cell>& cells, std::size_t index) {
  RenderingServer* rs = RenderingServer::get_singleton();
  Cell& cell = cells.at(index);
  for (const CellMesh& m : cell.meshes) {
    rs->free_rid(m.instance);
    rs->free_rid(m.multimesh);
  }
  cell.meshes.clear();
}

void NodeLayer::place_nodes(const ClientWorld& world) {
  version_ = world.nodes_version;
  // An empty map has no cells; the version is still taken so that `refresh` does not call here
  // again for it.
  if (cells_.empty()) return;
  std::vector<std::vector<std::uint32_t>> fresh(cells_.size());
  for (const auto& [id, node] : world.nodes) {
    if (node.kind == static_cast<std::uint8_t>(NodeKind::ruins)) continue;
    const std::size_t cx = cell_of(std::floor(node.x * 0.03125), cells_x_ - 1);
    const std::size_t cz = cell_of(std::floor(node.z * 0.03125), cells_y_ - 1);
    fresh[cz * cells_x_ + cx].push_back(node.id);
  }
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    Cell& cell = cells_[i];
    // Lists are compared in order, so a cell keeps its drawing while the same ids land in it in
    // the same order.
    if (cell.ids == fresh[i]) continue;
    // The old drawing stays until the cell is built again.
    cell.ids = std::move(fresh[i]);
    // Until the rebuild the cell's nodes cannot be picked.
    cell.picks.clear();
    cell.built = false;
  }
}

void NodeLayer::refresh(const ClientWorld& world, std::span<const std::size_t> changed) {
  const std::size_t w = world.map.w, tiles = world.map.w * world.map.h;
  for (const std::size_t index : changed) {
    if (index >= tiles) continue;
    // Tile index to cell: with w = 100 and cells_x_ = 4, tile 3250 is row 32, column 50, so cell 1
    // * 4 + 1 = 5.
    const std::size_t cell = (index / w / CELL) * cells_x_ + (index % w) / CELL;
    if (cell < cells_.size()) cells_[cell].built = false;
  }
  // After the tile marks, so a cell that both changed tiles and gained nodes ends up unbuilt
  // either way.
  if (world.nodes_version != version_) place_nodes(world);
}

void NodeLayer::update(const ClientWorld& world, meshes::ModelLibrary* library, const ViewRect& view) {
  visible.clear();
  if (cells_.empty()) return;
  // The first cells are only held at zero here; the last ones are capped at the grid below.
  const std::size_t cx0 = cell_of(std::floor((view.min_x - CELL_MARGIN) / 32.0), SIZE_MAX);
  const std::size_t cz0 = cell_of(std::floor((view.min_z - CELL_MARGIN) / 32.0), SIZE_MAX);
  const std::size_t cx1 = cell_of(std::floor((view.max_x + CELL_MARGIN) / 32.0), cells_x_ - 1);
  const std::size_t cz1 = cell_of(std::floor((view.max_z + CELL_MARGIN) / 32.0), cells_y_ - 1);
  // A view wholly past the map's right or bottom edge gives a first cell beyond the last and
  // nothing is done.
  if (cx0 > cx1 || cz0 > cz1) return;
  const double px0 = view.min_x - PICK_MARGIN, px1 = view.max_x + PICK_MARGIN;
  const double pz0 = view.min_z - PICK_MARGIN, pz1 = view.max_z + PICK_MARGIN;
  std::size_t built = 0;
  for (std::size_t cz = cz0; cz <= cz1; ++cz)
    for (std::size_t cx = cx0; cx <= cx1; ++cx) {
      const std::size_t index = cz * cells_x_ + cx;
      // Over budget, the cell still lends its picks from its last build, if any.
      if (!cells_[index].built && built < BUILD_BUDGET) {
        build_cell(world, library, index);
        ++built;
      }
      // Picks reach a little past the view, wider than the cells' margin, so an entry near the
      // edge can still be hit.
      for (const PickEntry& p : cells_[index].picks)
        if (p.x >= px0 && p.x <= px1 && p.z >= pz0 && p.z <= pz1) visible.push_back(p);
    }
}

void NodeLayer::build_cell(const ClientWorld& world, meshes::ModelLibrary* library, std::size_t index) {
  free_cell(cells_, index);
  Cell& cell = cells_[index];
  const data::map::terrain::GameMap& map = world.map;
  Batches batches;
  add_stumps(world, library, index % cells_x_, index / cells_x_, batches);

  // The nodes: each gets its pick entry, drawn or not.
  std::vector<PickEntry> picks;
  for (const std::uint32_t id : cell.ids) {
    const auto it = world.nodes.find(id);
    if (it == world.nodes.end()) continue;
    const core::net::client_world::CNode& n = it->second;
    const auto kind = static_cast<NodeKind>(n.kind);
    const NodeSpot spot = node_spot(map, n);
    // Every node found gets a pick entry, so it stays pickable with no library or no model.
    picks.push_back(PickEntry{.x = n.x,
                              .y = spot.y + 0.3,
                              .z = n.z,
                              .radius = n.size * 0.6,
                              .min_scale = 1.0,
                              .id = n.id,
                              .owner = -1,
                              .kind = 2});
    // Only kinds up to `rare` are drawn.
    if (library == nullptr || n.kind > static_cast<std::uint8_t>(NodeKind::rare)) continue;
    const std::optional<std::string> key =
        render::model_keys::node_model_key(*library, kind, n.rare, spot.at_sea);
    if (!key) continue;
    // The yaw comes from the node's tile, so rebuilds turn the same model the same way.
    const double yaw = TAU * render::terrain_field::hash(n.tx, n.tz);
    forest::append_instance(batches[*key], n.x, spot.y, n.z, yaw, 1.0, 1.0);
  }

  RenderingServer* rs = RenderingServer::get_singleton();
  for (const auto& [key, floats] : batches) {
    // Batches hold keys only when a library was given, so the library is not read here without
    // one.
    godot::Ref<godot::ArrayMesh> mesh = library->mesh_lod(key, 0);
    if (mesh.is_null()) continue;
    CellMesh m{.multimesh = rs->multimesh_create(), .instance = {}};
    rs->multimesh_set_mesh(m.multimesh, mesh->get_rid());
    // Each instance is sixteen floats: a 3D transform of twelve plus four of custom data, with
    // colours off.
    rs->multimesh_allocate_data(m.multimesh, static_cast<int32_t>(floats.size() / 16),
                                RenderingServer::MULTIMESH_TRANSFORM_3D, false, true, false);
    godot::PackedFloat32Array buffer;
    buffer.resize(static_cast<int64_t>(floats.size()));
    std::copy(floats.begin(), floats.end(), buffer.ptrw());
    rs->multimesh_set_buffer(m.multimesh, buffer);
    m.instance = rs->instance_create2(m.multimesh, scenario_);
    rs->instance_geometry_set_material_override(m.instance, material_->get_rid());
    rs->instance_geometry_set_cast_shadows_setting(m.instance, RenderingServer::SHADOW_CASTING_SETTING_ON);
    cell.meshes.push_back(m);
  }
  // The picks replace the old ones only once the drawing is built.
  cell.picks = std::move(picks);
  cell.built = true;
}

}  // namespace gd::scatter
