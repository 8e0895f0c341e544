// The snapshot's encoders: units, buildings, proposals, pacts, opinion
// reasons and the viewer's own state, each a pure function of the world.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/src/net/snapshot.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/angles.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/stealth.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/types.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace core::net::snapshot {

namespace js = data::util::js;
namespace entities = sim::entities;
namespace ok = sim::entities::order_kind;
namespace types = data::data::types;
using data::map::terrain::NodeKind;

namespace {

// Math.round, then the saturating i32 (NaN gives 0, and -0 gives 0).
std::int32_t round_i32(double v) { return js::saturate<std::int32_t>(js::round(v)); }
// Floor or ceil first, then the same saturating conversion as round_i32.
std::int32_t floor_i32(double v) { return js::saturate<std::int32_t>(std::floor(v)); }
std::int32_t ceil_i32(double v) { return js::saturate<std::int32_t>(std::ceil(v)); }
// A count or level as a bit field of at most `most`: NaN and below 0 give 0.
std::uint32_t field_bits(double v, std::uint32_t most) {
  // The negated test sends NaN, zero and negatives to 0: field_bits(5.7, 3) gives 3,
  // field_bits(2.9, 3) gives 2.
  if (!(v > 0)) return 0;
  return v >= most ? most : static_cast<std::uint32_t>(v);
}

// A type missing from the unit index is sent as -1.
std::int32_t unit_type_index(std::string_view type) {
  const auto& index = data::data::units::UNIT_INDEX();
  const auto it = index.find(type);
  return it == index.end() ? -1 : static_cast<std::int32_t>(it->second);
}

// The facing as a sector of 64: round(f / 2pi * 64), then brought into
// 0..63 with JavaScript's remainder, which keeps the sign of its left side.
std::int32_t facing_sector(double facing) {
  // A facing of -0.1 rad gives about -1.02 sectors, which rounds to -1; fmod gives -1, +64 gives
  // 63, and the second fmod keeps 63.
  const double r = js::round(facing / sim::angles::TAU * 64);
  return js::saturate<std::int32_t>(std::fmod(std::fmod(r, 64) + 64, 64));
}

// A production item: the id without prefix (units on carriers) or with its
// "u:" / "t:" prefix (buildings), and its progress.
std::pair<std::string_view, double> item_of(const entities::QueueItem& item) {
  // Anything that is not a unit item is read as a tech item.
  if (const auto* u = std::get_if<entities::queue_item::Unit>(&item)) return {u->unit.view(), u->progress};
  const auto& t = std::get<entities::queue_item::Tech>(item);
  return {t.tech.view(), t.progress};
}

// Always six slots; an absent slot is sent as 0.
std::vector<double> bag_of(const types::Cost& cost) {
  std::vector<double> out(6, 0.0);
  for (std::size_t i = 0; i < 6; ++i) out[i] = cost.slots[i].value_or(0.0);
  return out;
}

// The code of gathering at the target: the resource a building gathers, or
// the kind of a node.
std::uint8_t gather_code(const sim::game::Game& game, std::uint32_t target) {
  // Buildings are checked before nodes. Codes: 3 food, wealth and fish, 4 timber, 5 metal and any
  // other node kind, 6 oil, 7 rare, 8 knowledge, 0 when the target gathers nothing or is gone.
  if (const auto* b = game.ents.find_building(target)) {
    if (b->def == nullptr || !b->def->gathers) return 0;
    switch (*b->def->gathers) {
      case types::Res::food:
      case types::Res::wealth:  // wealth shares the food code
        return 3;
      case types::Res::timber:
        return 4;
      case types::Res::metal:
        return 5;
      case types::Res::oil:
        return 6;
      case types::Res::knowledge:
        return 8;
    }
    // Reached only for a resource value outside the listed ones.
    return 0;
  }
  if (const auto* n = game.ents.find_node(target)) {
    if (n->node_kind == NodeKind::fish) return 3;
    if (n->node_kind == NodeKind::rare) return 7;
    return 5;
  }
  return 0;
}

// State, progress and the bay flag are public; fuel, mode, home and crash time go to the owner
// only.
void air_extras(const sim::game::Game& game, const entities::Unit& u, const sim::player::UnitStats& stats,
                bool detail, protocol::UnitExtra& x) {
  x.s = static_cast<std::int32_t>(u.air_state);
  x.p = round_i32(u.air_prog * 100);
  if (game.tick < u.bay_until) x.o = 1;
  if (!detail) return;
  // Fuel as a percentage of the type's capacity, with the capacity taken as at least 1 so that a
  // zero capacity cannot divide by zero.
  x.f = round_i32(u.fuel * 100 / js::max(stats.fuel, 1));
  x.m = static_cast<std::int32_t>(u.air_mode);
  x.h = u.home_id;
  // A crash 25 ticks away shows ceil(2.5) = 3; a crash already past shows 0.
  if (u.crash_at != 0) x.c = js::saturate<std::int32_t>(js::max(std::ceil((u.crash_at - game.tick) / 10), 0));
}

// Called only for the owner of a unit with a hangar: the count of hosted aircraft and the
// production queue.
void carrier_extras(const sim::game::Game& game, const entities::Unit& u, protocol::UnitExtra& x) {
  x.n = static_cast<std::int32_t>(sim::air::hosted_count(game, u.id));
  std::vector<protocol::QueueRec> q;
  q.reserve(u.prod.size());
  for (const entities::QueueItem& item : u.prod) {
    const auto [id, progress] = item_of(item);
    // A carrier's item shows at most 100; a NaN progress shows 0.
    q.emplace_back(std::string(id), floor_i32(js::min(progress, 1) * 100));
  }
  x.q = std::move(q);
}

// Flags: 1 captured, 2 refuser, 4 homeward; left out when none is set.
void people_extras(const sim::game::Game& game, const entities::Unit& u, bool detail,
                   protocol::UnitExtra& x) {
  if (u.origin >= 0) x.pe = u.origin;
  const bool captured = u.captured_at > 0;
  const std::int32_t flags = (captured ? 1 : 0) | (u.refuser ? 2 : 0) | (u.homeward ? 4 : 0);
  if (flags != 0) x.cp = flags;
  if (detail && captured) {
    // Assimilation runs over 1800 ticks with tactics, otherwise 600, shown in steps of 5 percent:
    // 333 of 600 gives 55.5, then floor(11.1) = 11, so 55.
    const double span = game.tactics_on() ? 1800 : 600;
    x.as = 5 * floor_i32(js::min(u.assimilation / span, 1) * 100 / 5);
  }
}

// Owner-only details: craft, hiding and smuggling state only for types that can hide, craft or
// smuggle; also spotted, passengers, arms and group.
void owner_extras(const sim::game::Game& game, const entities::Unit& u, protocol::UnitExtra& x) {
  const types::UnitDef& def = *u.def;
  const bool crafts = def.craft_rate && *def.craft_rate != 0;
  const bool smuggler = def.smuggler.value_or(false);
  if (def.hide || crafts || smuggler) {
    if (crafts) x.cr = floor_i32(u.craft);
    if (sim::stealth::hidden_now(game, u)) x.hd = 1;
    if (smuggler && u.loaded) x.ld = 1;
  }
  if (u.spotted) x.sp = 1;
  if (!u.aboard.empty()) x.pa = static_cast<std::int32_t>(u.aboard.size());
  if (!u.militia.empty()) {
    // Militia takes precedence over armed when both are present.
    x.ar = 2;
  } else if (!u.armed.empty()) {
    x.ar = 1;
  }
  if (u.group != 0) x.g = u.group;
}

// The owner's statistics of the unit's type: an owner that is no player is
// fatal; a type the tables do not know (an old save, a newer definition)
// is judged by the unit's own definition, so that its record still goes.
sim::player::UnitStats owner_stats(const sim::game::Game& game, const entities::Unit& u) {
  // player_at comes first so an owner outside the players is fatal even on the fast path.
  const sim::player::Player& owner = sim::game::player_at(game, u.owner);
  // Known types use the game's cached stats; unknown ones are recomputed from the unit's own
  // definition and its owner's modifiers.
  if (data::data::units::UNIT_DEFS().contains(u.typ.view())) return game.stats(u);
  return sim::player::compute_unit_stats(*u.def, owner.mods);
}

// A record whose extras all equal the defaults is sent without extras.
bool any_extra(const protocol::UnitExtra& x) { return !x.eq(protocol::UnitExtra{}); }

}  // namespace

