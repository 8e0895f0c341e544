#pragma once
// The JSON codec of a seat, for the records that hold one. Apart from
// player_setup.hpp so that the simulation's headers stay free of the JSON
// library; only .cpp files include it.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/src/sim/player_setup.hpp"

namespace data::util::json {
class Cursor;
}  // namespace data::util::json

// The JSON forms of a seat, expanded once in player_setup.cpp.
template <>
struct data::util::record::Codec<::core::sim::player::PlayerSetup> {
  using PlayerSetup = ::core::sim::player::PlayerSetup;
  static void write_json(std::string& o, const PlayerSetup& v);
  static void read_json(json::Cursor& c, PlayerSetup& v);
  static nlohmann::json to_value(const PlayerSetup& v);
};
