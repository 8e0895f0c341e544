/*
 * Watches a running match from its viewers' side and checks what they are sent. After each tick,
 * SnapshotWatch builds one snapshot per seat and one for the observer (viewer -1), records the
 * sizes of their JSON text and the largest run of one event kind, and keeps the first unit or
 * building sent to a viewer who may not see it. MirrorCheck keeps one client mirror per viewer,
 * fed those wires through apply. At checkpoints it rebuilds a fresh mirror from a full snapshot
 * and compares the two record by record, field by field and tile by tile. Differences go into a
 * capped Report, and only the first one per viewer is kept.
 */
#include "core/src/match_/watch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/src/net/snapshot.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"

namespace core::match_::watch {

// The first snapshot is the full one and is stored in first_full, so only count - 1 snapshots feed
// change_total. For example, count 4 with change_total 300 gives 100. A count of 0 or 1 gives 0
// rather than dividing by zero.
double ViewerSizes::change_mean() const {
  const std::uint64_t changes = count > 0 ? count - 1 : 0;
  return changes > 0 ? static_cast<double>(change_total) / static_cast<double>(changes) : 0;
}

// One entry per seat index 0 to seats - 1, then the observer -1 last. after_tick visits them in
// this order, so match.view makes the views in this order on first use.
SnapshotWatch::SnapshotWatch(const Match& match) {
  for (std::size_t i = 0; i < match.game.seats; ++i)
    sizes.push_back({.viewer = static_cast<std::int32_t>(i)});
  sizes.push_back({.viewer = -1});
}

// Only live units and buildings can pass; a missing id or any other entity kind gives false.
// Owners always see their own. A unit whose inside field is nonzero is hidden from everyone else.
// The observer (negative viewer) and a dead player see every live unit or building that is not
// inside. Anyone else depends on the game's can_see_entity.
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
  // The viewer < 0 test comes first, so player_at is never asked for a negative index.
  if (viewer < 0 || !sim::game::player_at(game, viewer).alive) return true;
  return game.can_see_entity(viewer, *e);
}

