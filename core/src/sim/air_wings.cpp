// Wings: the aircraft of one owner flying one task, regrouped every
// periodic pass into wings of up to seven, each behind its slowest member.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/air.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::air {

namespace {

namespace js = data::util::js;
namespace ok = entities::order_kind;
using data::data::types::Domain;

constexpr std::size_t WING_SIZE = 7;

// Whether the unit flies a task that wings form around: an aircraft in
// flight, not fighting at close range, homeward, attacking or moving.
bool wing_member(const entities::Unit& u) {
  if (!u.alive || entities::def_of(u).domain != Domain::air) return false;
  if (u.air_state != entities::AirState::flight || u.engaged) return false;
  const auto& kind = u.order.kind;
  return std::holds_alternative<ok::Rtb>(kind) || std::holds_alternative<ok::Attack>(kind) ||
         std::holds_alternative<ok::Move>(kind);
}

template <class N>
void append_integer(std::string& out, N n) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

// The group key: the owner, "|", then the task ("h" and the home base, "a"
// and the target, or "m" and the move point rounded to whole tiles).
void wing_key(std::string& out, const entities::Unit& u) {
  out.clear();
  append_integer(out, u.owner);
  out += '|';
  if (std::holds_alternative<ok::Rtb>(u.order.kind)) {
    out += 'h';
    append_integer(out, u.home_id);
  } else if (const auto* a = std::get_if<ok::Attack>(&u.order.kind)) {
    out += 'a';
    append_integer(out, a->target);
  } else {
    const auto& m = std::get<ok::Move>(u.order.kind);
    out += 'm';
    out += js::num_to_string(js::round(m.x));
    out += ',';
    out += js::num_to_string(js::round(m.z));
  }
}

// Sorts by speed, equal speeds by id, keeping the order of equals: an
// insertion sort, which needs no buffer.
void sort_by_speed(std::vector<std::pair<double, std::uint32_t>>& list) {
  const auto before = [](const std::pair<double, std::uint32_t>& a,
                         const std::pair<double, std::uint32_t>& b) {
    const double d = a.first - b.first;
    if (d != 0) return d < 0;
    return a.second < b.second;
  };
  for (std::size_t i = 1; i < list.size(); ++i) {
    const auto item = list[i];
    std::size_t j = i;
    while (j > 0 && before(item, list[j - 1])) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = item;
  }
}

// Cuts one group into wings of seven: the first of each is its leader, the
// others hold slots 1 to 6 behind it.
void form_wings(game::Game& g, const std::vector<std::uint32_t>& members) {
  if (members.size() == 1) {
    g.um(members.front()).wing_leader = 0;
    return;
  }
  auto& by_speed = g.wing_scratch.by_speed;
  by_speed.clear();
  for (const std::uint32_t id : members) by_speed.emplace_back(g.stats(g.u(id)).speed, id);
  sort_by_speed(by_speed);
  for (std::size_t i = 0; i < by_speed.size(); ++i) {
    const std::size_t place = i % WING_SIZE;
    entities::Unit& u = g.um(by_speed[i].second);
    if (place == 0) {
      u.wing_leader = 0;
    } else {
      u.wing_leader = by_speed[i - place].second;
      u.wing_slot = static_cast<double>(place);
    }
  }
}

}  // namespace

void assign_wings(game::Game& game) {
  WingScratch& w = game.wing_scratch;
  w.groups.clear();
  std::size_t used = 0;
  for (const std::uint32_t id : game.units) {
    entities::Unit& u = game.um(id);
    if (!wing_member(u)) {
      u.wing_leader = 0;
      continue;
    }
    wing_key(w.key, u);
    auto it = w.groups.find(w.key);
    if (it == w.groups.end()) {
      if (w.members.size() == used) w.members.emplace_back();
      w.members[used].clear();
      it = w.groups.emplace(w.key, static_cast<std::uint32_t>(used)).first;
      ++used;
    }
    w.members[it->second].push_back(id);
  }
  for (const auto& [key, group] : w.groups) form_wings(game, w.members[group]);
}

}  // namespace core::sim::air
