#pragma once
// The playable nations and the rare resources.
//
// Both are compiled-in lists with an id-keyed map over them. The list orders
// are part of the system's contract: a rare resource travels to clients as its
// position in RARE_RESOURCE_LIST, and a player whose nation id is unknown gets
// the nation at (player index mod 32) of NATION_LIST. Never reorder rows.
//
// Every table is built once by its first caller on any thread (concurrent
// first callers wait) and read without locks afterwards.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace data::data::nations {

namespace types = ::data::data::types;

struct NationDef {
  std::string id{};       // lower-case ASCII letters only ("southafricans")
  std::string name{};     // the people, plural ("South Africans")
  std::string country{};  // UTF-8 ("Türkiye")
  // True when the country's name takes the article "the"; absent otherwise,
  // which readers take as false.
  std::optional<bool> the{};
  std::string adjective{};
  std::string power{};
  std::string power_description{};  // display text only; the rules are `effects`
  std::vector<types::Effect> effects{};
  // (base unit id, unique unit id): the nation trains the unique in place of
  // the base.
  std::vector<std::pair<std::string, std::string>> uniques{};
  std::array<std::string, 2> flag{};  // "#rrggbb", lower-case
  std::vector<std::string> leaders{};

  bool has_the() const { return the.value_or(false); }
};

constexpr auto record_of(const NationDef*) {
  namespace rec = ::data::util::record;
  return rec::fields("NationDef",                                     //
                     rec::field("id", &NationDef::id),                //
                     rec::field("name", &NationDef::name),            //
                     rec::field("country", &NationDef::country),      //
                     rec::field("the", &NationDef::the),              //
                     rec::field("adjective", &NationDef::adjective),  //
                     rec::field("power", &NationDef::power),          //
                     rec::field("power_description", &NationDef::power_description),
                     rec::field("effects", &NationDef::effects),  //
                     rec::field("uniques", &NationDef::uniques),  //
                     rec::field("flag", &NationDef::flag),        //
                     rec::field("leaders", &NationDef::leaders));
}

struct RareResourceDef {
  std::string id{};
  std::string name{};
  double age = 1;  // handed on in the JSON form only
  std::vector<types::Effect> effects{};
  double wealth_rate = 0;  // of a merchant working a node of this resource
  std::string description{};
  std::string color{};  // "#rrggbb", lower-case
};

constexpr auto record_of(const RareResourceDef*) {
  namespace rec = ::data::util::record;
  return rec::fields("RareResourceDef",                                 //
                     rec::field("id", &RareResourceDef::id),            //
                     rec::field("name", &RareResourceDef::name),        //
                     rec::field("age", &RareResourceDef::age),          //
                     rec::field("effects", &RareResourceDef::effects),  //
                     rec::field("wealth_rate", &RareResourceDef::wealth_rate),
                     rec::field("description", &RareResourceDef::description),
                     rec::field("color", &RareResourceDef::color));
}

// Maps refer to the records held by their list; they copy nothing.
using NationMap = util::OrderedMap<std::string_view, const NationDef*>;
using RareResourceMap = util::OrderedMap<std::string_view, const RareResourceDef*>;

const std::vector<NationDef>& NATION_LIST();
const NationMap& NATION_DEFS();
const std::vector<RareResourceDef>& RARE_RESOURCE_LIST();
const RareResourceMap& RARE_RESOURCE_DEFS();
// The ids of RARE_RESOURCE_LIST in its order (what the map generators draw
// rare nodes from).
std::vector<std::string> rare_resource_ids();

// Exact, case-sensitive lookups; nullptr when the id is not in the table.
const NationDef* find_nation(std::string_view id);
const RareResourceDef* find_rare_resource(std::string_view id);

// One rare-resource row: copies the texts and takes over the effects.
RareResourceDef rare(std::string_view id, std::string_view name, std::string_view color, double age,
                     double wealth_rate, std::vector<types::Effect> effects, std::string_view description);

// JSON value for the interface scripts: a sorted object of the seven fields;
// NaN and infinite numbers become null.
nlohmann::json to_json(const RareResourceDef& r);
// JSON value of a nation row, with the same conventions (for reading the
// table: the interface takes nations field by field).
nlohmann::json to_json(const NationDef& n);

// Whether a unit id names a unit definition.
using UnitKnown = std::function<bool(std::string_view)>;

// Builds the id map over `list`, which must outlive the map. Each unique
// pair is checked against `unit_known`, base before unique, pairs in list
// order; the first unknown unit is fatal ("Nation {id}: unknown base unit
// {unit}" or "Nation {id}: unknown unique unit {unit}"). An id that occurs
// twice is fatal too ("Duplicate nation {id}"): the second row would
// otherwise silently replace the first.
NationMap build_nation_defs(const std::vector<NationDef>& list, const UnitKnown& unit_known);

// Builds the id map over `list`, which must outlive the map. An id that
// occurs twice is fatal ("Duplicate rare resource {id}").
RareResourceMap build_rare_resource_defs(const std::vector<RareResourceDef>& list);

}  // namespace data::data::nations