// The order of checks sets precedence: exploring (11) beats being arrested (16), which beats being
// led (17); boarding also shows 17.
std::uint8_t unit_task(const sim::game::Game& game, const entities::Unit& u) {
  if (u.explore) return 11;
  if (u.arrested_by != 0) return 16;
  if (u.led_by != 0) return 17;
  const entities::OrderKind& order = u.order.kind;
  if (std::holds_alternative<ok::Board>(order)) return 17;
  // Entering counts as being led only for a captured unit with tactics on.
  if (std::holds_alternative<ok::Enter>(order) && u.captured_at > 0 && game.tactics_on()) return 17;
  if (const auto* capture = std::get_if<ok::Capture>(&order)) {
    const entities::Unit* target = game.ents.find_unit(capture->target);
    // Capturing a target this unit has already arrested shows 15; any other capture falls through
    // to the attack code 2.
    if (target != nullptr && target->alive && target->arrested_by == u.id) return 15;
  }
  return std::visit(
      [&](const auto& o) -> std::uint8_t {
        using O = std::decay_t<decltype(o)>;
        // The remaining orders map to fixed codes, gathering uses gather_code, and any order not
        // listed shows 1 (moving).
        if constexpr (std::is_same_v<O, ok::Idle>) return 0;
        if constexpr (std::is_same_v<O, ok::Attack> || std::is_same_v<O, ok::Capture>) return 2;
        if constexpr (std::is_same_v<O, ok::Build>) return 9;
        if constexpr (std::is_same_v<O, ok::Trade>) return 10;
        if constexpr (std::is_same_v<O, ok::Ability>) return 12;
        if constexpr (std::is_same_v<O, ok::Smuggle>) return o.home.value_or(false) ? 14 : 13;
        if constexpr (std::is_same_v<O, ok::Gather>) return gather_code(game, o.target);
        return 1;
      },
      order);
}

