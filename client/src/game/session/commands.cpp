// The player's orders that place buildings and train: the placement mode
// with its live preview (the simulation's own placement rules, run over the
// mirror), the choice of builders, the senate question, and training with
// load balancing over the selected buildings. Refusals are warning notices
// and never reach the transport.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "client/src/js_text.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/covert.hpp"
#include "core/src/sim/depletion.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/text.hpp"

namespace client::game::session {

namespace {

namespace depletion = core::sim::depletion;

// Half the footprint of a building type: 0.5 for a type the table lacks.
double cmd_half_size(std::string_view type) {
  // size is the footprint in tiles. Halving it gives the offset from the snapped corner tile to
  // the centre; for example, size 3 puts the centre 1.5 tiles in.
  const types::BuildingDef* def = core::defs::building_def_opt(type);
  return def ? def->size * 0.5 : 0.5;
}

bool cmd_tactics(const GameSession& s) { return s.world.settings.tactics.value_or(false); }

bool cmd_can_build(const cw::CUnit& u) { return u.def && u.def->can_build.value_or(false); }

// The wood a camp's trees hold, by the match's depletion.
double cmd_wood(std::size_t trees, std::optional<depletion::Depletion> mode) {
  // Zero trees yield zero wood even when depletion is off, so an empty camp never shows infinite
  // wood.
  if (trees == 0) return 0;
  // An unset setting counts as off, and off means the trees never run out (infinity). Per tree the
  // yield is 400 under gradual, 200 under moderate and 100 under fast; for example, 12 trees under
  // moderate hold 2400.
  switch (mode.value_or(depletion::Depletion::off)) {
    case depletion::Depletion::gradual:
      return static_cast<double>(trees) * 400;
    case depletion::Depletion::moderate:
      return static_cast<double>(trees) * 200;
    case depletion::Depletion::fast:
      return static_cast<double>(trees) * 100;
    case depletion::Depletion::off:
      break;
  }
  return std::numeric_limits<double>::infinity();
}

}  // namespace

// ---------------------------------------------------------------- placement

void GameSession::start_placement(std::string building) {
  // Entering placement drops any old preview; update_placement builds a fresh one on the next
  // pointer move.
  mode = mode::Place{.building = std::move(building), .touch = false};
  placement.reset();
  ++version;
}

ForestReach GameSession::forest_at(double x, double z) const {
  const std::vector<depletion::Camp> camps = world.camp_list();
  // The planned camp is given an infinite id, distinct from any finite id in camps.
  const depletion::Camp planned{.id = std::numeric_limits<double>::infinity(), .x = x, .z = z};
  ForestReach reach;
  reach.trees = *depletion::camp_trees(world.map, camps, planned);
  // nearby collects the reachable forest tiles that are not already in trees.
  for (std::size_t tile : depletion::forest_reach(world.map.tiles, world.map.w, world.map.h, x, z)) {
    if (std::find(reach.trees.begin(), reach.trees.end(), tile) == reach.trees.end())
      reach.nearby.push_back(tile);
  }
  // Only the trees the camp would claim count toward wood, not the nearby tiles.
  reach.wood = cmd_wood(reach.trees.size(), world.settings.depletion);
  return reach;
}

void GameSession::update_placement(double x, double z) {
  // Only acts in placement mode; other modes leave placement untouched.
  const auto* place = std::get_if<mode::Place>(&mode);
  if (!place) return;
  // tx and tz are the corner tile the check snapped to, so centre and corner follow the snapped
  // tile rather than the raw pointer position.
  const auto check = world.check_placement(place->building, x, z);
  const double half = cmd_half_size(place->building);
  Placement next{.building = place->building,
                 .reason = check.reason ? std::optional<std::string>(*check.reason) : std::nullopt,
                 .forest = std::nullopt,
                 .centre = {check.tx + half, check.tz + half},
                 .corner = {check.tx, check.tz},
                 .allowed = check.ok};
  // Only woodcutters get a forest reach, and it is measured from the snapped centre.
  if (place->building == "woodcutter") next.forest = forest_at(next.centre.first, next.centre.second);
  // Forests are compared by their two counts only; the same counts with different tiles do not
  // mark the view dirty.
  const auto forest_counts = [](const std::optional<ForestReach>& f) {
    return f ? std::optional(std::pair{f->trees.size(), f->nearby.size()}) : std::nullopt;
  };
  // dirty is raised only when what the panel shows changes: the first preview, the allowed flag,
  // the reason or the forest counts. A move that only shifts centre and corner still replaces
  // placement but leaves dirty alone.
  if (!placement || placement->allowed != next.allowed || placement->reason != next.reason ||
      forest_counts(placement->forest) != forest_counts(next.forest)) {
    dirty = true;
  }
  placement = std::move(next);
}

void GameSession::confirm_placement(bool queue, double x, double z) {
  const auto* place = std::get_if<mode::Place>(&mode);
  if (!place) return;
  const std::string type = place->building;
  // Placement is checked again at the confirmed point, not taken from the last preview, since the
  // click position may differ from the last update_placement.
  const auto check = world.check_placement(type, x, z);
  if (!check.ok) {
    notice(check.reason.value_or("Cannot build here."), NoticeLevel::warn);
    return;
  }
  const double half = cmd_half_size(type);
  const Point centre{check.tx + half, check.tz + half};

  // Builders are the selected own units that can build. Only when none is selected are the two
  // nearest builders drafted, measured from the building's centre.
  std::vector<std::uint32_t> builders;
  for (const cw::CUnit* u : selected_own_units()) {
    if (cmd_can_build(*u)) builders.push_back(u->id);
  }
  if (builders.empty()) {
    std::vector<const cw::CUnit*> near;
    for (const cw::CUnit* u : world.my_units()) {
      if (cmd_can_build(*u)) near.push_back(u);
    }
    const auto distance = [&](const cw::CUnit* u) {
      return data::util::js::hypot(u->x - centre.first, u->z - centre.second);
    };
    // stable_sort keeps the order of world.my_units among equal distances, so ties draft the same
    // units each time.
    std::stable_sort(near.begin(), near.end(),
                     [&](const cw::CUnit* a, const cw::CUnit* b) { return distance(a) < distance(b); });
    for (std::size_t i = 0; i < near.size() && i < 2; ++i) builders.push_back(near[i]->id);
  }
  if (builders.empty()) {
    notice("You need citizens to construct buildings.", NoticeLevel::warn);
    return;
  }
  // The order targets the centre point, not the corner tile.
  commands::cmd::Build order{
      .ids = std::move(builders), .building = type, .x = centre.first, .z = centre.second, .queue = queue};

  // A senate in a city other than the current capital is held in senate_prompt and sent only by
  // answer_senate_prompt; placement ends here even with queue set. With no capital found, or a
  // senate in the capital's own city, the order goes out at once.
  if (type == "senate") {
    const cw::CBuilding* capital = nullptr;
    for (const cw::CBuilding& b : world.buildings) {
      if (b.type_id == "city" && b.owner == world.me && b.capital && !b.remembered) {
        capital = &b;
        break;
      }
    }
    // A city id of 0 means the spot lies in no city.
    const cw::CBuilding* city = check.city != 0 ? world.buildings.get(check.city) : nullptr;
    if (capital && city && city->id != capital->id) {
      senate_prompt = SenatePrompt{.command = std::move(order), .capital = capital->name, .city = city->name};
      mode = mode::Normal{};
      placement.reset();
      build_menu = false;
      ++version;
      return;
    }
  }
  send(std::move(order));
  marker(CommandMarker::WORK, centre.first, centre.second);
  // With queue held, placement mode and its preview stay on so more copies can be placed.
  if (!queue) {
    mode = mode::Normal{};
    placement.reset();
    build_menu = false;
  }
  ++version;
}

void GameSession::cancel_placement() {
  // Does nothing outside placement mode, so version changes only when the mode does.
  if (!std::holds_alternative<mode::Place>(mode)) return;
  mode = mode::Normal{};
  placement.reset();
  ++version;
}

void GameSession::toggle_build_menu() {
  if (build_menu) {
    close_build_menu();
    return;
  }
  build_menu = true;
  ++version;
}

void GameSession::close_build_menu() {
  build_menu = false;
  // Leaving any non-normal mode, such as launch or ability targeting, also clears the preview.
  if (!std::holds_alternative<mode::Normal>(mode)) {
    mode = mode::Normal{};
    placement.reset();
    ++version;
  }
  ++version;
}

void GameSession::answer_senate_prompt(bool yes) {
  // The prompt is moved out and cleared before the answer is read, so declining, or answering
  // twice, leaves no prompt behind.
  std::optional<SenatePrompt> prompt = std::move(senate_prompt);
  senate_prompt.reset();
  if (!yes || !prompt) return;
  // x and z are copied first because the command is moved into send.
  const double x = prompt->command.x;
  const double z = prompt->command.z;
  send(std::move(prompt->command));
  marker(CommandMarker::WORK, x, z);
}

// ---------------------------------------------------------------- training

std::vector<std::string> GameSession::trains_of(std::string_view type) const {
  std::vector<std::string> out;
  // Unknown types train nothing. Under tactics a fort also offers prisoner_transport, whether or
  // not its def lists it.
  if (const types::BuildingDef* def = core::defs::building_def_opt(type)) out = def->trains;
  if (cmd_tactics(*this) && type == "fort") out.emplace_back("prisoner_transport");
  return out;
}

void GameSession::train_selected(std::string_view unit) {
  const cw::CBuilding* at = selected_building();
  if (!at) return;
  std::vector<const cw::CBuilding*> candidates;
  for (const cw::CBuilding* b : selected_buildings()) {
    // Candidates are built, selected buildings with fewer than five queued items that either list
    // the unit or are a fort offering prisoner_transport under tactics. Scholars also need a free
    // university seat.
    if (!b->built || b->queue.size() >= 5) continue;
    const bool listed =
        b->def && std::find(b->def->trains.begin(), b->def->trains.end(), unit) != b->def->trains.end();
    const bool transport = cmd_tactics(*this) && b->type_id == "fort" && unit == "prisoner_transport";
    if (!listed && !transport) continue;
    if (unit == "scholar" && !(cw::ClientWorld::university_seats_free(*b) > 0)) continue;
    candidates.push_back(b);
  }
  // With no candidate the order still goes to the primary selected building, and the local queue
  // is left untouched.
  if (candidates.empty()) {
    train(at->id, std::string(unit), 1);
    return;
  }
  // The shortest queue wins, and ties go by a rotating key. r is train_turn mod n, and candidate i
  // gets key (i + n - r) % n. Example: n = 3 and r = 1 give keys 2, 0, 1, so with equal queues
  // candidate 1 is chosen; the next call, with r = 2 and queues still equal, picks candidate 2.
  const std::uint64_t n = candidates.size();
  const std::uint64_t r = train_turn++ % n;
  std::vector<std::pair<const cw::CBuilding*, std::uint64_t>> keyed;
  for (std::uint64_t i = 0; i < n; ++i) keyed.emplace_back(candidates[i], (i + n - r) % n);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first->queue.size() != b.first->queue.size()) return a.first->queue.size() < b.first->queue.size();
    return a.second < b.second;
  });
  const std::uint32_t chosen = keyed.front().first->id;
  train(chosen, std::string(unit), 1);

  // The queue entry shows the player's variant when the unit belongs to UNIT_LINES, and the raw id
  // otherwise.
  std::string shown(unit);
  if (world.me_player && data::data::units::UNIT_LINES().contains(unit)) {
    shown = std::string(world.me_player->variant_for(unit));
  }
  // The item is added locally at once, so a following call counts it in queue sizes and in the
  // five-item limit.
  if (cw::CBuilding* b = world.buildings.get_mut(chosen)) {
    b->queue.push_back(cw::CQueueItem{.kind = std::move(shown), .progress = 0, .research = false});
  }
}

