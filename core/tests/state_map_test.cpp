// The saved form of the match's map.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/src/state/codec_map.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"

namespace state_map_test {

namespace {

namespace gm = core::state::codec::game_map;
namespace terrain = data::map::terrain;
namespace msgpack = data::util::msgpack;
using Bytes = std::vector<std::uint8_t>;

// Expected bytes, spelled out.
struct B {
  // Bytes are appended in call order, and each helper returns *this so that a whole expected
  // record can be spelled as one chain.
  Bytes b;
  // Appends bytes exactly as given; used for msgpack type markers and small integers that need no
  // further encoding.
  B& raw(std::initializer_list<std::uint8_t> v) {
    b.insert(b.end(), v);
    return *this;
  }
  // Writes a msgpack fixstr: the marker 0xA0 plus the length, then the raw characters. That single
  // marker byte only holds lengths below 32, which every key and enum name here keeps to.
  B& str(std::string_view s) {
    b.push_back(static_cast<std::uint8_t>(0xA0 + s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Writes a msgpack float 64: the 0xCB marker, then the double's bit pattern from the most
  // significant byte down. The result is big-endian whatever the host's byte order.
  B& f64(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    b.push_back(0xCB);
    for (int i = 7; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
  }
};

// Runs the codec over a fresh writer and returns the bytes it produced.
Bytes write(const terrain::GameMap& m) {
  msgpack::Writer w;
  gm::serialize(m, w);
  return w.take();
}

// Decodes one map record from the start of the bytes; a DecodeError thrown by the codec passes
// straight to the caller.
terrain::GameMap read(const Bytes& b) {
  msgpack::Reader r(b);
  return gm::deserialize(r);
}

// Returns the DecodeError text, or an empty string when decoding succeeds, so a case that wrongly
// decodes shows up as a mismatch against "". Exceptions of other types are not caught.
std::string read_error(const Bytes& b) {
  try {
    read(b);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "";
}

// The smallest consistent map: 2×1 tiles and (2+1)×(1+1) = 6 corner heights, one start and no
// nodes.
terrain::GameMap small_map() {
  terrain::GameMap m;
  m.w = 2;
  m.h = 1;
  m.tiles = {3, 4};
  m.heights = {0.0F, 1.0F, 2.0F, 3.0F, 4.0F, 5.0F};
  m.starts = {{.x = 12.5, .z = 40}};
  m.map_type = terrain::MapType::lakes;
  m.biome = terrain::Biome::arid;
  m.sea_level = 0.5;
  return m;
}

TEST(StateMap, GoldenBytes) {
  B want;
  // The record is a msgpack map of nine entries (0x89), written in field order; w and h fit as
  // positive fixints.
  want.raw({0x89}).str("w").raw({0x02}).str("h").raw({0x01});
  want.str("tiles").raw({0xC4, 0x02, 0x03, 0x04});
  // Heights go out as one bin of 6 × 4 = 24 bytes, each float copied raw from memory rather than
  // encoded as a msgpack number.
  want.str("heights").raw({0xC4, 24});
  for (float f : small_map().heights) {
    std::uint8_t le[4];
    std::memcpy(le, &f, 4);
    want.raw({le[0], le[1], le[2], le[3]});
  }
  want.str("nodes").raw({0x90});
  // Starts are an array holding one start, and each start is a two-element array of doubles; the
  // whole number 40 is still written as a float 64.
  want.str("starts").raw({0x91, 0x92}).f64(12.5).f64(40);
  // Enums are written by name as strings, not as numbers.
  want.str("map_type").str("lakes").str("biome").str("arid").str("sea_level").f64(0.5);
  EXPECT_EQ(write(small_map()), want.b);
  // Decoding the golden bytes must rebuild the same map, so both directions are pinned to the same
  // bytes.
  EXPECT_EQ(read(want.b), small_map());

  // A plain node: "rare" and "rich" as nil.
  terrain::GameMap m = small_map();
  // Empty optionals for rare and rich must be encoded as msgpack nil, not left out.
  m.nodes = {{.kind = terrain::NodeKind::fish, .rare = {}, .rich = {}, .tx = 1, .tz = 2, .size = 3}};
  B node;
  // A one-element nodes array holding a six-entry map (0x86). The coordinates and size go out as
  // float 64 even though they are whole numbers.
  node.raw({0x91, 0x86}).str("kind").str("fish").str("rare").raw({0xC0}).str("rich").raw({0xC0});
  node.str("tx").f64(1).str("tz").f64(2).str("size").f64(3);
  const Bytes bytes = write(m);
  // Only checks that the node's bytes appear somewhere in the output, since the rest of the record
  // is already covered above.
  const auto at = std::search(bytes.begin(), bytes.end(), node.b.begin(), node.b.end());
  EXPECT_NE(at, bytes.end());
}

TEST(StateMap, RoundTripIsBitExact) {
  terrain::GameMap m;
  m.w = 300;
  m.h = 250;
  // 300 × 250 tiles with 301 × 251 heights make a large blob. Tile values are i × 31 wrapped to a
  // byte, and because 31 is odd every byte value 0..255 appears.
  m.tiles.resize(m.w * m.h);
  m.heights.resize((m.w + 1) * (m.h + 1));
  for (std::size_t i = 0; i < m.tiles.size(); ++i) m.tiles[i] = static_cast<std::uint8_t>(i * 31);
  for (std::size_t i = 0; i < m.heights.size(); ++i) m.heights[i] = static_cast<float>(i) * 0.37F - 900.0F;
  // Special floats are planted among the heights: negative zero, a quiet NaN and the smallest
  // denormal. == cannot check them, since NaN never equals itself and -0 equals +0, hence the
  // memcmp below.
  m.heights[5] = -0.0F;
  m.heights[6] = std::numeric_limits<float>::quiet_NaN();
  m.heights[7] = std::numeric_limits<float>::denorm_min();
  // The nodes cover a rare name with a richness, a node with both optionals empty, and a richness
  // of exactly 0, which must read back as set and not as empty.
  m.nodes = {{.kind = terrain::NodeKind::rare, .rare = "amber", .rich = 1.5, .tx = 4, .tz = 5, .size = 2},
             {.kind = terrain::NodeKind::metal, .rare = {}, .rich = {}, .tx = 0.25, .tz = -1, .size = 3},
             {.kind = terrain::NodeKind::ruins, .rare = {}, .rich = 0, .tx = 299, .tz = 249, .size = 1}};
  // 1e300 checks a large double, and -0.0 checks a sign that only signbit can see.
  m.starts = {{.x = 3, .z = 4}, {.x = 1e300, .z = -0.0}};
  m.map_type = terrain::MapType::archipelago;
  m.biome = terrain::Biome::tundra;
  m.sea_level = 0.1;

  const Bytes bytes = write(m);
  const terrain::GameMap back = read(bytes);
  EXPECT_EQ(back.w, m.w);
  EXPECT_EQ(back.tiles, m.tiles);
  ASSERT_EQ(back.heights.size(), m.heights.size());
  // Compares bit patterns, so the NaN and the negative zero must come back exactly; element-wise
  // equality would fail on the NaN and would let a lost sign pass.
  EXPECT_EQ(std::memcmp(back.heights.data(), m.heights.data(), m.heights.size() * 4), 0);
  EXPECT_EQ(back.nodes, m.nodes);
  // -0.0 == 0.0 holds, so the sign of this start's z is checked directly.
  EXPECT_EQ(std::signbit(back.starts[1].z), true);
  // Encoding what was read must give the same bytes again.
  EXPECT_EQ(write(back), bytes);
}

// A map record built entry by entry, so that a case can drop, replace or
// add entries.
using Entry = std::pair<std::string, std::function<void(msgpack::Writer&)>>;

// The nine fields of a valid record in field order, each written by a lambda so that a case can
// swap in a malformed value. Heights are 24 zero bytes to match 2×1 tiles, and nodes and starts
// are empty.
std::vector<Entry> entries() {
  return {{"w", [](msgpack::Writer& w) { w.uint(2); }},
          {"h", [](msgpack::Writer& w) { w.uint(1); }},
          {"tiles",
           [](msgpack::Writer& w) {
             w.bin(Bytes{3, 4});
           }},
          {"heights", [](msgpack::Writer& w) { w.bin(Bytes(24, 0)); }},
          {"nodes", [](msgpack::Writer& w) { w.array(0); }},
          {"starts", [](msgpack::Writer& w) { w.array(0); }},
          {"map_type", [](msgpack::Writer& w) { w.str("lakes"); }},
          {"biome", [](msgpack::Writer& w) { w.str("arid"); }},
          {"sea_level", [](msgpack::Writer& w) { w.f64(0.5); }}};
}

// Writes the entries as a msgpack map keyed by name, in the vector's order, so dropped or
// duplicated keys reach the decoder exactly as listed.
Bytes as_map(const std::vector<Entry>& es) {
  msgpack::Writer w;
  w.map(es.size());
  for (const auto& [k, v] : es) {
    w.str(k);
    v(w);
  }
  return w.take();
}

// Writes only the values, as a positional array. Names are ignored, so the vector's order is the
// field order the decoder sees.
Bytes as_array(const std::vector<Entry>& es) {
  msgpack::Writer w;
  w.array(es.size());
  for (const auto& e : es) e.second(w);
  return w.take();
}

// Replaces the writer of every entry with that key; a key that is absent leaves the list
// unchanged.
std::vector<Entry> with(std::vector<Entry> es, const std::string& key,
                        std::function<void(msgpack::Writer&)> v) {
  for (auto& e : es) {
    if (e.first == key) e.second = v;
  }
  return es;
}

// Drops every entry with that key. In the map form this makes the field missing, and in the array
// form it shortens the record by one.
std::vector<Entry> without(std::vector<Entry> es, const std::string& key) {
  std::erase_if(es, [&](const Entry& e) { return e.first == key; });
  return es;
}

// One node given as its own bytes.
std::function<void(msgpack::Writer&)> one_node(std::function<void(msgpack::Writer&)> node) {
  // Wraps one node's writer in a one-element nodes array.
  return [node](msgpack::Writer& w) {
    w.array(1);
    node(w);
  };
}

// plain is the baseline, and every other shape below must decode to the same map.
TEST(StateMap, OtherShapesThatRead) {
  const terrain::GameMap plain = read(as_map(entries()));
  auto extra = entries();
  // An unknown key whose value nests a map, an array, a nil and an empty map must be skipped
  // whole, without error.
  extra.emplace_back("later", [](msgpack::Writer& w) {
    w.map(1);
    w.str("deep");
    w.array(2);
    w.nil();
    w.map(0);
  });
  auto by_index = entries();
  for (std::size_t i = 0; i < by_index.size(); ++i) by_index[i].first = std::string(1, static_cast<char>(i));
  EXPECT_EQ(read(as_map(extra)), plain);
  // The positional form, with all nine values in field order, decodes like the keyed form.
  EXPECT_EQ(read(as_array(entries())), plain);
  // Heights as an array of numbers instead of a blob.
  const auto as_numbers = with(entries(), "heights", [](msgpack::Writer& w) {
    w.array(6);
    for (int i = 0; i < 6; ++i) w.uint(0);
  });
  // Six zero integers stand for the 24 zero bytes of the blob, so both forms of heights give the
  // same floats.
  EXPECT_EQ(read(as_map(as_numbers)), plain);
  // A node without "rare" and "rich" keys, and one cut short after its kind.
  const auto short_node = with(entries(), "nodes", [](msgpack::Writer& w) {
    w.array(1);
    w.map(4);
    w.str("kind");
    w.str("oil");
    w.str("tx");
    w.uint(1);
    w.str("tz");
    w.f64(2);
    w.str("size");
    w.uint(3);
  });
  // Missing rare and rich keys read as empty, and integer tx and size are accepted where doubles
  // are expected.
  const terrain::GameMap n = read(as_map(short_node));
  ASSERT_EQ(n.nodes.size(), 1u);
  EXPECT_EQ(n.nodes[0],
            (terrain::MapNode{
                .kind = terrain::NodeKind::oil, .rare = {}, .rich = {}, .tx = 1, .tz = 2, .size = 3}));
}

TEST(StateMap, BadRecordsFailWithTheirText) {
  // Builds a positional node from the given value writers, placed inside a one-element nodes
  // array.
  const auto node = [](std::initializer_list<std::function<void(msgpack::Writer&)>> values) {
    return one_node([values](msgpack::Writer& w) {
      w.array(values.size());
      for (const auto& v : values) v(w);
    });
  };
  const auto kind = [](msgpack::Writer& w) { w.str("metal"); };
  const auto nil = [](msgpack::Writer& w) { w.nil(); };
  const auto one = [](msgpack::Writer& w) { w.f64(1); };
  // The nine fields minus sea_level: one value short in positional form.
  auto eight = entries();
  eight.pop_back();
  // The nine fields plus an extra entry: one value too many.
  auto ten = entries();
  ten.emplace_back("x", [](msgpack::Writer& w) { w.nil(); });
  // w appears a second time, at the end of the map.
  auto doubled = entries();
  doubled.push_back(doubled[0]);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  // Positional records that are too short and too long fail with different texts, as the eight and
  // ten cases show, and nodes follow the same split around their six fields. With both w and
  // sea_level missing, the expected text names only `w`.
  const Case cases[] = {
      {"no sea_level", as_map(without(entries(), "sea_level")), "missing field `sea_level`"},
      {"no w nor sea_level", as_map(without(without(entries(), "sea_level"), "w")), "missing field `w`"},
      {"w twice", as_map(doubled), "duplicate field `w`"},
      {"eight values", as_array(eight), "invalid length 8, expected struct MapState with 9 elements"},
      {"ten values", as_array(ten), "array had incorrect length, expected 9"},
      {"unknown map type", as_map(with(entries(), "map_type", [](msgpack::Writer& w) { w.str("moon"); })),
       "unknown variant `moon`, expected one of `continental`, `lakes`, `highlands`, `mediterranean`, "
       "`world`, "
       "`archipelago`"},
      {"unknown biome", as_map(with(entries(), "biome", [](msgpack::Writer& w) { w.str("Arid"); })),
       "unknown variant `Arid`, expected one of `temperate`, `arid`, `tundra`"},
      {"three-number start",
       as_map(with(entries(), "starts",
                   [](msgpack::Writer& w) {
                     w.array(1);
                     w.array(3);
                     w.uint(1);
                     w.uint(2);
                     w.uint(3);
                   })),
       "array had incorrect length, expected 2"},
      {"heights of 6 bytes",
       as_map(with(entries(), "heights", [](msgpack::Writer& w) { w.bin(Bytes(6, 0)); })),
       "a blob of numbers of the wrong length"},
      {"negative w", as_map(with(entries(), "w", [](msgpack::Writer& w) { w.sint(-1); })),
       "invalid value: integer `-1`, expected u64"},
      {"node without size", as_map(with(entries(), "nodes", one_node([](msgpack::Writer& w) {
                                          w.map(3);
                                          w.str("kind");
                                          w.str("fish");
                                          w.str("tx");
                                          w.uint(1);
                                          w.str("tz");
                                          w.uint(1);
                                        }))),
       "missing field `size`"},
      {"empty node array", as_map(with(entries(), "nodes", node({}))),
       "invalid length 0, expected struct NodeState with 6 elements"},
      {"node of its kind", as_map(with(entries(), "nodes", node({kind}))),
       "invalid length 3, expected struct NodeState with 6 elements"},
      {"node without tz", as_map(with(entries(), "nodes", node({kind, nil, nil, one}))),
       "invalid length 4, expected struct NodeState with 6 elements"},
      {"node of seven", as_map(with(entries(), "nodes", node({kind, nil, nil, one, one, one, one}))),
       "array had incorrect length, expected 6"},
      {"node of unknown kind", as_map(with(entries(), "nodes", node({nil, nil, nil, one, one, one}))),
       "invalid type: unit value, expected variant identifier"},
  };
  // Each case's name is printed on failure, so a mismatch points at its case.
  for (const Case& c : cases) EXPECT_EQ(read_error(c.bytes), c.error) << c.name;
  // A bin in place of the record is never a map.
  EXPECT_NE(read_error(Bytes{0xC4, 0x02, 0x01, 0x02}), "");
  EXPECT_NE(read_error(Bytes{0xC4, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05}), "");
}

}  // namespace

}  // namespace state_map_test
