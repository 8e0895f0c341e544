#pragma once
// The JSON sides of the match settings that need the JSON library's value
// type, and the settings' JSON codecs for records that hold them. Apart from
// game_settings.hpp so that the simulation's headers stay free of the JSON
// library; only .cpp files include it.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/src/scenario_json.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/sim/player_setup_json.hpp"

namespace data::util::json {
class Cursor;
}  // namespace data::util::json

namespace core::sim::game {

// Buffered content: a value already parsed as part of a larger message.
GameSettings settings_from_value(const nlohmann::json& value);
// The in-memory JSON value (objects keep their keys sorted).
nlohmann::json settings_to_value(const GameSettings& settings);

}  // namespace core::sim::game

// The JSON forms, expanded once in game_settings.cpp.
template <>
struct data::util::record::Codec<::core::sim::game::GameSettings> {
  using GameSettings = ::core::sim::game::GameSettings;
  static void write_json(std::string& o, const GameSettings& v);
  static void read_json(json::Cursor& c, GameSettings& v);
  static nlohmann::json to_value(const GameSettings& v);
};

template <>
struct data::util::record::Codec<::core::sim::game::VictoryOverrides> {
  using VictoryOverrides = ::core::sim::game::VictoryOverrides;
  static void write_json(std::string& o, const VictoryOverrides& v);
  static void read_json(json::Cursor& c, VictoryOverrides& v);
  static nlohmann::json to_value(const VictoryOverrides& v);
};

template <>
struct data::util::record::Codec<::core::sim::game::VictorySettings> {
  using VictorySettings = ::core::sim::game::VictorySettings;
  static void write_json(std::string& o, const VictorySettings& v);
  static void read_json(json::Cursor& c, VictorySettings& v);
  static nlohmann::json to_value(const VictorySettings& v);
};