void GameSession::train(std::uint32_t building, std::string unit, double count) {
  send(commands::cmd::Train{.building = building, .unit = std::move(unit), .count = count});
}

void GameSession::cancel_queue(std::uint32_t building, double index) {
  send(commands::cmd::Cancel{.building = building, .index = index});
}

void GameSession::research(std::uint32_t building, std::string tech) {
  send(commands::cmd::Research{.building = building, .tech = std::move(tech)});
}

std::string GameSession::unit_name(const cw::CUnit& unit) const {
  const auto name_of = [](std::string_view type) {
    const types::UnitDef* def = core::defs::unit_def_opt(type);
    return def ? def->name : std::string(type);
  };
  // A unit with no rider is named by its own type; an unknown type falls back to the id text.
  if (!unit.rider_type) return name_of(unit.type_id);
  const cw::PlayerView* owner = player(unit.owner);
  // The transport's name follows the owner's age: 7 and up is a landing craft, 6 a steam
  // transport, 3 to 5 a barge and below 3 a galley. An unknown owner counts as age 1. Example: age
  // 4 gives "Transport barge carrying " followed by the rider's name.
  const double age = owner ? owner->age : 1;
  const std::string_view transport = age >= 7   ? "Landing craft"
                                     : age >= 6 ? "Steam transport"
                                     : age >= 3 ? "Transport barge"
                                                : "Transport galley";
  return std::string(transport) + " carrying " + name_of(*unit.rider_type);
}

}  // namespace client::game::session