namespace {

// Counts events per kind within this one snapshot. The peak is shared across all viewers and ticks
// and is replaced only by a strictly larger count, so a tie keeps the earlier holder. Any event
// that is not a GameEvent is labelled "chat".
void watch_event_peak(EventPeak& peak, const net::protocol::Snapshot& snap, std::int32_t viewer,
                      double tick) {
  if (!snap.ev) return;
  std::array<std::size_t, net::client_world::EVENT_KINDS> seen{};
  for (const auto& e : *snap.ev) {
    // The running count after this event. For example, with peak.count 2, the third event of one
    // kind gives n = 3 and takes over the peak.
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

// For each viewer, the tick's events are pushed before the build, so the snapshot can carry them.
// Sizes, the event peak and the on_snapshot callback are handled before any visibility check. The
// result holds at most one breach: the first unit or building id, in viewer order, that may_see
// refuses.
std::optional<Breach> SnapshotWatch::after_tick(Match& match) {
  const sim::game::Game& game = match.game;
  std::optional<Breach> breach;
  for (ViewerSizes& v : sizes) {
    net::snapshot::SnapshotView& view = match.view(v.viewer);
    view.push_events(game, game.events);
    // A viewer's very first snapshot is built full; every later one is not.
    const bool first = v.count == 0;
    const net::protocol::Snapshot snap = view.build(game, first);
    // Sizes are measured on the serialized JSON text, the same string handed to on_snapshot.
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
    // After a breach is found, later viewers still get their sizes and callbacks, but their
    // records are no longer checked.
    if (breach) continue;
    // Only the ids of the unit and building lists are checked; other parts of the snapshot are
    // not.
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

// Two numbers that a mirror holds agree when equal, or both not a number
// (a record may carry a NaN that both sides decode alike); other values
// when equal.
template <class T>
bool same_value(const T& a, const T& b) {
  return a == b;
}
// A value that differs from itself is NaN, so two NaNs count as the same value.
bool same_value(double a, double b) { return a == b || (a != a && b != b); }
bool same_value(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || same_value(*a, *b));
}
bool same_value(const cw::CQueueItem& a, const cw::CQueueItem& b) {
  return a.kind == b.kind && same_value(a.progress, b.progress) && a.research == b.research;
}
bool same_value(const std::vector<cw::CQueueItem>& a, const std::vector<cw::CQueueItem>& b) {
  // std::ranges::equal returns false when the sizes differ, so vectors of unequal length always
  // differ.
  return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return same_value(x, y); });
}
bool same_value(const cw::CAir& a, const cw::CAir& b) {
  return same_value(a.state, b.state) && same_value(a.progress, b.progress) && same_value(a.fuel, b.fuel) &&
         same_value(a.mode, b.mode) && same_value(a.crash_in, b.crash_in) && same_value(a.in_bay, b.in_bay) &&
         a.home == b.home;
}
bool same_value(const cw::CHangar& a, const cw::CHangar& b) {
  return same_value(a.queue, b.queue) && same_value(a.based, b.based);
}
template <class T>
bool same_value(const std::optional<T>& a, const std::optional<T>& b) {
  return a.has_value() == b.has_value() && (!a || same_value(*a, *b));
}

// The names of the fields in which two records differ.
struct FieldDiff {
  std::vector<std::string_view> names{};
  template <class T>
  void operator()(std::string_view name, const T& a, const T& b) {
    if (!same_value(a, b)) names.push_back(name);
  }
};

// Each call appends the field name when the two values differ. The names therefore appear in the
// report in the order written here, not in declaration order.
void unit_diff(FieldDiff& d, const cw::CUnit& a, const cw::CUnit& b) {
  d("owner", a.owner, b.owner), d("type", a.type_id, b.type_id), d("x", a.x, b.x), d("z", a.z, b.z);
  d("hp", a.hp, b.hp), d("max_hp", a.max_hp, b.max_hp), d("facing", a.facing, b.facing);
  d("anim", a.anim, b.anim), d("task", a.task, b.task), d("inside", a.inside, b.inside);
  d("air", a.air, b.air), d("hangar", a.hangar, b.hangar), d("assimilation", a.assimilation, b.assimilation);
  d("craft", a.craft, b.craft), d("origin", a.origin, b.origin), d("rider_type", a.rider_type, b.rider_type);
  d("group", a.group, b.group), d("passengers", a.passengers, b.passengers), d("armed", a.armed, b.armed);
  d("captured", a.captured, b.captured), d("refuser", a.refuser, b.refuser);
  d("homeward", a.homeward, b.homeward), d("hidden", a.hidden, b.hidden), d("loaded", a.loaded, b.loaded);
  d("spotted", a.spotted, b.spotted);
}

// Same pattern for buildings: every field is compared through the same_value overloads, so
// optional and floating fields treat NaN as equal.
void building_diff(FieldDiff& d, const cw::CBuilding& a, const cw::CBuilding& b) {
  d("owner", a.owner, b.owner), d("type", a.type_id, b.type_id), d("tx", a.tx, b.tx), d("tz", a.tz, b.tz);
  d("size", a.size, b.size), d("hp", a.hp, b.hp), d("max_hp", a.max_hp, b.max_hp);
  d("progress", a.progress, b.progress), d("built", a.built, b.built), d("capital", a.capital, b.capital);
  d("fallen", a.fallen, b.fallen), d("timed", a.timed, b.timed), d("timer", a.timer, b.timer);
  d("tier", a.tier, b.tier), d("tier_types", a.tier_types, b.tier_types),
      d("scholars", a.scholars, b.scholars);
  d("auto_work", a.auto_work, b.auto_work), d("offshore", a.offshore, b.offshore),
      d("rally", a.rally, b.rally);
  d("site_left", a.site_left, b.site_left), d("workers", a.workers, b.workers), d("queue", a.queue, b.queue);
  d("ammo", a.ammo, b.ammo), d("reload", a.reload, b.reload), d("name", a.name, b.name);
  d("city", a.city, b.city);
}

// Deposit fields. The "building" name may be removed again by the caller when it points at a
// remembered building.
void node_diff(FieldDiff& d, const cw::CNode& a, const cw::CNode& b) {
  d("kind", a.kind, b.kind), d("tx", a.tx, b.tx), d("tz", a.tz, b.tz), d("size", a.size, b.size);
  d("rare", a.rare, b.rare), d("building", a.building, b.building);
}

// Compares the public info first, then the standings. The standings are the fields the mirror only
// updates once a second (see copy_standing).
void player_diff(FieldDiff& d, const cw::PlayerView& a, const cw::PlayerView& b) {
  const protocol::PublicPlayerInfo& p = a.info;
  const protocol::PublicPlayerInfo& q = b.info;
  d("index", p.index, q.index), d("name", p.name, q.name), d("nation", p.nation, q.nation);
  d("color", p.color, q.color), d("team", p.team, q.team), d("ai", p.ai, q.ai),
      d("country", p.country, q.country);
  d("the", p.the, q.the), d("people", p.people, q.people), d("adjective", p.adjective, q.adjective);
  d("slot", p.slot, q.slot), d("born", p.born, q.born), d("movement", p.movement, q.movement);
  d("rebel_of", p.rebel_of, q.rebel_of), d("recognized_by", p.recognized_by, q.recognized_by);
  d("age", a.age, b.age), d("score", a.score, b.score), d("territory_pct", a.territory_pct, b.territory_pct);
  d("wonder_points", a.wonder_points, b.wonder_points), d("pop", a.pop, b.pop), d("alive", a.alive, b.alive);
  d("faith", a.faith, b.faith), d("faith_name", a.faith_name, b.faith_name);
  d("state_religion", a.state_religion, b.state_religion);
}

// Every difference of one checkpoint, each naming its record and fields;
// past LIMIT entries only their number is kept.
struct Report {
  // For example, 45 differences keep the first 40 entries and text() ends with "; and 5 more".
  static constexpr std::size_t LIMIT = 40;
  std::vector<std::string> entries{};
  std::size_t more = 0;
  void add(std::string entry) {
    if (entries.size() < LIMIT) {
      entries.push_back(std::move(entry));
    } else {
      ++more;
    }
  }
  std::string text() const {
    std::string out;
    // Entries are joined with "; " and no leading separator.
    for (const std::string& e : entries) out += (out.empty() ? "" : "; ") + e;
    if (more > 0) out += "; and " + std::to_string(more) + " more";
    return out;
  }
};

// Field names are joined with ", ", for example "hp, x".
std::string joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (const std::string_view n : names) (out += out.empty() ? "" : ", ") += n;
  return out;
}

// Records by id on both sides: each id held by one side only, and each
// field of a record held by both that differs.
template <class Rec, class Diff>
void compare_records(Report& r, std::string_view kind, const std::map<std::uint32_t, const Rec*>& got,
                     const std::map<std::uint32_t, const Rec*>& want, Diff diff) {
  // got is the followed mirror and want the freshly built one. Because both are std::map, ids are
  // reported in ascending order: first the got-side ids (only-in or differing), then the want-only
  // ids.
  const std::string label(kind);
  for (const auto& [id, g] : got) {
    const auto it = want.find(id);
    if (it == want.end()) {
      r.add(label + " " + std::to_string(id) + ": only in the followed mirror");
      continue;
    }
    FieldDiff d;
    diff(d, *g, *it->second);
    if (!d.names.empty()) r.add(label + " " + std::to_string(id) + ": " + joined(d.names));
  }
  for (const auto& [id, w] : want) {
    if (!got.contains(id)) r.add(label + " " + std::to_string(id) + ": missing from the followed mirror");
  }
}

// A layer of one value per tile: how many tiles differ, and the first.
template <class Layer, class Same>
void compare_layer(Report& r, std::string_view name, const Layer& got, const Layer& want, Same same) {
  // A size mismatch stops this layer at once, and its tiles are not compared.
  if (got.size() != want.size()) {
    r.add(std::string(name) + ": " + std::to_string(got.size()) + " tiles against " +
          std::to_string(want.size()));
    return;
  }
  std::size_t differ = 0, first = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (same(got[i], want[i])) continue;
    // differ++ == 0 is true only for the first mismatch, so first keeps its index. For example,
    // mismatches at tiles 5 and 9 give "2 tiles, the first 5".
    if (differ++ == 0) first = i;
  }
  if (differ > 0)
    r.add(std::string(name) + ": " + std::to_string(differ) + " tiles, the first " + std::to_string(first));
}
const auto equal_cells = [](const auto& a, const auto& b) { return a == b; };

