// The command executor: the checks every command passes, the selection of
// the units it may move, and the rules of the kinds that have none of their
// own elsewhere. A broken invariant met on the way (an id that names no unit,
// an unknown type) throws; the tick's guard abandons the command there,
// keeping what it already changed.

#include "core/src/sim/exec.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/covert.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/exec_rules.hpp"
#include "core/src/sim/faith.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/groups.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/countries.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::exec {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace ok = entities::order_kind;
namespace cmd = commands::cmd;
using Ids = std::vector<std::uint32_t>;

// Returns whether the id names a living producer of `player`, paired with that id. A unit of the
// player counts only when its def has `trains`. Any living building of the player counts, built or
// not. Anything else, including another player's entity, gives false.
std::pair<bool, std::uint32_t> own_producer(const entities::Entities& ents, std::int32_t player,
                                            std::uint32_t id) {
  if (const auto* u = ents.find_unit(id); u && u->alive && u->owner == player) {
    return {u->def && u->def->trains.has_value(), id};
  }
  if (const auto* b = ents.find_building(id); b && b->alive && b->owner == player) return {true, b->id};
  return {false, id};
}

// Keeps the living units of `player` from `ids`, in their first-seen order, and drops repeats.
// Only the first 400 ids are examined, so a longer list is cut there. Example: [7, 7, 9], with 9
// an enemy unit, gives [7].
std::vector<std::uint32_t> own_units(const entities::Entities& ents, std::int32_t player,
                                     std::span<const std::uint32_t> ids) {
  constexpr std::size_t LOOKED_AT = 400;
  const std::size_t n = std::min(ids.size(), LOOKED_AT);
  std::vector<std::uint32_t> out;
  ::data::util::OrderedSet<std::uint32_t> seen;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t id = ids[i];
    if (!seen.insert(id).second) continue;
    const entities::Unit* u = ents.find_unit(id);
    if (u && u->alive && u->owner == player) out.push_back(id);
  }
  return out;
}

// Builds one FormationUnit per id, in the same order. Every id must name a unit, because game.u is
// called without a check; the ids are meant to have passed through own_units first.
std::vector<FormationUnit> formation_units(const game::Game& game, std::span<const std::uint32_t> ids) {
  std::vector<FormationUnit> out;
  out.reserve(ids.size());
  for (const std::uint32_t id : ids) {
    const entities::Unit& u = game.u(id);
    const auto& def = def_of(u);
    out.push_back(FormationUnit{
        .facing = u.facing, .pos = {u.x, u.z}, .radius = def.radius, .line = def.line, .cls = def.cls});
  }
  return out;
}

// The advice depends on whether the player has the "rafts" tech. The notice key "by-land" and the
// value 40 are passed to game.notice as its key and cooldown, so repeated calls share one notice.
void unreachable_notice(game::Game& game, std::int32_t player) {
  const auto& p = game::player_at(game, player);
  const bool rafts = p.techs.count("rafts") != 0;
  game.notice(player, "by-land",
              std::string("Can't reach there by land: ") +
                  (rafts ? "it is across the water. Build a Dock, and your troops cross in transports."
                         : "it is across the water. Research Transports at a Dock to cross water."),
              40, commands::NoticeLevel::warn);
}

