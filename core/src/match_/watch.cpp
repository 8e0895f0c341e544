#include "core/src/match_/watch.hpp"

#include <utility>

#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"

namespace core::match_::watch {

double ViewerSizes::change_mean() const {
  const std::uint64_t changes = count > 0 ? count - 1 : 0;
  return changes > 0 ? static_cast<double>(change_total) / static_cast<double>(changes) : 0;
}

SnapshotWatch::SnapshotWatch(const Match& match) {
  for (std::size_t i = 0; i < match.game.seats; ++i)
    sizes.push_back({.viewer = static_cast<std::int32_t>(i)});
  sizes.push_back({.viewer = -1});
}

bool may_see(const sim::game::Game& game, std::int32_t viewer, std::uint32_t id) {
  const sim::entities::Entity* e = game.ents.get(id);
  if (e == nullptr) return false;
  std::int32_t owner = -1;
  bool inside = false;
  if (const auto* u = std::get_if<sim::entities::Box<sim::entities::Unit>>(e)) {
    if (!(*u)->alive) return false;
    owner = (*u)->owner;
    inside = (*u)->inside != 0;
  } else if (const auto* b = std::get_if<sim::entities::Box<sim::entities::Building>>(e)) {
    if (!(*b)->alive) return false;
    owner = (*b)->owner;
  } else {
    return false;
  }
  if (owner == viewer) return true;
  if (inside) return false;
  if (viewer < 0 || !sim::game::player_at(game, viewer).alive) return true;
  return game.can_see_entity(viewer, *e);
}

std::optional<Breach> SnapshotWatch::after_tick(Match& match) {
  const sim::game::Game& game = match.game;
  std::optional<Breach> breach;
  for (ViewerSizes& v : sizes) {
    net::snapshot::SnapshotView& view = match.view(v.viewer);
    view.push_events(game, game.events);
    const bool first = v.count == 0;
    const net::protocol::Snapshot snap = view.build(game, first);
    const std::string wire = net::protocol::write_json(snap);
    v.count += 1;
    if (first) {
      v.first_full = wire.size();
    } else {
      v.change_total += wire.size();
      v.change_largest = std::max<std::uint64_t>(v.change_largest, wire.size());
    }
    if (on_snapshot) on_snapshot(v.viewer, snap, wire);
    if (breach) continue;
    const auto check = [&](std::uint32_t id) {
      if (!breach && !may_see(game, v.viewer, id))
        breach = Breach{.tick = game.tick, .viewer = v.viewer, .id = id};
    };
    if (snap.u) {
      for (const auto& r : *snap.u) check(r.id);
    }
    if (snap.b) {
      for (const auto& r : *snap.b) check(r.id);
    }
  }
  return breach;
}

}  // namespace core::match_::watch
