/*
 * Builds a player from a lobby seat and defines the seat's JSON codec in one place. Each function
 * just forwards to a more general one: `create` turns the seat into a `Seat`, and the three codec
 * forms defer to the field-by-field record codec.
 */
#include "core/src/sim/player_setup_json.hpp"

#include <nlohmann/json.hpp>

#include "core/src/sim/player.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/record.hpp"

namespace core::sim::player {

Player Player::create(std::int32_t index, const PlayerSetup& setup,
                      const data::data::nations::NationDef& nation, std::string color, double age_pace) {
  // Only name, team and computer level go into the `Seat`; the nation and colour come in as their
  // own arguments.
  return create(index, Seat{.name = setup.name, .team = setup.team, .ai = setup.ai}, nation, std::move(color),
                age_pace);
}

}  // namespace core::sim::player

namespace data::util::record {

using ::core::sim::player::PlayerSetup;

void Codec<PlayerSetup>::write_json(std::string& o, const PlayerSetup& v) {
  RecordCodec<PlayerSetup>::write_json(o, v);
}
void Codec<PlayerSetup>::read_json(json::Cursor& c, PlayerSetup& v) {
  RecordCodec<PlayerSetup>::read_json(c, v);
}
nlohmann::json Codec<PlayerSetup>::to_value(const PlayerSetup& v) {
  return RecordCodec<PlayerSetup>::to_value(v);
}

}  // namespace data::util::record