namespace {

// ---------------------------------------------------------------- the executor

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
// Deduction guide that lets `overloaded{lambda, ...}` be built without naming the lambda types.
// selection_of relies on it.
template <class... F>
overloaded(F...) -> overloaded<F...>;

// The unit ids a command carries, and whether its selected units leave
// guard duty first (air, group, ungroup and guard keep it).
struct Selection {
  // Points into the command itself, so it is valid only while that command lives. It is null for
  // kinds without ids.
  const Ids* ids = nullptr;
  // When true, exec_command calls groups::relieve_guards on the filtered selection before the
  // rules run.
  bool relieve = false;
};

// The four named kinds keep guard duty. The generic lambda uses a requires-expression to detect an
// `ids` member on every other kind. Kinds without one get an empty Selection, and exec_command
// then leaves `sel` empty.
Selection selection_of(const commands::Command& c) {
  return std::visit(overloaded{
                        [](const cmd::Air& k) {
                          return Selection{&k.ids, false};
                        },
                        [](const cmd::Group& k) {
                          return Selection{&k.ids, false};
                        },
                        [](const cmd::Ungroup& k) {
                          return Selection{&k.ids, false};
                        },
                        [](const cmd::Guard& k) {
                          return Selection{&k.ids, false};
                        },
                        [](const auto& k) {
                          if constexpr (requires { k.ids; }) {
                            return Selection{&k.ids, true};
                          } else {
                            return Selection{};
                          }
                        },
                    },
                    c);
}

// Wraps the kind in an Order and passes `queue` through to behavior::set_order unchanged.
void order(game::Game& game, std::uint32_t unit, entities::OrderKind kind, bool queue) {
  behavior::set_order(game, unit, entities::Order(std::move(kind)), queue);
}

// The living unit or building with this id, or null.
const entities::Entity* living_target(const game::Game& game, std::uint32_t id) {
  // Units are checked before buildings. The generic entity from ents.get is returned, not the
  // typed pointer.
  if (const auto* u = game.ents.find_unit(id); u && u->alive) return game.ents.get(id);
  if (const auto* b = game.ents.find_building(id); b && b->alive) return game.ents.get(id);
  return nullptr;
}

// Also accepts a living node, unlike living_target. That is why gather and repair can aim at nodes
// while attack cannot.
bool living_entity(const game::Game& game, std::uint32_t id) {
  if (living_target(game, id)) return true;
  const auto* n = game.ents.find_node(id);
  return n && n->alive;
}

// The rules of one command of `player`, whose selected units (for the kinds
// that carry ids) are `sel`.
struct Rules {
  // Rules lives only for one std::visit in exec_command. `sel` refers to that call's local vector
  // of filtered ids.
  game::Game& g;
  std::int32_t player;
  const Ids& sel;

  player::Player& me() const { return game::player_at(g, player); }

  void operator()(const cmd::Move& c) const {
    // Move passes the command's raw ids, not `sel`, so exec_move does its own selection. Build
    // does the same.
    exec_move(g, player, c.ids, c.queue.value_or(false), c.attack_move.value_or(false), c.x, c.z, c.face);
  }
  void operator()(const cmd::Stop&) const {
    // queue is false, so each selected unit's orders are replaced by Idle.
    for (const auto id : sel) order(g, id, ok::Idle{}, false);
  }
  void operator()(const cmd::Explore& c) const;
  void operator()(const cmd::Attack& c) const;
  void operator()(const cmd::Gather& c) const { context(c.target, c.queue.value_or(false)); }
  void operator()(const cmd::Repair& c) const { context(c.target, c.queue.value_or(false)); }
  void operator()(const cmd::Build& c) const {
    exec_build(g, player, c.ids, c.building, c.x, c.z, c.queue.value_or(false));
  }
  void operator()(const cmd::Train& c) const { exec_train(g, player, c.building, c.unit, c.count); }
  void operator()(const cmd::Cancel& c) const { cancel_command(g, player, c); }
  void operator()(const cmd::Research& c) const { research_command(g, player, c); }
  void operator()(const cmd::Rally& c) const { rally_command(g, player, c); }
  void operator()(const cmd::Delete& c) const { delete_command(g, player, c); }
  void operator()(const cmd::Trade& c) const { exec_trade(g, player, c.resource, c.action); }
  void operator()(const cmd::Caravan& c) const { setup_trade_route(g, player, sel, c.target); }
  void operator()(const cmd::Tribute& c) const { diplomacy::gift_command(g, player, c); }
  void operator()(const cmd::Diplo& c) const {
    if (c.action == diplomacy::DiploAction::recognize) {
      meddling::recognize(g, player, c.to);
    } else {
      diplomacy::diplomacy_command(g, player, c);
    }
  }
  void operator()(const cmd::Meddle& c) const { meddling::meddle_command(g, player, c.to, c.action); }
  void operator()(const cmd::Leaflets& c) const;
  void operator()(const cmd::Ability& c) const;
  void operator()(const cmd::Smuggle& c) const;
  void operator()(const cmd::Deal& c) const { diplomacy::deal_command(g, player, c); }
  void operator()(const cmd::Launch& c) const { missiles::launch_command(g, player, c); }
  void operator()(const cmd::Reload& c) const { missiles::reload_command(g, player, c); }
  void operator()(const cmd::Pact& c) const { pacts::pact_command(g, player, c); }
  void operator()(const cmd::Air& c) const;
  void operator()(const cmd::Rename& c) const { rename_command(g, player, c); }
  void operator()(const cmd::RenameCountry& c) const;
  void operator()(const cmd::Release& c) const;
  void operator()(const cmd::Imprison& c) const;
  void operator()(const cmd::Capture& c) const;
  void operator()(const cmd::Prison& c) const;
  void operator()(const cmd::Policy& c) const;
  void operator()(const cmd::Autowork& c) const { autowork_command(g, player, c); }
  void operator()(const cmd::ToArms&) const {
    if (g.tactics_on()) camp::to_arms(g, player);
  }
  void operator()(const cmd::Proclaim& c) const;
  void operator()(const cmd::Faith& c) const { faith::adopt(g, player, c.building, c.faith); }
  void operator()(const cmd::View& c) const;
  void operator()(const cmd::Help& c) const;
  void operator()(const cmd::Group&) const { group_command(g, player, sel); }
  void operator()(const cmd::Ungroup&) const { ungroup_command(g, player, sel); }
  void operator()(const cmd::Guard& c) const { guard_command(g, player, sel, c.target); }
  void operator()(const cmd::Surrender&) const { me().surrendered = true; }

