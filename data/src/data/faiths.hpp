#pragma once
// The game's faiths: display texts, the ages in which each may be adopted,
// each nation's traditional faith name and its historical faiths. What a
// faith does is a rule of the player model, keyed by the faith id.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/src/util/fields.hpp"

namespace data::data::faiths {

struct FaithDef {
  std::string id;
  std::string name;
  std::string source;
  std::string advantage;
  double from = 0;
  double to = 0;
  std::optional<std::string> temple;
};

constexpr auto record_of(const FaithDef*) {
  namespace rec = ::data::util::record;
  return rec::fields("FaithDef", rec::field("id", &FaithDef::id), rec::field("name", &FaithDef::name),
                     rec::field("source", &FaithDef::source), rec::field("advantage", &FaithDef::advantage),
                     rec::field("from", &FaithDef::from), rec::field("to", &FaithDef::to),
                     rec::field("temple", &FaithDef::temple));
}

// (faith id, age from which it applies to the nation).
using FaithAt = std::pair<std::string, double>;

struct FaithHistory {
  std::vector<FaithAt> main;   // the nation's line of faiths, latest first
  std::vector<FaithAt> minor;  // faiths it may take instead
};

// The 16 faiths in table order.
const std::vector<FaithDef>& FAITHS();

// JSON value of a row (a sorted object of its seven fields).
nlohmann::json to_json(const FaithDef& f);

// The faith with exactly this id (case-sensitive), or null.
const FaithDef* faith(std::string_view id);

// The nation's traditional faith name, or none.
std::optional<std::string> traditional_name(std::string_view nation);

// Display name of a faith as the nation calls it.
std::string faith_name(std::string_view id, std::string_view nation);

// The nation's historical faiths (two empty lists for an unknown nation).
const FaithHistory& history(std::string_view nation);

// Whether the nation may adopt the faith at that age.
bool may_adopt(std::string_view id, std::string_view nation, double age);

}  // namespace data::data::faiths