// The keys in which two own states differ, as the wire names them.
std::string own_state_keys(const std::optional<protocol::SelfState>& got,
                           const std::optional<protocol::SelfState>& want) {
  // When exactly one side holds an own state, the text says which side, and no keys are listed.
  if (got.has_value() != want.has_value()) return got ? "only in the followed mirror" : "missing";
  // Writes the state through the wire writer inside an otherwise empty Snapshot and reads back its
  // "me" object, so the keys are the wire's names and any absent optional key is simply missing.
  const auto as_json = [](const protocol::SelfState& s) {
    protocol::Snapshot carrier{.me = s};
    return nlohmann::json::parse(protocol::write_json(carrier)).at("me");
  };
  const nlohmann::json a = as_json(*got);
  const nlohmann::json b = as_json(*want);
  std::vector<std::string> keys;
  // First the keys of got that are missing from want or differ, then the keys found only in want.
  // nlohmann::json iterates object keys in sorted order.
  for (const auto& [key, value] : a.items()) {
    if (!b.contains(key) || b.at(key) != value) keys.push_back(key);
  }
  for (const auto& [key, value] : b.items()) {
    if (!a.contains(key)) keys.push_back(key);
  }
  std::string out;
  for (const std::string& k : keys) (out += out.empty() ? "" : ", ") += k;
  return out;
}

