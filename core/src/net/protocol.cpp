/*
 * Reads and writes the events a client sends, each either a game event or a chat message.
 * read_client_event returns the decode error's text with no event instead of throwing. The
 * ClientEvent codec writes whichever alternative it holds, and reads by trying a game event first,
 * then chat.
 */
#include "core/src/net/protocol.hpp"

#include <nlohmann/json.hpp>

#include "core/src/sim/events_json.hpp"
#include "data/src/util/json.hpp"
#include "data/src/util/record.hpp"

namespace core::net::protocol {

ClientEventRead read_client_event(std::string_view text) {
  // Only DecodeError is turned into a result here; any other exception passes through.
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

using core::net::protocol::ChatEvent;
using core::net::protocol::ClientEvent;
using core::sim::commands::GameEvent;

void Codec<ClientEvent>::write_json(std::string& o, const ClientEvent& v) {
  // Without a style, the saved number style is used.
  write_json(o, v, NumberStyle::saved);
}

void Codec<ClientEvent>::write_json(std::string& o, const ClientEvent& v, NumberStyle style) {
  if (const auto* game = std::get_if<GameEvent>(&v)) {
    Codec<GameEvent>::write_json(o, *game, style);
  } else {
    Codec<ChatEvent>::write_json(o, std::get<ChatEvent>(v), style);
  }
}

// Untagged: the first form that reads wins, and when none does the errors of
// the tries give way to one of the whole.
void Codec<ClientEvent>::read_json(json::Cursor& c, ClientEvent& v) {
  // Each try reads from a copy, and c advances only when a try succeeds, so the chat try starts
  // where the game try did. Because game events are tried first, text that reads as both becomes a
  // game event.
  json::Cursor attempt = c;
  try {
    GameEvent event;
    Codec<GameEvent>::read_json(attempt, event);
    v = std::move(event);
    c = attempt;
    return;
  } catch (const DecodeError&) {
  }
  attempt = c;
  try {
    ChatEvent chat;
    Codec<ChatEvent>::read_json(attempt, chat);
    v = std::move(chat);
    c = attempt;
    return;
  } catch (const DecodeError&) {
  }
  c.fail("data did not match any variant of untagged enum ClientEvent");
}

nlohmann::json Codec<ClientEvent>::to_value(const ClientEvent& v) {
  if (const auto* game = std::get_if<GameEvent>(&v)) return Codec<GameEvent>::to_value(*game);
  return Codec<ChatEvent>::to_value(std::get<ChatEvent>(v));
}

}  // namespace data::util::record
