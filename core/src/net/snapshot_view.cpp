// Building a viewer's snapshot: the stages of `SnapshotView::build`, in the
// order the snapshot's sections are decided. Each stage reads the world,
// compares it with what the view last sent, and fills its section only
// when there is news.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/src/net/snapshot.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/roads.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/territory.hpp"
#include "data/src/data/faiths.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::net::snapshot {

namespace js = data::util::js;
namespace entities = sim::entities;
namespace ev = sim::commands::ev;
using sim::commands::GameEvent;
using sim::game::Game;
using terrain_kind = data::map::terrain::NodeKind;

namespace {

// Below this age a living viewer is not shown oil.
constexpr double OIL_AGE = 6;
// Opinions are worked out at most this often, in ticks.
constexpr double OPINION_EVERY = 50;
// Past this many stale entries, the memory is rebuilt in one pass rather
// than erased entry by entry (each erase shifts the rest).
constexpr std::size_t ERASE_ONE_BY_ONE = 16;

// What one build knows of its viewer.
struct Seen {
  std::int32_t viewer = -1;
  bool sees_all = false;                          // a spectator, or a dead player
  const sim::vision::VisionGrid* grid = nullptr;  // a living viewer's team's fog
  std::uint32_t build = 0;
};

bool same_unit(const protocol::UnitRec& a, const protocol::UnitRec& b) {
  if (a.id != b.id || a.type != b.type || a.owner != b.owner || a.x != b.x || a.z != b.z || a.hp != b.hp ||
      a.max_hp != b.max_hp || a.anim != b.anim || a.facing != b.facing || a.task != b.task)
    return false;
  if (!a.extra || !b.extra) return !a.extra && !b.extra;
  return a.extra->eq(*b.extra);
}

bool same_building(const protocol::BuildingRec& a, const protocol::BuildingRec& b) {
  if (a.id != b.id || a.type != b.type || a.owner != b.owner || a.tx != b.tx || a.tz != b.tz ||
      a.hp != b.hp || a.max_hp != b.max_hp || a.progress != b.progress || a.flags != b.flags)
    return false;
  if (!a.extra || !b.extra) return !a.extra && !b.extra;
  return a.extra->eq(*b.extra);
}

// Compares the record with the one last sent for its entity: sends it when
// it is new or differs, and marks the entity as seen in this build.
template <class R, class Same>
void track(SnapshotView& v, std::uint32_t build, R&& rec, std::optional<std::vector<std::decay_t<R>>>& list,
           Same same) {
  using Rec = std::decay_t<R>;
  auto it = v.last.find(rec.id);
  if (it == v.last.end()) {
    if (!list) list.emplace();
    list->push_back(rec);
    v.last.emplace(rec.id, std::pair<LastRec, std::uint32_t>{std::move(rec), build});
    return;
  }
  auto& [stored, counter] = it.value();
  counter = build;
  const Rec* old = std::get_if<Rec>(&stored);
  if (old != nullptr && same(*old, rec)) return;
  if (!list) list.emplace();
  list->push_back(rec);
  stored = std::move(rec);
}

// ---------------------------------------------------------------- the stages

void reset_for_full(SnapshotView& v) {
  v.last.clear();
  v.city_names.clear();
  v.country_keys.clear();
  v.territory_version = 0xFFFFFFFFu;
  v.met_version = -1;
  v.mods_version = -1;
  v.gone_count = -1;
  v.oil_sent = false;
  v.cleared_sent = 0;
  v.diplo_version = -1;
  v.pact_version = -1;
  v.armageddon_version = 0;
  v.groups_version = -1;
  v.last_opinions.reset();
  v.opinions_tick = -1000;
}

Seen who_sees(const SnapshotView& v, const Game& game, std::uint32_t build) {
  Seen s{.viewer = v.viewer, .build = build};
  if (v.viewer < 0) {
    s.sees_all = true;
    return s;
  }
  const sim::player::Player& p = sim::game::player_at(game, v.viewer);  // a slot that is no player is fatal
  s.sees_all = !p.alive;
  // A living viewer's team without a grid is a broken invariant.
  if (p.alive) s.grid = &game.player_vision(v.viewer);
  return s;
}

void units_stage(SnapshotView& v, const Game& game, const Seen& s, protocol::Snapshot& out) {
  for (const std::uint32_t id : game.units) {
    const entities::Entity* e = game.ents.get(id);
    const auto* boxed = e != nullptr ? std::get_if<entities::Box<entities::Unit>>(e) : nullptr;
    if (boxed == nullptr || !(*boxed)->alive) continue;
    const entities::Unit& u = **boxed;
    const bool own = u.owner == s.viewer;
    // Inside a building or a carrier: its owner's business only.
    const bool visible = u.inside != 0 ? own : own || s.sees_all || game.can_see_entity(s.viewer, *e);
    if (!visible) continue;
    track(v, s.build, encode_unit(game, u, own), out.u, same_unit);
  }
}

// The resources left at an own building's site, while depletion keeps the
// forest: a woodcutter's wood in reach, else its node's remaining percent.
std::optional<double> site_left(const Game& game, const entities::Building& b) {
  if (!game.forest_wood || !b.built) return std::nullopt;
  if (b.typ == "woodcutter") return js::round(sim::depletion::wood_in_reach(game, b.id));
  const entities::ResourceNode* n = game.ents.find_node(b.node_id);
  if (b.node_id == 0 || n == nullptr || !n->alive || !std::isfinite(n->full) || !(n->full > 0))
    return std::nullopt;
  return std::ceil(n->left * 100 / n->full);
}

double scholars_in(const Game& game, const entities::Building& b) {
  double seated = 0;
  for (const std::uint32_t w : b.workers) {
    const entities::Unit* u = game.ents.find_unit(w);
    if (u != nullptr && u->alive && u->inside == b.id) seated += 1;
  }
  return seated;
}

void buildings_stage(SnapshotView& v, const Game& game, const Seen& s, protocol::Snapshot& out) {
  for (const std::uint32_t id : game.buildings) {
    const entities::Entity* e = game.ents.get(id);
    const auto* boxed = e != nullptr ? std::get_if<entities::Box<entities::Building>>(e) : nullptr;
    if (boxed == nullptr || !(*boxed)->alive) continue;
    const entities::Building& b = **boxed;
    const bool own = b.owner == s.viewer;
    if (!own && !s.sees_all && !game.can_see_entity(s.viewer, *e)) continue;
    if (b.typ == "city") {
      const auto it = v.city_names.find(id);
      if (it == v.city_names.end() || it->second != b.name) {
        v.city_names.insert_or_assign(id, b.name);
        if (!out.cn) out.cn.emplace();
        out.cn->emplace_back(id, b.name);
      }
    }
    const std::optional<double> site = own ? site_left(game, b) : std::nullopt;
    const double scholars = b.typ == "university" ? scholars_in(game, b) : 0;
    track(v, s.build, encode_building(b, own, site, game.occupied_ticks(b), scholars), out.b, same_building);
  }
}

void removals_stage(SnapshotView& v, const Seen& s, protocol::Snapshot& out) {
  std::size_t stale = 0;
  for (const auto& [id, entry] : v.last) {
    if (entry.second == s.build) continue;
    ++stale;
    if (!out.rm) out.rm.emplace();
    out.rm->push_back(id);
  }
  if (stale == 0) return;
  // A city out of sight is forgotten with its name: the client drops or
  // remembers it, and when it comes back into sight it comes with its name,
  // as to a client that never saw it.
  if (!v.city_names.empty()) {
    for (const std::uint32_t id : *out.rm) v.city_names.erase(id);
  }
  if (stale <= ERASE_ONE_BY_ONE) {
    for (const std::uint32_t id : *out.rm) v.last.erase(id);  // keeps the order of the rest
    return;
  }
  decltype(v.last) kept;
  kept.reserve(v.last.size() - stale);
  for (auto it = v.last.begin(); it != v.last.end(); ++it) {
    if (it->second.second == s.build) kept.emplace(it->first, std::move(it.value()));
  }
  v.last = std::move(kept);
}

void own_state_stage(SnapshotView& v, const Game& game, bool full, protocol::Snapshot& out) {
  const sim::player::Player& p = sim::game::player_at(game, v.viewer);
  const std::int32_t met = data::util::at(game.met_version, static_cast<std::size_t>(v.viewer));
  const SelfParts parts{.periodic = full || every_second(game.tick),
                        .met = met != v.met_version,
                        .groups = p.groups_version != v.groups_version,
                        .mods = p.mods_version != v.mods_version};
  out.me = self_state(game, v.viewer, parts);
  v.met_version = met;
  v.groups_version = p.groups_version;
  v.mods_version = p.mods_version;
}

void players_stage(SnapshotView& v, const Game& game, bool full, protocol::Snapshot& out) {
  if (game.players_version == v.players_version && !(full && game.players_version > 0)) return;
  v.players_version = game.players_version;
  auto& nb = out.nb.emplace();
  for (const sim::player::Player& p : game.players) {
    if (p.slot || p.born_at >= 0 || p.rebel_of >= 0) nb.push_back(public_info(p));
  }
}

void countries_stage(SnapshotView& v, const Game& game, protocol::Snapshot& out) {
  for (const sim::player::Player& p : game.players) {
    if (p.slot && !(p.born_at >= 0)) continue;  // a reserve slot not born yet: no country to show
    const auto index = static_cast<std::size_t>(p.index);
    if (v.country_keys.size() <= index) v.country_keys.resize(index + 1);
    std::optional<std::string>& key = data::util::at(v.country_keys, index);
    const char flag = p.country.the ? '1' : '0';
    const std::string& name = p.country.country;
    // Compared in place: a steady build makes no key text.
    if (key && key->size() == name.size() + 1 && (*key)[0] == flag && key->compare(1, name.size(), name) == 0)
      continue;
    key = flag + name;
    if (!out.co) out.co.emplace();
    out.co->emplace_back(p.index, name, p.country.the ? 1 : 0);
  }
}

void faiths_stage(SnapshotView& v, const Game& game, bool full, protocol::Snapshot& out) {
  if (!game.tactics_on()) return;
  const auto unchanged = [&] {
    if (!v.faith_seen || v.faith_seen->first != game.faith_version) return false;
    const std::vector<bool>& flags = v.faith_seen->second;
    if (flags.size() != game.players.size()) return false;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags[i] != game.players[i].state_religion) return false;
    }
    return true;
  };
  if (!full && unchanged()) return;
  auto& fa = out.fa.emplace();
  std::vector<bool> flags;
  flags.reserve(game.players.size());
  for (const sim::player::Player& p : game.players) {
    const std::string_view nation = p.nation != nullptr ? std::string_view(p.nation->id) : std::string_view();
    fa.emplace_back(p.index, std::string(p.faith.view()),
                    data::data::faiths::faith_name(p.faith.view(), nation), p.state_religion ? 1 : 0);
    flags.push_back(p.state_religion);
  }
  v.faith_seen.emplace(game.faith_version, std::move(flags));
}

