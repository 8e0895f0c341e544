// What the effects layer holds when the world layers are made.

#include <utility>

#include "assets/src/packs.hpp"
#include "data/src/data/types_base.hpp"
#include "data/src/util/fields.hpp"
#include "gd/src/effects/effects.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/model_keys.hpp"

namespace gd::effects {

namespace {

namespace keys = render::model_keys;
using data::data::types::ProjectileKind;

// Every kind from 0 through flame except none gets an entry under its record name with a body and
// a glow key; the roundshot entry comes last, and fires_round_shot in ingest requires its body to
// be set.
void add_projectile_models(EffectsLayer& layer, const gd::meshes::ModelLibrary& library) {
  for (int k = 0; k <= int(ProjectileKind::flame); ++k) {
    const auto kind = static_cast<ProjectileKind>(k);
    if (kind == ProjectileKind::none) continue;
    const std::string_view name = data::util::record::name_of(kind);
    layer.projectile_models.insert_or_assign(std::string(name),
                                             ProjectileModels{keys::projectile_model_key(library, name),
                                                              keys::projectile_glow_key(library, name)});
  }
  // A solid round shot has no glow.
  layer.projectile_models.insert_or_assign(
      "roundshot", ProjectileModels{keys::projectile_model_key(library, "roundshot"), {}});
}

}  // namespace

EffectsLayer::EffectsLayer(gd::meshes::ModelLibrary& library, data::map::terrain::Biome biome) {
  // The bomb model goes into the library first, so the has check below finds it whether the packs
  // or bomb_model supplied it.
  if (std::optional<assets::packs::PackModel> bomb = effects::bomb_model()) {
    // insert_model keeps a model the packs already gave under this key.
    library.insert_model(std::string(BOMB_KEY), std::move(*bomb));
  }
  add_projectile_models(*this, library);
  // Without either source bomb_model stays empty and falling bombs are drawn with no model.
  if (library.has(BOMB_KEY)) bomb_model = std::string(BOMB_KEY);
  rally_flag_model = keys::rally_flag_key(library);
  // Three tree variants for this biome, used by the placement preview for the trees a building
  // would clear.
  for (int i = 0; i < 3; ++i) tree_models[std::size_t(i)] = keys::tree_model_key(library, biome, i);
  // Colours are fixed at construction; the selection, bar and ghost tints are read from these
  // fields every frame.
  own_color = render::fx::color("#5cff5c");
  ally_color = render::fx::color("#ffe45c");
  enemy_color = render::fx::color("#ff4a3a");
  other_color = render::fx::color("#4ac8ff");
  neutral_color = render::fx::color("#dddddd");
  bar_high = render::fx::color("#4cd94c");
  bar_mid = render::fx::color("#e8c23a");
  bar_low = render::fx::color("#e84a3a");
  bar_second_high = render::fx::color("#4ab8ff");
  marker_colors = {render::fx::color("#5cff5c"), render::fx::color("#ff4a3a"), render::fx::color("#ffe45c")};
  ghost_ok = render::fx::color("#55ff55");
  ghost_bad = render::fx::color("#ff4444");
}

}  // namespace gd::effects