// Positions are sent in 1/64 of a tile; hp is ceiled and never shown below 1; a unit inside
// something shows animation 9.
protocol::UnitRec encode_unit(const sim::game::Game& game, const entities::Unit& u, bool detail) {
  const sim::player::UnitStats stats = owner_stats(game, u);
  protocol::UnitRec out{
      .id = u.id,
      .type = unit_type_index(u.typ.view()),
      .owner = u.owner,
      .x = round_i32(u.x * 64),
      .z = round_i32(u.z * 64),
      .hp = js::saturate<std::int32_t>(js::max(std::ceil(u.hp), 1)),
      .max_hp = round_i32(stats.hp),
      .anim = u.inside != 0 ? 9 : static_cast<std::int32_t>(u.anim),
      .facing = facing_sector(u.facing),
      .task = 0,
  };
  // The owner sees the true task; with tactics a stranger sees only custody codes, and otherwise
  // every stranger sees 0.
  if (detail) {
    out.task = unit_task(game, u);
  } else if (game.tactics_on()) {
    // A stranger sees only custody: arrests, leading and being led.
    const entities::OrderKind& order = u.order.kind;
    const bool custody = u.led_by != 0 || u.arrested_by != 0 || std::holds_alternative<ok::Enter>(order) ||
                         std::holds_alternative<ok::Capture>(order) ||
                         std::holds_alternative<ok::Board>(order);
    if (custody) {
      const std::uint8_t t = unit_task(game, u);
      // Only 15, 16 and 17 pass: a capture of a target not yet arrested yields 2 and is shown to
      // strangers as 0.
      out.task = t >= 15 ? t : 0;
    }
  }