// ---------------------------------------------------------------- the context command

namespace client::game::session {

namespace {

// The definition a unit acts as: its rider's when it carries one.
const types::UnitDef* cmd_def(const cw::CUnit& u) {
  if (!u.def) return nullptr;
  // A unit with no rider passes an empty rider type.
  return &data::data::units::land_def(*u.def, u.rider_type.value_or(std::string_view{}));
}

bool cmd_can_attack(const cw::CUnit& u) {
  const types::UnitDef* d = cmd_def(u);
  // A unit can attack when its acting def has positive attack or a nonzero hangar.
  return d && (d->attack > 0 || (d->hangar && *d->hangar != 0));
}

bool cmd_land_support(const cw::CUnit& u) {
  const types::UnitDef* d = cmd_def(u);
  return d && d->cls == types::UnitClass::support && d->domain == types::Domain::land;
}

bool cmd_transport(const cw::CUnit& u) {
  const types::UnitDef* d = cmd_def(u);
  return d && d->cargo.has_value();
}

bool cmd_smuggler(const cw::CUnit& u) {
  const types::UnitDef* d = cmd_def(u);
  return d && d->smuggler.value_or(false);
}

bool cmd_is_city(const cw::CBuilding& b) { return b.type_id == "city"; }

// "the city" or the city's name; "the Barracks" for another building.
std::string cmd_label(const cw::CBuilding& b) {
  // An unnamed city reads "the city"; other buildings use their def's name, or the type id when
  // the def is missing.
  if (cmd_is_city(b)) return b.name.empty() ? "the city" : b.name;
  return "the " + (b.def ? b.def->name : std::string(b.type_id));
}

// The covert table's name; the id's own text where the table has no entry,
// and the number itself for a byte that names no ability at all.
std::string cmd_ability_name(std::uint8_t ability) {
  // Bytes of 5 and up are printed as numbers before any cast to AbilityId.
  if (ability >= 5) return std::to_string(ability);
  const auto id = static_cast<types::AbilityId>(ability);
  const auto& table = core::sim::covert::ABILITIES();
  if (const auto it = table.find(id); it != table.end()) return it->second.name;
  return std::string(data::util::record::name_of(id));
}

std::vector<std::uint32_t> cmd_ids(const std::vector<const cw::CUnit*>& units) {
  std::vector<std::uint32_t> out;
  for (const cw::CUnit* u : units) out.push_back(u->id);
  return out;
}

}  // namespace

// Every refusal pairs a warning notice with the error sound.
void GameSession::refuse(std::string text) {
  notice(std::move(text), NoticeLevel::warn);
  play("error");
}

std::vector<const cw::CBuilding*> GameSession::selected_silos() const {
  std::vector<const cw::CBuilding*> out;
  for (std::uint32_t id : selection) {
    const cw::CBuilding* b = world.buildings.get(id);
    // Only built silos the player owns count, so an unfinished silo in the selection takes no part
    // in launches.
    if (b && b->owner == world.me && b->type_id == "missile_silo" && b->built) out.push_back(b);
  }
  return out;
}

void GameSession::select_all_silos() {
  std::vector<std::uint32_t> silos;
  for (const cw::CBuilding& b : world.buildings) {
    if (b.owner == world.me && b.type_id == "missile_silo" && b.built) silos.push_back(b.id);
  }
  // With no built silo the current selection is left as it is.
  if (silos.empty()) {
    notice("You have no missile silos.", NoticeLevel::info);
    return;
  }
  select(std::move(silos), false, true);
}

void GameSession::aim_launch(bool nuclear) {
  // Launch mode is entered only when at least one usable silo is selected.
  if (selected_silos().empty()) return;
  mode = mode::Launch{.nuclear = nuclear};
  ++version;
  notice(nuclear ? "\u2622 Choose the target for a nuclear missile." : "Choose the target for a missile.",
         NoticeLevel::info);
}

void GameSession::launch_at(std::int32_t kind, std::uint32_t id, bool nuclear, double x, double z) {
  std::vector<std::uint32_t> silos;
  for (const cw::CBuilding* b : selected_silos()) silos.push_back(b->id);
  Point at{x, z};
  // A picked unit or building replaces the clicked point with its own position; units are checked
  // first.
  if (const cw::CUnit* u = pick_unit(kind, id)) {
    at = {u->x, u->z};
  } else if (const cw::CBuilding* b = pick_building(kind, id)) {
    at = {b->x, b->z};
  }
  send(commands::cmd::Launch{.buildings = std::move(silos),
                             .x = at.first,
                             .z = at.second,
                             .nuclear = nuclear ? std::optional(true) : std::nullopt});
  marker(CommandMarker::ATTACK, at.first, at.second);
  // Launch mode ends after one shot.
  mode = mode::Normal{};
  ++version;
}

void GameSession::warn_if_trespassing(const std::vector<std::uint32_t>& ids, double x, double z) {
  // The destination is floored to its tile, and points off the map give no warning.
  const double col = std::floor(x);
  const double row = std::floor(z);
  const auto w = static_cast<double>(world.map.w);
  const auto h = static_cast<double>(world.map.h);
  if (!(col >= 0 && col < w && row >= 0 && row < h)) return;
  const std::size_t tile = static_cast<std::size_t>(row) * world.map.w + static_cast<std::size_t>(col);
  // A territory array shorter than the map also gives no warning.
  if (tile >= world.territory.size()) return;
  // Territory stores the owner plus one, so 0 is unclaimed land and becomes -1 here.
  const std::int32_t owner = static_cast<std::int32_t>(world.territory[tile]) - 1;
  if (owner < 0 || owner == world.me) return;
  // When relations are known, a warning needs peace with the owner. Without relations, the warning
  // is skipped only for teammates.
  if (world.relations ? !world.is_peace(world.me, owner) : world.same_team(world.me, owner)) return;
  for (std::uint32_t id : ids) {
    const cw::CUnit* u = world.units.get(id);
    const types::UnitDef* d = u ? cmd_def(*u) : nullptr;
    if (!u) continue;
    // Scouts, caravans and supply units are exempt. The first other unit, including one with no
    // def, triggers a single notice and the loop ends.
    if (d && (d->line == "scout" || d->line == "caravan" || d->line == "supply")) continue;
    notice("That is " + world.country_name(owner, false) +
               "'s land and you are at peace: troops there suffer severe attrition.",
           NoticeLevel::warn);
    return;
  }
}

bool GameSession::can_interact(const cw::CBuilding& b) const {
  const auto own = selected_own_units();
  // An empty own selection or a remembered building never allows interaction.
  if (own.empty() || b.remembered) return false;
  const bool mine = b.owner == world.me;
  // Allied buildings accept only builders, and only when unbuilt or damaged; the other jobs below
  // need the player's own building.
  if (!mine && !world.is_ally(world.me, b.owner)) return false;
  // Damage under half a hit point is ignored; for example, 99.6 of 100 needs no work.
  const bool needs_work = !b.built || b.hp < b.max_hp - 0.5;
  for (const cw::CUnit* u : own) {
    const types::UnitDef* d = cmd_def(*u);
    if (!d) continue;
    const bool builder = d->can_build.value_or(false);
    if (!mine) {
      if (builder && needs_work) return true;
      continue;
    }
    if (builder && needs_work) return true;
    // Citizens go to gathering buildings other than the university, scholars only to the
    // university, and caravans to a city or market.
    if (d->line == "citizen" && b.def && b.def->gathers && b.type_id != "university") return true;
    if (d->line == "scholar" && b.type_id == "university") return true;
    if (d->line == "caravan" && (b.type_id == "city" || b.type_id == "market")) return true;
  }
  return false;
}

void GameSession::command_at(std::int32_t kind, std::uint32_t id, bool queue, std::optional<double> face,
                             double x, double z) {
  // k and picked, as live_pick returns them, are what every branch below uses; a k of -1 means
  // nothing was picked, as the rally target test shows.
  const auto [k, picked] = live_pick(kind, id);
  // The order of these checks decides what a click does. Placement, guard, leaflets and ability
  // modes come first, then smuggling and launching. After those come a selected own building's
  // rally point and, last, unit orders.
  if (std::holds_alternative<mode::Place>(mode)) {
    confirm_placement(queue, x, z);
    return;
  }
  if (std::holds_alternative<mode::Guard>(mode)) {
    command_guard(pick_building(k, picked));
    return;
  }
  if (std::holds_alternative<mode::Leaflets>(mode)) {
    command_leaflets(pick_building(k, picked));
    return;
  }
  if (const auto* ability = std::get_if<mode::Ability>(&mode)) {
    command_ability(ability->ability, k, picked);
    return;
  }
  const cw::CBuilding* building = pick_building(k, picked);
  const auto own = selected_own_units();
  const bool foreign_city = building && cmd_is_city(*building) && building->owner != world.me &&
                            !world.is_ally(world.me, building->owner);
  // Smuggling outside its mode needs a non-empty selection made only of smugglers and a foreign,
  // non-allied city under the cursor.
  const bool smugglers_only = !own.empty() && std::all_of(own.begin(), own.end(), [](const cw::CUnit* u) {
    return cmd_smuggler(*u);
  });
  if (std::holds_alternative<mode::Smuggle>(mode) || (foreign_city && smugglers_only)) {
    command_smuggle(building);
    return;
  }
  if (const auto* launch = std::get_if<mode::Launch>(&mode)) {
    launch_at(k, picked, launch->nuclear, x, z);
    return;
  }
  // A selection of silos with no own units fires a conventional missile on a plain click.
  if (!selected_silos().empty() && own.empty()) {
    launch_at(k, picked, false, x, z);
    return;
  }
  if (const cw::CBuilding* b = selected_building(); b && b->owner == world.me) {
    // A building whose def has no rally point ends the click with nothing sent.
    if (!b->def || !data::data::buildings::has_rally_point(*b->def)) return;
    std::vector<std::uint32_t> ids;
    for (const cw::CBuilding* s : selected_buildings()) ids.push_back(s->id);
    send(commands::cmd::Rally{.buildings = std::move(ids),
                              .x = x,
                              .z = z,
                              .target = k != -1 ? std::optional(picked) : std::nullopt});
    marker(CommandMarker::RALLY, x, z);
    mode = mode::Normal{};
    notice("Rally point set.", NoticeLevel::info);
    return;
  }
  if (own.empty()) return;
  const bool attack_move = std::holds_alternative<mode::AttackMove>(mode);
  // Under tactics, transport loading and unloading is tried first; when it takes the click,
  // nothing else is sent.
  if (world.settings.tactics.value_or(false) && command_transports(k, picked, own, queue)) return;
  // Attack-move was read before the mode reset, so the flag still reaches command_units.
  mode = mode::Normal{};
  command_units(k, picked, own, queue, attack_move, face, x, z);
  ++version;
}

void GameSession::command_guard(const cw::CBuilding* b) {
  if (!b || b->remembered || !world.is_ally(world.me, b->owner)) {
    refuse("Choose a building or city of yours or of an ally to guard.");
    return;
  }
  auto grouped = selected_own_units();
  // Only units in a control group (group above 0) guard. With none grouped, nothing is sent and
  // guard mode stays on.
  std::erase_if(grouped, [](const cw::CUnit* u) { return u->group <= 0; });
  if (grouped.empty()) return;
  mode = mode::Normal{};
  send(commands::cmd::Guard{.ids = cmd_ids(grouped), .target = b->id});
  marker(CommandMarker::WORK, b->x, b->z);
  std::vector<std::int32_t> groups;
  // Group numbers are deduplicated in first-seen order and joined with commas, followed by "is"
  // for one group and "are" for more.
  for (const cw::CUnit* u : grouped) {
    if (std::find(groups.begin(), groups.end(), u->group) == groups.end()) groups.push_back(u->group);
  }
  std::string names;
  for (std::int32_t g : groups) {
    if (!names.empty()) names += ", ";
    names += group_name(static_cast<std::uint32_t>(g));
  }
  notice(names + (groups.size() == 1 ? " is" : " are") + " guarding " + cmd_label(*b) + ".",
         NoticeLevel::info);
}

void GameSession::command_leaflets(const cw::CBuilding* b) {
  // Only a city that is not remembered and belongs to an enemy can be targeted. The aircraft are
  // the selected own units whose acting def is in the air domain.
  if (!b || b->remembered || !cmd_is_city(*b) || !world.is_enemy(world.me, b->owner)) {
    refuse("Choose a city of a nation you are at war with.");
    return;
  }
  auto aircraft = selected_own_units();
  std::erase_if(aircraft, [](const cw::CUnit* u) {
    const types::UnitDef* d = cmd_def(*u);
    return !d || d->domain != types::Domain::air;
  });
  // Without aircraft, nothing is sent and leaflets mode stays on.
  if (aircraft.empty()) return;
  mode = mode::Normal{};
  send(commands::cmd::Leaflets{.ids = cmd_ids(aircraft), .target = b->id});
  marker(CommandMarker::ATTACK, b->x, b->z);
  notice("Leaflets for " + cmd_label(*b) + ": the aircraft are on their way.", NoticeLevel::info);
}

void GameSession::command_ability(std::uint8_t ability, std::int32_t kind, std::uint32_t id) {
  const auto a = static_cast<types::AbilityId>(ability);
  std::optional<std::pair<std::uint32_t, Point>> target;
  if (const cw::CUnit* u = pick_unit(kind, id)) {
    target = {u->id, {u->x, u->z}};
  } else if (const cw::CBuilding* b = pick_building(kind, id)) {
    // Remembered buildings are valid targets only for sabotage and informer.
    if (!b->remembered || a == types::AbilityId::sabotage || a == types::AbilityId::informer) {
      target = {b->id, {b->x, b->z}};
    }
  }
  std::vector<const cw::CUnit*> users;
  for (const cw::CUnit* u : selected_own_units()) {
    const types::UnitDef* d = cmd_def(*u);
    if (d && d->abilities &&
        std::find(d->abilities->begin(), d->abilities->end(), a) != d->abilities->end()) {
      users.push_back(u);
    }
  }
  // Refused when nothing targetable was clicked, when no selected unit has the ability, or when
  // the byte is 5 or more; the ability mode stays on.
  if (!target || users.empty() || ability >= 5) {
    refuse("Choose what to use " + cmd_ability_name(ability) + " on.");
    return;
  }
  mode = mode::Normal{};
  std::vector<std::uint32_t> ids;
  // Counterintel uses every capable unit. Other abilities send only the unit with the highest
  // craft, with a missing craft counting as 0 and ties going to the earliest selected.
  if (a == types::AbilityId::counterintel) {
    ids = cmd_ids(users);
  } else {
    const cw::CUnit* best = users.front();
    for (const cw::CUnit* u : users) {
      if (u->craft.value_or(0) > best->craft.value_or(0)) best = u;
    }
    ids = {best->id};
  }
  send(commands::cmd::Ability{.ids = std::move(ids), .ability = a, .target = target->first});
  marker(CommandMarker::ATTACK, target->second.first, target->second.second);
}

void GameSession::command_smuggle(const cw::CBuilding* b) {
  // Any city except the player's own and allies' can be targeted. When no smuggler is selected,
  // smuggle mode stays on.
  if (!b || !cmd_is_city(*b) || b->owner == world.me || world.is_ally(world.me, b->owner)) {
    refuse("Choose a city of another nation (not an ally).");
    return;
  }
  auto smugglers = selected_own_units();
  std::erase_if(smugglers, [](const cw::CUnit* u) { return !cmd_smuggler(*u); });
  if (smugglers.empty()) return;
  mode = mode::Normal{};
  send(commands::cmd::Smuggle{.ids = cmd_ids(smugglers), .target = b->id});
  marker(CommandMarker::WORK, b->x, b->z);
  notice("Arms for the rebels of " + world.country_name(b->owner, false) +
             ": your smugglers are on their way to " + cmd_label(*b) + ".",
         NoticeLevel::info);
}

bool GameSession::command_transports(std::int32_t kind, std::uint32_t id,
                                     const std::vector<const cw::CUnit*>& own, bool queue) {
  // Shared ending: the whole selection, carriers and passengers alike, gets one Gather order on
  // the target.
  const auto gather_all = [&](std::uint32_t target, double x, double z) {
    mode = mode::Normal{};
    send(commands::cmd::Gather{.ids = cmd_ids(own), .target = target, .queue = queue});
    marker(CommandMarker::WORK, x, z);
    ++version;
    return true;
  };
  // On a clicked unit, carriers pick up a non-transport that is homeward or is the player's
  // captured unit, and non-carriers board one of the player's transports. Any other unit click
  // returns false and falls through to ordinary orders.
  if (const cw::CUnit* t = pick_unit(kind, id)) {
    const bool carriers =
        std::any_of(own.begin(), own.end(), [](const cw::CUnit* u) { return cmd_transport(*u); });
    const bool others =
        std::any_of(own.begin(), own.end(), [](const cw::CUnit* u) { return !cmd_transport(*u); });
    const bool mine = t->owner == world.me;
    if ((carriers && !cmd_transport(*t) && ((mine && t->captured) || t->homeward)) ||
        (others && mine && cmd_transport(*t))) {
      return gather_all(t->id, t->x, t->z);
    }
    return false;
  }
  if (const cw::CBuilding* b = pick_building(kind, id)) {
    // On a clicked building, a transport holding passengers unloads into a city of another nation
    // that is not an enemy.
    const bool loaded = std::any_of(
        own.begin(), own.end(), [](const cw::CUnit* u) { return cmd_transport(*u) && u->passengers > 0; });
    if (loaded && cmd_is_city(*b) && b->owner != world.me && !world.is_enemy(world.me, b->owner)) {
      return gather_all(b->id, b->x, b->z);
    }
  }
  return false;
}

void GameSession::command_units(std::int32_t kind, std::uint32_t id, const std::vector<const cw::CUnit*>& own,
                                bool queue, bool attack_move, std::optional<double> face, double x,
                                double z) {
  // A resource node under the cursor sends the whole selection to gather from it, before any
  // diplomacy check.
  if (const cw::CNode* node = pick_node(kind, id)) {
    send(commands::cmd::Gather{.ids = cmd_ids(own), .target = node->id, .queue = queue});
    marker(CommandMarker::WORK, node->x, node->z);
    return;
  }
  std::vector<std::uint32_t> gathered;
  const cw::CUnit* unit = pick_unit(kind, id);
  const cw::CBuilding* building = pick_building(kind, id);
  const std::int32_t owner = unit ? unit->owner : building ? building->owner : -1;
  // Targeting anyone at peace is refused only when at least one selected unit can attack. A
  // selection of non-combatants passes through and follows or moves instead.
  if ((unit || building) && owner >= 0 && world.is_peace(world.me, owner) &&
      std::any_of(own.begin(), own.end(), [](const cw::CUnit* u) { return cmd_can_attack(*u); })) {
    refuse("You are at peace with " + world.country_name(owner, false) +
           ". Declare war in Diplomacy to attack them.");
    return;
  }
  if (unit) {
    if (world.is_enemy(world.me, owner)) {
      send(commands::cmd::Attack{.ids = cmd_ids(own), .target = unit->id, .queue = queue});
      marker(CommandMarker::ATTACK, unit->x, unit->z);
      return;
    }
    // Land support units follow an allied land unit that is not itself selected. The rest of the
    // selection moves to the clicked point below.
    const bool selected = std::find(selection.begin(), selection.end(), unit->id) != selection.end();
    const types::UnitDef* d = cmd_def(*unit);
    if (world.is_ally(world.me, owner) && !selected && d && d->domain == types::Domain::land) {
      std::vector<const cw::CUnit*> support;
      for (const cw::CUnit* u : own) {
        if (cmd_land_support(*u)) support.push_back(u);
      }
      if (!support.empty()) {
        gathered = cmd_ids(support);
        send(commands::cmd::Gather{.ids = gathered, .target = unit->id, .queue = queue});
        marker(CommandMarker::MOVE, unit->x, unit->z);
      }
    }
  } else if (building) {
    // A remembered enemy building is not attacked; the click falls through to a move.
    if (!building->remembered && world.is_enemy(world.me, owner)) {
      send(commands::cmd::Attack{.ids = cmd_ids(own), .target = building->id, .queue = queue});
      marker(CommandMarker::ATTACK, building->x, building->z);
      return;
    }
    // An allied building takes the whole selection as one Gather order.
    if (world.is_ally(world.me, owner)) {
      send(commands::cmd::Gather{.ids = cmd_ids(own), .target = building->id, .queue = queue});
      marker(CommandMarker::WORK, building->x, building->z);
      return;
    }
  }
  // Movers leave out units already sent to follow. The move goes to the clicked point even when a
  // neutral unit or building was clicked.
  std::vector<std::uint32_t> movers;
  for (const cw::CUnit* u : own) {
    if (std::find(gathered.begin(), gathered.end(), u->id) == gathered.end()) movers.push_back(u->id);
  }
  if (movers.empty()) return;
  warn_if_trespassing(movers, x, z);
  send(commands::cmd::Move{
      .ids = std::move(movers), .x = x, .z = z, .queue = queue, .attack_move = attack_move, .face = face});
  marker(attack_move ? CommandMarker::ATTACK : CommandMarker::MOVE, x, z);
}

}  // namespace client::game::session

