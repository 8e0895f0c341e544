// Death events turn the last drawn state of what died into something that
// goes on being drawn for a while: a unit's `Seen` into a corpse, a
// building's `Drawn` into a collapse and the ruin it leaves.

#include <variant>

#include "core/src/sim/events.hpp"
#include "data/src/data/units.hpp"
#include "gd/src/entities/mod.hpp"
#include "render/src/pose.hpp"

namespace gd::entities {

namespace {

constexpr std::size_t MAX_CORPSES = 60;
constexpr std::size_t MAX_RUINS = 40;
// The rubble shows when the collapse is nearly over.
constexpr double RUIN_DELAY = 1.08;
// A site that never got beyond this share of its work just vanishes.
constexpr double LEAST_COLLAPSE = 0.15;

using Domain = data::data::types::Domain;

std::uint8_t corpse_kind(Domain domain, std::uint8_t land_kind) {
  switch (domain) {
    case Domain::sea:
      return std::uint8_t(render::pose::CorpseKind::Ship);
    case Domain::air:
      return std::uint8_t(render::pose::CorpseKind::Aircraft);
    case Domain::land:
      break;
  }
  return land_kind;  // foot, mounted and vehicle share their numbers
}

}  // namespace

void EntityLayer::handle_deaths(std::span<const core::net::protocol::ClientEvent> events, double now_ms) {
  namespace ev = core::sim::commands::ev;
  const double now = now_ms / 1000.0;
  for (const auto& event : events) {
    const auto* game = std::get_if<core::sim::commands::GameEvent>(&event);
    const auto* death = game != nullptr ? std::get_if<ev::Death>(game) : nullptr;
    if (death == nullptr) continue;
    const std::uint32_t id = death->id;

    if (death->building) {
      const auto at = drawn.find(id);
      if (at == drawn.end()) continue;
      const Drawn last = std::move(at->second);
      drawn.erase(at);
      if (!last.model) continue;
      if (const auto level = build_levels.find(id);
          level != build_levels.end() && level->second < LEAST_COLLAPSE)
        continue;
      ruins.push_back(render::construction::RuinInfo{.x = last.x,
                                                     .z = last.z,
                                                     .y = last.y,
                                                     .size = last.size,
                                                     .start = now + RUIN_DELAY,
                                                     .seed = double(id),
                                                     .look_class = last.look_class});
      if (ruins.size() > MAX_RUINS) ruins.erase(ruins.begin(), ruins.end() - MAX_RUINS);
      collapses.push_back(Collapse{.drawn = last, .start = now, .seed = double(id)});
      continue;
    }

    const auto at = seen.find(id);
    if (at == seen.end()) continue;
    const Seen s = std::move(at->second);
    seen.erase(at);
    const auto& defs = data::data::units::UNIT_DEFS();
    const auto def = defs.find(death->type);
    const Domain domain = def != defs.end() ? def->second.domain : Domain(s.domain);
    corpses.push_back(Corpse{.pose = s.pose,
                             .alt_key = s.alt_key,
                             .model = s.model,
                             .x = s.x,
                             .y = s.y,
                             .z = s.z,
                             .facing = s.facing,
                             .scale = s.scale,
                             .fall = std::max(s.y - s.ground, 0.0),
                             .ground = s.ground,
                             .radius = s.radius,
                             .death_time = now,
                             .seed = double(id),
                             .owner = s.owner,
                             .kind = corpse_kind(domain, s.land_kind),
                             .land_kind = s.land_kind});
  }
  if (corpses.size() > MAX_CORPSES) corpses.erase(corpses.begin(), corpses.end() - MAX_CORPSES);
}

}  // namespace gd::entities
