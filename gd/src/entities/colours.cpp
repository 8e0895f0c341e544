/*
 * Converts player colour texts to linear tints, cached per player slot, and sorts unit models into
 * vehicle, mounted or foot, cached by name.
 */
#include <array>
#include <string>

#include "core/src/net/client_world.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/engine_pose.hpp"
#include "render/src/ground.hpp"

namespace gd::entities {

Tint hex_linear(std::string_view text) {
  const render::ground::Rgb c = render::ground::three_color(text);
  return {float(c[0]), float(c[1]), float(c[2])};
}

Tint EntityLayer::color(const cw::ClientWorld& world, std::int32_t player) {
  // A player index that is negative or out of range draws white.
  if (player < 0 || std::size_t(player) >= world.players.size()) return {1.0F, 1.0F, 1.0F};
  const auto slot = std::size_t(player);
  // The caches grow on demand, and new slots start white.
  if (player_rgb.size() < slot + 1) {
    player_rgb.resize(slot + 1, Tint{1.0F, 1.0F, 1.0F});
    player_rgb_texts.resize(slot + 1);
  }
  // One comparison a call; the conversion only when the text changed (a text
  // that does not parse is remembered too, so it is not retried).
  const std::string& text = world.players[slot].info.color;
  if (text != player_rgb_texts[slot]) {
    player_rgb_texts[slot] = text;
    player_rgb[slot] = hex_linear(text);
  }
  return player_rgb[slot];
}

LandKind EntityLayer::land_kind(const meshes::ModelLibrary& library, const std::string& name) {
  if (auto it = land_kinds.find(name); it != land_kinds.end()) return it->second;
  LandKind kind = LandKind::Vehicle;
  // A unit with an engine pose is a vehicle. Otherwise, a model using any pose slot from 6 to 9 is
  // mounted, else any from 1 to 5 is on foot, else it is a vehicle; a model missing from the
  // library also counts as a vehicle.
  if (render::engine_pose::engine_for(name) == nullptr) {
    if (const assets::packs::PackModel* m = library.model("unit:" + name); m != nullptr) {
      const std::array<bool, 64> used = m->slots_used();
      const auto any = [&](int from, int to) {
        for (int c = from; c <= to; ++c)
          if (used[std::size_t(c)]) return true;
        return false;
      };
      if (any(6, 9))
        kind = LandKind::Mounted;
      else if (any(1, 5))
        kind = LandKind::Foot;
    }
  }
  land_kinds.emplace(name, kind);
  return kind;
}

}  // namespace gd::entities
