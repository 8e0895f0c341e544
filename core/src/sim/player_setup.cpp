#include "core/src/sim/player_setup.hpp"

#include <nlohmann/json.hpp>

#include "data/src/util/record.hpp"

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