// If a mirror held two records with one id, emplace keeps the first and the second is never
// compared.
void compare_entities(Report& r, const cw::ClientWorld& got, const cw::ClientWorld& want) {
  std::map<std::uint32_t, const cw::CUnit*> gu, wu;
  for (const auto& u : got.units) gu.emplace(u.id, &u);
  for (const auto& u : want.units) wu.emplace(u.id, &u);
  compare_records(r, "unit", gu, wu, unit_diff);
  // Remembered buildings are history that a full snapshot cannot carry.
  std::map<std::uint32_t, const cw::CBuilding*> gb, wb;
  // Remembered buildings are dropped on both sides; check_remembered tests them on their own.
  for (const auto& b : got.buildings)
    if (!b.remembered) gb.emplace(b.id, &b);
  for (const auto& b : want.buildings)
    if (!b.remembered) wb.emplace(b.id, &b);
  compare_records(r, "building", gb, wb, building_diff);
  std::map<std::uint32_t, const cw::CNode*> gn, wn;
  for (const auto& [id, n] : got.nodes) gn.emplace(id, &n);
  for (const auto& [id, n] : want.nodes) wn.emplace(id, &n);
  // A deposit's building may be one the followed mirror remembers, standing
  // on it (whether it does is checked with the remembered buildings).
  compare_records(r, "node", gn, wn, [&](FieldDiff& d, const cw::CNode& a, const cw::CNode& b) {
    node_diff(d, a, b);
    const cw::CBuilding* held = got.buildings.get(a.building);
    // The link is pardoned whenever the followed mirror's building is remembered. Its footprint is
    // then tested in check_remembered.
    if (held != nullptr && held->remembered) std::erase(d.names, std::string_view("building"));
  });
  std::vector<std::uint32_t> go, wo;  // the nodes' order, which the node list follows
  for (const auto& [id, n] : got.nodes) go.push_back(id);
  for (const auto& [id, n] : want.nodes) wo.push_back(id);
  // Order is reported only when both sides hold the same ids. Differing id sets are already
  // reported per id above.
  if (go != wo && std::ranges::is_permutation(go, wo)) r.add("nodes: in another order");
}

void compare_tiles(Report& r, const cw::ClientWorld& got, const cw::ClientWorld& want) {
  compare_layer(r, "node grid", got.node_grid, want.node_grid, equal_cells);
  compare_layer(r, "building grid", got.building_grid, want.building_grid,
                [&](std::uint32_t a, std::uint32_t b) {
                  // A remembered building may stand where the followed mirror
                  // saw it last (whether the cell lies in its footprint is
                  // checked with the remembered buildings).
                  const cw::CBuilding* held = got.buildings.get(a);
                  // A cell may differ when the followed mirror names a remembered building there.
                  return a == b || (held != nullptr && held->remembered);
                });
  compare_layer(r, "terrain", got.map.tiles, want.map.tiles, equal_cells);
  // The forest, terrain and scatter layers draw cleared forest apart from
  // the terrain code.
  compare_layer(r, "cleared", got.cleared, want.cleared, equal_cells);
  compare_layer(r, "territory", got.territory, want.territory, equal_cells);
  compare_layer(r, "roads", got.roads, want.roads, equal_cells);
  // Vision counts as equal when both cells are 2, or both are not 2. Value 2 is the one
  // inner_tile_in_sight treats as in sight.
  compare_layer(r, "vision", got.vision.data, want.vision.data,
                [](std::uint8_t a, std::uint8_t b) { return (a == 2) == (b == 2); });
}

// The side of a footprint as the building grid lays it.
std::int64_t footprint_side(double size) {
  // A NaN, zero or negative size fails size > 0 and gives 0. Sizes at or above the int32 maximum
  // are clamped, and fractions are truncated: 3.7 gives 3.
  if (!(size > 0)) return 0;
  return size >= 2147483647.0 ? 2147483647 : static_cast<std::int64_t>(size);
}
bool in_footprint(const cw::CBuilding& b, std::int64_t x, std::int64_t z) {
  const std::int64_t n = footprint_side(b.size);
  // Working in int64 keeps tx + n from overflowing when tx is near its limit.
  return x >= b.tx && x < std::int64_t{b.tx} + n && z >= b.tz && z < std::int64_t{b.tz} + n;
}

