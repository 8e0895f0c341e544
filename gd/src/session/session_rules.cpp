// What the viewer may build, train and research, priced and timed by the
// same rules the simulation applies to the viewer's mirrored player record,
// and the definition records behind every card. Every id and line is looked
// up in the definition tables before a player rule runs: those rules treat
// an unknown id as a broken invariant, and scripts pass any text.

#include <string>
#include <string_view>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

#include "client/src/game/session/mod.hpp"
#include "core/src/defs.hpp"
#include "core/src/net/client_world.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/faiths.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/defs.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;
namespace units = ::data::data::units;
namespace types = ::data::data::types;

namespace {

// Finds the unit definition for an id, or nullptr when the table has no such id. The methods below
// use this as a guard before any player rule is given the id.
const types::UnitDef* unit_of(const std::string& id) {
  const auto& table = units::UNIT_DEFS();
  auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

// A line is known only if it is a key of the unit-line table; any other script text is rejected
// here.
bool is_line(const std::string& line) { return units::UNIT_LINES().find(line) != units::UNIT_LINES().end(); }

// The building table is searched with a string_view key and stores pointers, so the entry's value
// is returned directly rather than its address; an unknown id gives nullptr.
const types::BuildingDef* building_of(const std::string& id) {
  const auto& table = ::data::data::buildings::BUILDING_DEFS();
  auto it = table.find(std::string_view(id));
  return it == table.end() ? nullptr : it->second;
}

// Finds the tech definition for an id, or nullptr when the id is unknown.
const types::TechDef* tech_of(const std::string& id) {
  const auto& table = ::data::data::techs::TECH_DEFS();
  auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

// A tech counts as moving the player to a new age only when it names a target age and that age is
// not zero.
bool advances_age(const types::TechDef& tech) { return tech.to_age && *tech.to_age != 0; }

}  // namespace

// Gives the viewer's mirrored player record, or nullptr with no game or while spectating (no
// `me_player`). Every rule query below treats nullptr as "nothing to price" and returns an empty
// or zero result.
const core::sim::player::Player* Session::viewer() const {
  if (!game || !game->world.me_player) return nullptr;
  return &*game->world.me_player;
}

// Without a game the result is an empty dictionary, with no "slots" or "jobs" keys. Otherwise each
// research job becomes one dictionary in "jobs".
Dictionary Session::research_pool(const String& typ) const {
  Dictionary out;
  if (!game) return out;
  const auto pool = game->world.research_pool(ustr(typ));
  Array jobs;
  for (const auto& job : pool.jobs) {
    Dictionary j;
    j["tech"] = gstr(job.tech);
    j["progress"] = job.progress;
    j["holder"] = int64_t(job.holder);
    j["worker"] = int64_t(job.worker);
    jobs.push_back(j);
  }
  out["slots"] = int64_t(pool.slots);
  out["jobs"] = jobs;
  return out;
}

// Nil means the tech is not blocked, or there is no game; otherwise the value is the world's
// reason text.
Variant Session::research_blocker(const String& tech) const {
  if (!game) return Variant();
  const auto why = game->world.research_blocker(ustr(tech));
  return why ? Variant(gstr(*why)) : Variant();
}

// Checks whether the tech id is in the viewer's set of researched techs; this is false with no
// viewer.
bool Session::tech_researched(const String& id) const {
  const auto* me = viewer();
  return me != nullptr && me->techs.count(ustr(id)) != 0;
}

// A spectator still receives every key the normal result has, with "ok" false and zeroed
// coordinates and ids, so scripts can read one shape.
Dictionary Session::check_placement(const String& typ, double x, double z) const {
  Dictionary out;
  if (!game) return out;
  if (!game->world.me_player) {
    out["ok"] = false;
    out["reason"] = "Spectating";
    out["tx"] = 0.0;
    out["tz"] = 0.0;
    out["nodeId"] = int64_t(0);
    out["cityId"] = int64_t(0);
    return out;
  }
  const auto r = game->world.check_placement(ustr(typ), x, z);
  out["ok"] = r.ok;
  out["reason"] = r.reason ? Variant(gstr(*r.reason)) : Variant();
  out["tx"] = r.tx;
  out["tz"] = r.tz;
  out["nodeId"] = int64_t(r.node);
  out["cityId"] = int64_t(r.city);
  return out;
}

// Both counts are 0.0 without a game; otherwise the query is passed on to the world.
double Session::count_owned(std::int32_t owner, const String& typ) const {
  return game ? game->world.count_owned(owner, ustr(typ)) : 0.0;
}

double Session::count_in_city(std::int64_t city, const String& typ) const {
  return game ? game->world.count_in_city(static_cast<std::uint32_t>(city), ustr(typ)) : 0.0;
}

bool Session::wonder_taken(const String& typ) const { return game && game->world.wonder_taken(ustr(typ)); }

// An unknown unit id or a missing viewer gives an empty dictionary rather than reaching the player
// rule.
Dictionary Session::unit_cost(const String& unit_id) const {
  const auto* me = viewer();
  const std::string id = ustr(unit_id);
  if (me == nullptr || unit_of(id) == nullptr) return Dictionary();
  return bag_dict(me->unit_cost(id));
}

// The result is empty for an unknown id or without a viewer.
Dictionary Session::unit_stats(const String& unit_id) const {
  const auto* me = viewer();
  const std::string id = ustr(unit_id);
  Dictionary out;
  if (me == nullptr || unit_of(id) == nullptr) return out;
  const auto s = me->unit_stats(id);
  // The JSON form's keys in byte order.
  out["armor"] = s.armor;
  out["attack"] = s.attack;
  out["attackRate"] = s.attack_rate;
  out["fuel"] = s.fuel;
  out["hp"] = s.hp;
  out["los"] = s.los;
  out["range"] = s.range;
  out["speed"] = s.speed;
  return out;
}

// 0.0 stands for "no time" both for an unknown unit and for a spectator.
double Session::train_time(const String& unit_id) const {
  const auto* me = viewer();
  const std::string id = ustr(unit_id);
  if (me == nullptr || unit_of(id) == nullptr) return 0.0;
  return me->train_time(id);
}

// `existing` is passed to the player rule as given. An unknown building type returns an empty
// dictionary.
Dictionary Session::building_cost(const String& typ, double existing) const {
  const auto* me = viewer();
  const auto* def = building_of(ustr(typ));
  if (me == nullptr || def == nullptr) return Dictionary();
  return bag_dict(me->building_cost(*def, existing));
}

Dictionary Session::research_cost(const String& tech) const {
  const auto* me = viewer();
  const auto* def = tech_of(ustr(tech));
  if (me == nullptr || def == nullptr) return Dictionary();
  return bag_dict(me->research_cost(*def));
}

// Only techs that advance the age are scaled by the viewer's `age_pace`. For example, time 60 with
// pace 0.8 gives 48 for an age tech, while any other tech reports 60 whatever the pace.
double Session::research_time(const String& tech) const {
  const auto* me = viewer();
  const auto* def = tech_of(ustr(tech));
  if (me == nullptr || def == nullptr) return 0.0;
  return advances_age(*def) ? def->time * me->age_pace : def->time;
}

// An unknown line, or no viewer, returns the caller's text unchanged instead of a variant.
String Session::variant_for(const String& line) const {
  const auto* me = viewer();
  const std::string id = ustr(line);
  if (me == nullptr || !is_line(id)) return line;
  return gstr(me->variant_for(id));
}

// First moves the line to its successor for the viewer's age, then resolves that successor's
// variant. The successor is checked again because `line_successor` returns text that may not be a
// known line; in that case the input comes back unchanged.
String Session::current_variant(const String& line) const {
  const auto* me = viewer();
  const std::string id = ustr(line);
  if (me == nullptr || !is_line(id)) return line;
  const std::string_view now = core::defs::line_successor(id, me->age);
  if (!is_line(std::string(now))) return line;
  return gstr(me->variant_for(now));
}

bool Session::line_available(const String& line) const {
  const auto* me = viewer();
  const std::string id = ustr(line);
  return me != nullptr && is_line(id) && me->line_available(id);
}

bool Session::line_retired(const String& line) const {
  const auto* me = viewer();
  const std::string id = ustr(line);
  return me != nullptr && is_line(id) && me->line_retired(id);
}

// Unlike its neighbours, this method passes the text to `line_trainable` without first checking
// that the line is known.
bool Session::can_train_line(const String& line) const {
  const auto* me = viewer();
  return me != nullptr && units::line_trainable(ustr(line), me->age);
}

// 0.0 stands for an unknown line or a missing viewer.
double Session::tier(const String& line) const {
  const auto* me = viewer();
  const std::string id = ustr(line);
  return me != nullptr && is_line(id) ? me->tier(id) : 0.0;
}

// The script's cost dictionary is converted to a bag before the viewer's stock is compared with
// it.
bool Session::can_afford(const Dictionary& cost) const {
  const auto* me = viewer();
  return me != nullptr && me->can_afford(bag_of(cost));
}

// Each definition lookup builds a `Defs` view over the session's shared `def_cache`.
Variant Session::unit_def(const String& id) const { return Defs(def_cache).unit(ustr(id)); }

Variant Session::building_def(const String& id) const { return Defs(def_cache).building(ustr(id)); }

Variant Session::tech_def(const String& id) const { return Defs(def_cache).tech(ustr(id)); }

PackedStringArray Session::trains_of(const String& typ) const {
  PackedStringArray out;
  if (!game) return out;
  for (const std::string& line : game->trains_of(ustr(typ))) out.push_back(gstr(line));
  return out;
}

// The player comes from `game->player(world.me)`, not from `viewer()`. Rows are listed in table
// order. The "traditional" row is dropped when the nation has no traditional name, and otherwise
// shows that name.
Array Session::faith_options() const {
  Array out;
  if (!game) return out;
  const auto* me = game->player(game->world.me);
  if (me == nullptr) return out;
  const double a = me->age;
  const auto traditional = ::data::data::faiths::traditional_name(me->info.nation);
  for (const auto& row : ::data::data::faiths::FAITHS()) {
    const bool is_traditional = row.id == "traditional";
    if (is_traditional && !traditional) continue;
    Dictionary d;
    d["id"] = gstr(row.id);
    d["name"] = gstr(is_traditional ? *traditional : row.name);
    d["source"] = gstr(row.source);
    d["advantage"] = gstr(row.advantage);
    // Open while the player's age lies within [from, to], including both ends.
    d["open"] = a >= row.from && a <= row.to;
    d["current"] = me->faith == row.id;
    d["from"] = row.from;
    d["to"] = row.to;
    Dictionary cost;
    // Example: at age 1 the cost is wealth 80 and no knowledge; at age 2 it is wealth 120 and
    // knowledge 30.
    if (const double wealth = 40 * a + 40; wealth > 0) cost["wealth"] = wealth;
    if (const double knowledge = 30 * (a - 1); a > 1 && knowledge > 0) cost["knowledge"] = knowledge;
    d["cost"] = cost;
    out.push_back(d);
  }
  return out;
}

// An unknown unit id or a missing game gives an empty string.
String Session::unit_name(std::int64_t unit_id) const {
  if (!game) return String();
  const auto* unit = game->world.units.get(static_cast<std::uint32_t>(unit_id));
  return unit ? gstr(game->unit_name(*unit)) : String();
}

}  // namespace gd::session
