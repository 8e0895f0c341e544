// The lobby's room records, the room list and the chat records.
#include <nlohmann/json.hpp>

#include "core/src/net/protocol.hpp"
#include "core/src/net/protocol_read.hpp"
#include "core/src/sim/game_settings_json.hpp"
#include "data/src/util/record_value.hpp"
#include "data/src/util/tagged_codec.hpp"

namespace data::util::record {

using core::net::protocol::ChatEvent;

// The one-argument writer uses the saved number style; the overload below lets the caller choose
// the style.
void Codec<ChatEvent>::write_json(std::string& o, const ChatEvent& v) {
  TaggedCodec<ChatEvent>::write_json(o, v, NumberStyle::saved);
}

void Codec<ChatEvent>::write_json(std::string& o, const ChatEvent& v, NumberStyle style) {
  TaggedCodec<ChatEvent>::write_json(o, v, style);
}

// An object only, with "e" anywhere in it; the positional form that other
// tagged records take is no chat event.
void Codec<ChatEvent>::read_json(json::Cursor& c, ChatEvent& v) {
  // The type check comes before read_object, so an array, string or number is reported with the
  // tagged codec's expectation text, and read_object only ever sees an object.
  if (c.type() != json::Type::object) c.invalid_type(TaggedCodec<ChatEvent>::expecting());
  TaggedCodec<ChatEvent>::read_object(c, v);
}

// Builds the tree straight from the tagged codec, with no number style, unlike the text writers
// above.
nlohmann::json Codec<ChatEvent>::to_value(const ChatEvent& v) { return TaggedCodec<ChatEvent>::to_value(v); }

}  // namespace data::util::record

namespace core::net::protocol {

namespace {

// Every to_value overload below takes this one path: the record codec for T builds the nlohmann
// tree, so ChatEvent's goes through Codec<ChatEvent>::to_value above.
template <class T>
nlohmann::json lobby_value(const T& v) {
  return data::util::record::Codec<T>::to_value(v);
}

// The text form through record::to_json, which picks the record codec for T, including the vector
// codec for a list of summaries.
template <class T>
std::string lobby_text(const T& v) {
  return data::util::record::to_json(v);
}

}  // namespace

// Each overload forwards with T deduced from its argument, giving the declared non-template entry
// points a definition here.
nlohmann::json to_value(const RoomState& v) { return lobby_value(v); }
nlohmann::json to_value(const RoomSettings& v) { return lobby_value(v); }
nlohmann::json to_value(const SlotState& v) { return lobby_value(v); }
nlohmann::json to_value(const RoomSummary& v) { return lobby_value(v); }
nlohmann::json to_value(const RoomSummarySlot& v) { return lobby_value(v); }
nlohmann::json to_value(const SlotPatch& v) { return lobby_value(v); }
nlohmann::json to_value(const RoomSettingsPatch& v) { return lobby_value(v); }
nlohmann::json to_value(const ChatEvent& v) { return lobby_value(v); }

// The vector overload writes one JSON array holding every summary, in the vector's order.
std::string write_json(const RoomState& v) { return lobby_text(v); }
std::string write_json(const RoomSummary& v) { return lobby_text(v); }
std::string write_json(const std::vector<RoomSummary>& v) { return lobby_text(v); }
std::string write_json(const ChatEvent& v) { return lobby_text(v); }
std::string write_json(const Whisper& v) { return lobby_text(v); }
std::string write_json(const SlotPatch& v) { return lobby_text(v); }
std::string write_json(const RoomSettingsPatch& v) { return lobby_text(v); }

// Explicit instantiations of the protocol_read.hpp reader; a lobby record read from code that does
// not include that header needs its line here.
template Read<RoomState> read_json<RoomState>(std::string_view);
template Read<RoomSettings> read_json<RoomSettings>(std::string_view);
template Read<SlotState> read_json<SlotState>(std::string_view);
template Read<RoomSummary> read_json<RoomSummary>(std::string_view);
template Read<std::vector<RoomSummary>> read_json<std::vector<RoomSummary>>(std::string_view);
template Read<RoomSummarySlot> read_json<RoomSummarySlot>(std::string_view);
template Read<ChatChannel> read_json<ChatChannel>(std::string_view);
template Read<Whisper> read_json<Whisper>(std::string_view);
template Read<ChatEvent> read_json<ChatEvent>(std::string_view);
template Read<SlotPatch> read_json<SlotPatch>(std::string_view);
template Read<RoomSettingsPatch> read_json<RoomSettingsPatch>(std::string_view);

// read_value is instantiated only for these four records, read from an already parsed tree; each
// returns the record, or no record and the DecodeError text.
template Read<SlotPatch> read_value<SlotPatch>(const nlohmann::json&);
template Read<RoomSettingsPatch> read_value<RoomSettingsPatch>(const nlohmann::json&);
template Read<RoomState> read_value<RoomState>(const nlohmann::json&);
template Read<RoomSummary> read_value<RoomSummary>(const nlohmann::json&);

}  // namespace core::net::protocol
