// The match-start record and the public record of a player.
#include "core/src/net/protocol.hpp"
#include "core/src/net/protocol_read.hpp"
#include "core/src/sim/game_settings_json.hpp"
#include "data/src/util/record_value.hpp"
#include "data/src/util/tagged_codec.hpp"

namespace core::net::protocol {

// Serializes through the record layer's generic to_json, which in turn relies on the GameInit
// codec defined below.
std::string write_json(const GameInit& v) { return data::util::record::to_json(v); }

// Explicit instantiations of the reader template, so that other translation units can link to
// these three readers without seeing its definition.
template Read<GameInit> read_json<GameInit>(std::string_view);
template Read<PublicPlayerInfo> read_json<PublicPlayerInfo>(std::string_view);
template Read<mapcodec::PackedMap> read_json<mapcodec::PackedMap>(std::string_view);

}  // namespace core::net::protocol

namespace data::util::record {

using core::net::protocol::GameInit;
using core::net::protocol::PublicPlayerInfo;

void Codec<PublicPlayerInfo>::write_json(std::string& o, const PublicPlayerInfo& v) {
  RecordCodec<PublicPlayerInfo>::write_json(o, v);
}
// The styled writer adds the braces itself and passes the chosen number style to every member
// through StyledValue.
void Codec<PublicPlayerInfo>::write_json(std::string& o, const PublicPlayerInfo& v, NumberStyle style) {
  o += '{';
  RecordCodec<PublicPlayerInfo>::write_members(o, v, true, StyledValue{style});
  o += '}';
}
void Codec<PublicPlayerInfo>::read_json(json::Cursor& c, PublicPlayerInfo& v) {
  RecordCodec<PublicPlayerInfo>::read_json(c, v);
}
nlohmann::json Codec<PublicPlayerInfo>::to_value(const PublicPlayerInfo& v) {
  return RecordCodec<PublicPlayerInfo>::to_value(v);
}

// The plain GameInit writer always uses the wire number style, unlike PublicPlayerInfo's plain
// writer, which goes through RecordCodec's own write_json.
void Codec<GameInit>::write_json(std::string& o, const GameInit& v) { write_json(o, v, NumberStyle::wire); }
void Codec<GameInit>::write_json(std::string& o, const GameInit& v, NumberStyle style) {
  o += '{';
  RecordCodec<GameInit>::write_members(o, v, true, StyledValue{style});
  o += '}';
}
void Codec<GameInit>::read_json(json::Cursor& c, GameInit& v) { RecordCodec<GameInit>::read_json(c, v); }

}  // namespace data::util::record
