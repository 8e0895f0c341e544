#include "core/src/sim/air.hpp"

#include "data/src/data/types.hpp"

namespace core::sim::air {

double base_capacity(const entities::Entities& ents, std::uint32_t id) {
  if (const auto* u = ents.find_unit(id)) return u->def && u->def->hangar ? *u->def->hangar : 0.0;
  if (const auto* b = ents.find_building(id)) return b->typ == "airport" ? 7.0 : 0.0;
  return 0;
}

void drop_stick(game::Game&, std::uint32_t, std::uint32_t, double, double) {
  // pending: bombers drop nothing until bomb runs are built
}

void update_aircraft(game::Game&, std::uint32_t) {
  // pending: aircraft neither fly nor land until air warfare is built
}

void air_base_lost(game::Game&, std::uint32_t) {
  // pending: aircraft keep a lost base as their home until air bases are built
}

void recall_aircraft(game::Game&, std::uint32_t) {
  // pending: recalled aircraft keep their orders until air bases are built
}

std::vector<std::uint32_t> hosted(const game::Game&, std::uint32_t) {
  // pending: no aircraft has a home base until air bases are built
  return {};
}

std::pair<bool, std::uint32_t> spawn_aircraft(game::Game&, std::uint32_t, std::string_view) {
  // pending: no aircraft is parked at a base until air bases are built
  return {false, 0};
}

void release_bombs(game::Game&) {
  // pending: bomb drops are never released until bombing runs are built
}

double hangar_room(const game::Game&, std::uint32_t) {
  // pending: no base has room until aircraft parking at air bases is built
  return 0;
}

void rebase_aircraft(game::Game&, std::uint32_t, std::uint32_t) {
  // pending: aircraft keep their home until air bases are built
}

void assign_wings(game::Game&) {
  // pending: aircraft are not grouped into wings until air wings are built
}

}  // namespace core::sim::air
