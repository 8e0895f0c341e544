// The game record: the saved form of the whole world.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game_record.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace state_game_record_test {

namespace {

namespace game = core::sim::game;
namespace msgpack = data::util::msgpack;
namespace rec = data::util::record;
using Bytes = std::vector<std::uint8_t>;

// The order in which the record writes its entries, 76 in all; the other tests index into it, so
// position 12 is "forest_wood", 23 is "tick", 73 is "refinery_count" and 75, the last, is
// "roster_version".
const std::vector<std::string> KEYS = {"settings",
                                       "map",
                                       "nav",
                                       "pathfinder",
                                       "territory",
                                       "roads",
                                       "rng",
                                       "players",
                                       "ents",
                                       "units",
                                       "buildings",
                                       "nodes",
                                       "forest_wood",
                                       "cleared_tiles",
                                       "cleared_checked",
                                       "nodes_gone",
                                       "unit_hash",
                                       "building_hash",
                                       "building_hash_dirty",
                                       "vision",
                                       "land_mask",
                                       "land_tiles",
                                       "seats",
                                       "tick",
                                       "next_id",
                                       "auto_work_idle",
                                       "pending_commands",
                                       "path_queue",
                                       "paths_done",
                                       "formations",
                                       "tac_engaged",
                                       "tac_lines",
                                       "aid_at",
                                       "batteries",
                                       "next_formation_id",
                                       "groups",
                                       "next_group_id",
                                       "relations",
                                       "met",
                                       "met_version",
                                       "relation_since",
                                       "proposals",
                                       "help_calls",
                                       "proposal_cooldown",
                                       "diplo_version",
                                       "memories",
                                       "opinion_version",
                                       "movements",
                                       "players_version",
                                       "faith_version",
                                       "strikes",
                                       "armageddon",
                                       "armageddon_version",
                                       "doom_tick",
                                       "pacts",
                                       "pact_version",
                                       "city_names_version",
                                       "air_launch_at",
                                       "trespass",
                                       "trespass_warned",
                                       "hits",
                                       "drops",
                                       "informers",
                                       "leaflets",
                                       "prices",
                                       "over",
                                       "winner_team",
                                       "winners",
                                       "win_reason",
                                       "ruins_claimed",
                                       "territory_timer",
                                       "explored_territory",
                                       "wonder_timer",
                                       "refinery_count",
                                       "ai_hush",
                                       "roster_version"};

// Encodes the whole world through the record writer and returns the finished bytes.
Bytes write(const game::Game& g) {
  msgpack::Writer w;
  rec::write(w, g);
  return w.take();
}

// Starts from a blank world and fills it from the bytes; a bad record throws DecodeError, which
// read_error turns into text.
game::Game read(const Bytes& b) {
  msgpack::Reader r(b);
  game::Game g = rec::blank<game::Game>();
  rec::read(r, g);
  return g;
}

// Returns "" when the bytes read without error, so a case that expects a failure and gets "" shows
// the record was accepted.
std::string read_error(const Bytes& b) {
  try {
    read(b);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "";
}

// The record's entries: key and raw value bytes, in file order.
using Entries = std::vector<std::pair<std::string, Bytes>>;

// Expects a top-level map with string keys, like the one write produces; each value is skipped
// over rather than decoded, and the span the reader moved across is kept as its raw bytes.
Entries split(const Bytes& b) {
  msgpack::Reader r(b);
  const std::size_t n = r.enter_map("a map");
  Entries out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string k(r.str());
    const std::size_t from = r.pos();
    r.skip();
    // The slice runs from the position before the skip to the one after it, so nested values come
    // out whole and byte for byte.
    out.emplace_back(std::move(k), Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                                         b.begin() + static_cast<std::ptrdiff_t>(r.pos())));
  }
  return out;
}