  // gather and repair: the context order of each selected unit.
  void context(std::uint32_t target, bool queue) const {
    // A dead or unknown target makes the whole command do nothing. One crossing memo is made per
    // command and shared by every unit's smart_order.
    if (!living_entity(g, target)) return;
    const entities::SharedMemo memo = entities::new_crossing_memo();
    for (const auto id : sel) smart_order(g, id, target, queue, memo);
  }
  // The building of the player that holds prisoners (finished when asked).
  const entities::Building* prison_of(std::uint32_t id, bool finished) const {
    // Null unless the building is alive, owned by the player, and of a type that holds prisoners
    // in the current tactics mode. With `finished` set, an unbuilt building is also rejected:
    // Imprison asks for that, Prison does not.
    const auto* b = g.ents.find_building(id);
    if (!b || !b->alive || b->owner != player || !people::holds_prisoners(g.tactics_on(), b->typ.view())) {
      return nullptr;
    }
    return finished && !b->built ? nullptr : b;
  }
  void with_domain(types::Domain domain, const auto& act) const {
    // Runs `act` only for selected units whose def has the given domain, in selection order.
    for (const auto id : sel) {
      if (def_of(g.u(id)).domain == domain) act(id);
    }
  }
};

void Rules::operator()(const cmd::Explore& c) const {
  // Only scouts explore. A unit on a raft is judged by the line of its `raft_of`, not by its own
  // def. Each scout is first idled. Its explore state is then reset, so tried places are emptied
  // and any old goal is cleared.
  for (const auto id : sel) {
    const entities::Unit& u = g.u(id);
    const std::string_view line = u.raft_of ? u.raft_of->view() : std::string_view(def_of(u).line);
    if (line != "scout") continue;
    order(g, id, ok::Idle{}, false);
    entities::Unit& v = g.um(id);
    v.explore = true;
    v.explore_home = c.home.value_or(false);
    v.explore_tried.emplace();
    v.explore_goal.reset();
  }
}

void Rules::operator()(const cmd::Attack& c) const {
  // The target must be a living unit or building owned by an enemy of the player. Otherwise no
  // unit is ordered.
  const entities::Entity* target = living_target(g, c.target);
  if (!target) return;
  const entities::Unit* tu = g.ents.find_unit(c.target);
  const entities::Building* tb = g.ents.find_building(c.target);
  // One of tu and tb is non-null here, because living_target found a living unit or building.
  const std::int32_t owner = tu ? tu->owner : tb->owner;
  if (!g.is_enemy(player, owner)) return;
  const double tx = tu ? tu->x : tb->x, tz = tu ? tu->z : tb->z;
  // Buildings always count as land targets. A unit counts only if its def's domain is land.
  const bool land_target = !tu || def_of(*tu).domain == types::Domain::land;

  Ids attackers = sel;
  ::data::util::OrderedSet<std::uint32_t> listed(sel.begin(), sel.end());
  // Selected carriers with a nonzero hangar pull in every living air unit whose home_id is that
  // carrier, each added once. Example: selecting carrier 5, whose aircraft are 11 and 12, gives
  // attackers [5, 11, 12].
  for (const auto carrier : sel) {
    const auto& hangar = def_of(g.u(carrier)).hangar;
    if (!hangar || *hangar == 0) continue;
    for (const auto id : g.units) {
      const entities::Unit* a = g.ents.find_unit(id);
      if (a && a->alive && a->home_id == carrier && def_of(*a).domain == types::Domain::air &&
          listed.insert(id).second) {
        attackers.push_back(id);
      }
    }
  }

  const entities::SharedMemo memo = entities::new_crossing_memo();
  const bool queue = c.queue.value_or(false);
  // Units on a raft get a smart order instead. Other units get an attack order only if can_target
  // accepts the target, and the rest are left as they were.
  for (const auto id : attackers) {
    const entities::Unit& u = g.u(id);
    if (u.raft_of) {
      smart_order(g, id, c.target, queue, memo);
    } else if (behavior::can_target(def_of(u), *g.ents.get(c.target))) {
      order(g, id, ok::Attack{.target = c.target}, queue);
    }
  }

  // The reach check runs only for land targets and only for land attackers able to hit them. The
  // first one that cannot reach by land gives one notice, then the loop stops.
  if (!land_target) return;
  for (const auto id : attackers) {
    const auto& def = def_of(g.u(id));
    if (def.domain != types::Domain::land || !behavior::can_target(def, *g.ents.get(c.target))) continue;
    if (!g.reachable_by_land(id, tb != nullptr, c.target, tx, tz)) {
      unreachable_notice(g, player);
      break;
    }
  }
}

void Rules::operator()(const cmd::Leaflets& c) const {
  // The target must be a building that meddling::leaflet_target accepts. Only air units in the
  // selection are sent.
  if (!g.ents.find_building(c.target) || !meddling::leaflet_target(g, player, c.target)) return;
  with_domain(types::Domain::air, [&](std::uint32_t id) {
    order(g, id, ok::Attack{.target = c.target, .leaflets = true}, false);
  });
}

void Rules::operator()(const cmd::Ability& c) const {
  // Any entity found by ents.get is accepted here. covert::can_use then decides unit by unit.
  if (!g.ents.get(c.target)) return;
  for (const auto id : sel) {
    if (covert::can_use(g, id, c.ability, c.target)) {
      order(g, id, ok::Ability{.ability = c.ability, .target = c.target}, false);
    }
  }
}

void Rules::operator()(const cmd::Smuggle& c) const {
  if (!covert::smuggle_target(g, player, c.target)) return;
  for (const auto id : sel) {
    // Only units whose def marks them as smugglers are ordered; the others are ignored.
    if (def_of(g.u(id)).smuggler.value_or(false)) order(g, id, ok::Smuggle{.target = c.target}, false);
  }
}

void Rules::operator()(const cmd::Air& c) const {
  with_domain(types::Domain::air, [&](std::uint32_t id) {
    // ground sets the mode before recalling the aircraft. defend only changes the mode and issues
    // no recall.
    switch (c.action) {
      case commands::AirAction::recall:
        air::recall_aircraft(g, id);
        break;
      case commands::AirAction::ground:
        g.um(id).air_mode = entities::AirMode::ground;
        air::recall_aircraft(g, id);
        break;
      case commands::AirAction::defend:
        g.um(id).air_mode = entities::AirMode::defend;
        break;
    }
  });
}

void Rules::operator()(const cmd::RenameCountry& c) const {
  // A name that sanitizing rejects leaves the country as it was. An identical name and article
  // skip the assignment.
  const auto clean = ::data::data::countries::sanitize_country_name(c.name);
  if (!clean) return;
  player::CountryName& name = me().country;
  if (clean->country == name.country && clean->the == name.the) return;
  name = player::CountryName{.country = clean->country, .the = clean->the};
}

void Rules::operator()(const cmd::Release&) const {
  for (const auto id : sel) {
    // A positive captured_at marks a captive; other selected units are skipped.
    if (g.u(id).captured_at > 0) people::release_captive(g, id);
  }
}

void Rules::operator()(const cmd::Imprison& c) const {
  // Needs a finished prison. Only captives not already inside something (inside == 0) are moved.
  if (!prison_of(c.building, true)) return;
  bool failed = false;
  for (const auto id : sel) {
    const entities::Unit& u = g.u(id);
    if (!(u.captured_at > 0) || u.inside != 0) continue;
    if (g.tactics_on()) {
      // In tactics mode any failed escort sets a flag. One notice is then given after the loop,
      // rather than one per captive.
      if (!people::escort_to_prison(g, id, c.building)) failed = true;
    } else {
      order(g, id, ok::Enter{.target = c.building}, false);
    }
  }
  if (failed) {
    g.notice(player, "no-escort",
             "No soldier or prisoner transport is near to take these captives to prison.", 10,
             commands::NoticeLevel::warn);
  }
}

void Rules::operator()(const cmd::Capture& c) const {
  const auto* t = g.ents.find_unit(c.target);
  if (!t || !t->alive || !people::can_capture(g, player, c.target)) return;
  for (const auto id : sel) {
    const auto& def = def_of(g.u(id));
    // Only armed, non-civilian land units are sent to capture.
    if (def.cls != types::UnitClass::civilian && def.attack > 0 && def.domain == types::Domain::land) {
      order(g, id, ok::Capture{.target = c.target}, false);
    }
  }
}

void Rules::operator()(const cmd::Prison& c) const {
  if (!prison_of(c.building, false)) return;
  // Any action other than execute releases the prisoners.
  if (c.action == commands::PrisonAction::execute) {
    people::execute_prisoners(g, c.building);
  } else {
    people::release_prisoners(g, c.building);
  }
}

void Rules::operator()(const cmd::Policy& c) const {
  // Each field is optional and applied on its own. State religion and civilian policy change only
  // in tactics mode. A state religion change bumps players_version.
  bool harsh = false;
  if (c.state_religion && g.tactics_on()) {
    me().state_religion = *c.state_religion;
    g.players_version += 1;
  }
  if (c.civilians && g.tactics_on()) {
    const player::CivilianPolicy was = me().civilians;
    me().civilians = *c.civilians;
    // Switching civilians from seize to shoot issues shoot orders at once.
    if (was == player::CivilianPolicy::seize && *c.civilians == player::CivilianPolicy::shoot) {
      people::shoot_orders(g, player);
    }
  }
  if (c.rations) {
    const auto now = static_cast<player::RationsPolicy>(*c.rations);
    // harsh_policy runs once if rations drop from full to half or labour goes from free to forced,
    // even when both happen.
    harsh = harsh || (me().rations == player::RationsPolicy::full && now == player::RationsPolicy::half);
    me().rations = now;
  }
  if (c.labour) {
    const auto now = static_cast<player::LabourPolicy>(*c.labour);
    harsh = harsh || (me().labour == player::LabourPolicy::free && now == player::LabourPolicy::forced);
    me().labour = now;
  }
  if (harsh) people::harsh_policy(g, player);
}

void Rules::operator()(const cmd::Proclaim&) const {
  // Takes the player's first movement that is not done.
  const auto it = std::find_if(g.movements.begin(), g.movements.end(), [&](const rebellion::Movement& m) {
    return m.slot == player && m.stage != rebellion::MovementStage::done;
  });
  if (it == g.movements.end() || !g.tactics_on()) return;
  // The movement is kept as an index plus a copy. rebels::proclaim works on the copy, which is
  // then written back by index, so nothing relies on the iterator after proclaim has run on `g`.
  const auto index = static_cast<std::size_t>(it - g.movements.begin());
  rebellion::Movement copy = *it;
  const auto* hq = g.ents.find_building(copy.hq);
  if (copy.stage != rebellion::MovementStage::camp || copy.proclaimed || !hq || !hq->alive || !hq->built) {
    // Any failed check other than an earlier proclamation, such as the wrong stage or a missing,
    // dead or unbuilt headquarters, gives the "raise your headquarters" text.
    g.notice(
        player, "proclaim",
        copy.proclaimed ? "Your rising has made itself known already." : "Raise your headquarters first.", 10,
        commands::NoticeLevel::warn);
    return;
  }
  rebels::proclaim(g, copy);
  ::data::util::at(g.movements, index) = std::move(copy);
}

void Rules::operator()(const cmd::View& c) const {
  if (!g.tactics_on()) return;
  // Non-finite corners are rejected. The stored view holds the four corners plus the current tick
  // as its fifth element.
  if (!std::isfinite(c.x0) || !std::isfinite(c.z0) || !std::isfinite(c.x1) || !std::isfinite(c.z1)) return;
  me().view = std::array<double, 5>{c.x0, c.z0, c.x1, c.z1, g.tick};
}

void Rules::operator()(const cmd::Help& c) const {
  if (!std::isfinite(c.x) || !std::isfinite(c.z)) return;
  // Calls must be at least 150 ticks apart. Example: with the last call at tick 1000, a call at
  // tick 1100 is ignored and one at tick 1150 is accepted. The timer is set only after the ally
  // check passes.
  if (g.tick - me().last_help_call < 150) return;
  if (!player::has_living_ally(g, player)) return;
  me().last_help_call = g.tick;
  // Clamps the point half a cell inside the map. Example: with w = 100, x = -3 becomes 0.5 and x =
  // 120 becomes 99.5.
  const double x = js::min(js::max(c.x, 0.5), static_cast<double>(g.map.w) - 0.5);
  const double z = js::min(js::max(c.z, 0.5), static_cast<double>(g.map.h) - 0.5);
  // Old calls are expired before the new one is added. An event is then emitted alongside the
  // stored call.
  g.expire_help_calls();
  g.help_calls.push_back(game::HelpCall{.from = player, .x = x, .z = z, .tick = g.tick});
  g.events.emplace_back(commands::ev::Help{.from = player, .x = x, .z = z});
}

}  // namespace

