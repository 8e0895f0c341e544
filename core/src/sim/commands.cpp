/*
 * Writes commands in one of two number styles and reads them back, all through the tagged codec.
 * The wire form goes to the game server and the saved form goes into stored state. Reading parses
 * the text, decodes through a cursor and reports a decode failure as a message instead of
 * throwing. The record codec specialisation lets a command sit inside other records.
 */
#include "core/src/sim/commands.hpp"

#include "data/src/util/tagged_codec.hpp"

namespace core::sim::commands {

namespace rec = data::util::record;
using CommandCodec = rec::TaggedCodec<Command>;

void write_wire(std::string& out, const Command& command) {
  CommandCodec::write_json(out, command, rec::NumberStyle::wire);
}

void write_saved(std::string& out, const Command& command) {
  CommandCodec::write_json(out, command, rec::NumberStyle::saved);
}

CommandRead read_command(std::string_view text) {
  try {
    const data::util::json::Doc doc = data::util::json::Doc::parse(text);
    data::util::json::Cursor cursor(doc);
    Command command;
    CommandCodec::read_json(cursor, command);
    return {std::move(command), {}};
  } catch (const data::util::DecodeError& e) {
    // On a decode failure there is no command, only the error's text.
    return {std::nullopt, e.what()};
  }
}

}  // namespace core::sim::commands

namespace data::util::record {

using core::sim::commands::Command;

void Codec<Command>::write_json(std::string& o, const Command& v) {
  // A command nested in another record without a style gets the saved style, so its reals read
  // back exactly.
  TaggedCodec<Command>::write_json(o, v, NumberStyle::saved);
}

void Codec<Command>::write_json(std::string& o, const Command& v, NumberStyle style) {
  TaggedCodec<Command>::write_json(o, v, style);
}

void Codec<Command>::read_json(json::Cursor& c, Command& v) { TaggedCodec<Command>::read_json(c, v); }

}  // namespace data::util::record
