// City sites by the forests and deposits the player lacks.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

std::optional<Spot> AiCore::resource_site(Game&, std::int32_t, bool) {
  // pending: forest city sites, from "Resource, deposit, coastal and overseas city sites, the overseas
  // expansion decision and resettling"
  return std::nullopt;
}

std::optional<Pt> AiCore::deposit_site(Game&, const Ids&, std::int32_t) {
  // pending: deposit city sites, from "Resource, deposit, coastal and overseas city sites, the overseas
  // expansion decision and resettling"
  return std::nullopt;
}

std::vector<::data::map::terrain::NodeKind> AiCore::lacked_deposits(Game&) {
  // pending: lacked deposits, from "Resource, deposit, coastal and overseas city sites, the overseas
  // expansion decision and resettling"
  return {};
}

}  // namespace core::ai::ai