// p's opinion of the viewer, rounded (a NaN stays NaN): its standing plus
// the fading weight of each memory p holds about the viewer, clamped.
double opinion_of_viewer(const Game& game, std::int32_t p, std::int32_t viewer) {
  return js::round(sim::opinion::opinion_of(game, p, viewer));
}

bool same_opinions(const std::vector<OpinionRow>& a, const std::vector<OpinionRow>& b) {
  // NaN opinions never match, so such a list is sent again: the rule of the
  // numbers themselves.
  return a == b;
}

void opinions_stage(SnapshotView& v, const Game& game, bool full, protocol::Snapshot& out) {
  if (!full && game.tick - v.opinions_tick < OPINION_EVERY) return;
  v.opinions_tick = game.tick;
  std::vector<OpinionRow> rows;
  for (const sim::player::Player& p : game.players) {
    if (p.index == v.viewer || !p.alive || !game.has_met(v.viewer, p.index) ||
        game.same_team(v.viewer, p.index))
      continue;
    std::vector<protocol::OpinionReason> reasons;
    for (const sim::opinion::Reason& r : sim::opinion::reasons(game, p.index, v.viewer, 3))
      reasons.push_back(opinion_reason(r));
    rows.emplace_back(p.index, opinion_of_viewer(game, p.index, v.viewer), std::move(reasons));
  }
  if (v.last_opinions && same_opinions(*v.last_opinions, rows)) return;
  v.last_opinions = rows;
  out.op = std::move(rows);
}