// Whether the viewer now sees a tile inside the footprint (without its
// border ring; one tile for the smallest ones): the snapshots would carry
// the building if it still stood there.
bool inner_tile_in_sight(const cw::ClientWorld& w, const cw::CBuilding& b) {
  // The inner square has side size - 2, but at least 1, and starts at (tx + 1, tz + 1). For
  // example, size 4 checks the 2 x 2 tiles from (tx+1, tz+1); sizes 1 to 3 check the single tile
  // (tx+1, tz+1).
  const double inner = b.size - 2 > 1 ? b.size - 2 : 1;
  // The side is capped at 1e6, so a huge size cannot drive the loops past a million tiles per row.
  const std::int64_t n = inner == inner ? static_cast<std::int64_t>(std::min(inner, 1e6)) : 0;
  const auto vw = static_cast<std::int64_t>(w.vision.w), vh = static_cast<std::int64_t>(w.vision.h);
  for (std::int64_t j = 0; j < n; ++j) {
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t x = std::int64_t{b.tx} + 1 + i, z = std::int64_t{b.tz} + 1 + j;
      // Tiles outside the vision grid are skipped. The grid is row-major, so the index is z *
      // width + x.
      if (x >= 0 && x < vw && z >= 0 && z < vh && w.vision.data[static_cast<std::size_t>(z * vw + x)] == 2)
        return true;
    }
  }
  return false;
}

// What must hold of the buildings the followed mirror remembers, which no
// full snapshot can show: none is the viewer's team's, none stands where
// the viewer sees, and every grid cell and deposit that names one lies in
// its footprint.
void check_remembered(Report& r, const cw::ClientWorld& got) {
  for (const cw::CBuilding& b : got.buildings) {
    if (!b.remembered) continue;
    const std::string label = "remembered building " + std::to_string(b.id) + ": ";
    // A remembered building owned by the viewer or a teammate is reported.
    if (b.owner == got.me || got.same_team(got.me, b.owner)) r.add(label + "of the viewer's team");
    if (inner_tile_in_sight(got, b)) r.add(label + "in sight");
  }
  const auto w = static_cast<std::int64_t>(got.map.w);
  std::map<std::uint32_t, std::pair<std::size_t, std::size_t>> astray;  // per building: tiles, the first
  // The w > 0 guard keeps the modulo and division from using a zero width. Cell i lies at x = i %
  // w, z = i / w; with w 10, i 23 gives (3, 2).
  for (std::size_t i = 0; w > 0 && i < got.building_grid.size(); ++i) {
    const cw::CBuilding* b = got.buildings.get(got.building_grid[i]);
    if (b == nullptr || !b->remembered) continue;
    if (in_footprint(*b, static_cast<std::int64_t>(i) % w, static_cast<std::int64_t>(i) / w)) continue;
    // try_emplace stores the first stray index only once; later strays only raise the count.
    auto [it, fresh] = astray.try_emplace(b->id, 0, i);
    ++it->second.first;
  }
  for (const auto& [id, seen] : astray)
    r.add("remembered building " + std::to_string(id) + ": named by " + std::to_string(seen.first) +
          " grid tiles outside it, the first " + std::to_string(seen.second));
  // A deposit linked to a remembered building must have its tile (tx, tz) inside that building's
  // footprint.
  for (const auto& [id, n] : got.nodes) {
    const cw::CBuilding* b = got.buildings.get(n.building);
    if (b == nullptr || !b->remembered) continue;
    if (!in_footprint(*b, n.tx, n.tz))
      r.add("node " + std::to_string(id) + ": linked to remembered building " + std::to_string(b->id) +
            ", which does not stand on it");
  }
}

void compare_players(Report& r, const cw::ClientWorld& got, const cw::ClientWorld& want) {
  // With different player counts, both the per-player and the world-wide comparisons are skipped.
  if (got.players.size() != want.players.size()) {
    r.add("players: " + std::to_string(got.players.size()) + " against " +
          std::to_string(want.players.size()));
    return;
  }
  for (std::size_t i = 0; i < got.players.size(); ++i) {
    FieldDiff d;
    player_diff(d, got.players[i], want.players[i]);
    if (!d.names.empty()) r.add("player " + std::to_string(i) + ": " + joined(d.names));
  }
  FieldDiff d;
  d("relations", got.relations, want.relations), d("offers", got.offers, want.offers);
  d("pacts", got.pacts, want.pacts), d("armageddon", got.armageddon, want.armageddon);
  d("outcome", got.game_over, want.game_over);
  if (!std::ranges::equal(got.met, want.met)) d.names.push_back("met");
  // Groups are reduced to (id, num, guard) in each mirror's own iteration order, so the same
  // groups in another order count as different.
  std::vector<std::tuple<std::uint32_t, double, std::uint32_t>> gg, wg;
  for (const auto& [id, g] : got.groups) gg.emplace_back(g.id, g.num, g.guard);
  for (const auto& [id, g] : want.groups) wg.emplace_back(g.id, g.num, g.guard);
  d("groups", gg, wg);
  if (!d.names.empty()) r.add("world: " + joined(d.names));
}

