// How a rising ends: it secedes with a city, becomes a nation, or
// collapses; and how its followers go over to it on the way.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "data/src/data/rebel_names.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::rebellion {

namespace {

namespace js = data::util::js;
namespace rn = data::data::rebel_names;

// A seceding city joins an earlier breakaway state of the same parent with
// this chance, or the higher one when a city of that state stands near on
// the same land.
constexpr double JOIN_CHANCE = 0.2;
constexpr double JOIN_CHANCE_NEAR = 0.8;
constexpr double JOIN_NEAR = 60;
constexpr double JOIN_MASS_RADIUS = 3;
// The grudges of a secession, on each side, and how long they last (s).
constexpr double SECESSION_PARENT = -50;
constexpr double SECESSION_TAKER = -40;
constexpr double SECESSION_FADE_S = 3600;
// From this age a defector takes up a rifle, before it a spear.
constexpr double RIFLE_AGE = 4;

bool end_is_line(const entities::Unit& u, std::string_view line) {
  return u.def != nullptr && u.def->line == line;
}

// The live units owned by `slot`, in unit-list order (taken before any of
// them changes hands).
std::vector<std::uint32_t> end_units_of(const game::Game& game, std::int32_t slot) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && u->owner == slot) out.push_back(id);
  }
  return out;
}

// The unit takes the owner's type for the citizen line.
void end_make_citizen(game::Game& game, std::uint32_t unit, std::int32_t owner) {
  const std::string type(game::player_at(game, owner).variant_for("citizen"));
  transform_unit(game, unit, type);
}

// The first earlier breakaway state of the same parent, other than the
// rising itself; -1 for none.
std::int32_t end_earlier_breakaway(const game::Game& game, const Movement& m) {
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const player::Player& p = game.players[i];
    const auto slot = static_cast<std::int32_t>(i);
    if (p.alive && p.slot && !p.movement && p.rebel_of == m.parent && slot != m.slot) return slot;
  }
  return -1;
}

// The chance that `city` joins the breakaway state `other`.
double end_join_chance(game::Game& game, std::int32_t other, std::uint32_t city) {
  const double cx = game.b(city).x, cz = game.b(city).z;
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const entities::Building& b = game.b(game.buildings[i]);
    if (!b.alive || b.owner != other || b.typ != "city") continue;
    if (!(js::hypot(b.x - cx, b.z - cz) < JOIN_NEAR)) continue;
    const double bx = b.x, bz = b.z;
    if (game.mass_near(bx, bz, JOIN_MASS_RADIUS) == game.mass_near(cx, cz, JOIN_MASS_RADIUS))
      return JOIN_CHANCE_NEAR;
  }
  return JOIN_CHANCE;
}

}  // namespace

void secede(game::Game& game, Movement& m, std::uint32_t city) {
  for (std::size_t i = 0; i < game.units.size(); ++i) {
    const std::uint32_t id = game.units[i];
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && u->owner == m.parent && u->rebel == m.slot) defect(game, m, id);
  }
  const bool was_capital = game.b(city).capital;
  const std::optional<std::uint32_t> at =
      game.unit(m.leader) != nullptr ? std::optional<std::uint32_t>(m.leader) : std::nullopt;

  if (m.liberation && m.origin != m.slot && game::valid_slot(game, m.origin) &&
      game::player_at(game, m.origin).alive) {
    // The city and the people go home to their own nation.
    systems::capture_city(game, city, m.origin, systems::CaptureMode::defected);
    for (const std::uint32_t id : end_units_of(game, m.slot)) {
      people::transfer_unit(game, id, m.origin);
      game.um(id).origin = -1;
      if (end_is_line(game.u(id), "rebel")) end_make_citizen(game, id, m.origin);
    }
    rebel_event(game, m.slot, m.parent, RebelEventKind::liberated, at, game.b(city).name, m.origin);
    empty_slot(game, m.slot);
    m.stage = MovementStage::done;
    return;
  }

  std::int32_t taker = m.slot;
  if (!m.liberation) {
    const std::int32_t earlier = end_earlier_breakaway(game, m);
    if (earlier >= 0) {
      const double chance = end_join_chance(game, earlier, city);
      if (chance > game.rng.next()) taker = earlier;
    }
  }
  systems::capture_city(game, city, taker, systems::CaptureMode::seceded);
  const std::string name = game.b(city).name;

  if (taker == m.slot) {
    become_nation(game, m, city);
    if (m.slot == m.origin) {
      rebel_event(game, m.slot, m.parent, RebelEventKind::revived, at, name);
    } else if (!was_capital) {
      rebel_event(game, m.slot, m.parent, RebelEventKind::seceded, at, name);
    }
  } else {
    for (const std::uint32_t id : end_units_of(game, m.slot)) people::transfer_unit(game, id, taker);
    empty_slot(game, m.slot);
    rebel_event(game, taker, m.parent, RebelEventKind::joined, at, name);
  }

  opinion::remember(game, m.parent, taker, opinion::MemoryKind::secession, name, SECESSION_PARENT,
                    SECESSION_FADE_S);
  opinion::remember(game, taker, m.parent, opinion::MemoryKind::secession, name, SECESSION_TAKER,
                    SECESSION_FADE_S);

  if (was_capital) {
    suspend_government(game, m.parent);
    if (game.tactics_on()) {
      std::vector<std::uint32_t> capitals;
      for (const std::uint32_t id : game.buildings) {
        const entities::Building& b = game.b(id);
        if (b.alive && b.owner == m.parent && b.typ == "city" && b.capital) capitals.push_back(id);
      }
      player::Player& parent = game::player_at(game, m.parent);
      parent.capital_ids = std::move(capitals);
      parent.coup_city = city;
      parent.capital_lost_ticks = 0;
    }
    rebel_event(game, m.slot, m.parent, RebelEventKind::coup);
  }
  m.stage = MovementStage::done;
}

