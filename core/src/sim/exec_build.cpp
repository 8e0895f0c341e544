// The commands that found buildings, fill production queues and manage
// buildings: build, train, cancel, research, rally, delete, rename and
// autowork. Progress and completion of what they queue is production's.

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/exec_rules.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/pocket.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/ages.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/countries.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::exec {

namespace {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
namespace ok = entities::order_kind;
namespace qi = entities::queue_item;
using rules::warn;

// No command lets a production queue grow past this.
constexpr std::size_t QUEUE_LIMIT = 5;

// The living building of the player with this id, or null.
entities::Building* own_building(game::Game& g, std::int32_t player, std::uint32_t id) {
  // g.ents.find_building may give null; a dead or foreign building also gives null, so callers
  // treat all three cases alike and do nothing.
  auto* b = g.ents.find_building(id);
  return b && b->alive && b->owner == player ? b : nullptr;
}

// The city a building works for: itself when it is one, else its own
// owner's living city.
const entities::Building* city_of(const entities::Entities& ents, const entities::Building& b) {
  // A city answers for itself, with no check of whether it is alive or who owns it. Any other
  // building's city counts only while it lives and belongs to the building's own owner, so a
  // building whose city changed hands gets null.
  if (b.typ == "city") return &b;
  const auto* c = ents.find_building(b.city_id);
  return c && c->alive && c->owner == b.owner ? c : nullptr;
}

// Turns any of the three anti-aircraft types into the one the player's research allows.
// sam_missiles wins over flak_guns, and with neither the nest is used; every other type passes
// through unchanged. For example, "sam_site" asked by a player with only flak_guns becomes
// "flak_battery".
std::string_view anti_air(const player::Player& p, std::string_view type) {
  if (type != "aa_nest" && type != "sam_site" && type != "flak_battery") return type;
  if (p.techs.count("sam_missiles")) return "sam_site";
  if (p.techs.count("flak_guns")) return "flak_battery";
  return "aa_nest";
}

// The selected units that build the site: builders by their own type, or
// on an offshore site boats whose land type builds; refusing captives only
// under forced labour.
std::vector<std::uint32_t> builders_of(const game::Game& g, std::int32_t player,
                                       const std::vector<std::uint32_t>& sel, bool offshore) {
  // Keeps the selection order. A unit builds by its own definition, or, only on an offshore site,
  // when it crosses as a boat (raft_of) and its land type builds. A refuser is dropped unless the
  // player's labour policy is forced.
  std::vector<std::uint32_t> out;
  const bool forced = game::player_at(g, player).labour == player::LabourPolicy::forced;
  for (const std::uint32_t id : sel) {
    const entities::Unit& u = g.u(id);
    const bool builds = def_of(u).can_build.value_or(false) ||
                        (offshore && u.raft_of && raft::land_def_of(g, id).can_build.value_or(false));
    if (builds && (!u.refuser || forced)) out.push_back(id);
  }
  return out;
}

}  // namespace

// Ends fatally for an id that holds no building. The time is assimilate divided by 10 and rounded
// up, so 125 gives 13. A non-city building shows a time only while its living city has the same
// owner; a living city of another owner lends its name but leaves 0. With no living city, or an
// empty name, the text reads "This city".
std::string occupied_notice(const entities::Entities& ents, std::uint32_t building) {
  const entities::Building* b = ents.find_building(building);
  if (!b) data::util::fatal("no building " + std::to_string(building));
  double seconds = 0;
  std::string name;
  if (b->typ == "city") {
    seconds = std::ceil(b->assimilate / 10);
    name = b->name;
  } else if (const auto* c = ents.find_building(b->city_id); c && c->alive) {
    if (c->owner == b->owner) seconds = std::ceil(c->assimilate / 10);
    name = c->name;
  }
  if (name.empty()) name = "This city";
  return name + " is occupied and will not work for you until it is assimilated (" +
         rules::clock_text(seconds) + ").";
}

// The request goes through anti_air first, so the definition, placement check and cost are all
// those of the upgraded type. An unknown type, non-finite coordinates or a godot definition end
// the command silently.
void exec_build(game::Game& game, std::int32_t player, std::span<const std::uint32_t> ids,
                const std::string& request, double x, double z, bool queue) {
  player::Player& me = game::player_at(game, player);
  const std::string type(anti_air(me, request));
  const types::BuildingDef* def = core::defs::building_def_opt(type);
  if (!def || !std::isfinite(x) || !std::isfinite(z) || def->godot.value_or(false)) return;
  const auto sel = own_units(game.ents, player, ids);
  // This is a cheap early exit made before any placement check. It uses each unit's land
  // definition, so a boat whose land type builds passes here even though builders_of may drop it
  // later.
  const bool any_builder = std::any_of(sel.begin(), sel.end(), [&](std::uint32_t id) {
    return raft::land_def_of(game, id).can_build.value_or(false);
  });
  if (!any_builder) return;

  const auto camp = camp::camp_site(game, player);
  // farms_per_city is the player's modifier plus 5. camp is optional and also decides, further
  // down, whether the site gets camp slots.
  const placement::PlacementContext ctx{.camp = camp,
                                        .age = me.age,
                                        .city_limit = me.mods.city_limit,
                                        .farms_per_city = me.mods.farms_per_city + 5,
                                        .player = player};
  // check_placement snaps the spot to at.tx and at.tz and finds the city and node used below.
  // Without a reason, the warning uses a default text.
  const placement::PlacementResult at =
      placement::check_placement(placement::GameView(game), ctx, type, x, z);
  if (!at.ok) {
    warn(game, player, "place", at.reason.value_or("Cannot build here"), 5);
    return;
  }
  // Walkable buildings skip the check that the footprint would enclose units.
  if (!def->walkable.value_or(false) && pocket::would_trap_units(game, at.tx, at.tz, def->size)) {
    warn(game, player, "place", "Can't build there: it would wall units in.", 5);
    return;
  }
  // A site counts as offshore only for coast placement, and only where is_offshore holds at the
  // snapped spot; this changes who may build it.
  const bool offshore =
      def->placement == types::Placement::coast && placement::is_offshore(game.map, at.tx, at.tz, def->size);
  const auto builders = builders_of(game, player, sel, offshore);
  // The list can be empty even after any_builder, for instance a boat whose land type builds on a
  // site that is not offshore, or only refusers without forced labour. Nothing has been paid yet,
  // so leaving here costs nothing.
  if (builders.empty()) return;
  // The price uses the count of this type owned before the site exists, so the new site is not
  // counted in its own price. delete_command subtracts one to match.
  if (!me.pay(me.building_cost(*def, game.count_owned(player, type)))) {
    warn(game, player, "afford", "Not enough resources for " + def->name, 5);
    return;
  }

  const std::uint32_t site = game.create_building(player, type, false, at.tx, at.tz);
  entities::Building& b = game.bm(site);
  // A city is its own city, so only other buildings are linked to at.city. A nonzero node is
  // linked in both directions.
  if (type != "city") b.city_id = at.city;
  if (camp) b.slots = camp::camp_slots(type);
  if (at.node != 0) {
    b.node_id = at.node;
    game.nm(at.node).building_id = site;
  }
  // queue is passed on to set_order for every builder, in selection order.
  for (const std::uint32_t id : builders)
    behavior::set_order(game, id, entities::Order(ok::Build{.target = site}), queue);
}

namespace {

namespace units = ::data::data::units;

// Uses the cached definition pointer when there is one, and otherwise looks the definition up by
// typ.
const types::BuildingDef& bdef(const entities::Building& b) {
  return b.def ? *b.def : core::defs::building_def(b.typ);
}

// A producer of the player: a building, or a unit whose type trains.
struct Producer {
  // producer_of sets exactly one of building and unit. queue() then yields the building's queue or
  // the unit's prod list, so callers handle both kinds through a single path.
  std::uint32_t id = 0;
  entities::Building* building = nullptr;
  entities::Unit* unit = nullptr;
  std::vector<entities::QueueItem>& queue() const { return building ? building->queue : unit->prod; }
};

// own_producer decides eligibility. The id is then tried as a building first and as a unit
// otherwise.
std::optional<Producer> producer_of(game::Game& g, std::int32_t player, std::uint32_t id) {
  if (!own_producer(g.ents, player, id).first) return std::nullopt;
  if (auto* b = g.ents.find_building(id)) return Producer{id, b, nullptr};
  return Producer{id, nullptr, g.ents.find_unit(id)};
}

// The line a train request names: a line id, or a unit type standing for
// its line.
std::optional<std::string> requested_line(std::string_view request) {
  // A line id is kept as it is, and a unit type gives its definition's line. Anything else gives
  // nullopt, and exec_train ignores the request.
  if (units::UNIT_LINES().find(request) != units::UNIT_LINES().end()) return std::string(request);
  if (const auto it = units::UNIT_DEFS().find(request); it != units::UNIT_DEFS().end())
    return it->second.line;
  return std::nullopt;
}

// A building trains the lines its definition lists, and a fort also trains prisoner_transport
// while tactics are on. A unit with no trains list trains nothing.
bool trains_line(const game::Game& g, const Producer& p, const std::string& line) {
  if (p.building) {
    const auto& list = bdef(*p.building).trains;
    if (std::find(list.begin(), list.end(), line) != list.end()) return true;
    return g.tactics_on() && p.building->typ == "fort" && line == "prisoner_transport";
  }
  const auto& list = def_of(*p.unit).trains;
  return list && std::find(list->begin(), list->end(), line) != list->end();
}

// Falls back to the raw id when no tech definition exists.
std::string tech_name(std::string_view id) {
  const auto& techs = ::data::data::techs::TECH_DEFS();
  const auto it = techs.find(id);
  return it == techs.end() ? std::string(id) : it->second.name;
}

// The refusals of a line before anything is counted or paid; true when
// the command ends here (with its notice, if any).
bool line_refused(game::Game& g, std::int32_t player, const Producer& p, const std::string& line) {
  // The checks run in a fixed order: availability, starvation, rebel caravans, a single watchman,
  // then retirement. Each warns and ends the command. The availability text names the tech only
  // when the line requires one and the player's age already reaches that of its first variant, so
  // the age is not what blocks it.
  const player::Player& me = game::player_at(g, player);
  const types::UnitLine& spec = core::defs::unit_line(line);
  if (!me.line_available(line)) {
    const bool needs_tech =
        spec.requires_ && !spec.variants.empty() && me.age >= core::defs::unit_def(spec.variants.front()).age;
    warn(g, player, "age",
         needs_tech ? "That needs " + tech_name(*spec.requires_) + "." : "That unit requires a later age.",
         10);
    return true;
  }
  if (me.starving) {
    warn(g, player, "starving",
         "Your people are starving: no one is trained until they are fed. Gather food.", 15);
    return true;
  }
  if (line == "caravan" && p.building && p.building->typ == "rebel_hq") {
    if (const auto why = rebels::caravan_refused(g, player)) {
      warn(g, player, "caravan", *why, 10);
      return true;
    }
  }
  if (line == "watchman" && camp::has_watchman(g, player)) {
    warn(g, player, "watchman", "Your camp has its watchman already.", 10);
    return true;
  }
  // The age named is retire_age, or 0 when it is absent. Advice is added only when superseded_by
  // is set.
  if (me.line_retired(line)) {
    std::string advice;
    if (spec.superseded_by)
      advice = ": train " + core::defs::unit_line(*spec.superseded_by).name + " instead";
    warn(g, player, "age",
         spec.name + " is obsolete in the " +
             std::string(::data::data::ages::age_name(spec.retire_age.value_or(0))) + " Age" + advice + ".",
         10);
    return true;
  }
  return false;
}

// How many to train: the whole part of the count clamped to 1..5; an
// absent or NaN count trains one.
double train_count(std::optional<double> count, const std::string& line) {
  // A watchman is always trained one at a time, whatever the count. Otherwise 2.7 trains 2, 9
  // trains 5, and 0 or negative counts train 1.
  if (line == "watchman") return 1;
  const double n = count && !std::isnan(*count) ? std::floor(*count) : 1;
  return js::max(1, js::min(static_cast<double>(QUEUE_LIMIT), n));
}

// Whether an aircraft of the type may be queued at the producer.
bool air_room(game::Game& g, std::int32_t player, const Producer& p, const types::UnitDef& type) {
  // A carrier is a unit producer whose definition has a hangar above zero. It takes only
  // carrier-capable aircraft. Carriers and airports need positive hangar room; other producers
  // have no room check here.
  const bool carrier = p.unit && def_of(*p.unit).hangar.value_or(0) > 0;
  if (carrier && !type.carrier.value_or(false)) {
    warn(g, player, "carrier", type.name + "s are too large to operate from a carrier.", 20);
    return false;
  }
  const bool airport = p.building && p.building->typ == "airport";
  if ((carrier || airport) && !(air::hangar_room(g, p.id) > 0)) {
    warn(g, player, "hangar",
         std::string("Hangar full: ") + (carrier ? "a carrier" : "an airport") + " holds " +
             js::num_to_string(air::base_capacity(g.ents, p.id)) + " aircraft.",
         20);
    return false;
  }
  return true;
}

// Whether the building has a seat for one more scholar, counting those
// already queued.
bool seat_free(game::Game& g, std::int32_t player, const entities::Building& b) {
  // Counts seated workers plus the scholars already queued, so each scholar of a multi-unit order
  // sees the ones queued before it. Missing seats count as zero.
  const auto& seats = bdef(b).workers;
  double taken = static_cast<double>(b.workers.size());
  for (const auto& item : b.queue) {
    if (const auto* u = std::get_if<qi::Unit>(&item); u && u->line == "scholar") taken += 1;
  }
  if (seats.value_or(0) - taken > 0) return true;
  warn(g, player, "university-full",
       "University full: it seats " + (seats ? js::num_to_string(*seats) : std::string("undefined")) +
           " scholars. Build another University.",
       20);
  return false;
}

// Queues one unit of the line; false at the first thing that stops it.
bool queue_one(game::Game& g, std::int32_t player, const Producer& p, const std::string& line) {
  // Payment comes last, so any earlier refusal costs nothing; a full queue stops silently. The
  // item records the cost actually paid, so that cancel_command can refund exactly that amount.
  if (p.queue().size() >= QUEUE_LIMIT) return false;
  player::Player& me = game::player_at(g, player);
  const std::string_view type = me.variant_for(line);
  const types::UnitDef& def = core::defs::unit_def(type);
  if (def.domain == types::Domain::air && !air_room(g, player, p, def)) return false;
  if (line == "scholar" && p.building && !seat_free(g, player, *p.building)) return false;
  const types::Cost cost = me.unit_cost(type);
  if (!me.pay(cost)) {
    warn(g, player, "afford", "Not enough resources for " + def.name, 5);
    return false;
  }
  p.queue().push_back(
      qi::Unit{.line = line, .unit = state::codec::intern(type), .progress = 0, .paid = cost});
  return true;
}

}  // namespace

// An unfinished building stops silently. A building whose city is still assimilating stops with
// the occupied notice.
void exec_train(game::Game& game, std::int32_t player, std::uint32_t id, const std::string& request,
                std::optional<double> count) {
  const auto p = producer_of(game, player, id);
  if (!p) return;
  if (p->building) {
    if (!p->building->built) return;
    const entities::Building* city = city_of(game.ents, *p->building);
    if (city && city->assimilate > 0) {
      warn(game, player, "assim", occupied_notice(game.ents, id), 20);
      return;
    }
  }
  const auto line = requested_line(request);
  if (!line || !trains_line(game, *p, *line)) return;
  if (line_refused(game, player, *p, *line)) return;
  const double n = train_count(count, *line);
  const std::string_view type = game::player_at(game, player).variant_for(*line);
  // The missile check uses the player's variant of the line. Missiles are queued only at
  // buildings, with n calls to missiles::queue_missile and never through queue_one.
  if (core::defs::unit_def(type).missile.value_or(false)) {
    if (!p->building) return;
    for (double k = 0; k < n; ++k) missiles::queue_missile(game, player, id, *line, false);
    return;
  }
  // Stops at the first refusal, so a count of 5 with room for 3 queues 3.
  for (double k = 0; k < n; ++k) {
    if (!queue_one(game, player, *p, *line)) return;
  }
}

void cancel_command(game::Game& game, std::int32_t player, const commands::cmd::Cancel& c) {
  const auto p = producer_of(game, player, c.building);
  if (!p) return;
  auto& queue = p->queue();
  // The index is floored, so 1.9 removes item 1; a NaN index fails both comparisons. The item is
  // copied before erase, which invalidates the iterator.
  const double i = std::floor(c.index);
  if (!(i >= 0) || !(i < static_cast<double>(queue.size()))) return;
  const auto at = queue.begin() + static_cast<std::ptrdiff_t>(i);
  const entities::QueueItem item = *at;
  queue.erase(at);
  player::Player& me = game::player_at(game, player);
  // Unit and tech items are refunded their recorded cost in full. A tech is also dropped from
  // researching so it can be queued again. Any other kind of item is removed without a refund.
  if (const auto* u = std::get_if<qi::Unit>(&item)) {
    me.refund(u->paid, 1);
  } else if (const auto* t = std::get_if<qi::Tech>(&item)) {
    me.refund(t->paid, 1);
    me.researching.erase(std::string(t->tech.view()));
  }
}

// An unfinished building, or one whose definition does not list the tech, stops silently. Under
// tactics, a player with movement set is refused before anything else.
void research_command(game::Game& game, std::int32_t player, const commands::cmd::Research& c) {
  entities::Building* b = own_building(game, player, c.building);
  if (!b) return;
  player::Player& me = game::player_at(game, player);
  if (game.tactics_on() && me.movement) {
    warn(game, player, "research", "A rising does no research: it keeps the arts it was born with.", 10);
    return;
  }
  const auto& list = bdef(*b).researches;
  if (!b->built || std::find(list.begin(), list.end(), c.tech) == list.end()) return;
  if (game.occupied_ticks(*b) > 0) {
    warn(game, player, "assim", occupied_notice(game.ents, c.building), 20);
    return;
  }
  if (const auto why = game.can_research(me, c.tech)) {
    warn(game, player, "research", *why, 5);
    return;
  }
  // A full queue stops silently, after every refusal that has a notice.
  if (b->queue.size() >= QUEUE_LIMIT) return;
  const types::TechDef& tech = core::defs::tech_def(c.tech);
  const types::Cost cost = me.research_cost(tech);
  if (!me.pay(cost)) {
    warn(game, player, "afford", "Not enough resources for " + tech.name, 5);
    return;
  }
  // researching marks the tech as in progress until it is cancelled; this is the entry that
  // cancel_command erases.
  me.researching.insert(c.tech);
  b->queue.push_back(qi::Tech{.tech = state::codec::intern(c.tech), .progress = 0, .paid = cost});
  // Only nuclear_weapons sends an alert, at the building's spot, to every player. The researcher
  // reads a different text from the others.
  if (c.tech != "nuclear_weapons") return;
  const std::string country = ::data::data::countries::country_name(me.country, true);
  for (const player::Player& other : game.players) {
    game.events.emplace_back(commands::ev::Alert{
        .player = other.index,
        .text = other.index == player ? "You have begun researching Nuclear Weapons. Every nation knows."
                                      : country + " has begun researching Nuclear Weapons!",
        .x = b->x,
        .z = b->z,
        .level = commands::NoticeLevel::warn,
        .banner = commands::AlertBanner::nuclear});
  }
}

void rally_command(game::Game& game, std::int32_t player, const commands::cmd::Rally& c) {
  // Non-finite coordinates reject the whole command. Only the first 50 ids are looked at, and own
  // buildings without a rally point are skipped. A missing target is stored as 0.
  if (!std::isfinite(c.x) || !std::isfinite(c.z)) return;
  constexpr std::size_t LOOKED_AT = 50;
  const std::size_t n = std::min(c.buildings.size(), LOOKED_AT);
  for (std::size_t i = 0; i < n; ++i) {
    entities::Building* b = own_building(game, player, c.buildings[i]);
    if (!b || !::data::data::buildings::has_rally_point(bdef(*b))) continue;
    b->rally_x = c.x;
    b->rally_z = c.z;
    b->rally_set = true;
    b->rally_target = c.target.value_or(0);
  }
}

// Looks at the first 400 ids. A finished city is never deleted. An unfinished site is refunded at
// the price for a count one lower than now, which is the count its own price was based on, times 1
// - progress; progress 0.25 gives a factor of 0.75.
void delete_command(game::Game& game, std::int32_t player, const commands::cmd::Delete& c) {
  constexpr std::size_t LOOKED_AT = 400;
  const std::size_t n = std::min(c.ids.size(), LOOKED_AT);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t id = c.ids[i];
    if (const entities::Building* b = own_building(game, player, id)) {
      if (b->built && b->typ == "city") continue;
      if (!b->built) {
        const double owned = js::max(game.count_owned(player, b->typ) - 1, 0);
        game::player_at(game, player)
            .refund(game::player_at(game, player).building_cost(bdef(*b), owned), 1 - b->progress);
      }
      game.destroy_building(id, -1);
    } else if (const entities::Unit* u = game.ents.find_unit(id); u && u->alive && u->owner == player) {
      game.kill_unit(id, -1);
    }
  }
}

// The name is sanitized before every test. An empty result, or the city's current name, is ignored
// silently. The clash test leaves out this city itself. city_names_version is bumped only when a
// name actually changes.
void rename_command(game::Game& game, std::int32_t player, const commands::cmd::Rename& c) {
  const std::string name = ::data::data::cities::sanitize_city_name(c.name);
  entities::Building* b = own_building(game, player, c.building);
  if (!b || b->typ != "city" || name.empty() || name == b->name) return;
  if (game.city_name_in_use(player, name, c.building)) {
    warn(game, player, "rename", "You already have a city called " + name + ".", 5);
    return;
  }
  b->name = name;
  game.city_names_version += 1;
}

// Only cities take the setting; any other id is ignored.
void autowork_command(game::Game& game, std::int32_t player, const commands::cmd::Autowork& c) {
  entities::Building* b = own_building(game, player, c.building);
  if (b && b->typ == "city") b->auto_work = c.on;
}

}  // namespace core::sim::exec