// The keys that the mirror never carries over from an earlier own state
// ("met", "groups", "holds", "missiles", "embargo") stand only for the
// snapshot that brought them; "met" and "groups" are compared as merged.
std::optional<protocol::SelfState> lasting(std::optional<protocol::SelfState> s) {
  // The five transient keys are reset on both sides before comparing. met and groups are compared
  // from the merged world in compare_players instead.
  if (s) {
    s->met.reset();
    s->groups.reset();
    s->holds.reset();
    s->missiles.reset();
    s->embargo.reset();
  }
  return s;
}

void compare_own(Report& r, const cw::ClientWorld& got, const cw::ClientWorld& want) {
  // When the lasting states differ, own_state_keys names the wire keys involved.
  const auto g = lasting(got.self_state), w = lasting(want.self_state);
  if (g != w) r.add("own state: " + own_state_keys(g, w));
  // If only one mirror holds its own player, the field comparison is skipped.
  if (got.me_player.has_value() != want.me_player.has_value()) {
    r.add("own player: held by one mirror only");
    return;
  }
  if (!got.me_player) return;
  const auto& a = *got.me_player;
  const auto& b = *want.me_player;
  FieldDiff d;
  if (!std::ranges::equal(a.techs, b.techs)) d.names.push_back("techs");
  if (!std::ranges::equal(a.rare_held, b.rare_held)) d.names.push_back("rare_held");
  if (!std::ranges::equal(a.line_tier, b.line_tier)) d.names.push_back("line_tier");
  if (!std::ranges::equal(a.researching, b.researching)) d.names.push_back("researching");
  if (!(a.mods == b.mods)) d.names.push_back("mods");
  d("age", a.age, b.age), d("pop", a.pop, b.pop), d("city_count", a.city_count, b.city_count);
  d("missile_stock", a.missile_stock, b.missile_stock);
  d("research_inflation", a.research_inflation, b.research_inflation);
  // Resources are compared element by element with the NaN-equal rule; a length mismatch counts as
  // a difference.
  if (!std::ranges::equal(a.res, b.res, [](double x, double y) { return same_value(x, y); }))
    d.names.push_back("res");
  if (!d.names.empty()) r.add("own player: " + joined(d.names));
}

// One opinion list as a mirror keeps it.
using Opinions = std::vector<std::pair<std::int32_t, cw::COpinion>>;
// Copies the mirror's opinions as (slot, opinion) pairs in the mirror's own order, so
// compare_opinions can also judge their order.
Opinions opinions_of(const cw::ClientWorld& w) {
  Opinions out;
  for (const auto& [slot, o] : w.opinions) out.emplace_back(slot, o);
  return out;
}

bool same_reasons(const std::vector<protocol::OpinionReason>& a,
                  const std::vector<protocol::OpinionReason>& b) {
  return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
    return x.key == y.key && same_value(x.value, y.value) && x.detail == y.detail;
  });
}

// Matching is by slot with a linear search, which takes the first pair holding that slot on the
// want side.
void compare_opinions(Report& r, std::string_view against, const Opinions& got, const Opinions& want) {
  const std::string tail = " (against " + std::string(against) + ")";
  std::vector<std::int32_t> gs, ws;
  for (const auto& [slot, o] : got) gs.push_back(slot);
  for (const auto& [slot, o] : want) ws.push_back(slot);
  for (const auto& [slot, o] : got) {
    const auto it = std::ranges::find(want, slot, &Opinions::value_type::first);
    if (it == want.end()) {
      r.add("opinion of " + std::to_string(slot) + ": only in the followed mirror" + tail);
      continue;
    }
    std::vector<std::string_view> names;
    if (!same_value(o.value, it->second.value)) names.push_back("value");
    if (!same_reasons(o.reasons, it->second.reasons)) names.push_back("reasons");
    if (!names.empty()) r.add("opinion of " + std::to_string(slot) + ": " + joined(names) + tail);
  }
  for (const std::int32_t slot : ws) {
    if (std::ranges::find(gs, slot) == gs.end())
      r.add("opinion of " + std::to_string(slot) + ": missing from the followed mirror" + tail);
  }
  // As with nodes, order is reported only when both sides hold the same slots.
  if (gs != ws && std::ranges::is_permutation(gs, ws)) r.add("opinions: in another order" + tail);
}

