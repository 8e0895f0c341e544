#include "core/src/match_/watch.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/net/snapshot.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"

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

namespace {

void watch_event_peak(EventPeak& peak, const net::protocol::Snapshot& snap, std::int32_t viewer,
                      double tick) {
  if (!snap.ev) return;
  std::array<std::size_t, net::client_world::EVENT_KINDS> seen{};
  for (const auto& e : *snap.ev) {
    const std::size_t n = ++seen[net::client_world::event_kind(e)];
    if (n <= peak.count) continue;
    const auto* game = std::get_if<sim::commands::GameEvent>(&e);
    peak = EventPeak{.count = n,
                     .kind = game != nullptr ? sim::commands::tag_of(*game) : "chat",
                     .viewer = viewer,
                     .tick = tick};
  }
}

}  // namespace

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
    watch_event_peak(most_events, snap, v.viewer, game.tick);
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

namespace cw = net::client_world;
namespace protocol = net::protocol;

namespace {

auto unit_fields(const cw::CUnit& u) {
  const auto air = u.air ? std::tuple(u.air->state, u.air->progress, u.air->fuel, u.air->mode,
                                      u.air->crash_in, u.air->in_bay, u.air->home)
                         : std::tuple(-9.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0);
  std::vector<std::tuple<std::string, double, bool>> hangar;
  if (u.hangar) {
    for (const auto& q : u.hangar->queue) hangar.emplace_back(q.kind, q.progress, q.research);
  }
  return std::tuple(u.id, u.owner, u.type_id, u.x, u.z, u.hp, u.max_hp, u.facing, u.anim, u.task, u.inside,
                    air, hangar, u.assimilation, u.craft, u.origin, u.rider_type, u.group, u.passengers,
                    u.armed, std::tuple(u.captured, u.refuser, u.homeward, u.hidden, u.loaded, u.spotted));
}

auto building_fields(const cw::CBuilding& b) {
  std::vector<std::tuple<std::string, double, bool>> queue;
  for (const auto& q : b.queue) queue.emplace_back(q.kind, q.progress, q.research);
  return std::tuple(b.id, b.owner, b.type_id, b.tx, b.tz, b.hp, b.max_hp, b.progress,
                    std::tuple(b.built, b.capital, b.fallen, b.timed, b.timer, b.tier, b.tier_types,
                               b.scholars, b.auto_work, b.offshore),
                    queue, b.rally, b.workers, b.ammo, b.reload, b.name, b.city);
}

// Left out:
// remembered buildings and explored tiles (history that a full snapshot
// cannot carry), stumps and position samples (they depend on when things
// happened), the version counters and the events (they count and list
// changes, not state).
// Opinions are left out too: the view rebuilds them every 50 ticks on a
// phase of its own, so a full snapshot built at a checkpoint may carry newer
// ones than the last "op" the mirror received.
}  // namespace