// ---------------------------------------------------------------- chat and the remaining orders

namespace client::game::session {

namespace {

bool cmd_whisper_word(std::string_view word) {
  // Matches when the word equals one of these, ignoring ASCII case in word: "MSG" counts,
  // "message" does not.
  static constexpr std::array<std::string_view, 4> WORDS{"w", "msg", "tell", "whisper"};
  return std::any_of(WORDS.begin(), WORDS.end(), [&](std::string_view w) {
    return w.size() == word.size() && std::equal(w.begin(), w.end(), word.begin(), [](char a, char b) {
             return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
  });
}

// The text after its leading JavaScript white space.
std::string_view cmd_skip_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t len = 0;
    // The loop advances by the byte length that decode_at reports in len, stopping at the first
    // character that is not JavaScript white space.
    if (!js_text::js_space(data::util::text::decode_at(text, at, len))) break;
    at += len;
  }
  return text.substr(at);
}

// The whisper command word after "/" and where it ends.
std::string_view cmd_first_word(std::string_view text) {
  // Starts after the slash, and the word ends at the first JavaScript space or at the end; for
  // example, "/w Ann hi" gives "w".
  std::size_t at = 1;
  while (at < text.size()) {
    std::size_t len = 0;
    if (js_text::js_space(data::util::text::decode_at(text, at, len))) break;
    at += len;
  }
  return text.substr(1, at - 1);
}

}  // namespace

std::vector<WhisperTarget> GameSession::whisper_targets() const {
  std::vector<WhisperTarget> out;
  for (std::size_t i = 0; i < world.players.size(); ++i) {
    const auto slot = static_cast<std::int32_t>(i);
    const protocol::PublicPlayerInfo& info = world.players[i].info;
    // Targets leave out the player, AI seats, players flagged as movements, and players not yet
    // met.
    if (slot == world.me || info.ai || info.movement.value_or(false) || !world.has_met(slot)) continue;
    out.push_back(WhisperTarget{
        .name = info.name, .color = info.color, .index = slot, .ally = world.is_ally(world.me, slot)});
  }
  return out;
}

void GameSession::chat(std::string_view raw, std::uint8_t channel, bool has_to, std::uint32_t to) {
  using protocol::ChatChannel;
  // The text is trimmed, then cut to at most 200 UTF-16 units as JavaScript counts them; an
  // all-space message sends nothing.
  const std::string text = js_text::utf16_slice(js_text::js_trim(raw), 0, 200);
  if (text.empty()) return;
  // A slash command is a whisper only for the four words; any other slash text is sent as ordinary
  // chat.
  if (text.front() == '/' && cmd_whisper_word(cmd_first_word(text))) {
    const std::string_view rest =
        cmd_skip_space(std::string_view(text).substr(1 + cmd_first_word(text).size()));
    // A bare whisper word with nothing after it falls through and is sent as plain text on the
    // channel.
    if (!rest.empty()) {
      const std::string lowered = data::util::text::to_lower(rest);
      std::vector<WhisperTarget> found;
      for (WhisperTarget& t : whisper_targets()) {
        // Names match case-insensitively and must be followed by a space. The longest matching
        // name wins, so "Ann Lee hi" goes to "Ann Lee" rather than "Ann".
        if (lowered.starts_with(data::util::text::to_lower(t.name) + " ")) found.push_back(std::move(t));
      }
      std::stable_sort(found.begin(), found.end(), [](const WhisperTarget& a, const WhisperTarget& b) {
        return js_text::utf16_len(a.name) > js_text::utf16_len(b.name);
      });
      if (found.empty()) {
        notice("Whisper to whom? /w <player> <message>", NoticeLevel::warn);
        return;
      }
      const WhisperTarget& target = found.front();
      // Skips the name and the one space after it, counted in UTF-16 units, then trims what
      // remains.
      const std::string message(
          js_text::js_trim(js_text::utf16_slice(rest, js_text::utf16_len(target.name) + 1)));
      if (message.empty()) {
        notice("Say what to " + target.name + "? /w " + target.name + " <message>", NoticeLevel::warn);
        return;
      }
      transport->chat(message, ChatChannel::whisper, target.index);
      return;
    }
  }
  // A channel the protocol does not know is the open one.
  const ChatChannel ch = channel <= 2 ? static_cast<ChatChannel>(channel) : ChatChannel::all;
  if (ch != ChatChannel::whisper) {
    transport->chat(text, ch, std::nullopt);
    return;
  }
  // A whisper on the channel path is sent only when has_to is set and to names a current whisper
  // target.
  const auto targets = whisper_targets();
  const bool here = has_to && std::any_of(targets.begin(), targets.end(), [&](const WhisperTarget& t) {
                      return t.index >= 0 && static_cast<std::uint32_t>(t.index) == to;
                    });
  if (!here) {
    notice("That player is not here to hear you.", NoticeLevel::warn);
    return;
  }
  transport->chat(text, ChatChannel::whisper, static_cast<std::int32_t>(to));
}

void GameSession::stop() {
  const auto own = selected_own_units();
  if (own.empty()) return;
  send(commands::cmd::Stop{.ids = cmd_ids(own)});
}

void GameSession::delete_selected() {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id : selection) {
    if (const cw::CUnit* u = world.units.get(id)) {
      if (u->owner == world.me) ids.push_back(id);
    } else if (const cw::CBuilding* b = world.buildings.get(id)) {
      // Cities can be deleted only before they are built. The selection is cleared afterwards even
      // when nothing was sent.
      if (b->owner == world.me && (!cmd_is_city(*b) || !b->built)) ids.push_back(id);
    }
  }
  if (!ids.empty()) send(commands::cmd::Delete{.ids = std::move(ids)});
  select({}, false, true);
}

