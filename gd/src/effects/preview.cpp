// The placement ghost: the building the player is about to place, the trees
// it would clear and its footprint, tinted by whether it may stand there.

#include <cmath>

#include "core/src/net/client_world.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/effects/effects.hpp"
#include "gd/src/fx/fx.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/cultures.hpp"
#include "render/src/model_keys.hpp"
#include "render/src/scatter.hpp"

namespace gd::effects {

namespace {

namespace js = data::util::js;
namespace terrain = data::map::terrain;
using data::data::types::Placement;

std::array<float, 3> narrow(const Rgb& c) {
  return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

// Whether every tile of the S x S footprint with its corner at the rounded
// (px - S/2, pz - S/2) is water; a tile off the map is not.
bool all_water(const terrain::GameMap& map, double px, double pz, double size) {
  const double x0 = js::round(px - size / 2), z0 = js::round(pz - size / 2);
  const double n = std::ceil(size);
  if (!(n > 0) || !(x0 >= 0) || !(z0 >= 0) || x0 + n > double(map.w) || z0 + n > double(map.h)) return false;
  for (double z = z0; z < z0 + n; ++z)
    for (double x = x0; x < x0 + n; ++x) {
      const std::size_t i = std::size_t(z) * map.w + std::size_t(x);
      if (i >= map.tiles.size() || map.tiles[i] >= 2) return false;
    }
  return true;
}

// The look of the viewer's buildings; without a viewing player, the first
// nation of the architecture table at the first age.
render::model_keys::Look viewer_look(const ClientWorld& world) {
  if (world.me >= 0 && std::size_t(world.me) < world.players.size()) {
    const auto& p = world.players[std::size_t(world.me)];
    return render::model_keys::look_for(render::cultures::arch_culture(p.info.nation, p.age), p.age);
  }
  const auto& table = render::cultures::ARCH_CULTURE();
  const std::optional<std::string_view> culture =
      table.empty() ? std::nullopt : render::cultures::arch_culture(table.begin()->first, 1);
  return render::model_keys::look_for(culture, 1);
}

}  // namespace

void EffectsLayer::preview(const ClientWorld& world, gd::meshes::ModelLibrary& library, ModelSink& models,
                           const ViewInputs& inputs, const CameraSnapshot& camera, gd::fx::FxDraw& sink) {
  if (!inputs.placement) return;
  const PlacementPreview& p = *inputs.placement;
  const terrain::GameMap& map = world.map;

  if (p.forest && map.w > 0) {
    ghost_tiles.clear();
    for (std::size_t list = 0; list < 2; ++list) {
      const std::array<float, 3> tint = narrow(list == 0 ? ghost_ok : ghost_bad);
      for (const std::uint32_t tile : (*p.forest)[list]) {
        if (!ghost_tiles.insert(tile).second) continue;
        const auto tx = static_cast<std::int32_t>(tile % map.w);
        const auto tz = static_cast<std::int32_t>(tile / map.w);
        for (const render::scatter::TreeSpot& t : render::scatter::trees_on(tx, tz, 3)) {
          const std::optional<std::string>& key = tree_models[t.kind];
          if (!key) continue;
          const double y = terrain::height_at(map, t.x, t.z);
          const double d =
              js::hypot3(double(camera[0]) - t.x, double(camera[1]) - y, double(camera[2]) - t.z);
          const bool far = 2 * double(camera[3]) / js::max(d, 0.01) <= 90;
          const render::fx::Mat4 m =
              render::scatter::trs(t.x, y, t.z, t.yaw, t.scale * 1.05, t.height * 1.03, t.scale * 1.05);
          models.push(*key, 6, far, 0.5, instance_of(m, tint), {});
        }
      }
    }
  }

  const auto& defs = data::data::buildings::BUILDING_DEFS();
  const auto def = defs.find(std::string_view(p.type));
  if (def == defs.end()) return;
  const double size = def->second->size;
  // An oil well out at sea stands on a platform.
  const std::string_view key = p.type == "oil_well" && all_water(map, p.x, p.z, size)
                                   ? std::string_view("oil_platform")
                                   : std::string_view(p.type);
  const render::model_keys::BuildingModel model =
      render::model_keys::building_model_as(library, key, std::nullopt, viewer_look(world), 0);
  const double t = ground_top(map, p.x, p.z, size);
  const Rgb& tint = p.valid ? ghost_ok : ghost_bad;
  if (model.key) {
    const double s = model.scale;
    models.push(*model.key, 6, false, 0.45,
                instance_of(render::scatter::trs(p.x, t, p.z, 0, s, s, s), narrow(tint)), {});
  }

  const render::fx::Mat4 square = render::scatter::trs(p.x, t + 0.05, p.z, 0, size + 1, size + 1, size + 1);
  sink.decal(2, square, tint, 0.35);
  const Placement rule = def->second->placement;
  if (rule == Placement::metalDeposit || rule == Placement::oilDeposit || p.type == "farm") return;
  // The outline, its edge as thin on every footprint size.
  sink.decal(1, square, tint, 0.5);
  sink.decals.data[std::size_t(sink.decals.used - 1) * gd::fx::FLOATS + 16] =
      static_cast<float>(0.07 / (size + 1));
}

}  // namespace gd::effects
