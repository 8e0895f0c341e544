#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include <godot_cpp/variant/variant.hpp>

#include "core/src/net/client_world.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/fx.hpp"
#include "render/src/model_keys.hpp"

namespace gd::entities {

namespace terrain = data::map::terrain;

namespace {

constexpr std::uint64_t SWEEP_FRAMES = 120;
constexpr std::uint64_t DRAWN_FRAMES = 601;
constexpr double SEEN_SECONDS = 2.0;
constexpr Tint WHITE{1.0F, 1.0F, 1.0F};

template <class Map, class Keep>
void keep_only(Map& map, Keep&& keep) {
  std::erase_if(map, [&](const auto& entry) { return !keep(entry.first); });
}

}  // namespace

EntityLayer::EntityLayer(const cw::ClientWorld& world, const godot::RID& scenario, const godot::Variant& fog,
                         const godot::Variant&, const godot::Variant&)
    : nodes(world, scenario, fog) {
  felling.kinds = 3;
  snow = world.map.biome == terrain::Biome::tundra ? 1.0F : 0.0F;
}

EntityLayer::~EntityLayer() = default;

void EntityLayer::refresh_scatter(const cw::ClientWorld& world, std::span<const std::size_t> changed) {
  nodes.refresh(world, changed);
}

// ---- Helpers

std::pair<double, double> EntityLayer::smooth_damp(double current, double target, double velocity,
                                                   double smooth_time, double dt) {
  const double omega = 2.0 / smooth_time;
  const double u = omega * dt;
  const double e = 1.0 / (1.0 + u + 0.48 * u * u + 0.235 * u * u * u);
  const double c = current - target;
  const double tmp = (velocity + omega * c) * dt;
  return {target + (c + tmp) * e, (velocity - omega * tmp) * e};
}

double EntityLayer::building_height_at(const terrain::GameMap& map, double x, double z, double size) {
  const double h = size * 0.5 - 0.2;
  double best = terrain::height_at(map, x, z);
  for (const double dx : {-h, h})
    for (const double dz : {-h, h}) best = std::max(best, terrain::height_at(map, x + dx, z + dz));
  return std::max(best, -0.05);
}

std::uint8_t EntityLayer::lod(double r, const std::array<double, 3>& p, const CameraValues& camera) {
  const float dx = camera.x - float(p[0]), dy = camera.y - float(p[1]), dz = camera.z - float(p[2]);
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  return batches::Batches::lod_for(float(r) * camera.k, distance);
}

batches::InstanceValues EntityLayer::mat_inst(const Mat4& m, const Tint& tint) {
  return {float(m[0]),  float(m[1]),  float(m[2]), float(m[4]),  float(m[5]),
          float(m[6]),  float(m[8]),  float(m[9]), float(m[10]), float(m[12]),
          float(m[13]), float(m[14]), tint[0],     tint[1],      tint[2]};
}

bool EntityLayer::in_view(const ViewRect& view, double x, double z, double m) {
  return view.min_x - m <= x && x <= view.max_x + m && view.min_z - m <= z && z <= view.max_z + m;
}

// ---- update

void EntityLayer::update(const cw::ClientWorld& world, meshes::ModelLibrary& library,
                         batches::Batches& batches, render::fx::FxSink& fx, double now_ms,
                         const ViewRect& view, const CameraValues& camera) {
  const double now = now_ms / 1000.0;
  // A clock running backwards stands still; a long pause counts as 0.1 s.
  const double dt = std::clamp(now - last_time, 0.0, 0.1);
  last_time = now;
  ++passes;
  ++frame;
  const FrameArgs args{world, library, batches, fx, now, std::isnan(dt) ? 0.0 : dt, now_ms, view, camera};

  clear_frame_lists();
  nodes.update(world, &library, view);
  collect_farms(world);
  draw_units(args);
  prune_unit_memory();
  sweep(world);
  update_corpses(args);
  for (const auto& slot : world.buildings.slots) {
    if (!slot) continue;
    const cw::CBuilding& b = slot->second;
    if (in_view(view, b.x, b.z, b.size * 0.5 + 8.0)) draw_building(args, b);
  }
  update_collapses(args);
  update_trees(args);
  draw_ruins(args, *site_keys(library));
  draw_ruins_nodes(args);
  draw_stalls(args);
  if (frame % SWEEP_FRAMES == 0) {
    std::erase_if(drawn, [&](const auto& e) { return frame - e.second.frame >= DRAWN_FRAMES; });
    const auto standing = [&](std::uint32_t id) { return world.buildings.get(id) != nullptr; };
    keep_only(burn_levels, standing);
    keep_only(build_levels, standing);
    keep_only(bld_looks, standing);
  }
  entries.insert(entries.end(), nodes.visible.begin(), nodes.visible.end());
}

void EntityLayer::clear_frame_lists() {
  entries.clear();
  drawn_pos.clear();
  fires.clear();
  smoke_sites.clear();
  drawn_units.clear();
  rides.clear();
}

void EntityLayer::collect_farms(const cw::ClientWorld& world) {
  farms.clear();
  for (const auto& slot : world.buildings.slots) {
    if (!slot) continue;
    const cw::CBuilding& b = slot->second;
    if (b.built || b.remembered || b.def == nullptr || b.def->model != "farm") continue;
    farms.push_back({b.x, b.z, b.size});
  }
}

void EntityLayer::draw_units(const FrameArgs& args) {
  // Carriers first, so that the decks are known when the aircraft on them
  // are drawn.
  const auto carrier = [](const cw::CUnit& u) {
    return u.def != nullptr && u.def->hangar.has_value() && *u.def->hangar != 0;
  };
  // A unit inside a building or a transport is not drawn. The mirror's
  // `hidden` is another thing: one of the viewer's own units hiding from the
  // enemy, which the viewer still sees.
  for (const bool carriers : {true, false}) {
    for (const auto& slot : args.world.units.slots) {
      if (!slot) continue;
      const cw::CUnit& u = slot->second;
      if (u.inside || carrier(u) != carriers) continue;
      draw_unit(args, u);
    }
  }
}

void EntityLayer::prune_unit_memory() {
  // Each table keeps only units drawn now. Right after a prune every key is
  // an id drawn then, and the draw adds keys of units drawn now only; so a
  // table whose size did not change needs only the ids drawn then and not
  // now dropped, which saves walking thousands of entries a frame. A table
  // that changed size otherwise (a shot noted for a unit not drawn, a table
  // cleared) is walked whole, as is every table when nothing is drawn.
  const auto drawn_now = [&](std::uint32_t id) { return drawn_units.contains(id); };
  gone_ids_.clear();
  for (const std::uint32_t id : pruned_drawn_)
    if (!drawn_units.contains(id)) gone_ids_.push_back(id);
  std::size_t table = 0;
  const auto prune = [&](auto& map) {
    std::size_t& size = pruned_sizes_.at(table++);
    if (drawn_units.empty()) {
      map.clear();
    } else if (map.size() != size) {
      keep_only(map, drawn_now);
    } else {
      for (const std::uint32_t id : gone_ids_) map.erase(id);
    }
    size = map.size();
  };
  prune(facings);
  prune(gaits);
  prune(motions);
  prune(banks);
  prune(tilts);
  prune(dives);
  prune(fish_work);
  prune(shot_times);
  prune(blow_times);
  prune(shot_intervals);
  prune(turrets);
  prune(aims);
  prune(gun_lays);
  prune(puff_times);
  prune(bays);
  prune(shown_facings);
  // The poser's states keep their order, so that one erase shifts the rest:
  // a single walk serves whenever anything is to go.
  std::size_t& states = pruned_sizes_.at(table);
  if (poser.states.size() != states || !gone_ids_.empty()) poser.prune(drawn_now);
  states = poser.states.size();
  pruned_drawn_.clear();
  for (const auto& [id, present] : drawn_units) pruned_drawn_.push_back(id);
}

void EntityLayer::sweep(const cw::ClientWorld& world) {
  const double now = last_time;
  std::erase_if(seen, [&](const auto& e) {
    return !drawn_units.contains(e.first) && !(now - e.second.time <= SEEN_SECONDS);
  });
  keep_only(hull_marks, [&](std::uint32_t id) { return seen.contains(id); });
  if (frame % SWEEP_FRAMES == 0)
    keep_only(unit_looks, [&](std::uint32_t id) { return world.units.get(id) != nullptr; });
}

void EntityLayer::update_trees(const FrameArgs& args) {
  // The keys' texts are made once for the map's biome; a model the library
  // lacks is then asked for by that text each frame, which finds one loaded
  // later without building a string every frame.
  if (const int biome = int(args.world.map.biome); biome != tree_texts_biome_) {
    for (std::size_t i = 0; i < tree_texts_.size(); ++i)
      tree_texts_[i] = render::model_keys::tree_key_text(args.world.map.biome, static_cast<long long>(i));
    tree_texts_biome_ = biome;
  }
  for (std::size_t i = 0; i < tree_keys.size(); ++i) {
    if (tree_keys[i]) continue;  // found once, kept
    if (tree_texts_[i] && args.library.has(std::string_view(*tree_texts_[i]))) tree_keys[i] = tree_texts_[i];
  }
  const CameraValues& cam = args.camera;
  felling.update(
      [&](std::size_t kind, const Mat4& m) {
        if (kind >= tree_keys.size() || !tree_keys[kind]) return;
        const double dx = double(cam.x) - m[12], dy = double(cam.y) - m[13], dz = double(cam.z) - m[14];
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const std::uint8_t level = 2.0 * double(cam.k) / std::max(distance, 0.01) > 90.0 ? 0 : 1;
        args.batches.push_alpha(args.library, *tree_keys[kind], batches::ShaderVariant::Static, level, 1.0F,
                                mat_inst(m, WHITE), nullptr);
      },
      [&](double x, double y, double z, double size) {
        felled_dust.push_back({x, y, z, size});
      },
      args.now);
}

void EntityLayer::draw_ruins_nodes(const FrameArgs& args) {
  std::optional<std::string> key;
  bool asked = false;
  for (const auto& [id, node] : args.world.nodes) {
    if (node.kind != std::uint8_t(terrain::NodeKind::ruins) || !in_view(args.view, node.x, node.z, 4.0))
      continue;
    if (!asked) {
      key = render::model_keys::node_model_key(args.library, terrain::NodeKind::ruins, std::nullopt, false);
      asked = true;
    }
    const double y = terrain::height_at(args.world.map, node.x, node.z);
    // A fixed turn per tile, so that ruins do not all face one way.
    std::uint32_t h = std::uint32_t(node.tx) * 0x165667b1U + std::uint32_t(node.tz) * 0x27d4eb2fU;
    h ^= h >> 13;
    h *= 0x4bf19f61U;
    h ^= h >> 16;
    const double yaw = double(h) / 4294967296.0 * TAU;
    if (key) {
      const Mat4 m = render::scatter::trs(node.x, y, node.z, yaw, 1, 1, 1);
      args.batches.push_alpha(args.library, *key, batches::ShaderVariant::Static, 0, 1.0F, mat_inst(m, WHITE),
                              nullptr);
    }
    entries.push_back(Entry{.x = node.x,
                            .y = y + 0.4,
                            .z = node.z,
                            .radius = 1.1,
                            .min_scale = 1.0,
                            .id = id,
                            .owner = -1,
                            .kind = 2});
  }
}

void EntityLayer::draw_stalls(const FrameArgs& args) {
  const bool have_stall = args.library.has(std::string_view("stall"));
  if (!have_stall) return;  // nothing else of this step has an effect
  for (const auto& slot : args.world.units.slots) {
    if (!slot) continue;
    const cw::CUnit& u = slot->second;
    if (u.def == nullptr || u.def->line != "merchant" || u.anim != 3 || u.inside) continue;
    const auto at = drawn_pos.find(u.id);
    if (at == drawn_pos.end()) continue;
    const double mx = at->second[0], mz = at->second[2];
    const cw::CNode* best = nullptr;
    double best_d = 4.0;
    for (const auto& [id, node] : args.world.nodes) {
      if (node.kind != std::uint8_t(terrain::NodeKind::rare)) continue;
      const double d = std::hypot(node.x - mx, node.z - mz);
      if (d < best_d) {
        best_d = d;
        best = &node;
      }
    }
    if (best == nullptr) continue;
    const double dx = mx - best->x, dz = mz - best->z;
    double dist = std::hypot(dx, dz);
    if (dist == 0) dist = 1.0;
    const double px = mx + dx / dist * 1.1, pz = mz + dz / dist * 1.1;
    const double y = terrain::height_at(args.world.map, px, pz);
    const double yaw = std::atan2(-dx, -dz);
    const Mat4 m = render::scatter::trs(px, y, pz, yaw, 1, 1, 1);
    args.batches.push_alpha(args.library, "stall", batches::ShaderVariant::Static, 0, 1.0F,
                            mat_inst(m, color(args.world, u.owner)), nullptr);
  }
}

}  // namespace gd::entities