void GameSession::set_reload(std::uint32_t building, std::optional<std::string> line) {
  send(commands::cmd::Reload{.building = building, .line = std::move(line)});
}

void GameSession::set_auto_work(const std::vector<std::uint32_t>& buildings, bool on) {
  // One Autowork command goes out per building.
  for (std::uint32_t id : buildings) send(commands::cmd::Autowork{.building = id, .on = on});
}

void GameSession::toggle_auto_explore() {
  std::vector<std::uint32_t> scouts;
  bool all_exploring = true;
  for (const cw::CUnit* u : selected_own_units()) {
    const types::UnitDef* d = cmd_def(*u);
    if (!d || d->line != "scout") continue;
    scouts.push_back(u->id);
    // The scouts are stopped only when every selected scout already has task 11; a mixed group is
    // all sent exploring.
    all_exploring = all_exploring && u->task == 11;
  }
  if (scouts.empty()) return;
  if (all_exploring) {
    send(commands::cmd::Stop{.ids = std::move(scouts)});
  } else {
    send(commands::cmd::Explore{.ids = std::move(scouts)});
  }
}

void GameSession::send_view(double x0, double z0, double x1, double z1) {
  // View is sent only under tactics and while the player holds a seat (me at 0 or above).
  if (!world.settings.tactics.value_or(false) || world.me < 0) return;
  send(commands::cmd::View{.x0 = x0, .z0 = z0, .x1 = x1, .z1 = z1});
}