// A record of the entries, each key written by `key(w, i, name)`.
template <class Key>
Bytes join(const Entries& es, Key key) {
  // Writes a new map header sized to the entries, then each key in whatever form the callback
  // chooses, then the value copied verbatim; this lets a test change only the keys, or the set of
  // entries, without re-encoding any value.
  msgpack::Writer w;
  w.map(es.size());
  for (std::size_t i = 0; i < es.size(); ++i) {
    key(w, i, es[i].first);
    w.raw(es[i].second);
  }
  return w.take();
}

// String keys: the same form that write uses.
Bytes join(const Entries& es) {
  return join(es, [](msgpack::Writer& w, std::size_t, const std::string& k) { w.str(k); });
}

// The positional form: n values in key order, with nil (0xC0) past the last entry. With 76
// entries, n = 77 adds one trailing nil and n = 12 keeps only the first twelve values.
Bytes as_array(const Entries& es, std::size_t n) {
  msgpack::Writer w;
  w.array(n);
  for (std::size_t i = 0; i < n; ++i) w.raw(i < es.size() ? es[i].second : Bytes{0xC0});
  return w.take();
}

// Drops every entry whose key is listed and keeps the others in their order.
Entries without(Entries es, std::initializer_list<std::string> keys) {
  std::erase_if(es,
                [&](const auto& e) { return std::find(keys.begin(), keys.end(), e.first) != keys.end(); });
  return es;
}

// Replaces the value of the entry with this key; if no entry has the key, the entries come back
// unchanged.
Entries with(Entries es, const std::string& key, Bytes value) {
  for (auto& e : es) {
    if (e.first == key) e.second = std::move(value);
  }
  return es;
}

// A stepped two-seat match on a tiny map: every list and map has something in it.
const game::Game& world() {
  // Built once on first use and shared by every test, which read it but never change it.
  static const game::Game g = [] {
    auto s = state_fixture::settings(2);
    s.tactics = true;
    s.depletion = core::sim::depletion::Depletion::moderate;
    auto m = state_fixture::make(s);
    // Thirty ticks of play fill the lists and maps that stepping fills on its own.
    for (int t = 0; t < 30; ++t) m.game.step();
    // These tables and the optional refinery count are set directly so that their written values
    // are not empty.
    m.game.trespass.insert_or_assign(1, 5.0);
    m.game.aid_at.insert_or_assign(7, 3.0);
    m.game.ai_hush.insert_or_assign(0, 2.0);
    m.game.refinery_count = game::RefineryCount{4, {1, 2}};
    return std::move(m.game);
  }();
  return g;
}

TEST(StateGameRecord, SeventySixKeysInOrder) {
  const Bytes b = write(world());
  ASSERT_GE(b.size(), 3u);
  // 0xDE starts a msgpack map with a two-byte big-endian count; 0x004C is 76, one entry per key.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 3), (Bytes{0xDE, 0x00, 0x4C}));
  std::vector<std::string> keys;
  for (const auto& e : split(b)) keys.push_back(e.first);
  EXPECT_EQ(keys, KEYS);
  // Read back, written again: the same bytes.
  EXPECT_EQ(write(read(b)), b);
}

TEST(StateGameRecord, OtherShapesReadTheSameWorld) {
  const Bytes b = write(world());
  const Entries es = split(b);
  Entries reversed(es.rbegin(), es.rend());
  // Each key is written as its position in KEYS instead of its name, and the reader takes the
  // number as the field.
  const Bytes by_index = join(es, [](msgpack::Writer& w, std::size_t i, const std::string&) { w.uint(i); });
  Entries extra = es;
  Bytes deep;
  // Forty nested one-entry maps, each keyed "k", ending in nil: an unknown key is skipped however
  // deep its value goes.
  for (int i = 0; i < 40; ++i) deep.push_back(0x81), deep.push_back(0xA1), deep.push_back('k');
  deep.push_back(0xC0);
  extra.insert(extra.begin() + 5, {"unheard_of", deep});
  const Bytes extra_named = join(extra);
  Bytes extra_index = join(es);
  {
    // A key 76 with a value, appended: the header grows by one entry.
    msgpack::Writer w;
    // The count grows to 77 and the old body is copied from after its three-byte header; key 76 is
    // one past the last known index, and its value is ignored.
    w.map(77);
    w.raw(Bytes(b.begin() + 3, b.end()));
    w.uint(76);
    w.str("skipped");
    extra_index = w.take();
  }
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {{"reversed", join(reversed)},
                        {"index keys", by_index},
                        {"extra named", extra_named},
                        {"key 76", extra_index},
                        {"array of 76", as_array(es, 76)}};
  // Each shape must read back to a world that writes exactly the original bytes.
  for (const Case& c : cases) EXPECT_EQ(write(read(c.bytes)), b) << c.name;
}

