#pragma once
// One seat of a match as the lobby and the match settings give it: the
// player's name, nation, colour, team and computer level. The seat's
// position in the settings' "players" list is its player slot.

#include <cstdint>
#include <optional>
#include <string>

#include "data/src/util/fields.hpp"

namespace core::sim::player {

// The computer's level, defined with its names in player.hpp: a seat holds
// only the value, so this header need not include the player's records.
enum class AiLevel : std::uint8_t;

struct PlayerSetup {
  std::string name;
  // A key of the nation table; a seat whose id names no nation gets the
  // nation list's entry at its slot (modulo the list's length).
  std::string nation;
  // An HTML colour "#rrggbb"; absent: the palette entry of the slot. An
  // empty text is present and kept.
  std::optional<std::string> color;
  std::int32_t team = 0;
  // Absent: a human seat.
  std::optional<AiLevel> ai;
  bool operator==(const PlayerSetup&) const = default;
};

// "color" is left out when absent, "ai" always written (null for a human
// seat); [name, nation] is short of the team, not of the colour.
constexpr auto record_of(const PlayerSetup*) {
  namespace rec = data::util::record;
  return rec::fields("PlayerSetup",                                                          //
                     rec::field("name", &PlayerSetup::name),                                 //
                     rec::field("nation", &PlayerSetup::nation),                             //
                     rec::field("color", &PlayerSetup::color, rec::omit_absent, rec::dflt),  //
                     rec::field("team", &PlayerSetup::team),                                 //
                     rec::field("ai", &PlayerSetup::ai, rec::dflt));
}

}  // namespace core::sim::player

// The JSON forms of a seat: declared in player_setup_json.hpp, expanded once
// in player_setup.cpp; declared here so that no file expands a generic one.
template <>
struct data::util::record::Codec<::core::sim::player::PlayerSetup>;
