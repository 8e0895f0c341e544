// What the player's interface shows this frame, copied from the client
// session before the frame is drawn, so that the layers never reach into the
// session while they draw.

#include <variant>

#include "client/src/game/session/mod.hpp"
#include "gd/src/layers/layers.hpp"

namespace gd::layers {

namespace gs = client::game::session;

namespace {

std::vector<std::uint32_t> tile_ids(const std::vector<std::size_t>& tiles) {
  std::vector<std::uint32_t> out;
  out.reserve(tiles.size());
  for (const std::size_t t : tiles) out.push_back(static_cast<std::uint32_t>(t));
  return out;
}

std::optional<effects::PlacementPreview> placement_of(const gs::GameSession& session) {
  if (!std::holds_alternative<gs::mode::Place>(session.mode) || !session.placement) return std::nullopt;
  const gs::Placement& p = *session.placement;
  effects::PlacementPreview out;
  out.type = p.building;
  if (p.forest)
    out.forest =
        std::array<std::vector<std::uint32_t>, 2>{tile_ids(p.forest->trees), tile_ids(p.forest->nearby)};
  out.x = p.centre.first;
  out.z = p.centre.second;
  out.valid = p.allowed;
  return out;
}

std::optional<effects::FormationPreview> formation_of(const gs::GameSession& session) {
  if (!session.formation) return std::nullopt;
  const gs::FormationPreview& f = *session.formation;
  effects::FormationPreview out;
  const std::vector<double>& at = f.slots.positions;
  for (std::size_t i = 0; i + 1 < at.size(); i += 2) out.slots.push_back({at[i], at[i + 1]});
  out.radii = f.radii;
  out.cx = f.x;
  out.cz = f.z;
  out.facing = f.face;
  return out;
}

}  // namespace

void Layers::read_session(const gs::GameSession& session) {
  inputs.selected.assign(session.selection.begin(), session.selection.end());
  const auto* building = session.selected_building();
  inputs.selected_building = building ? std::optional<std::uint32_t>(building->id) : std::nullopt;
  inputs.supply_rings = session.supply_rings;
  inputs.placement = placement_of(session);
  inputs.markers.clear();
  for (const gs::CommandMarker& m : session.markers)
    inputs.markers.push_back(effects::Marker{.x = m.x, .z = m.z, .time = m.time, .kind = m.kind});
  inputs.formation = formation_of(session);
  const auto* launch = std::get_if<gs::mode::Launch>(&session.mode);
  inputs.aim = launch ? std::uint8_t(launch->nuclear ? 1 : 0) : std::uint8_t(2);
  // Pings are stamped on the monotonic clock; the drawing runs on the wall
  // clock, so they move by the one offset between the two.
  const double offset = session.clock.date_now() - session.clock.perf_now();
  pings.clear();
  for (const gs::AttackPing& p : session.pings)
    pings.push_back(render::minimap::Ping{
        .x = p.x, .z = p.z, .time = p.at + offset, .kind = std::uint8_t(p.help ? 1 : 0)});
}

}  // namespace gd::layers
