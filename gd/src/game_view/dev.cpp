// The development hooks: what test and development scripts use to drive
// the match the view runs itself. Orders go through the match's own intake,
// as a player's would, and take effect at the next tick; only the forced
// rising and a rising's speech touch the world directly, and they run
// between frames on the main thread, never inside a step. Without an own
// match every hook answers its empty value.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/game_view/mod.hpp"

namespace gd::game_view {

namespace sim = core::sim;
namespace cmd = core::sim::commands::cmd;

// The helpers sit in a namespace of their own, so that they meet no
// namespace-scope name of another file of the view when the files are
// compiled together.
namespace {
namespace dev_detail {

std::string script_text(const godot::String& s) {
  const godot::CharString c = s.utf8();
  return std::string(c.get_data(), static_cast<std::size_t>(c.length()));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Every comma separates two pieces, so "a,," gives "a" and two empty ones.
std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t comma = text.find(',');
    out.emplace_back(trimmed(text.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

std::string_view line_of(const sim::entities::Unit& u) {
  return u.def == nullptr ? std::string_view() : u.def->line;
}

double distance(double x0, double z0, double x1, double z1) {
  return data::util::js::hypot(x1 - x0, z1 - z0);
}

// The nearest of the candidates (id, x, z) to a point, the first met on a
// tie; none when there are none.
template <class Candidates>
std::optional<std::uint32_t> nearest(const Candidates& candidates, double x, double z) {
  std::optional<std::uint32_t> best;
  double best_d = 0;
  for (const auto& [id, cx, cz] : candidates) {
    const double d = distance(x, z, cx, cz);
    if (!best || d < best_d) {
      best = id;
      best_d = d;
    }
  }
  return best;
}

// Room for the longest finite double written out in full.
std::string one_decimal(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace dev_detail
}  // namespace

std::int32_t GameView::dev_move(std::int32_t owner, const godot::String& lines, float x, float z) {
  if (!game) return 0;
  const sim::game::Game& g = game->game;
  const std::vector<std::string> wanted = dev_detail::pieces(dev_detail::script_text(lines));
  cmd::Move move;
  for (const std::uint32_t id : g.units) {
    const sim::entities::Unit* u = g.ents.find_unit(id);
    if (u == nullptr || u->owner != owner) continue;
    if (std::find(wanted.begin(), wanted.end(), dev_detail::line_of(*u)) != wanted.end())
      move.ids.push_back(id);
  }
  if (move.ids.empty()) return 0;
  const auto n = static_cast<std::int32_t>(move.ids.size());
  move.x = static_cast<double>(x);
  move.z = static_cast<double>(z);
  move.attack_move = false;
  game->command(owner, std::move(move));
  return n;
}

std::int32_t GameView::dev_onto(std::int32_t owner, const godot::String& line, const godot::String& what) {
  if (!game) return 0;
  const sim::game::Game& g = game->game;
  const std::string wanted = dev_detail::script_text(line);
  cmd::Gather gather;
  double x = 0, z = 0;
  for (const std::uint32_t id : g.units) {
    const sim::entities::Unit* u = g.ents.find_unit(id);
    if (u == nullptr || !u->alive || u->owner != owner || dev_detail::line_of(*u) != wanted) continue;
    if (gather.ids.empty()) {
      x = u->x;
      z = u->z;
    }
    gather.ids.push_back(id);
  }
  if (gather.ids.empty()) return 0;

  std::vector<std::tuple<std::uint32_t, double, double>> targets;
  const std::string target_kind = dev_detail::script_text(what);
  if (target_kind == "captive") {
    for (const std::uint32_t id : g.units) {
      const sim::entities::Unit* u = g.ents.find_unit(id);
      if (u != nullptr && u->alive && u->owner == owner && u->inside == 0 && u->captured_at > 0)
        targets.emplace_back(id, u->x, u->z);
    }
  } else {
    for (const std::uint32_t id : g.buildings) {
      const sim::entities::Building* b = g.ents.find_building(id);
      if (b != nullptr && b->alive && b->owner == owner && b->typ == target_kind)
        targets.emplace_back(id, b->x, b->z);
    }
  }
  const std::optional<std::uint32_t> target = dev_detail::nearest(targets, x, z);
  if (!target) return 0;
  const auto n = static_cast<std::int32_t>(gather.ids.size());
  gather.target = *target;
  game->command(owner, std::move(gather));
  return n;
}

std::int32_t GameView::dev_fish(std::int32_t owner) {
  if (!game) return 0;
  const sim::game::Game& g = game->game;
  std::vector<std::tuple<std::uint32_t, double, double>> fish;
  for (const std::uint32_t id : g.nodes) {
    const sim::entities::ResourceNode* n = g.ents.find_node(id);
    if (n != nullptr && n->node_kind == data::map::terrain::NodeKind::fish) fish.emplace_back(id, n->x, n->z);
  }
  // Each boat takes the nearest node left; the orders go out after the walk.
  std::vector<cmd::Gather> orders;
  for (const std::uint32_t id : g.units) {
    if (fish.empty()) break;
    const sim::entities::Unit* u = g.ents.find_unit(id);
    if (u == nullptr || u->owner != owner || dev_detail::line_of(*u) != "fishing_boat") continue;
    const std::optional<std::uint32_t> node = dev_detail::nearest(fish, u->x, u->z);
    cmd::Gather gather;
    gather.ids = {id};
    gather.target = *node;
    orders.push_back(std::move(gather));
    std::erase_if(fish, [&](const auto& f) { return std::get<0>(f) == *node; });
  }
  for (cmd::Gather& gather : orders) game->command(owner, std::move(gather));
  return static_cast<std::int32_t>(orders.size());
}

bool GameView::dev_say(std::int32_t slot, const godot::String& moment) {
  if (!game) return false;
  sim::game::Game& g = game->game;
  const auto it = std::find_if(g.movements.begin(), g.movements.end(),
                               [&](const sim::rebellion::Movement& m) { return m.slot == slot; });
  if (it == g.movements.end()) return false;
  // A copy: the speech is appended to the world's events, and the rising
  // must not be read through a reference into the world while it changes.
  const sim::rebellion::Movement rising = *it;
  sim::rebels::say(g, rising, rising.leader, dev_detail::script_text(moment));
  return true;
}

std::int32_t GameView::dev_rising(std::int32_t parent) {
  if (!game) return -1;
  // The rebellion rules index the player list with the parent directly; a
  // script's slot outside it starts nothing.
  if (!sim::game::valid_slot(game->game, parent)) return -1;
  return sim::rebellion::dev_rising(game->game, parent);
}

godot::Vector2 GameView::dev_camp_at(std::int32_t slot) const {
  const godot::Vector2 none(-1, -1);
  if (!game) return none;
  const sim::game::Game& g = game->game;
  const auto it =
      std::find_if(g.movements.begin(), g.movements.end(), [&](const sim::rebellion::Movement& m) {
        return m.slot == slot && m.stage == sim::rebellion::MovementStage::camp && m.hq != 0;
      });
  if (it == g.movements.end()) return none;
  const sim::entities::Building* hq = g.ents.find_building(it->hq);
  if (hq == nullptr || !hq->alive) return none;
  return godot::Vector2(static_cast<float>(hq->x), static_cast<float>(hq->z));
}

godot::String GameView::dev_tasks(std::int32_t owner) const {
  if (!world) return godot::String();
  std::vector<std::pair<std::uint32_t, std::string>> entries;
  for (const core::net::client_world::CUnit& u : world->units) {
    if (u.owner != owner) continue;
    std::string e(u.def == nullptr ? std::string_view() : std::string_view(u.def->line));
    e += '#' + std::to_string(u.id) + ':' + std::to_string(u.task) + ':' + std::to_string(u.anim) + '@' +
         dev_detail::one_decimal(u.x) + ',' + dev_detail::one_decimal(u.z);
    // The mirror does not say which transport carries a unit; the own
    // match does, when what the unit is inside is itself a unit.
    if (game) {
      const sim::entities::Unit* sim_unit = game->game.ents.find_unit(u.id);
      if (sim_unit != nullptr && sim_unit->inside != 0 &&
          game->game.ents.find_unit(sim_unit->inside) != nullptr)
        e += '+' + std::to_string(sim_unit->inside);
    }
    entries.emplace_back(u.id, std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [id, e] : entries) {
    if (!out.empty()) out += ' ';
    out += e;
  }
  return godot::String::utf8(out.c_str());
}

}  // namespace gd::game_view
