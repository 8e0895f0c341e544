/*
 * Converts a map's text form to and from the packed form sent to viewers. pack_map decodes the
 * base64 tiles and heights, run-length codes the tiles, delta-codes the heights as zigzag varints,
 * and encodes both back to base64. unpack_map checks the sizes first, builds the map from the
 * other fields with empty grids, zero-fills grids sized from w and h, then decodes into them.
 * Decoding reads varints as doubles and clamps every position and count to the grids. The
 * PackedMap JSON codec reuses the record codec and refuses oversized maps on reading.
 */
#include "core/src/net/mapcodec.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_json.hpp"
#include "data/src/util/tagged_codec.hpp"

namespace core::net::mapcodec {

namespace terrain = data::map::terrain;

namespace {

// The integer is stored low seven bits first, with the high bit set on every byte but the last, so
// 300 becomes 0xAC 0x02.
void put_varint(std::vector<std::uint8_t>& out, std::uint64_t v) {
  while (v >= 128) {
    out.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// Reads variable-length integers into a double, as any server computes them,
// so that every sender's text unpacks alike. A long run of continuation bytes
// gives a huge or infinite value, never undefined behaviour: a zero digit adds
// nothing (no 0 x infinity), and the callers saturate what they convert.
class VarintReader {
 public:
  explicit VarintReader(const std::vector<std::uint8_t>& bytes) : b_(bytes) {}
  bool done() const { return at_ >= b_.size(); }
  // None when the bytes end inside the integer.
  std::optional<double> next() {
    double value = 0;
    double scale = 1;
    while (at_ < b_.size()) {
      const std::uint8_t byte = b_[at_++];
      if ((byte & 0x7F) != 0) value += static_cast<double>(byte & 0x7F) * scale;
      if (byte < 0x80) return value;
      scale *= 128;
    }
    return std::nullopt;
  }

 private:
  const std::vector<std::uint8_t>& b_;
  std::size_t at_ = 0;
};

// Folds the sign into the low bit, so 0, -1, 1, -2, 2 become 0, 1, 2, 3, 4 and small steps of
// either sign stay one byte.
std::uint64_t zigzag(std::int64_t d) {
  return d >= 0 ? static_cast<std::uint64_t>(d) * 2 : static_cast<std::uint64_t>(-d) * 2 - 1;
}

// The reference of vertex i: its left neighbour, else the vertex above at
// the start of a row, else 0 for the very first.
template <class V>
auto reference(const V& values, std::size_t i, std::uint64_t row) {
  using T = typename V::value_type;
  if (i % row != 0) return values[i - 1];
  if (i >= row) return values[i - row];
  return T{0};
}

// Each run is one integer, code + 256 × length, so three tiles of code 5 give 773. Codes fit in 8
// bits, which lets the reader take the code as the value mod 256 and the length as the quotient.
std::vector<std::uint8_t> tile_runs(const std::vector<std::uint8_t>& tiles) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < tiles.size();) {
    std::size_t j = i + 1;
    while (j < tiles.size() && tiles[j] == tiles[i]) ++j;
    put_varint(out, tiles[i] + 256 * static_cast<std::uint64_t>(j - i));
    i = j;
  }
  return out;
}

// Heights arrive as little-endian signed 16-bit pairs, and an odd trailing byte is dropped. Vertex
// rows are w + 1 wide. A vertex of 300 after one of 310 steps by -10, which is written as 19.
std::vector<std::uint8_t> height_steps(const std::vector<std::uint8_t>& bytes, std::uint64_t w) {
  const std::size_t n = bytes.size() / 2;
  std::vector<std::int32_t> values(n);
  for (std::size_t i = 0; i < n; ++i)
    values[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  std::vector<std::uint8_t> out;
  out.reserve(n);
  const std::uint64_t row = w + 1;
  for (std::size_t i = 0; i < n; ++i)
    put_varint(out, zigzag(std::int64_t{values[i]} - reference(values, i, row)));
  return out;
}

// Tiles no run reaches keep the 0 that unpack_map filled in. An infinite value gives code 0 and a
// run that fills the rest.
void unpack_tiles(const std::string& text, std::vector<std::uint8_t>& tiles) {
  const std::vector<std::uint8_t> bytes = terrain::base64_to_bytes(text);
  VarintReader r(bytes);
  const std::size_t end = tiles.size();
  std::size_t p = 0;
  while (!r.done()) {
    const std::optional<double> v = r.next();
    if (!v) break;  // a dangling integer ends the tiles
    const double runs = std::floor(*v / 256);
    const double code = std::isfinite(*v) ? std::fmod(*v, 256) : 0;
    // The position never passes the end: what lies beyond is cut anyway.
    const std::size_t left = end - p;
    // A huge or infinite count saturates to what is left rather than converting an out-of-range
    // double.
    const std::size_t len = runs >= static_cast<double>(left) ? left : static_cast<std::size_t>(runs);
    std::fill_n(tiles.begin() + static_cast<std::ptrdiff_t>(p), len, static_cast<std::uint8_t>(code));
    p += len;
  }
}

// Odd values undo the zigzag to negatives, so 19 gives -10. Vertices must be decoded in order,
// because each reference is an already decoded value. The sum goes through js::to_int32, and the
// height is that value over 256, so 768 gives 3.0.
void unpack_heights(const std::string& text, std::vector<float>& heights, std::uint64_t w) {
  const std::vector<std::uint8_t> bytes = terrain::base64_to_bytes(text);
  VarintReader r(bytes);
  std::vector<std::int32_t> values(heights.size(), 0);
  const std::uint64_t row = w + 1;
  for (std::size_t i = 0; i < values.size() && !r.done(); ++i) {
    const std::optional<double> m = r.next();
    if (!m) break;  // a dangling integer: this vertex keeps 0 and the heights end
    const double d = std::fmod(*m, 2) == 0 ? *m / 2 : -(*m + 1) / 2;
    values[i] = data::util::js::to_int32(static_cast<double>(reference(values, i, row)) + d);
    heights[i] = static_cast<float>(values[i]) / 256.0f;
  }
}

}  // namespace

std::string packed_size_refusal(std::uint64_t w, std::uint64_t h) {
  // The product is only evaluated once both sides pass the side limit. An empty result means
  // accepted.
  if (w <= terrain::MAX_MAP_SIDE && h <= terrain::MAX_MAP_SIDE && w * h <= terrain::MAX_MAP_TILES) return {};
  return "packed map too large: " + std::to_string(w) + " x " + std::to_string(h);
}

// Heights are delta-coded against rows of form.w + 1 vertices, the same width unpack_heights uses.
PackedMap pack_map(const terrain::SerializedMap& form) {
  return PackedMap{
      .w = form.w,
      .h = form.h,
      .nodes = form.nodes,
      .starts = form.starts,
      .map_type = form.map_type,
      .biome = form.biome,
      .sea_level = form.sea_level,
      .tile_runs = terrain::bytes_to_base64(tile_runs(terrain::base64_to_bytes(form.tiles))),
      .height_steps = terrain::bytes_to_base64(height_steps(terrain::base64_to_bytes(form.heights), form.w)),
  };
}

// The refusal comes before any grid is sized from w and h. The grids must be zero-filled before
// decoding, because the decoders write only up to their current sizes: w × h tiles and (w + 1) ×
// (h + 1) heights.
terrain::GameMap unpack_map(const PackedMap& packed) {
  if (std::string refused = packed_size_refusal(packed.w, packed.h); !refused.empty())
    data::util::fatal(std::move(refused));
  terrain::GameMap map = terrain::deserialize_map(terrain::SerializedMap{.w = packed.w,
                                                                         .h = packed.h,
                                                                         .tiles = {},
                                                                         .heights = {},
                                                                         .nodes = packed.nodes,
                                                                         .starts = packed.starts,
                                                                         .map_type = packed.map_type,
                                                                         .biome = packed.biome,
                                                                         .sea_level = packed.sea_level});
  map.tiles.assign(packed.w * packed.h, 0);
  map.heights.assign((packed.w + 1) * (packed.h + 1), 0.0f);
  unpack_tiles(packed.tile_runs, map.tiles);
  unpack_heights(packed.height_steps, map.heights, packed.w);
  return map;
}

}  // namespace core::net::mapcodec

namespace data::util::record {

using core::net::mapcodec::PackedMap;

// Without a style, the plain record codec writes it.
void Codec<PackedMap>::write_json(std::string& o, const PackedMap& v) {
  RecordCodec<PackedMap>::write_json(o, v);
}

void Codec<PackedMap>::write_json(std::string& o, const PackedMap& v, NumberStyle style) {
  o += '{';
  // Same members as the plain form, with the style passed down for numbers.
  RecordCodec<PackedMap>::write_members(o, v, true, StyledValue{style});
  o += '}';
}

void Codec<PackedMap>::read_json(json::Cursor& c, PackedMap& v) {
  // The copy lets a size refusal be reported at the record's start rather than where reading
  // ended.
  const json::Cursor at = c;
  RecordCodec<PackedMap>::read_json(c, v);
  if (std::string refused = core::net::mapcodec::packed_size_refusal(v.w, v.h); !refused.empty())
    at.fail(refused);
}

}  // namespace data::util::record