// Commands from a missing or dead player are dropped. The selection is filtered to the player's
// living units, and guards are relieved where the kind asks for it. Only then does the kind's rule
// run.
void exec_command(game::Game& game, std::int32_t player, const commands::Command& command) {
  const player::Player* me = game::find_player(game, player);
  if (me == nullptr || !me->alive) return;
  Ids sel;
  if (const Selection s = selection_of(command); s.ids) {
    sel = own_units(game.ents, player, *s.ids);
    if (s.relieve) groups::relieve_guards(game, sel);
  }
  std::visit(Rules{game, player, sel}, command);
}

namespace rules {

void warn(game::Game& g, std::int32_t player, std::string_view key, std::string_view text, double cooldown) {
  g.notice(player, key, text, cooldown, commands::NoticeLevel::warn);
}

// Minutes are floored and seconds are taken modulo 60. A one-character seconds text is zero-padded
// to two. Example: 125 gives minutes 2 and seconds "5", padded to "05", so the result is "2:05".
std::string clock_text(double seconds) {
  const double minutes = std::floor(seconds / 60);
  std::string secs = js::num_to_string(std::fmod(seconds, 60));
  if (secs.size() < 2) secs.insert(0, 2 - secs.size(), '0');
  return js::num_to_string(minutes) + ":" + secs;
}

}  // namespace rules

}  // namespace core::sim::exec
