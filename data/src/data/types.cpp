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

namespace record = ::data::util::record;
using json = nlohmann::json;

template <class T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool contains_text(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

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

bool UnitFilter::selects(UnitClass unit_cls, std::string_view unit_line, Domain unit_domain,
                         std::string_view line_building) const {
  if (cls && !contains(*cls, unit_cls)) return false;
  if (line && !contains_text(*line, unit_line)) return false;
  if (domain && *domain != unit_domain) return false;
  if (building && !contains_text(*building, line_building)) return false;
  return true;
}

void extend_effects(std::vector<Effect>& into, const std::vector<Effect>& more) {
  into.insert(into.end(), more.begin(), more.end());
}

std::string to_json_text(const Cost& c) {
  return cost_text(c, [](std::string& out, double d) { util::json::write_f64(out, d); });
}

std::string to_wire_text(const Cost& c) {
  return cost_text(c, [](std::string& out, double d) { out += util::js::js_number(d); });
}

template <NamedEnum E>
json to_json(E e) {
  return record::to_value(e);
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

json to_json(const TargetClass& t) { return record::to_value(t); }
json to_json(const Cost& c) { return record::to_value(c); }
json to_json(const UnitFilter& f) { return record::to_value(f); }
json to_json(const Bonus& b) { return record::to_value(b); }
json to_json(const ResOrAll& r) { return record::to_value(r); }
json to_json(const Effect& e) { return record::to_value(e); }
json to_json(const Convert& c) { return record::to_value(c); }
json to_json(const TechDef& t) { return record::to_value(t); }
json to_json(const CanTarget& c) { return record::to_value(c); }
json to_json(const Rally& r) { return record::to_value(r); }
json to_json(const Heal& h) { return record::to_value(h); }
json to_json(const PatriotBuildings& b) { return record::to_value(b); }
json to_json(const PatriotSpec& p) { return record::to_value(p); }
json to_json(const UnitDef& u) { return record::to_value(u); }
json to_json(const UnitLine& l) { return record::to_value(l); }
json to_json(const BuildingAttack& a) { return record::to_value(a); }
json to_json(const WonderInfo& w) { return record::to_value(w); }
json to_json(const BuildingDef& b) { return record::to_value(b); }

json TechDef::to_json() const { return record::to_value(*this); }
json UnitDef::to_json() const { return record::to_value(*this); }
json UnitLine::to_json() const { return record::to_value(*this); }
json BuildingDef::to_json() const { return record::to_value(*this); }

}  // namespace data::data::types

namespace data::util::record {

using ::data::data::types::BuildingDef;
using ::data::data::types::Cost;
using ::data::data::types::Effect;
using ::data::data::types::Res;
using ::data::data::types::TechDef;
using ::data::data::types::UnitDef;
using ::data::data::types::UnitFilter;
using ::data::data::types::UnitLine;

void Codec<UnitFilter>::write(msgpack::Writer& w, const UnitFilter& v) {
  RecordCodec<UnitFilter>::write(w, v);
}
void Codec<UnitFilter>::read(msgpack::Reader& r, UnitFilter& v) { RecordCodec<UnitFilter>::read(r, v); }
nlohmann::json Codec<UnitFilter>::to_value(const UnitFilter& v) {
  return RecordCodec<UnitFilter>::to_value(v);
}

nlohmann::json Codec<Effect>::to_value(const Effect& v) { return VariantCodec<Effect>::to_value(v); }
nlohmann::json Codec<TechDef>::to_value(const TechDef& v) { return RecordCodec<TechDef>::to_value(v); }
nlohmann::json Codec<UnitDef>::to_value(const UnitDef& v) { return RecordCodec<UnitDef>::to_value(v); }
nlohmann::json Codec<UnitLine>::to_value(const UnitLine& v) { return RecordCodec<UnitLine>::to_value(v); }
nlohmann::json Codec<BuildingDef>::to_value(const BuildingDef& v) {
  return RecordCodec<BuildingDef>::to_value(v);
}

void Codec<Cost>::write(msgpack::Writer& w, const Cost& c) {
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
    const std::optional<Res> res = ::data::data::types::parse_res(r.str());
    std::optional<double> amount;
    if (!r.nil()) amount = r.f64("f64");
    if (res) out.slots[::data::data::types::idx(*res)] = amount;
  }
  r.leave();
  c = out;
}

void Codec<Cost>::write_json(std::string& o, const Cost& c) { o += ::data::data::types::to_json_text(c); }

void Codec<Cost>::write_json(std::string& o, const Cost& c, NumberStyle style) {
  o += style == NumberStyle::wire ? ::data::data::types::to_wire_text(c)
                                  : ::data::data::types::to_json_text(c);
}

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

nlohmann::json Codec<Cost>::to_value(const Cost& c) {
  nlohmann::json o = nlohmann::json::object();
  for (Res r : ::data::data::types::ALL_RES) {
    if (auto amount = c.get(r)) o[std::string(::data::data::types::as_str(r))] = json::f64_value(*amount);
  }
  return o;
}

}  // namespace data::util::record