void standings_stage(const Game& game, bool full, protocol::Snapshot& out) {
  if (!full && !every_second(game.tick)) return;
  const double land = js::max(game.land_tiles, 1);
  auto& pl = out.pl.emplace();
  pl.reserve(game.players.size());
  for (const sim::player::Player& p : game.players) {
    pl.emplace_back(p.index, p.age, p.score, p.alive ? 1 : 0,
                    js::saturate<std::int32_t>(js::round(p.territory_tiles / land * 1000)), p.wonder_points,
                    p.pop);
  }
}

void diplomacy_stage(SnapshotView& v, const Game& game, protocol::Snapshot& out) {
  if (game.diplo_version == v.diplo_version) return;
  v.diplo_version = game.diplo_version;
  protocol::DiploState& dip = out.dip.emplace();
  dip.rel = game.relations;
  for (const sim::diplomacy::Proposal& q : game.proposals) {
    if (v.viewer < 0 || q.from == v.viewer || q.to == v.viewer) dip.offers.push_back(encode_offer(q));
  }
}

void armageddon_stage(SnapshotView& v, const Game& game, protocol::Snapshot& out) {
  if (game.armageddon_version == v.armageddon_version) return;
  v.armageddon_version = game.armageddon_version;
  out.arm = game.armageddon;
}

