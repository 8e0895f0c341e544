#include "core/src/net/protocol.hpp"

#include <nlohmann/json.hpp>

#include "core/src/sim/events_json.hpp"
#include "data/src/util/json.hpp"
#include "data/src/util/record.hpp"

namespace core::net::protocol {

ClientEventRead read_client_event(std::string_view text) {
  try {
    const data::util::json::Doc doc = data::util::json::Doc::parse(text);
    data::util::json::Cursor cursor(doc);
    ClientEvent event;
    data::util::record::Codec<ClientEvent>::read_json(cursor, event);
    return {std::move(event), {}};
  } catch (const data::util::DecodeError& e) {
    return {std::nullopt, e.what()};
  }
}

}  // namespace core::net::protocol

namespace data::util::record {

using core::net::protocol::ClientEvent;
using core::sim::commands::GameEvent;

void Codec<ClientEvent>::write_json(std::string& o, const ClientEvent& v) {
  Codec<GameEvent>::write_json(o, std::get<GameEvent>(v));
}

void Codec<ClientEvent>::write_json(std::string& o, const ClientEvent& v, NumberStyle style) {
  Codec<GameEvent>::write_json(o, std::get<GameEvent>(v), style);
}

// Untagged: the first form that reads wins, and when none does the errors of
// the tries give way to one of the whole.
void Codec<ClientEvent>::read_json(json::Cursor& c, ClientEvent& v) {
  json::Cursor attempt = c;
  GameEvent event;
  try {
    Codec<GameEvent>::read_json(attempt, event);
  } catch (const DecodeError&) {
    c.fail("data did not match any variant of untagged enum ClientEvent");
  }
  v = std::move(event);
  c = attempt;
}

nlohmann::json Codec<ClientEvent>::to_value(const ClientEvent& v) {
  return Codec<GameEvent>::to_value(std::get<GameEvent>(v));
}

}  // namespace data::util::record