void become_nation(game::Game& game, Movement& m, std::uint32_t city) {
  player::Player& p = game::player_at(game, m.slot);
  p.movement = false;
  const bool reserve = p.slot;
  if (reserve) {
    const entities::Building& c = game.b(city);
    const std::string city_name = c.name;
    const NameCtx ctx = name_context(game, m, city_name, c.x, c.z);
    const std::function<double()> draw = [&game] { return game.rng.next(); };
    if (m.liberation) {
      std::optional<std::string> adjective;
      if (game::valid_slot(game, m.origin)) adjective = game::player_at(game, m.origin).adjective;
      write_name(game.players, m.slot,
                 rn::movement_name(name_parts(ctx, draw), true,
                                   adjective ? std::optional<std::string_view>(*adjective) : std::nullopt));
      // A liberation takes its own nation's names; an origin outside the
      // list is a broken record.
      const player::Player& origin = game::player_at(game, m.origin);
      player::Player& named = game::player_at(game, m.slot);
      named.country = origin.country;
      named.people = origin.people;
      named.adjective = origin.adjective;
    } else {
      write_name(game.players, m.slot, rn::breakaway_name(name_parts(ctx, draw)));
    }
  }
  player::Player& nation = game::player_at(game, m.slot);
  nation.capital_ids = {city};
  game.bm(city).capital = true;
  nation.camp_cap.reset();

  if (game::valid_slot(game, m.parent)) {
    std::erase_if(game::player_at(game, m.parent).rumours,
                  [&](const auto& rumour) { return std::get<0>(rumour) == m.slot; });
  }
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto other = static_cast<std::int32_t>(i);
    if (other == m.slot || !game.players[i].alive) continue;
    if (m.parent < 0 || other == m.parent || game.has_met(other, m.parent)) game.meet(m.slot, other);
  }
  if (reserve) {
    const player::Player* parent = game::find_player(game, m.parent);
    game::player_at(game, m.slot).ai =
        parent != nullptr && parent->ai ? *parent->ai : player::AiLevel::moderate;
  }
  game.recount_cities(static_cast<std::size_t>(m.slot));
  game.players_version += 1;
}

void collapse(game::Game& game, Movement& m, bool announce) {
  for (const std::uint32_t id : game.units) {
    entities::Unit* u = game.unit(id);
    if (u != nullptr && u->rebel == m.slot) u->rebel = -1;
  }
  if (game::player_at(game, m.parent).alive) {
    for (const std::uint32_t id : end_units_of(game, m.slot)) {
      const entities::Unit& u = game.u(id);
      const bool rebel = end_is_line(u, "rebel");
      if (!rebel && !end_is_line(u, "citizen")) continue;
      people::transfer_unit(game, id, m.parent);
      if (rebel) end_make_citizen(game, id, m.parent);
    }
    if (announce) {
      game::player_at(game, m.parent).crushed_at = game.tick;
      rebel_event(game, m.slot, m.parent, RebelEventKind::crushed);
    }
  }
  m.stage = MovementStage::done;
}

void defect(game::Game& game, Movement& m, std::uint32_t unit) {
  // The hand-over also takes the unit out of its groups.
  people::transfer_unit(game, unit, m.slot);
  entities::Unit& u = game.um(unit);
  u.rebel = -1;
  u.captured_at = 0;
  u.refuser = false;
  if (!m.liberation) u.origin = -1;
  if (m.arms > 0 && end_is_line(u, "citizen")) {
    m.arms -= 1;
    const player::Player& p = game::player_at(game, m.slot);
    const std::string type(p.variant_for(p.age >= RIFLE_AGE ? "rifle" : "spear"));
    transform_unit(game, unit, type);
  }
}

}  // namespace core::sim::rebellion
