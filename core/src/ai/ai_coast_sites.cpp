// Sites by the sea and across it.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

std::optional<Pt> AiCore::dock_spot(Game&, const Ids&) {
  // pending: dock sites, from "Resource, deposit, coastal and overseas city sites, the overseas ..."
  return std::nullopt;
}

std::optional<Pt> AiCore::port_site(Game&, const Ids&, std::int32_t) {
  // pending: port city sites, from "Resource, deposit, coastal and overseas city sites, the overseas
  // expansion decision and resettling"
  return std::nullopt;
}

std::optional<Spot> AiCore::overseas_city_site(Game&, bool) {
  // pending: overseas city sites, from "Resource, deposit, coastal and overseas city sites, the overseas
  // expansion decision and resettling"
  return std::nullopt;
}

}  // namespace core::ai::ai