  protocol::UnitExtra x;
  const types::UnitDef& def = *u.def;
  // Air, carrier and raft extras exclude one another, and the carrier branch applies only for the
  // owner; people and owner extras add to whichever ran.
  if (def.domain == types::Domain::air) {
    air_extras(game, u, stats, detail, x);
  } else if (def.hangar && *def.hangar != 0 && detail) {
    carrier_extras(game, u, x);
  } else if (u.raft_of) {
    const std::int32_t rider = unit_type_index(sim::raft::rider_type(game, u.id));
    // A raft whose rider type is not in the unit index sends no rider.
    if (rider >= 0) x.r = rider;
  }
  if (u.origin >= 0 || u.homeward) people_extras(game, u, detail, x);
  if (detail) owner_extras(game, u, x);
  if (any_extra(x)) out.extra = std::move(x);
  return out;
}

protocol::BuildingRec encode_building(const entities::Building& b, bool detail, std::optional<double> site,
                                      double occupied_ticks, double scholars) {
  const auto& index = data::data::buildings::BUILDING_INDEX();
  const auto it = index.find(b.typ.view());
  const std::string_view type = b.typ.view();
  const bool city = type == "city";

  std::uint32_t flags =
      (b.built ? 1u : 0u) | (b.capital ? 2u : 0u) | (city && b.built && b.hp <= 0 ? 4u : 0u);
  // Occupation sets bit 3 and puts its length in seconds, at most 1023, into bits 11 to 20: 125
  // ticks give ceil(12.5) = 13.
  if (occupied_ticks > 0) flags |= 8u | field_bits(std::ceil(occupied_ticks / 10), 1023) << 11;
  // City tier (at most 3) goes in bits 4 and 5, tier types (at most 31) in bits 6 to 10; a
  // university reuses bits 4 to 6 for up to 7 scholars.
  if (city) flags |= field_bits(static_cast<double>(b.tier), 3) << 4 | field_bits(b.tier_types, 31) << 6;
  if (type == "university") flags |= field_bits(scholars, 7) << 4;
  // Bit 22 goes only to the owner.
  if (detail && b.auto_work) flags |= 1u << 22;

  protocol::BuildingRec out{
      .id = b.id,
      .type = it == index.end() ? -1 : static_cast<std::int32_t>(it->second),
      .owner = b.owner,
      .tx = js::saturate<std::int32_t>(b.tx),
      .tz = js::saturate<std::int32_t>(b.tz),
      .hp = ceil_i32(b.hp),
      .max_hp = round_i32(b.max_hp),
      .progress = floor_i32(b.progress * 100),
      .flags = static_cast<std::int32_t>(flags),
  };
  // Strangers get the base record only, with no extra.
  if (!detail) return out;

  protocol::BuildingExtra x;
  x.queue.reserve(b.queue.size());
  for (const entities::QueueItem& item : b.queue) {
    const auto [id, progress] = item_of(item);
    // Unit items are prefixed "u:", everything else "t:".
    const char* prefix = std::holds_alternative<entities::queue_item::Unit>(item) ? "u:" : "t:";
    x.queue.emplace_back(prefix + std::string(id), floor_i32(progress * 100));
  }
  if (b.rally_set) {
    // The rally point is rounded to a tenth of a tile and sent only when it is set.
    x.rally = std::array<double, 2>{js::round(b.rally_x * 10) / 10, js::round(b.rally_z * 10) / 10};
  }
  const bool holds_prisoners = type == "prison" || type == "rebel_hq";
  // Prisons and rebel headquarters report their prisoner count in the workers field.
  x.workers = static_cast<std::int32_t>(holds_prisoners ? b.prisoners.size() : b.workers.size());
  if (type == "missile_silo") x.silo = protocol::SiloRec{b.ammo, b.reload};
  if (site) x.site = js::saturate<std::int32_t>(*site);
  out.extra = std::move(x);
  return out;
}

