// The messages a client sends.
#include <exception>

#include "core/src/net/protocol.hpp"
#include "core/src/net/protocol_read.hpp"
#include "core/src/sim/game_settings_json.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/tagged_codec.hpp"

namespace data::util::record {

using core::net::protocol::StatEvent;

// The one-argument writer uses the wire number style, not the saved style the chat event's writer
// uses.
void Codec<StatEvent>::write_json(std::string& o, const StatEvent& v) {
  TaggedCodec<StatEvent>::write_json(o, v, NumberStyle::wire);
}
void Codec<StatEvent>::write_json(std::string& o, const StatEvent& v, NumberStyle style) {
  TaggedCodec<StatEvent>::write_json(o, v, style);
}
// Unlike the chat event and server message readers, this one has no object-only check and accepts
// whatever forms TaggedCodec::read_json takes.
void Codec<StatEvent>::read_json(json::Cursor& c, StatEvent& v) { TaggedCodec<StatEvent>::read_json(c, v); }
nlohmann::json Codec<StatEvent>::to_value(const StatEvent& v) { return TaggedCodec<StatEvent>::to_value(v); }

}  // namespace data::util::record

namespace core::net::protocol {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool message_is_utf8(std::string_view s) {
  // ASCII bytes advance by one; any other lead byte sets n, the number of continuation bytes, and
  // c, its payload bits. Example: "é" is C3 A9, so n=1 and c=0x03; A9 passes the continuation
  // check and c becomes 0x03<<6 | 0x29 = 0xE9; i advances by 2.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t c = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, c = b & 0x07;
    } else {
      return false;
    }
    // The lead needs n more bytes, so s.size() - i must be at least n + 1; a lone E2 as the last
    // byte gives 1 <= 2 and fails.
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // Rejects overlong three-byte forms (E0 80 80 decodes to 0), surrogates D800 to DFFF, overlong
    // four-byte forms, and F4 leads that decode past 10FFFF.
    if ((n == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

// Writes with JsFormatter, turns any std::exception thrown while writing into a data::util::fatal
// call, then checks the whole result for strict UTF-8.
std::string to_json(const ClientMsg& message) {
  std::string out;
  try {
    // The reserve sits inside the try because an allocation failure throws std::bad_alloc, which
    // the handler catches.
    out.reserve(256);
    data::util::record::TaggedCodec<ClientMsg>::write_json(out, message, JsFormatter);
  } catch (const std::exception&) {
    data::util::fatal("serialising to JSON");
  }
  // The check runs over the finished text, so invalid bytes from any string field in the message
  // lead to fatal.
  if (!message_is_utf8(out)) data::util::fatal("JSON is UTF-8");
  return out;
}

// Only the stat event's reader is instantiated in this source.
template Read<StatEvent> read_json<StatEvent>(std::string_view);

}  // namespace core::net::protocol