// Left out: explored tiles (history that a full snapshot cannot carry; the
// remembered buildings, history too, are checked on their own), stumps and
// position samples (they depend on when things happened), the version
// counters and the events (they count and list changes, not state).
// Opinions are compared apart (`opinion_difference`): the view works them
// out every 50 ticks on a phase of its own, so a full snapshot built at a
// checkpoint may carry newer ones than the last "op" the mirror received.
}  // namespace

std::string mirror_difference(const cw::ClientWorld& got, const cw::ClientWorld& want) {
  Report r;
  compare_entities(r, got, want);
  compare_tiles(r, got, want);
  check_remembered(r, got);
  compare_players(r, got, want);
  compare_own(r, got, want);
  return r.text();
}

// Rebuilds the opinion list the client would hold after reading the view's last "op". With no list
// sent yet, sent stays empty.
std::string opinion_difference(const cw::ClientWorld& got, const net::snapshot::SnapshotView& view) {
  Report r;
  // As the client read the last "op": off the wire, a repeated slot
  // keeping its first place and its later entry.
  Opinions sent;
  if (view.last_opinions) {
    protocol::Snapshot carrier{.op = *view.last_opinions};
    auto read = protocol::read_json<protocol::Snapshot>(protocol::write_json(carrier));
    // A list that cannot be read back ends the check with that message alone.
    if (!read.value || !read.value->op)
      return "opinions: the list last sent does not read back: " + read.error;
    // A repeated slot keeps its first position and takes its last value. For example, slots 3, 5,
    // 3 give the order 3, 5, with slot 3 holding the value of the third entry.
    for (auto& [slot, value, reasons] : *read.value->op) {
      const auto it = std::ranges::find(sent, slot, &Opinions::value_type::first);
      cw::COpinion o{value, std::move(reasons)};
      if (it == sent.end()) {
        sent.emplace_back(slot, std::move(o));
      } else {
        it->second = std::move(o);
      }
    }
  }
  compare_opinions(r, "the last sent", opinions_of(got), sent);
  return r.text();
}

namespace {

// The own state's keys that snapshots carry once a second.
void copy_second_keys(protocol::SelfState& to, const protocol::SelfState& from) {
  // These are the own-state keys a snapshot carries only on whole-second ticks or when full.
  to.ap = from.ap, to.upkeep = from.upkeep, to.starving = from.starving, to.policy = from.policy;
  to.held = from.held, to.subj = from.subj, to.civ = from.civ, to.jail = from.jail;
  to.rumours = from.rumours, to.reports = from.reports;
}

// A player's standings, which snapshots carry once a second: between a
// mirror's player and the copy kept of it, either way.
template <class To, class From>
void copy_standing(To& to, const From& from) {
  // Works in both directions, from a mirror's PlayerView into a SecondParts standing and back.
  to.age = from.age, to.score = from.score, to.territory_pct = from.territory_pct;
  to.wonder_points = from.wonder_points, to.pop = from.pop, to.alive = from.alive;
}

}  // namespace

// Records the once-a-second parts as the mirror holds them now, with one standing per player,
// tagged with the mirror's tick.
SecondParts second_parts(const cw::ClientWorld& world) {
  SecondParts parts{.tick = world.tick};
  if (world.self_state) copy_second_keys(parts.own.emplace(), *world.self_state);
  parts.standings.resize(world.players.size());
  for (std::size_t i = 0; i < world.players.size(); ++i) copy_standing(parts.standings[i], world.players[i]);
  return parts;
}

void carry_second_parts(cw::ClientWorld& world, const SecondParts& parts) {
  // The own keys are copied only when both sides have an own state. Standings are copied up to the
  // shorter of the two lists.
  if (world.self_state && parts.own) copy_second_keys(*world.self_state, *parts.own);
  for (std::size_t i = 0; i < world.players.size() && i < parts.standings.size(); ++i)
    copy_standing(world.players[i], parts.standings[i]);
  // A viewer that fell since the last whole second still looks through its
  // own eyes until the standings say so.
  world.update_vision();
}

