/*
 * Draws construction sites. site_keys works out once per layer which scaffold kits and crane and
 * rubble models the library holds, and shares that SiteKeys from then on. draw_site passes a
 * SiteDraw and a test of which crane kinds exist to render::construction::site, which calls back
 * into SiteDraw to push each piece as an alpha batch with a white tint.
 */
#include <string>

#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/model_keys.hpp"

namespace gd::entities {

namespace {

const char* const KITS[2] = {"timber", "steel"};
constexpr Tint SITE_WHITE{1.0F, 1.0F, 1.0F};

// Cranes and rubble use only the two nearer levels of detail.
std::uint8_t near_level(double radius, const Mat4& m, const CameraValues& camera) {
  // Level 0 stays 0, and every farther level becomes 1. m[12] to m[14] are the transform's
  // translation.
  return EntityLayer::lod(radius, {m[12], m[13], m[14]}, camera) == 0 ? 0 : 1;
}

// Only keys the library holds are kept, so missing cranes and rubble stay empty.
std::optional<std::string> held(const meshes::ModelLibrary& library, std::string key) {
  if (!library.has(std::string_view(key))) return std::nullopt;
  return key;
}

}  // namespace

// Found once: the site pieces a layer draws are those loaded when it first
// drew a site, so a site never changes its kit halfway.
std::shared_ptr<const SiteKeys> EntityLayer::site_keys(const meshes::ModelLibrary& library) {
  if (site_keys_) return site_keys_;
  auto keys = std::make_shared<SiteKeys>();
  for (std::size_t k = 0; k < keys->kits.size(); ++k)
    keys->kits[k] = render::model_keys::scaffold_kit_keys(library, KITS[k]);
  for (std::size_t i = 0; i < keys->cranes.size(); ++i) {
    keys->cranes[i] = held(library, "fx:crane:" + std::to_string(i));
    keys->rubble[i] = held(library, "fx:rubble:" + std::to_string(i));
  }
  site_keys_ = std::move(keys);
  return site_keys_;
}

void SiteDraw::piece(bool big, std::uint8_t piece, const Mat4& transform) {
  const auto& kit = keys_.kits[big ? 1 : 0];
  // A missing kit or a piece index past its end draws nothing.
  if (!kit || piece >= kit->size()) return;
  batches_.push_alpha(library_, (*kit)[piece], batches::ShaderVariant::Static, 0, 1.0F,
                      EntityLayer::mat_inst(transform, SITE_WHITE), nullptr);
}

void SiteDraw::crane(std::uint8_t kind, const Mat4& transform, const render::construction::PoseImage& pose) {
  if (kind >= keys_.cranes.size() || !keys_.cranes[kind]) return;
  batches_.push_alpha(library_, *keys_.cranes[kind], batches::ShaderVariant::Rig,
                      near_level(3.0, transform, camera_), 1.0F, EntityLayer::mat_inst(transform, SITE_WHITE),
                      &pose);
}

void SiteDraw::rubble(std::uint8_t kind, const Mat4& transform) {
  if (kind >= keys_.rubble.size() || !keys_.rubble[kind]) return;
  batches_.push_alpha(library_, *keys_.rubble[kind], batches::ShaderVariant::Static,
                      near_level(2.0, transform, camera_), 1.0F, EntityLayer::mat_inst(transform, SITE_WHITE),
                      nullptr);
}

void EntityLayer::draw_site(const FrameArgs& args, const render::construction::SiteInfo& info) {
  const std::shared_ptr<const SiteKeys> keys = site_keys(args.library);
  // The lambda answers false for any crane kind past the three slots.
  std::array<bool, 3> cranes{};
  for (std::size_t i = 0; i < cranes.size(); ++i) cranes[i] = keys->cranes[i].has_value();
  SiteDraw sink(args.library, args.batches, *keys, args.camera);
  render::construction::site(
      sink, info, [&](std::uint8_t kind) { return kind < cranes.size() && cranes[kind]; }, args.now);
}

}  // namespace gd::entities