void pacts_stage(SnapshotView& v, const Game& game, protocol::Snapshot& out) {
  if (game.pact_version == v.pact_version) return;
  v.pact_version = game.pact_version;
  auto& pacts = out.pacts.emplace();
  for (const sim::pacts::Pact& t : game.pacts) {
    if (v.viewer < 0 || t.a == v.viewer || t.b == v.viewer) pacts.push_back(encode_pact(t));
  }
}

void oil_stage(SnapshotView& v, const Game& game, protocol::Snapshot& out) {
  if (oil_hidden(game, v.viewer)) {
    // A dead viewer saw the oil; revived below the oil age, it is hidden
    // again: the client forgets it (with the gone nodes, the one list that
    // takes nodes away) and is sent it anew on reaching the age.
    if (!v.oil_sent) return;
    v.oil_sent = false;
    auto& gone = out.gone.emplace();
    for (const std::uint32_t id : game.nodes) {
      const entities::ResourceNode& n = game.n(id);
      if (n.alive && n.node_kind == terrain_kind::oil) gone.push_back(n.id);
    }
    v.gone_count = -1;  // the gone stage appends the whole list after these
    return;
  }
  if (v.oil_sent) return;
  v.oil_sent = true;
  auto& oil = out.oil.emplace();
  for (const std::uint32_t id : game.nodes) {
    const entities::ResourceNode& n = game.n(id);  // an id of the node list that holds no node is fatal
    if (n.alive && n.node_kind == terrain_kind::oil) oil.push_back(node_record(n));
  }
}

void gone_stage(SnapshotView& v, const Game& game, protocol::Snapshot& out) {
  const auto n = static_cast<std::int64_t>(game.ruins_claimed.size() + game.nodes_gone.size());
  if (n == v.gone_count) return;
  v.gone_count = n;
  // Oil taken back by the oil stage may lead the list.
  auto& gone = out.gone ? *out.gone : out.gone.emplace();
  gone.insert(gone.end(), game.ruins_claimed.begin(), game.ruins_claimed.end());
  gone.insert(gone.end(), game.nodes_gone.begin(), game.nodes_gone.end());
}

void cleared_stage(SnapshotView& v, const Game& game, protocol::Snapshot& out) {
  const std::uint64_t n = game.cleared_tiles.size();
  if (n == v.cleared_sent) return;
  const auto from = static_cast<std::ptrdiff_t>(std::min(v.cleared_sent, n));
  out.tc.emplace(game.cleared_tiles.begin() + from, game.cleared_tiles.end());
  v.cleared_sent = n;
}

void territory_stage(SnapshotView& v, const Game& game, bool full, protocol::Snapshot& out) {
  const sim::territory::TerritoryMap& t = game.territory;
  const auto version = static_cast<std::uint32_t>(t.version);
  if (version == v.territory_version) return;
  if (full) {
    out.terr = sim::territory::owner_runs(t.owner, t.w, t.h, false);
  } else if (auto patches = t.changes_since(static_cast<std::int32_t>(v.territory_version))) {
    out.terr = std::move(*patches);
  } else {
    // The change log no longer reaches back: the whole map, unowned runs too.
    out.terr = sim::territory::owner_runs(t.owner, t.w, t.h, true);
  }
  v.territory_version = version;
}

void roads_stage(SnapshotView& v, const Game& game, const Seen& s, bool full, protocol::Snapshot& out) {
  const sim::roads::RoadMap& roads = game.roads;
  if (!v.road_known) v.road_known.emplace(roads.owner.size(), 0);
  std::vector<std::uint8_t>& known = *v.road_known;
  for (std::uint64_t i = v.road_cursor; i < roads.log.size(); ++i) v.road_pending.insert(roads.log[i]);
  v.road_cursor = std::max<std::uint64_t>(v.road_cursor, roads.log.size());

  v.road_send.clear();
  if (!v.road_pending.empty()) {
    v.road_kept.clear();
    for (const std::size_t tile : v.road_pending) {
      const bool visible = s.grid == nullptr || data::util::at(s.grid->data, tile) == 2;
      if (!visible) {
        v.road_kept.push_back(tile);
        continue;
      }
      const std::uint8_t now = data::util::at(roads.owner, tile);
      std::uint8_t& sent = data::util::at(known, tile);
      if (now != sent) {
        sent = now;
        v.road_send.push_back(tile);
      }
    }
    if (v.road_kept.size() != v.road_pending.size()) {
      v.road_pending.clear();
      v.road_pending.insert(v.road_kept.begin(), v.road_kept.end());
    }
  }
  if (full) {
    v.road_send.clear();
    for (std::size_t i = 0; i < known.size(); ++i) {
      if (known[i] != 0) v.road_send.push_back(i);
    }
  }
  if (v.road_send.empty()) return;
  std::sort(v.road_send.begin(), v.road_send.end());
  const std::vector<std::uint64_t> pairs = sim::roads::encode_road_tiles(v.road_send, known);
  out.rd.emplace(pairs.begin(), pairs.end());
}

