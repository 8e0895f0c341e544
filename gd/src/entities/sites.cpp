#include <string>

#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/model_keys.hpp"

namespace gd::entities {

namespace {

const char* const KITS[2] = {"timber", "steel"};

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

}  // namespace gd::entities