TEST(StateGameRecord, AbsentOptionalsAndNumbers) {
  const Entries es = split(write(world()));
  // Both fields are optional, so leaving them out of the record is not an error.
  const game::Game missing = read(join(without(es, {"forest_wood", "refinery_count"})));
  EXPECT_FALSE(missing.forest_wood.has_value());
  EXPECT_FALSE(missing.refinery_count.has_value());
  // The shared world does have forest wood, so its absence here comes only from the removed entry.
  ASSERT_TRUE(world().forest_wood.has_value());
  // Absent values are written as nil and read back absent.
  const Bytes again = write(missing);
  const Entries back = split(again);
  // The missing optionals still hold their places in the record, 12 and 73, each as a nil.
  EXPECT_EQ(back[12].second, Bytes{0xC0});
  EXPECT_EQ(back[73].second, Bytes{0xC0});

  // 0xCD is a two-byte unsigned integer, here 0x012C = 300; a whole-number encoding is accepted
  // for the tick and read as 300.0.
  const game::Game whole_tick = read(join(with(es, "tick", Bytes{0xCD, 0x01, 0x2C})));
  EXPECT_EQ(whole_tick.tick, 300.0);
}

TEST(StateGameRecord, BadRecordsFailWithTheirText) {
  const Entries es = split(write(world()));
  Entries tick_twice = es;
  // A copy of the tick entry is appended, so the key occurs twice in one map.
  tick_twice.push_back(*std::find_if(es.begin(), es.end(), [](const auto& e) { return e.first == "tick"; }));
  const std::string short_array = "invalid length {}, expected struct Game with 76 elements";
  // The expected text for a positional record that ends after n values.
  const auto length = [&](std::size_t n) {
    return "invalid length " + std::to_string(n) + ", expected struct Game with 76 elements";
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  // With both fields gone, the error names "map", which comes before "tick" in key order.
  const Case cases[] = {
      {"no tick", join(without(es, {"tick"})), "missing field `tick`"},
      {"no map nor tick", join(without(es, {"tick", "map"})), "missing field `map`"},
      {"tick twice", join(tick_twice), "duplicate field `tick`"},
      {"float next_id", join(with(es, "next_id", Bytes{0xCB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0})),
       "invalid type: floating point `1.0`, expected u32"},
      {"signed key",
       join(es,
            [](msgpack::Writer& w, std::size_t i, const std::string& k) {
              // 0xD0 0x03 is 3 written as a signed one-byte integer; the expected text shows this
              // form is refused as a key, although an unsigned index is accepted.
              if (i == 3) {
                w.raw(Bytes{0xD0, 0x03});
              } else {
                w.str(k);
              }
            }),
       "invalid type: integer `3`, expected field identifier"},
      {"array of 75", as_array(es, 75), length(75)},
      {"array of 77", as_array(es, 77), "array had incorrect length, expected 76"},
      {"array of 12", as_array(es, 12), length(13)},
      {"nil record", Bytes{0xC0}, "invalid type: unit value, expected struct Game"},
      {"empty bin", Bytes{0xC4, 0x00}, length(0)},
  };
  // Each bad record must fail with exactly its expected text.
  for (const Case& c : cases) EXPECT_EQ(read_error(c.bytes), c.error) << c.name;
}

// Events, hooks and the roster have no keys in the record, so a world that has been read starts
// with them empty and with the roster version at its largest value.
TEST(StateGameRecord, ReadWorldStartsWithoutEventsHooksOrRoster) {
  const game::Game g = read(write(world()));
  EXPECT_TRUE(g.events.empty());
  EXPECT_TRUE(g.hooks.empty());
  EXPECT_EQ(g.roster.version, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(g.roster.units.empty());
}

// Worlds whose tables do not fit their map or players: the capture writes
// them as they are, and the restore refuses them, naming the field.
TEST(StateGameRecord, TablesThatDoNotFitAreRefusedOnRestore) {
  // Each case spoils one table of a fresh match and names the prefix that the restore's error must
  // start with.
  struct Case {
    const char* name;
    void (*spoil)(game::Game&);
    std::string error;
  };
  // Every refusal starts with this text; some cases then match only the field's name because the
  // rest of the text varies.
  const std::string unread = "the saved game could not be read: ";
  // The tiny map is 96 × 96, so 9216 tiles less one gives 9215. Heights are one more than the side
  // in each direction, 97 × 97 = 9409, so one extra gives 9410.
  const Case cases[] = {
      {"tiles", [](game::Game& g) { g.map.tiles.pop_back(); }, "map: 9215 tile bytes for a 96 × 96 map"},
      {"heights", [](game::Game& g) { g.map.heights.push_back(0); }, "map: 9410 heights for a 96 × 96 map"},
      {"tiles overflow",
       [](game::Game& g) {
         // 2^32 × 2^32 is 2^64, past what 64 bits hold; the expected text shows the restore
         // refuses this size instead of working with a wrapped product.
         g.map.w = std::uint64_t{1} << 32;
         g.map.h = std::uint64_t{1} << 32;
       },
       "map: 9216 tile bytes for a 4294967296 × 4294967296 map"},
      {"heights overflow",
       [](game::Game& g) {
         // Here the tile count 0 matches w × 0, and w + 1 would wrap to zero, so the check must
         // not depend on wrapped arithmetic for the heights.
         g.map.w = ~std::uint64_t{0};
         g.map.h = 0;
         g.map.tiles.clear();
         g.map.heights.clear();
       },
       "map: 0 heights for a 18446744073709551615 × 0 map"},
      {"land mask", [](game::Game& g) { g.land_mask.pop_back(); }, "land_mask "},
      {"roads", [](game::Game& g) { g.roads = core::sim::roads::RoadMap(95, 96); },
       "roads do not fit a map of 96 x 96"},
      {"unit hash", [](game::Game& g) { ++g.unit_hash.cw; }, "unit_hash does not fit a map of 96 x 96"},
      {"building hash", [](game::Game& g) { g.building_hash.cell = 4; },
       "building_hash does not fit a map of 96 x 96"},
      {"fog of a team", [](game::Game& g) { g.vision.erase(1); }, "vision has no grid for team 1"},
      {"unit list", [](game::Game& g) { g.units.push_back(g.buildings.front()); }, "units names "},
      {"node list", [](game::Game& g) { g.nodes.push_back(g.next_id + 5); }, "nodes names "},
      {"next id", [](game::Game& g) { g.next_id = g.units.back(); }, "next_id "},
      {"relations", [](game::Game& g) { g.relations.pop_back(); }, "relations "},
  };
  // A new match is made for each case because the spoil changes it; the capture writes the spoiled
  // tables as they are, and only decoding the body refuses them.
  for (const Case& c : cases) {
    auto m = state_fixture::make(state_fixture::settings(2));
    c.spoil(m.game);
    const std::string text = state_fixture::error_text(core::state::decode(state_fixture::body_of(m)));
    // rfind from position 0 returns 0 only when the text begins with the expected prefix.
    EXPECT_EQ(text.rfind(unread + c.error, 0), 0u) << c.name << ": " << text;
  }
}

}  // namespace

}  // namespace state_game_record_test
