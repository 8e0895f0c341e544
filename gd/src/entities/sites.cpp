#include "gd/src/entities/mod.hpp"

namespace gd::entities {

// pending: construction site keys are not made yet; every kit, crane and rubble slot is empty
std::shared_ptr<const SiteKeys> EntityLayer::site_keys(const meshes::ModelLibrary&) {
  return std::make_shared<const SiteKeys>();
}

}  // namespace gd::entities
