// The map's text form: base64 of the tile codes and of the quantised vertex
// heights, and the module's own base64 codec.

#include <array>
#include <cmath>
#include <string>

#include "data/src/map/terrain.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_json.hpp"

namespace data::map::terrain {

namespace js = ::data::util::js;

namespace {

// The standard base64 alphabet: character i stands for the six-bit value i, and the decode table
// below is built as its inverse.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of every byte: its index in the alphabet, 0 for "=" and for
// everything else (bytes of 128 and above included).
constexpr std::array<std::uint8_t, 256> make_decode_table() {
  // Zero-initialised, so every byte the loop does not write decodes to 0 bits.
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr std::array<std::uint8_t, 256> DECODE = make_decode_table();

// A height as a signed step of 1/256, clamped to the 16-bit range; not a
// number gives 0. Rounding is JavaScript's (halves toward +infinity).
std::int16_t height_step(float v) {
  // Scaling by 256 before rounding picks the nearest step: 1.3 gives 332.8, then 333, which reads
  // back as 333/256 ≈ 1.30078. A height of 200 gives 51200, which is clamped to 32767, about
  // 127.996.
  double r = js::round(static_cast<double>(v) * 256.0);
  r = js::min(32767.0, r);
  r = js::max(-32768.0, r);
  if (std::isnan(r)) return 0;
  return static_cast<std::int16_t>(r);
}

// Formats a size for error texts, e.g. 3000 and 10 give "3000x10".
std::string size_text(std::uint64_t w, std::uint64_t h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

}  // namespace

std::string bytes_to_base64(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  // Every started group of three bytes takes four characters: n = 4 gives (4 + 2) / 3 * 4 = 8, and
  // n = 0 gives an empty string.
  out.resize((n + 2) / 3 * 4);
  char* o = out.data();
  std::size_t i = 0;
  // Each full group packs 24 bits and emits them as four six-bit indices, highest bits first.
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *o++ = ALPHABET[(v >> 18) & 63];
    *o++ = ALPHABET[(v >> 12) & 63];
    *o++ = ALPHABET[(v >> 6) & 63];
    *o++ = ALPHABET[v & 63];
  }
  // One leftover byte carries 8 bits and fills two characters, the second with 4 zero bits, then
  // "=="; two leftover bytes fill three characters, then "=".
  if (n - i == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    *o++ = ALPHABET[(v >> 18) & 63];
    *o++ = ALPHABET[(v >> 12) & 63];
    *o++ = '=';
    *o++ = '=';
  } else if (n - i == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    *o++ = ALPHABET[(v >> 18) & 63];
    *o++ = ALPHABET[(v >> 12) & 63];
    *o++ = ALPHABET[(v >> 6) & 63];
    *o++ = '=';
  }
  return out;
}

std::string bytes_to_base64(const std::vector<std::uint8_t>& bytes) {
  return bytes_to_base64(bytes.data(), bytes.size());
}

std::size_t base64_decoded_len(std::string_view text) {
  const std::size_t n = text.size();
  // Only whole four-character groups count: a text of 6 characters announces 3 bytes, and a text
  // of 8 ending in "=" announces 5.
  std::size_t len = n / 4 * 3;
  std::size_t pad = 0;
  if (n >= 2 && text[n - 1] == '=' && text[n - 2] == '=') {
    pad = 2;
  } else if (n >= 1 && text[n - 1] == '=') {
    pad = 1;
  }
  // One to three characters ending in "=" announce a negative length: empty.
  return len >= pad ? len - pad : 0;
}

std::vector<std::uint8_t> base64_to_bytes(std::string_view text) {
  const std::size_t len = base64_decoded_len(text);
  std::vector<std::uint8_t> out(len);
  std::size_t o = 0;
  const std::size_t groups = text.size() / 4;
  // A trailing group of fewer than four characters is never read, because groups rounds down; o <
  // len stops the loop once the announced length is filled.
  for (std::size_t g = 0; g < groups && o < len; ++g) {
    // Read as unsigned char so that bytes of 128 and above index DECODE at 128..255.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + g * 4;
    const std::uint32_t v = (std::uint32_t{DECODE[p[0]]} << 18) | (std::uint32_t{DECODE[p[1]]} << 12) |
                            (std::uint32_t{DECODE[p[2]]} << 6) | DECODE[p[3]];
    out[o++] = static_cast<std::uint8_t>(v >> 16);
    // These checks drop the bytes that padding marks as absent, so a final group ending in "=="
    // yields one byte.
    if (o < len) out[o++] = static_cast<std::uint8_t>(v >> 8);
    if (o < len) out[o++] = static_cast<std::uint8_t>(v);
  }
  return out;
}

SerializedMap serialize_map(const GameMap& map) {
  // Two bytes per height, low byte first. The int16 to uint16 cast keeps the two's-complement
  // bits, so -1 is stored as 0xFF 0xFF.
  std::vector<std::uint8_t> steps(map.heights.size() * 2);
  for (std::size_t i = 0; i < map.heights.size(); ++i) {
    const auto s = static_cast<std::uint16_t>(height_step(map.heights[i]));
    steps[2 * i] = static_cast<std::uint8_t>(s & 0xff);
    steps[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
  }
  SerializedMap form;
  form.w = map.w;
  form.h = map.h;
  form.tiles = bytes_to_base64(map.tiles);
  form.heights = bytes_to_base64(steps);
  form.nodes = map.nodes;
  form.starts = map.starts;
  form.map_type = map.map_type;
  form.biome = map.biome;
  form.sea_level = map.sea_level;
  return form;
}

// The side checks come first in the || chain, so w * h is only formed for sides up to 2160 and
// cannot wrap.
GameMap deserialize_map(const SerializedMap& form) {
  // Everything is checked against the header before a byte is decoded, so a
  // hostile header or text cannot make us allocate more than the largest map.
  if (form.w > MAX_MAP_SIDE || form.h > MAX_MAP_SIDE || form.w * form.h > MAX_MAP_TILES) {
    ::data::util::fatal("map size " + size_text(form.w, form.h) + " exceeds the largest map (" +
                        std::to_string(MAX_MAP_TILES) + " tiles, sides up to " +
                        std::to_string(MAX_MAP_SIDE) + ")");
  }
  GameMap map;
  map.w = form.w;
  map.h = form.h;
  // The form counts as header-only only when both texts are empty; if just one is empty, it goes
  // through the length checks below.
  const bool header_only = form.tiles.empty() && form.heights.empty();
  if (!header_only) {
    const std::uint64_t want_tiles = form.w * form.h;
    const std::uint64_t want_heights = (form.w + 1) * (form.h + 1);
    const std::size_t got_tiles = base64_decoded_len(form.tiles);
    if (got_tiles != want_tiles) {
      ::data::util::fatal("map tiles hold " + std::to_string(got_tiles) + " codes, a " +
                          size_text(form.w, form.h) + " map needs " + std::to_string(want_tiles));
    }
    // The halving rounds down, so one trailing odd byte passes the check and is never read.
    const std::size_t got_heights = base64_decoded_len(form.heights) / 2;
    if (got_heights != want_heights) {
      ::data::util::fatal("map heights hold " + std::to_string(got_heights) + " values, a " +
                          size_text(form.w, form.h) + " map needs " + std::to_string(want_heights));
    }
    map.tiles = base64_to_bytes(form.tiles);
    const std::vector<std::uint8_t> b = base64_to_bytes(form.heights);
    // b holds at least 2 * want_heights bytes here, because the check above matched its halved
    // length.
    map.heights.resize(want_heights);
    for (std::size_t i = 0; i < want_heights; ++i) {
      // Rebuilds each step from its low byte and then its high byte. The cast through int16
      // restores the sign: 0x00 followed by 0xFF is 0xFF00, which gives -256, and that decodes to
      // -1.0.
      const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[2 * i] | (b[2 * i + 1] << 8)));
      // 0.00390625 is exactly 1/256, so each step decodes exactly.
      map.heights[i] = static_cast<float>(s) * 0.00390625f;
    }
  }
  map.nodes = form.nodes;
  map.starts = form.starts;
  map.map_type = form.map_type;
  map.biome = form.biome;
  map.sea_level = form.sea_level;
  return map;
}

}  // namespace data::map::terrain

namespace data::util::record {

using ::data::map::terrain::SerializedMap;

// Both methods forward to the generic record codec, so its template is instantiated in this one
// file.
void Codec<SerializedMap>::write_json(std::string& o, const SerializedMap& v) {
  RecordCodec<SerializedMap>::write_json(o, v);
}
void Codec<SerializedMap>::read_json(json::Cursor& c, SerializedMap& v) {
  RecordCodec<SerializedMap>::read_json(c, v);
}

}  // namespace data::util::record