std::string mirror_difference(const cw::ClientWorld& got, const cw::ClientWorld& want) {
  std::vector<decltype(unit_fields(std::declval<cw::CUnit>()))> gu, wu;
  for (const auto& u : got.units) gu.push_back(unit_fields(u));
  for (const auto& u : want.units) wu.push_back(unit_fields(u));
  std::sort(gu.begin(), gu.end());
  std::sort(wu.begin(), wu.end());
  if (gu != wu) return "units";
  std::vector<decltype(building_fields(std::declval<cw::CBuilding>()))> gb, wb;
  for (const auto& b : got.buildings)
    if (!b.remembered) gb.push_back(building_fields(b));
  for (const auto& b : want.buildings)
    if (!b.remembered) wb.push_back(building_fields(b));
  std::sort(gb.begin(), gb.end());
  std::sort(wb.begin(), wb.end());
  if (gb != wb) return "buildings";
  std::vector<std::uint32_t> gn, wn;
  for (const auto& [id, n] : got.nodes) gn.push_back(id);
  for (const auto& [id, n] : want.nodes) wn.push_back(id);
  if (gn != wn || got.node_grid != want.node_grid) return "nodes";
  if (got.map.tiles != want.map.tiles) return "terrain";
  if (got.territory != want.territory) return "territory";
  if (got.roads != want.roads) return "roads";
  for (std::size_t i = 0; i < got.vision.data.size(); ++i) {
    if ((got.vision.data[i] == 2) != (want.vision.data.at(i) == 2))
      return "vision at tile " + std::to_string(i);
  }
  for (std::size_t i = 0; i < got.players.size(); ++i) {
    const auto& a = got.players[i];
    const auto& b = want.players.at(i);
    if (a.info != b.info || a.age != b.age || a.score != b.score || a.territory_pct != b.territory_pct ||
        a.wonder_points != b.wonder_points || a.pop != b.pop || a.alive != b.alive || a.faith != b.faith ||
        a.faith_name != b.faith_name || a.state_religion != b.state_religion)
      return "player " + std::to_string(i);
  }
  if (got.relations != want.relations || got.offers != want.offers || got.pacts != want.pacts)
    return "diplomacy";
  if (got.armageddon != want.armageddon) return "armageddon";
  if (!std::ranges::equal(got.met, want.met)) return "met";
  std::vector<std::tuple<std::uint32_t, double, std::uint32_t>> gg, wg;
  for (const auto& [id, g] : got.groups) gg.emplace_back(g.id, g.num, g.guard);
  for (const auto& [id, g] : want.groups) wg.emplace_back(g.id, g.num, g.guard);
  if (gg != wg) return "groups";
  // The keys that the mirror never carries over from an earlier own state
  // ("met", "groups", "holds", "missiles", "embargo") stand only for the
  // snapshot that brought them; "met" and "groups" are compared as merged.
  const auto own = [](std::optional<protocol::SelfState> s) {
    if (s) {
      s->met.reset();
      s->groups.reset();
      s->holds.reset();
      s->missiles.reset();
      s->embargo.reset();
    }
    return s;
  };
  if (own(got.self_state) != own(want.self_state)) return "own state";
  if (got.me_player.has_value() != want.me_player.has_value()) return "own player";
  if (got.me_player) {
    const auto& a = *got.me_player;
    const auto& b = *want.me_player;
    if (!std::ranges::equal(a.techs, b.techs) || !std::ranges::equal(a.rare_held, b.rare_held) ||
        !std::ranges::equal(a.line_tier, b.line_tier) || !(a.mods == b.mods))
      return "own player";
  }
  if (got.game_over != want.game_over) return "outcome";
  return {};
}

cw::ClientWorld watch_mirror_of(net::protocol::GameInit init) {
  auto made = cw::ClientWorld::create(std::move(init));
  if (auto* refused = std::get_if<std::string>(&made)) data::util::fatal(*refused);
  return std::move(std::get<cw::ClientWorld>(made));
}

MirrorCheck::MirrorCheck(Match& match, const SnapshotWatch& watch) {
  for (const auto& v : watch.sizes) {
    viewers.push_back(v.viewer);
    starts.push_back(match.init(v.viewer));
    worlds.push_back(watch_mirror_of(starts.back()));
    differences.emplace_back();
  }
}

void MirrorCheck::apply(std::int32_t viewer, const std::string& wire) {
  for (std::size_t i = 0; i < viewers.size(); ++i) {
    if (viewers[i] != viewer) continue;
    auto read = net::protocol::read_json<net::protocol::Snapshot>(wire);
    if (!read.value) {
      if (differences[i].empty()) differences[i] = "unreadable snapshot: " + read.error;
      return;
    }
    worlds[i].apply(std::move(*read.value), now);
  }
}

void MirrorCheck::compare(Match& match) {
  for (std::size_t i = 0; i < viewers.size(); ++i) {
    net::snapshot::SnapshotView copy = match.view(viewers[i]);
    cw::ClientWorld fresh = watch_mirror_of(starts[i]);
    fresh.apply(copy.build(match.game, true), now);
    std::string difference = mirror_difference(worlds[i], fresh);
    const cw::ClientWorld& w = worlds[i];
    if (difference.empty() &&
        w.refused_units + w.refused_buildings + w.refused_nodes + w.refused_events > 0) {
      difference = "records refused past the bounds (" + std::to_string(w.refused_units) + " units, " +
                   std::to_string(w.refused_buildings) + " buildings, " + std::to_string(w.refused_nodes) +
                   " resource nodes, " + std::to_string(w.refused_events) + " events)";
    }
    if (!difference.empty() && differences[i].empty())
      differences[i] = difference + " at tick " + std::to_string(static_cast<long long>(match.game.tick));
  }
}

}  // namespace core::match_::watch