void GameSession::preview_formation(bool active, double x, double z, double face) {
  const auto own = selected_own_units();
  // An inactive preview or an empty selection clears formation.
  if (!active || own.empty()) {
    formation.reset();
    return;
  }
  std::vector<core::sim::exec::FormationUnit> units;
  std::vector<double> radii;
  for (const cw::CUnit* u : own) {
    const types::UnitDef* d = u->def;
    units.push_back(core::sim::exec::FormationUnit{.facing = u->facing,
                                                   .pos = {u->x, u->z},
                                                   .radius = d ? d->radius : 0,
                                                   .line = d ? std::optional(d->line) : std::nullopt,
                                                   .cls = d ? d->cls : types::UnitClass::civilian});
    // radii runs parallel to units. A unit without a def counts as radius 0 and as civilian.
    radii.push_back(d ? d->radius : 0);
  }
  formation = FormationPreview{
      .slots = core::sim::exec::battle_layout(units, x, z, face, world.settings.tactics.value_or(false)),
      .radii = std::move(radii),
      .x = x,
      .z = z,
      .face = face};
}

bool GameSession::can_drag_formation(std::int32_t kind, std::uint32_t id) const {
  // Dragging a formation needs empty ground under the pointer, normal or attack-move mode, and at
  // least one own unit selected.
  if (live_pick(kind, id).first != -1) return false;
  if (!std::holds_alternative<mode::Normal>(mode) && !std::holds_alternative<mode::AttackMove>(mode))
    return false;
  return !selected_own_units().empty();
}

}  // namespace client::game::session
