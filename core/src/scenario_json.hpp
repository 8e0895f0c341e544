#pragma once
// The JSON codecs of a scenario and of its untagged fields. Apart from
// scenario.hpp so that the headers of the simulation, which hold a scenario
// in the match settings, stay free of the JSON library; only .cpp files
// include it.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/src/scenario.hpp"

namespace data::util::json {
class Cursor;
}  // namespace data::util::json

namespace core::scenario {

// The untagged JSON form of a site, for `rec::via`. Both forms failing gives
// "data did not match any variant of untagged enum Site".
struct SiteCodec {
  static void write_json(std::string& o, const Site& v);
  static void write_json(std::string& o, const std::optional<Site>& v);
  static void read_json(data::util::json::Cursor& c, Site& v);
  static void read_json(data::util::json::Cursor& c, std::optional<Site>& v);
  static nlohmann::json to_value(const Site& v);
  static nlohmann::json to_value(const std::optional<Site>& v);
};

// The untagged JSON form of `Who`, for `rec::via`: a text or a list of
// texts, else "data did not match any variant of untagged enum Who".
struct WhoCodec {
  static void write_json(std::string& o, const Who& v);
  static void read_json(data::util::json::Cursor& c, Who& v);
  static nlohmann::json to_value(const Who& v);
};

}  // namespace core::scenario

// The scenario's JSON forms, expanded once in scenario.cpp.
template <>
struct data::util::record::Codec<::core::scenario::ScenarioSpec> {
  using ScenarioSpec = ::core::scenario::ScenarioSpec;
  static void write_json(std::string& o, const ScenarioSpec& v);
  static void read_json(json::Cursor& c, ScenarioSpec& v);
  static nlohmann::json to_value(const ScenarioSpec& v);
};
