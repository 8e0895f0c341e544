#include "core/src/sim/systems.hpp"

namespace core::sim::systems {

void capture_city(game::Game&, std::uint32_t, std::int32_t, CaptureMode) {
  // pending: cities never change hands until city capture is built
}

void update_building(game::Game&, std::uint32_t) {
  // pending: buildings do nothing per tick until buildings per tick are built
}

void update_city(game::Game&, std::uint32_t) {
  // pending: cities keep no upkeep until buildings per tick are built
}

void building_attack(game::Game&, std::uint32_t) {
  // pending: buildings hold their fire until buildings per tick are built
}

void periodic(game::Game&) {
  // pending: no periodic upkeep until the periodic systems are built
}

void victory(game::Game&) {
  // pending: nobody wins or loses until victory and defeat are built
}

void win(game::Game&, std::int32_t, std::string_view, std::optional<std::vector<std::int32_t>>) {
  // pending: the match never ends until victory and defeat are built
}

void defeat_player(game::Game&, std::size_t) {
  // pending: no nation falls until victory and defeat are built
}

}  // namespace core::sim::systems
