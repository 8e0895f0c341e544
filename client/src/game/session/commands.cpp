// The player's orders that place buildings and train: the placement mode
// with its live preview (the simulation's own placement rules, run over the
// mirror), the choice of builders, the senate question, and training with
// load balancing over the selected buildings. Refusals are warning notices
// and never reach the transport.

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/depletion.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace client::game::session {

namespace {

namespace depletion = core::sim::depletion;

// Half the footprint of a building type: 0.5 for a type the table lacks.
double cmd_half_size(std::string_view type) {
  const types::BuildingDef* def = core::defs::building_def_opt(type);
  return def ? def->size * 0.5 : 0.5;
}

bool cmd_tactics(const GameSession& s) { return s.world.settings.tactics.value_or(false); }

bool cmd_can_build(const cw::CUnit& u) { return u.def && u.def->can_build.value_or(false); }

// The wood a camp's trees hold, by the match's depletion.
double cmd_wood(std::size_t trees, std::optional<depletion::Depletion> mode) {
  if (trees == 0) return 0;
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
  mode = mode::Place{.building = std::move(building), .touch = false};
  placement.reset();
  ++version;
}

ForestReach GameSession::forest_at(double x, double z) const {
  const std::vector<depletion::Camp> camps = world.camp_list();
  const depletion::Camp planned{.id = std::numeric_limits<double>::infinity(), .x = x, .z = z};
  ForestReach reach;
  reach.trees = depletion::camp_trees(world.map, camps, planned);
  for (std::size_t tile : depletion::forest_reach(world.map.tiles, world.map.w, world.map.h, x, z)) {
    if (std::find(reach.trees.begin(), reach.trees.end(), tile) == reach.trees.end())
      reach.nearby.push_back(tile);
  }
  reach.wood = cmd_wood(reach.trees.size(), world.settings.depletion);
  return reach;
}

void GameSession::update_placement(double x, double z) {
  const auto* place = std::get_if<mode::Place>(&mode);
  if (!place) return;
  const auto check = world.check_placement(place->building, x, z);
  const double half = cmd_half_size(place->building);
  Placement next{.building = place->building,
                 .reason = check.reason,
                 .forest = std::nullopt,
                 .centre = {check.tx + half, check.tz + half},
                 .corner = {check.tx, check.tz},
                 .allowed = check.ok};
  if (place->building == "woodcutter") next.forest = forest_at(next.centre.first, next.centre.second);
  const auto forest_counts = [](const std::optional<ForestReach>& f) {
    return f ? std::optional(std::pair{f->trees.size(), f->nearby.size()}) : std::nullopt;
  };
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
  const auto check = world.check_placement(type, x, z);
  if (!check.ok) {
    notice(check.reason.value_or("Cannot build here."), NoticeLevel::warn);
    return;
  }
  const double half = cmd_half_size(type);
  const Point centre{check.tx + half, check.tz + half};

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
    std::stable_sort(near.begin(), near.end(),
                     [&](const cw::CUnit* a, const cw::CUnit* b) { return distance(a) < distance(b); });
    for (std::size_t i = 0; i < near.size() && i < 2; ++i) builders.push_back(near[i]->id);
  }
  if (builders.empty()) {
    notice("You need citizens to construct buildings.", NoticeLevel::warn);
    return;
  }
  commands::cmd::Build order{
      .ids = std::move(builders), .building = type, .x = centre.first, .z = centre.second, .queue = queue};

  if (type == "senate") {
    const cw::CBuilding* capital = nullptr;
    for (const cw::CBuilding& b : world.buildings) {
      if (b.type_id == "city" && b.owner == world.me && b.capital && !b.remembered) {
        capital = &b;
        break;
      }
    }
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
  if (!queue) {
    mode = mode::Normal{};
    placement.reset();
    build_menu = false;
  }
  ++version;
}

void GameSession::cancel_placement() {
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
  if (!std::holds_alternative<mode::Normal>(mode)) {
    mode = mode::Normal{};
    placement.reset();
    ++version;
  }
  ++version;
}

void GameSession::answer_senate_prompt(bool yes) {
  std::optional<SenatePrompt> prompt = std::move(senate_prompt);
  senate_prompt.reset();
  if (!yes || !prompt) return;
  const double x = prompt->command.x;
  const double z = prompt->command.z;
  send(std::move(prompt->command));
  marker(CommandMarker::WORK, x, z);
}

// ---------------------------------------------------------------- training

std::vector<std::string> GameSession::trains_of(std::string_view type) const {
  std::vector<std::string> out;
  if (const types::BuildingDef* def = core::defs::building_def_opt(type)) out = def->trains;
  if (cmd_tactics(*this) && type == "fort") out.emplace_back("prisoner_transport");
  return out;
}

void GameSession::train_selected(std::string_view unit) {
  const cw::CBuilding* at = selected_building();
  if (!at) return;
  std::vector<const cw::CBuilding*> candidates;
  for (const cw::CBuilding* b : selected_buildings()) {
    if (!b->built || b->queue.size() >= 5) continue;
    const bool listed =
        b->def && std::find(b->def->trains.begin(), b->def->trains.end(), unit) != b->def->trains.end();
    const bool transport = cmd_tactics(*this) && b->type_id == "fort" && unit == "prisoner_transport";
    if (!listed && !transport) continue;
    if (unit == "scholar" && !(cw::ClientWorld::university_seats_free(*b) > 0)) continue;
    candidates.push_back(b);
  }
  if (candidates.empty()) {
    train(at->id, std::string(unit), 1);
    return;
  }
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

  std::string shown(unit);
  if (world.me_player && data::data::units::UNIT_LINES().contains(unit)) {
    shown = std::string(world.me_player->variant_for(unit));
  }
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
  if (!unit.rider_type) return name_of(unit.type_id);
  const cw::PlayerView* owner = player(unit.owner);
  const double age = owner ? owner->age : 1;
  const std::string_view transport = age >= 7   ? "Landing craft"
                                     : age >= 6 ? "Steam transport"
                                     : age >= 3 ? "Transport barge"
                                                : "Transport galley";
  return std::string(transport) + " carrying " + name_of(*unit.rider_type);
}

}  // namespace client::game::session