// What a full snapshot leaves out of the waiting events: a client that
// rebuilds its mirror has no use for effects and reports of moments past.
bool stale_on_full(const protocol::ClientEvent& event) {
  const auto* game = std::get_if<GameEvent>(&event);
  if (game == nullptr) return false;  // chat lines stay
  const GameEvent& e = *game;
  return std::holds_alternative<ev::Shot>(e) || std::holds_alternative<ev::Boom>(e) ||
         std::holds_alternative<ev::Bomb>(e) || std::holds_alternative<ev::Tech>(e) ||
         std::holds_alternative<ev::Nuke>(e) || std::holds_alternative<ev::Death>(e) ||
         std::holds_alternative<ev::Built>(e) || std::holds_alternative<ev::Trained>(e) ||
         std::holds_alternative<ev::Missile>(e) || std::holds_alternative<ev::Exchange>(e) ||
         std::holds_alternative<ev::UnderAttack>(e) || std::holds_alternative<ev::Interceptor>(e);
}

void events_stage(SnapshotView& v, bool full, protocol::Snapshot& out) {
  if (v.pending.empty()) return;
  std::vector<protocol::ClientEvent> events = std::exchange(v.pending, {});
  if (full) std::erase_if(events, stale_on_full);
  if (!events.empty()) out.ev = std::move(events);
}

void outcome_stage(const Game& game, protocol::Snapshot& out) {
  if (!game.over) return;
  out.over =
      protocol::GameOver{.winner_team = game.winner_team, .reason = game.win_reason, .winners = game.winners};
}

}  // namespace

protocol::Snapshot SnapshotView::build(const Game& game, bool full) {
  protocol::Snapshot out{.tick = game.tick};
  if (full) {
    out.full = true;
    reset_for_full(*this);
  }
  builds += 1;  // unsigned: wraps
  const Seen seen = who_sees(*this, game, builds);
  units_stage(*this, game, seen, out);
  buildings_stage(*this, game, seen, out);
  removals_stage(*this, seen, out);
  if (viewer >= 0) own_state_stage(*this, game, full, out);
  players_stage(*this, game, full, out);
  countries_stage(*this, game, out);
  faiths_stage(*this, game, full, out);
  if (viewer >= 0) opinions_stage(*this, game, full, out);
  standings_stage(game, full, out);
  diplomacy_stage(*this, game, out);
  armageddon_stage(*this, game, out);
  pacts_stage(*this, game, out);
  oil_stage(*this, game, out);
  gone_stage(*this, game, out);
  cleared_stage(*this, game, out);
  territory_stage(*this, game, full, out);
  roads_stage(*this, game, seen, full, out);
  events_stage(*this, full, out);
  outcome_stage(game, out);
  return out;
}

bool oil_hidden(const Game& game, std::int32_t viewer) {
  const sim::player::Player* p = sim::game::find_player(game, viewer);
  return p != nullptr && p->alive && p->age < OIL_AGE;
}

protocol::NodeInfo node_record(const entities::ResourceNode& n) {
  const auto& rares = data::data::nations::RARE_RESOURCE_LIST();
  std::int32_t rare = -1;
  if (n.rare) {
    const auto it = std::find_if(rares.begin(), rares.end(), [&](const auto& r) { return r.id == *n.rare; });
    if (it != rares.end()) rare = static_cast<std::int32_t>(it - rares.begin());
  }
  return {.id = n.id,
          .kind = static_cast<std::int32_t>(n.node_kind),
          .tx = js::saturate<std::int32_t>(n.tx),
          .tz = js::saturate<std::int32_t>(n.tz),
          .size = js::saturate<std::int32_t>(n.size),
          .rare = rare};
}

bool every_second(double tick) { return std::fmod(tick, 10) == 0; }

}  // namespace core::net::snapshot