// An offer is shown as expiring 600 ticks after it was made.
protocol::OfferRec encode_offer(const sim::diplomacy::Proposal& q) {
  protocol::OfferRec out{
      .from = q.from,
      .to = q.to,
      .kind = static_cast<std::int32_t>(q.kind),
      .expires = q.tick + 600,
  };
  if (q.give) out.give = bag_of(*q.give);
  if (q.ask) out.ask = bag_of(*q.ask);
  // A caravan count of zero is left out, like an absent one.
  if (q.caravans && *q.caravans != 0) out.caravans = *q.caravans;
  if (q.people) out.people = *q.people;
  if (q.cities) out.cities = *q.cities;
  return out;
}

// A side without a bag sends six zeros, so both send vectors always have six entries.
protocol::PactRec encode_pact(const sim::pacts::Pact& t) {
  const auto side = [](const std::optional<types::Cost>& bag) {
    return bag ? bag_of(*bag) : std::vector<double>(6, 0.0);
  };
  return {.a = t.a,
          .b = t.b,
          .send = {side(t.send[0]), side(t.send[1])},
          .limit = {t.limit[0], t.limit[1]},
          .trips = {t.trips[0], t.trips[1]}};
}

protocol::OpinionReason opinion_reason(const sim::opinion::Reason& r) {
  protocol::OpinionReason out{.key = std::string(data::util::record::name_of(r.kind)),
                              .value = js::round(r.weight)};
  // An empty detail string is left out like an absent one.
  if (r.detail && !r.detail->empty()) out.detail = *r.detail;
  return out;
}

namespace {

// Seconds left of a countdown of `limit` seconds that has run `ticks`; -1
// while none runs.
double countdown(double ticks, double limit) {
  // NaN, zero and negative run times give -1; with limit 90, 305 ticks give ceil(90 - 30.5) = 60,
  // and an overrun shows 0.
  if (!(ticks > 0)) return -1;
  return js::max(std::ceil(limit - ticks / 10), 0);
}

std::vector<double> rounded(const sim::player::Bag& bag) {
  std::vector<double> out(bag.size());
  for (std::size_t i = 0; i < bag.size(); ++i) out[i] = js::round(bag[i]);
  return out;
}

// What every own state carries.
void fill_always(const sim::game::Game& game, const sim::player::Player& p, protocol::SelfState& s) {
  // Stock is floored, while rates, caps and prices are rounded.
  s.res.resize(p.res.size());
  for (std::size_t i = 0; i < p.res.size(); ++i) s.res[i] = std::floor(p.res[i]);
  s.rates = rounded(p.rates);
  s.raw = rounded(p.raw_rates);
  s.caps.resize(p.res.size());
  for (std::size_t i = 0; i < p.res.size(); ++i) s.caps[i] = js::round(sim::player::commerce_cap(p, i));
  s.pop = p.pop;
  s.pop_cap = p.pop_cap();  // the cap the simulation enforces, less the people held abroad
  s.age = p.age;
  s.city_count = p.city_count;
  s.city_limit = p.mods.city_limit;
  s.researching.assign(p.researching.begin(), p.researching.end());
  s.prices = rounded(game.prices);
  s.no_city = countdown(p.no_city_ticks, 90);
  s.capital_fall = countdown(p.capital_lost_ticks, 420);
  s.alive = p.alive;

  // With capital-fall victory on: each capital of another living player under countdown that this
  // player now holds, with that player and its seconds left.
  if (game.victory.capital_fall) {
    std::vector<std::tuple<std::uint32_t, std::int32_t, double>> holds;
    for (const sim::player::Player& q : game.players) {
      if (q.index == p.index || !q.alive || !(q.capital_lost_ticks > 0)) continue;
      for (const std::uint32_t id : q.capital_ids) {
        const entities::Building* b = game.ents.find_building(id);
        if (b != nullptr && b->alive && b->owner == p.index)
          holds.emplace_back(id, q.index, countdown(q.capital_lost_ticks, 420));
      }
    }
    if (!holds.empty()) s.holds = std::move(holds);
  }
  if (p.missile_stock.first != 0 || p.missile_stock.second != 0) s.missiles = p.missile_stock;
  // Embargo seconds left, sent only while some remain.
  const double embargo = std::ceil((p.embargo_until - game.tick) / 10);
  if (embargo > 0) s.embargo = embargo;
}

// How many of the viewer's people each other nation holds captive, in the
// order the holders first appear in the unit list.
std::vector<std::pair<std::int32_t, double>> held_by_others(const sim::game::Game& game,
                                                            std::int32_t viewer) {
  // A linear search keeps holders in first-appearance order; the list is as short as the number of
  // holders.
  std::vector<std::pair<std::int32_t, double>> held;
  for (const std::uint32_t id : game.units) {
    const entities::Unit& u = game.u(id);  // an id of the unit list that holds no unit is fatal
    // Only living, captured people of the viewer's nation held by another owner count.
    if (!u.alive || u.origin != viewer || !(u.captured_at > 0) || u.owner == viewer) continue;
    const auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == u.owner; });
    if (it == held.end()) {
      held.emplace_back(u.owner, 1);
    } else {
      it->second += 1;
    }
  }
  return held;
}