cw::ClientWorld watch_mirror_of(net::protocol::GameInit init) {
  // A mirror that cannot be created from its start payload ends the run through fatal.
  auto made = cw::ClientWorld::create(std::move(init));
  if (auto* refused = std::get_if<std::string>(&made)) data::util::fatal(*refused);
  return std::move(std::get<cw::ClientWorld>(made));
}

// Per viewer in the watch's order, the start payload is kept so compare can build fresh mirrors
// from it. Each viewer also gets a followed mirror, an empty seconds record and an empty
// difference.
MirrorCheck::MirrorCheck(Match& match, const SnapshotWatch& watch) {
  for (const auto& v : watch.sizes) {
    viewers.push_back(v.viewer);
    starts.push_back(match.init(v.viewer));
    worlds.push_back(watch_mirror_of(starts.back()));
    seconds.emplace_back();
    differences.emplace_back();
  }
}

void MirrorCheck::apply(std::int32_t viewer, const std::string& wire) {
  for (std::size_t i = 0; i < viewers.size(); ++i) {
    if (viewers[i] != viewer) continue;
    auto read = net::protocol::read_json<net::protocol::Snapshot>(wire);
    if (!read.value) {
      // Only the first problem for a viewer is kept, so an unreadable wire never overwrites an
      // earlier difference.
      if (differences[i].empty()) differences[i] = "unreadable snapshot: " + read.error;
      return;
    }
    // Decided before apply takes the snapshot. Full snapshots and whole-second ticks carry the
    // once-a-second parts, which are then recorded from the mirror after applying.
    const bool carries_seconds =
        read.value->full.value_or(false) || net::snapshot::every_second(read.value->tick);
    worlds[i].apply(std::move(*read.value), now);
    if (carries_seconds) seconds[i] = second_parts(worlds[i]);
  }
}

void MirrorCheck::after_tick(Match& match) {
  // A non-positive interval is fatal, because fmod by zero would never make a tick due.
  if (every <= 0) data::util::fatal("mirror checks every " + std::to_string(every) + " ticks");
  const double tick = match.game.tick;
  const auto due = [&](double t) { return std::fmod(t, static_cast<double>(every)) == 0; };
  bool check = due(tick);
  // On a whole-second tick, a checkpoint due within the next nine ticks is also checked now. For
  // example, with every 25, the second tick 20 checks because 25 is near, and tick 25 still checks
  // for itself.
  for (int k = 1; !check && net::snapshot::every_second(tick) && k < 10; ++k) check = due(tick + k);
  if (check) compare(match);
}

void MirrorCheck::compare(Match& match) {
  const double tick = match.game.tick;
  ++checks;
  for (std::size_t i = 0; i < viewers.size(); ++i) {
    net::snapshot::SnapshotView& view = match.view(viewers[i]);
    // The full snapshot is built from a copy, so whatever build changes in a view stays out of the
    // live one that feeds the real wires.
    net::snapshot::SnapshotView copy = view;
    cw::ClientWorld fresh = watch_mirror_of(starts[i]);
    fresh.apply(copy.build(match.game, true), now);
    // Between whole seconds, the followed mirror still holds the once-a-second values last
    // received, while a full snapshot carries current ones. The stored values overwrite the fresh
    // mirror's copies so the two agree.
    if (!net::snapshot::every_second(tick)) carry_second_parts(fresh, seconds[i]);
    std::string difference = mirror_difference(worlds[i], fresh);
    const cw::ClientWorld& w = worlds[i];
    std::string opinions = opinion_difference(w, view);
    // Worked out at this very tick, the last list sent is also what a full
    // snapshot carries now.
    if (view.opinions_tick == tick) {
      Report r;
      compare_opinions(r, "a full snapshot", opinions_of(w), opinions_of(fresh));
      opinions += (opinions.empty() || r.entries.empty() ? "" : "; ") + r.text();
    }
    difference += (difference.empty() || opinions.empty() ? "" : "; ") + opinions;
    // Records refused past the bounds are reported only when nothing else differs.
    if (difference.empty() &&
        w.refused_units + w.refused_buildings + w.refused_nodes + w.refused_events > 0) {
      difference = "records refused past the bounds (" + std::to_string(w.refused_units) + " units, " +
                   std::to_string(w.refused_buildings) + " buildings, " + std::to_string(w.refused_nodes) +
                   " resource nodes, " + std::to_string(w.refused_events) + " events)";
    }
    // Only a viewer's first difference is kept, with the tick appended; later checkpoints still
    // run but cannot replace it.
    if (!difference.empty() && differences[i].empty())
      differences[i] = difference + " at tick " + std::to_string(static_cast<long long>(match.game.tick));
  }
}

}  // namespace core::match_::watch
