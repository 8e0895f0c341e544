/*
 * Turns the data types into JSON values and text, and reads and writes them as records. Each
 * to_json builds its type's fields through the private val overload set, which maps numbers,
 * booleans, strings, named enums, types that have a to_json, optionals and vectors to JSON values,
 * calling itself on nested values. Non-finite numbers come out as null in every JSON path. Cost is
 * a fixed bag of per-resource slots: every writer, whether JSON value, JSON text, wire text or
 * msgpack, walks ALL_RES in order and skips absent slots. Both Cost readers fill a fresh bag and
 * assign it only at the end. UnitFilter::selects also lives here.
 */
#include "data/src/data/types.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "data/src/util/js.hpp"
#include "data/src/util/json.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record.hpp"

namespace data::data::types {

namespace {

using json = nlohmann::json;

// Merges several lambdas into one callable, so each std::visit below can handle every variant
// alternative with its own lambda.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
// Deduction guide, so overloaded{lambda, lambda} takes its F... from the lambdas passed.
template <class... F>
overloaded(F...) -> overloaded<F...>;

// Used with enum lists such as UnitFilter::cls, where element and value share a type.
template <class T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Compares std::string elements with a string_view directly, so no temporary string is built for
// the search.
bool contains_text(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// One overload set that turns any field value into its JSON value.
json val(double d) { return std::isfinite(d) ? json(d) : json(nullptr); }
// A bool matches this overload exactly; without it, a bool would convert to double and be written
// as 1 or 0 instead of true or false.
json val(bool b) { return json(b); }
json val(const std::string& s) { return json(s); }
// Named enums are written as their as_str text, not as numbers.
template <NamedEnum E>
json val(E e) {
  return json(std::string(as_str(e)));
}
// The !NamedEnum constraint keeps this from competing with the enum overload above, since enums
// also have a types::to_json and the call would otherwise be ambiguous.
template <class T>
requires(!NamedEnum<T>) && requires(const T& t) { types::to_json(t); }
json val(const T& t) { return types::to_json(t); }
// Declared ahead so that the vector overload, whose element may be an optional, finds it by
// ordinary lookup where that template is defined.
template <class T>
json val(const std::optional<T>& o);
// Keeps element order; an empty list gives [] rather than null.
template <class T>
json val(const std::vector<T>& list) {
  json a = json::array();
  for (const T& x : list) a.push_back(val(x));
  return a;
}
// An empty optional becomes null, so optional fields always keep their key.
template <class T>
json val(const std::optional<T>& o) {
  return o ? val(*o) : json(nullptr);
}

}  // namespace

// Each filter field that is set must match, and an unset field matches every unit. For example,
// cls = {A} with the others unset selects any class-A unit, whatever its line, domain or building.
// A field set to an empty list rejects every unit.
bool UnitFilter::selects(UnitClass unit_cls, std::string_view unit_line, Domain unit_domain,
                         std::string_view line_building) const {
  if (cls && !contains(*cls, unit_cls)) return false;
  if (line && !contains_text(*line, unit_line)) return false;
  if (domain && *domain != unit_domain) return false;
  if (building && !contains_text(*building, line_building)) return false;
  return true;
}

// Defined only in this file, so code elsewhere can use just the enum types instantiated below.
template <NamedEnum E>
json to_json(E e) {
  return val(e);
}
template json to_json(Res);
template json to_json(UnitClass);
template json to_json(Domain);
template json to_json(UnitStat);
template json to_json(TechCategory);
template json to_json(AbilityId);
template json to_json(ProjectileKind);
template json to_json(Aura);
template json to_json(Hide);
template json to_json(HealWhere);
template json to_json(Placement);

// A Unit target becomes {"Unit": classes}; a Building target becomes the bare string "Building".
json to_json(const TargetClass& t) {
  return std::visit(overloaded{
                        [](const TargetClass::Unit& u) {
                          return json{{"Unit", val(u.cls)}};
                        },
                        [](const TargetClass::Building&) { return json("Building"); },
                    },
                    t.kind);
}

// Keys follow ALL_RES order and absent resources are left out, so an empty bag gives {}.
json to_json(const Cost& c) {
  json o = json::object();
  for (Res r : ALL_RES) {
    if (auto amount = c.get(r)) o[std::string(as_str(r))] = val(*amount);
  }
  return o;
}

namespace {

// Writes the text directly instead of building a JSON value. Keys are escaped through write_str
// and amount_text formats only finite amounts. For example, a bag with two present resources gives
// {"r1":a,"r2":b} in ALL_RES order, and a NaN amount is written as null.
template <class Amount>
std::string cost_text(const Cost& c, Amount&& amount_text) {
  std::string out = "{";
  bool first = true;
  for (Res r : ALL_RES) {
    auto amount = c.get(r);
    if (!amount) continue;
    if (!first) out += ',';
    first = false;
    util::json::write_str(out, as_str(r));
    out += ':';
    if (std::isfinite(*amount)) {
      amount_text(out, *amount);
    } else {
      out += "null";
    }
  }
  out += '}';
  return out;
}

}  // namespace

std::string to_json_text(const Cost& c) {
  // Numbers go through util::json::write_f64.
  return cost_text(c, [](std::string& out, double d) { util::json::write_f64(out, d); });
}

std::string to_wire_text(const Cost& c) {
  // Same layout as the JSON text; only the number formatting differs, coming from
  // util::js::js_number.
  return cost_text(c, [](std::string& out, double d) { out += util::js::js_number(d); });
}

// All four keys are always written, with unset fields as null.
json to_json(const UnitFilter& f) {
  return json{
      {"cls", val(f.cls)}, {"line", val(f.line)}, {"domain", val(f.domain)}, {"building", val(f.building)}};
}

// Each slot goes through val, so an empty slot is null and the array keeps its slot positions.
json to_json(const Bonus& b) {
  json a = json::array();
  for (const auto& slot : b.slots) a.push_back(val(slot));
  return a;
}

// One resource becomes {"Res": name}; the All case becomes the bare string "All".
json to_json(const ResOrAll& r) {
  return std::visit(overloaded{
                        [](const res_or_all::Res& one) {
                          return json{{"Res", val(one.res)}};
                        },
                        [](const res_or_all::All&) { return json("All"); },
                    },
                    r);
}

// Every Effect alternative has its own lambda here, so if a new alternative is added without one,
// std::visit fails to compile. The fields become an object that is wrapped under the effect's
// name. For example, a GatherRate becomes {name: {"resource": ..., "mult": ...}}.
json to_json(const Effect& e) {
  namespace ef = effect;
  json fields = std::visit(
      overloaded{
          [](const ef::PopCap& x) {
            return json{{"add", val(x.add)}};
          },
          [](const ef::CityLimit& x) {
            return json{{"add", val(x.add)}};
          },
          [](const ef::CommerceCap& x) {
            return json{{"add", val(x.add)}, {"resource", val(x.resource)}};
          },
          [](const ef::GatherRate& x) {
            return json{{"resource", val(x.resource)}, {"mult", val(x.mult)}};
          },
          [](const ef::Territory& x) {
            return json{{"add", val(x.add)}};
          },
          [](const ef::Attrition& x) {
            return json{{"add", val(x.add)}};
          },
          [](const ef::UnitStat& x) {
            return json{
                {"filter", val(x.filter)}, {"stat", val(x.stat)}, {"mult", val(x.mult)}, {"add", val(x.add)}};
          },
          [](const ef::UnitCost& x) {
            return json{{"filter", val(x.filter)}, {"mult", val(x.mult)}};
          },
          [](const ef::BuildingCost& x) {
            return json{{"buildings", val(x.buildings)}, {"mult", val(x.mult)}};
          },
          [](const ef::ResearchCost& x) {
            return json{{"category", val(x.category)}, {"mult", val(x.mult)}};
          },
          [](const ef::TrainSpeed& x) {
            return json{{"filter", val(x.filter)}, {"mult", val(x.mult)}};
          },
          [](const ef::BuildSpeed& x) {
            return json{{"mult", val(x.mult)}};
          },
          [](const ef::BuildingHp& x) {
            return json{{"buildings", val(x.buildings)}, {"mult", val(x.mult)}};
          },
          [](const ef::BuildingAttack& x) {
            return json{{"mult", val(x.mult)}};
          },
          [](const ef::Taxes& x) {
            return json{{"per_city", val(x.per_city)}};
          },
          [](const ef::FarmsPerCity& x) {
            return json{{"add", val(x.add)}};
          },
          [](const ef::LootOnKill& x) {
            return json{{"wealth", val(x.wealth)}};
          },
          [](const ef::CaravanIncome& x) {
            return json{{"mult", val(x.mult)}};
          },
          [](const ef::RareResourceMult& x) {
            return json{{"mult", val(x.mult)}};
          },
          [](const ef::MetalToWealth& x) {
            return json{{"ratio", val(x.ratio)}};
          },
          [](const ef::Supply& x) {
            return json{{"radius", val(x.radius)}, {"heal", val(x.heal)}};
          },
          [](const ef::Income& x) {
            return json{{"resource", val(x.resource)}, {"per_min", val(x.per_min)}};
          },
      },
      e);
  json o = json::object();
  // The outer key comes from effect_name(e), not from the lambdas, so the name and the fields are
  // chosen separately.
  o[std::string(effect_name(e))] = std::move(fields);
  return o;
}

json to_json(const Convert& c) { return json{{"from", val(c.from)}, {"to", val(c.to)}}; }

json to_json(const TechDef& t) {
  // age_on becomes an array of [map type name, age] pairs in stored order, or null when unset.
  json age_on = nullptr;
  if (t.age_on) {
    age_on = json::array();
    for (const auto& [type, age] : *t.age_on) {
      age_on.push_back(json::array({std::string(map::terrain::as_str(type)), val(age)}));
    }
  }
  json o = json::object();
  o["id"] = val(t.id);
  o["name"] = val(t.name);
  o["category"] = val(t.category);
  o["building"] = val(t.building);
  o["age"] = val(t.age);
  o["age_on"] = std::move(age_on);
  o["level"] = val(t.level);
  o["cost"] = val(t.cost);
  o["time"] = val(t.time);
  // The C++ field requires_ is written under the key "requires".
  o["requires"] = val(t.requires_);
  o["effects"] = val(t.effects);
  o["line"] = val(t.line);
  o["to_variant"] = val(t.to_variant);
  o["to_age"] = val(t.to_age);
  o["convert"] = val(t.convert);
  o["requires_any"] = val(t.requires_any);
  o["excludes"] = val(t.excludes);
  o["patriot"] = val(t.patriot);
  o["grant"] = val(t.grant);
  o["description"] = val(t.description);
  return o;
}

// Classes carries its list under "Classes"; Air, Ground and Any become bare strings.
json to_json(const CanTarget& c) {
  return std::visit(overloaded{
                        [](const can_target::Classes& x) {
                          return json{{"Classes", val(x.classes)}};
                        },
                        [](const can_target::Air&) { return json("Air"); },
                        [](const can_target::Ground&) { return json("Ground"); },
                        [](const can_target::Any&) { return json("Any"); },
                    },
                    c);
}

json to_json(const Rally& r) {
  return json{{"attack", val(r.attack)}, {"armor", val(r.armor)}, {"lines", val(r.lines)}};
}

json to_json(const Heal& h) { return json{{"rate", val(h.rate)}, {"where", val(h.where)}}; }

json to_json(const PatriotBuildings& b) {
  return json{
      {"armor", val(b.armor)}, {"production", val(b.production)}, {"construction", val(b.construction)}};
}

json to_json(const PatriotSpec& p) {
  json o = json::object();
  o["radius"] = val(p.radius);
  o["supply"] = val(p.supply);
  o["rally"] = val(p.rally);
  o["heal"] = val(p.heal);
  o["buildings"] = val(p.buildings);
  o["assimilate"] = val(p.assimilate);
  o["economy"] = val(p.economy);
  return o;
}

// Every key is written, with unset optionals as null, except cargo.
json to_json(const UnitDef& u) {
  json o = json::object();
  o["id"] = val(u.id);
  o["name"] = val(u.name);
  o["line"] = val(u.line);
  o["age"] = val(u.age);
  o["cls"] = val(u.cls);
  o["domain"] = val(u.domain);
  o["cost"] = val(u.cost);
  o["train_time"] = val(u.train_time);
  o["hp"] = val(u.hp);
  o["attack"] = val(u.attack);
  o["attack_rate"] = val(u.attack_rate);
  o["range"] = val(u.range);
  o["min_range"] = val(u.min_range);
  o["armor"] = val(u.armor);
  o["speed"] = val(u.speed);
  o["los"] = val(u.los);
  o["bonus"] = val(u.bonus);
  o["can_target"] = val(u.can_target);
  o["projectile"] = val(u.projectile);
  o["splash"] = val(u.splash);
  o["pop"] = val(u.pop);
  o["radius"] = val(u.radius);
  o["model"] = val(u.model);
  o["can_build"] = val(u.can_build);
  o["can_gather"] = val(u.can_gather);
  o["can_capture"] = val(u.can_capture);
  o["nation"] = val(u.nation);
  o["replaces"] = val(u.replaces);
  o["description"] = val(u.description);
  o["aura"] = val(u.aura);
  o["patriot"] = val(u.patriot);
  o["fuel"] = val(u.fuel);
  o["air_range"] = val(u.air_range);
  o["carrier"] = val(u.carrier);
  o["hangar"] = val(u.hangar);
  o["trains"] = val(u.trains);
  o["missile"] = val(u.missile);
  o["suicide"] = val(u.suicide);
  o["stealth"] = val(u.stealth);
  o["hide"] = val(u.hide);
  o["detect"] = val(u.detect);
  o["craft"] = val(u.craft);
  o["craft_rate"] = val(u.craft_rate);
  o["abilities"] = val(u.abilities);
  o["jammer"] = val(u.jammer);
  o["smuggler"] = val(u.smuggler);
  // Unlike the other optional fields, cargo's key is left out entirely when it is unset.
  if (u.cargo) o["cargo"] = val(*u.cargo);
  return o;
}

json to_json(const UnitLine& l) {
  json o = json::object();
  o["id"] = val(l.id);
  o["name"] = val(l.name);
  o["building"] = val(l.building);
  o["variants"] = val(l.variants);
  o["retire_age"] = val(l.retire_age);
  o["superseded_by"] = val(l.superseded_by);
  o["requires"] = val(l.requires_);
  o["age_evolves"] = val(l.age_evolves);
  o["governed"] = val(l.governed);
  o["untrained"] = val(l.untrained);
  // godot is left out when unset instead of being written as null.
  if (l.godot) o["godot"] = val(*l.godot);
  return o;
}

json to_json(const BuildingAttack& a) {
  json o = json::object();
  o["damage"] = val(a.damage);
  o["rate"] = val(a.rate);
  o["range"] = val(a.range);
  o["projectile"] = val(a.projectile);
  o["bonus"] = val(a.bonus);
  o["anti_air"] = val(a.anti_air);
  o["splash"] = val(a.splash);
  return o;
}

json to_json(const WonderInfo& w) {
  return json{{"points", val(w.points)},
              {"effects", val(w.effects)},
              {"spawns_line", val(w.spawns_line)},
              {"spawn_interval", val(w.spawn_interval)}};
}

json to_json(const BuildingDef& b) {
  json o = json::object();
  o["id"] = val(b.id);
  o["name"] = val(b.name);
  o["age"] = val(b.age);
  o["cost"] = val(b.cost);
  o["cost_growth"] = val(b.cost_growth);
  o["build_time"] = val(b.build_time);
  o["hp"] = val(b.hp);
  o["armor"] = val(b.armor);
  o["size"] = val(b.size);
  o["los"] = val(b.los);
  o["model"] = val(b.model);
  o["placement"] = val(b.placement);
  o["trains"] = val(b.trains);
  o["researches"] = val(b.researches);
  o["workers"] = val(b.workers);
  o["gathers"] = val(b.gathers);
  o["territory"] = val(b.territory);
  o["attack"] = val(b.attack);
  o["walkable"] = val(b.walkable);
  o["per_city"] = val(b.per_city);
  o["limit"] = val(b.limit);
  o["wonder"] = val(b.wonder);
  o["description"] = val(b.description);
  // As with UnitLine, an unset godot drops the key.
  if (b.godot) o["godot"] = val(*b.godot);
  return o;
}

// Qualified as types::to_json because, inside a member named to_json, the plain name would find
// the member itself.
json TechDef::to_json() const { return types::to_json(*this); }
json UnitDef::to_json() const { return types::to_json(*this); }
json UnitLine::to_json() const { return types::to_json(*this); }
json BuildingDef::to_json() const { return types::to_json(*this); }

}  // namespace data::data::types

namespace data::util::record {

using ::data::data::types::Cost;
using ::data::data::types::Res;
using ::data::data::types::UnitFilter;

void Codec<UnitFilter>::write(msgpack::Writer& w, const UnitFilter& v) {
  // Uses the generic record layout for the filter's fields.
  RecordCodec<UnitFilter>::write(w, v);
}
void Codec<UnitFilter>::read(msgpack::Reader& r, UnitFilter& v) { RecordCodec<UnitFilter>::read(r, v); }
nlohmann::json Codec<UnitFilter>::to_value(const UnitFilter& v) {
  return RecordCodec<UnitFilter>::to_value(v);
}

void Codec<Cost>::write(msgpack::Writer& w, const Cost& c) {
  // The map header count comes from c.present(), which must equal the number of entries the loop
  // writes. Amounts go out as raw f64, so non-finite values are not turned into null here.
  w.map(c.present());
  for (Res r : ::data::data::types::ALL_RES) {
    if (auto amount = c.get(r)) {
      w.str(::data::data::types::as_str(r));
      w.f64(*amount);
    }
  }
}

// Entries are applied in input order, so a repeated name keeps its last value
// (a last null leaves the slot absent). The bag is built aside and handed
// over whole, so a failed read leaves nothing half-set.
void Codec<Cost>::read(msgpack::Reader& r, Cost& c) {
  Cost out;
  const std::size_t n = r.enter_map("a map");
  for (std::size_t i = 0; i < n; ++i) {
    // A resource name parse_res does not know is still read, along with its value, and then
    // dropped.
    const std::optional<Res> res = ::data::data::types::parse_res(r.str());
    std::optional<double> amount;
    // A nil value leaves amount empty, which clears the slot.
    if (!r.nil()) amount = r.f64("f64");
    if (res) out.slots[::data::data::types::idx(*res)] = amount;
  }
  // Closes the map only after every entry has been read.
  r.leave();
  c = out;
}

void Codec<Cost>::write_json(std::string& o, const Cost& c) { o += ::data::data::types::to_json_text(c); }

void Codec<Cost>::write_json(std::string& o, const Cost& c, NumberStyle style) {
  // Wire style uses the JS-style number text; any other style uses write_f64.
  o += style == NumberStyle::wire ? ::data::data::types::to_wire_text(c)
                                  : ::data::data::types::to_json_text(c);
}

// Follows the same rules as the msgpack read: unknown keys are dropped, a repeated key keeps its
// last value, and the bag is assigned only once every entry has been read.
void Codec<Cost>::read_json(json::Cursor& cur, Cost& c) {
  Cost out;
  const std::size_t n = cur.enter_object("a map");
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<Res> res = ::data::data::types::parse_res(cur.key());
    std::optional<double> amount;
    if (!cur.null()) amount = cur.f64("f64");
    if (res) out.slots[::data::data::types::idx(*res)] = amount;
  }
  c = out;
}

// Shares the to_json path, so non-finite amounts appear as null.
nlohmann::json Codec<Cost>::to_value(const Cost& c) { return ::data::data::types::to_json(c); }

}  // namespace data::util::record