// Once a second: approval, upkeep, policies, captives and subjects, and
// with tactics the civilian policy, the jailed, rumours and reports.
void fill_periodic(const sim::game::Game& game, const sim::player::Player& p, protocol::SelfState& s) {
  s.ap = std::tuple{js::round(p.approval), js::round(p.approval_target), p.approval_why};
  s.upkeep = js::round(p.upkeep);
  if (p.starving) s.starving = 1;
  s.policy = protocol::PolicyPair{p.rations, p.labour};
  s.held = held_by_others(game, p.index);
  // Loyalty threshold: 30, or 40 with fierce rebellions, plus 10 while dissidents are active.
  const double threshold = (game.rebellions == sim::game::Rebellions::fierce ? 40 : 30) +
                           (p.dissidents_until > game.tick ? 10 : 0);
  auto& subj = s.subj.emplace();
  subj.reserve(p.subjects.size());
  for (const auto& [slot, q] : p.subjects) {
    subj.emplace_back(slot, js::round(q.loyalty), js::round(q.target), q.people, q.free,
                      js::round(q.fear * 100), threshold, q.why);
  }
  // The civilian policy, jail, rumours and reports are sent only with tactics.
  if (!game.tactics_on()) return;
  s.civ = p.civilians;
  // Jail is sent when any people are jailed abroad or captivity is positive; captivity is shown
  // divided by 30 and capped at 25.
  if (p.jailed_abroad > 0 || p.captivity > 0)
    s.jail = std::array<double, 3>{p.jailed_abroad, p.cap_penalty, js::round(js::min(p.captivity / 30, 25))};
  s.rumours = p.rumours;
  s.reports = sim::camp::reports_for(game, p.index);
}

}  // namespace

// The always-present part is filled first; each flag in parts adds its own optional section.
protocol::SelfState self_state(const sim::game::Game& game, std::int32_t viewer, const SelfParts& parts) {
  const sim::player::Player& p = sim::game::player_at(game, viewer);
  protocol::SelfState s;
  fill_always(game, p, s);
  if (parts.periodic) fill_periodic(game, p, s);
  if (parts.met) {
    auto& met = s.met.emplace();
    for (const sim::player::Player& q : game.players) {
      // The met list includes the viewer itself, in player order.
      if (q.index == viewer || game.has_met(viewer, q.index)) met.push_back(q.index);
    }
  }
  if (parts.groups) {
    auto& groups = s.groups.emplace();
    for (const auto& [id, g] : game.groups) {
      if (g.owner == viewer) groups.emplace_back(g.id, g.num, g.guard);
    }
  }
  if (parts.mods) {
    s.techs.emplace(p.techs.begin(), p.techs.end());
    s.rare.emplace(p.rare_held.begin(), p.rare_held.end());
    auto& wonders = s.wonders.emplace();
    for (const std::uint32_t id : p.wonder_ids) {
      const entities::Building* b = game.ents.find_building(id);
      // Only wonders that are alive and still owned by the viewer are listed, by type.
      if (b != nullptr && b->alive && b->owner == viewer) wonders.emplace_back(b->typ.view());
    }
  }
  return s;
}

}  // namespace core::net::snapshot
