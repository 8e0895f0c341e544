/*
 * Tests the MessagePack record form of a player and its sub-records, written by rec::to_msgpack
 * and read by rec::from_msgpack. A record is written either as a map of field names in declaration
 * order or positionally as an array, and reads back from either. The helpers split a written map
 * into raw key and value byte runs and let a test replace, drop, add or reorder them. They then
 * reassemble the runs as a map or, dropping the keys, as an array. varied builds a player whose
 * maps and sets are inserted out of sorted order, so the tests can see whether reading keeps that
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/player.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace player_save_test {

namespace {

using testing_round_trip::round_trip;

namespace player = core::sim::player;
namespace rec = data::util::record;
namespace msgpack = data::util::msgpack;
namespace types = data::data::types;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::hex;

// Decodes b as T and returns the DecodeError's message, or "(read)" when decoding succeeds; any
// other exception propagates.
template <class T>
std::string read_error(const Bytes& b) {
  try {
    (void)rec::from_msgpack<T>(b);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "(read)";
}

// A player with something in every kind of field, maps and sets in an
// order that sorting would change.
player::Player varied() {
  // Index 3, a seat with team 7 and an expert computer level, and a nation that find_nation knows,
  // so reading can resolve it again.
  player::Player p =
      player::Player::create(3, player::Seat{.name = "Ana", .team = 7, .ai = player::AiLevel::expert},
                             *data::data::nations::find_nation("chinese"), "#2f6fdf", 1.5);
  p.temper = {0.1, 0.2, 0.3, 0.4};
  p.approval_why = {{"War weariness", -5}, {"Peace", 2.5}};
  p.rations = player::RationsPolicy::half;
  p.civilians = player::CivilianPolicy::shoot;
  p.camp_cap = 20;
  p.rumours = {{4, 10.5, 20.25, 12.5}};
  p.faith = core::state::codec::intern("buddhism");
  p.temple_spots = {{1.5, 2.5}};
  p.view = std::array<double, 5>{0, 1, 30, 40, 1234};
  p.cities_lost_at = {100};
  p.rebel_of = -1;
  p.coup_city = 300;
  // Subjects go in as 3 then 1, and executed_of as 5 then 2; techs, wonder ids and notices below
  // are also inserted out of sorted order.
  p.subjects[3] = player::Subjects{
      .loyalty = 40, .target = 45, .why = {{"Half rations", -10}, {"Monastic peace", 5}}, .since = 77};
  p.subjects[1] = player::Subjects{.loyalty = 20, .people = 4, .free = 2};
  p.conquests = {{1, 500}};
  p.executed_of[5] = 10;
  p.executed_of[2] = 20;
  p.casus_belli[0] = 12000;
  p.recognized_by = {0, 2};
  p.res = {300, 250, 100, 0, 150, 50.5};
  p.techs.insert("military_1");
  p.techs.insert("civic_1");
  p.line_tier["spear"] = 2;
  p.line_tier["bow"] = 1;
  p.researching.insert("civic_2");
  p.researching.insert("age_2");
  p.rare_held.insert("silk");
  p.wonder_ids.insert(90);
  p.wonder_ids.insert(12);
  // Fills mods from the nation so the record carries computed modifiers and a mods_version above
  // zero.
  p.refresh_mods({});
  p.stats = {.kills = 1, .losses = 2, .trained = 3, .built = 4, .gathered = 5, .razed = 6};
  p.capital_ids = {70000};
  p.missile_stock = {2, 1};
  p.last_notice["zeta"] = 10;
  p.last_notice["alpha"] = 20;
  return p;
}

// The entries of a written map: key text (or "#n" for an integer key) and
// the value's bytes.
struct Entry {
  Bytes key;
  Bytes value;
};

// Expects a top-level map. Each key and value is skipped in turn, and the bytes between reader
// positions are kept. Keys stay encoded, so they compare against key_of.
std::vector<Entry> entries(const Bytes& b) {
  msgpack::Reader r(b);
  const std::size_t n = r.enter_map("a map");
  std::vector<Entry> out;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t at = r.pos();
    r.skip();
    Entry e{Bytes(b.begin() + at, b.begin() + r.pos()), {}};
    at = r.pos();
    r.skip();
    e.value.assign(b.begin() + at, b.begin() + r.pos());
    out.push_back(std::move(e));
  }
  return out;
}

// The encoded string form of a name, as written field names appear in Entry::key.
Bytes key_of(std::string_view name) {
  return build([&](msgpack::Writer& w) { w.str(name); });
}

// Rewrites the entries as a map in their current order, so reordering, duplicating or dropping
// entries changes exactly what the reader sees.
Bytes as_map(const std::vector<Entry>& es) {
  return build([&](msgpack::Writer& w) {
    w.map(es.size());
    for (const Entry& e : es) {
      w.raw(e.key);
      w.raw(e.value);
    }
  });
}

// Writes only the values, as an array: the positional form, where each field is found by its
// index.
Bytes as_array(const std::vector<Entry>& es) {
  return build([&](msgpack::Writer& w) {
    w.array(es.size());
    for (const Entry& e : es) w.raw(e.value);
  });
}

// Drops every entry whose key is that name.
std::vector<Entry> without(std::vector<Entry> es, std::string_view name) {
  std::erase_if(es, [&](const Entry& e) { return e.key == key_of(name); });
  return es;
}

// Returns the first entry with that key for editing in place; a missing key throws, which fails
// the test.
Entry& entry(std::vector<Entry>& es, std::string_view name) {
  for (Entry& e : es) {
    if (e.key == key_of(name)) return e;
  }
  throw std::runtime_error("no key " + std::string(name));
}

// ---------------------------------------------------------------- the player

TEST(PlayerSave, KeysAreTheFieldsInOrder) {
  const std::vector<std::string_view> want{"index",
                                           "name",
                                           "nation",
                                           "country",
                                           "temper",
                                           "approval",
                                           "approval_target",
                                           "approval_why",
                                           "upkeep",
                                           "starving",
                                           "rations",
                                           "labour",
                                           "civilians",
                                           "civilians_killed_at",
                                           "jailed_abroad",
                                           "cap_penalty",
                                           "captivity",
                                           "camp_cap",
                                           "rumours",
                                           "faith",
                                           "faith_before",
                                           "converted_at",
                                           "faith_age",
                                           "state_religion",
                                           "temple_spots",
                                           "view",
                                           "cities_lost_at",
                                           "cities_taken_at",
                                           "battle_losses_at",
                                           "attacked_at",
                                           "humiliated_at",
                                           "atrocity_at",
                                           "homecoming_at",
                                           "city_pop",
                                           "pop_ceiling",
                                           "people",
                                           "adjective",
                                           "slot",
                                           "movement",
                                           "rebel_of",
                                           "born_at",
                                           "suspended",
                                           "coup_city",
                                           "subjects",
                                           "conquests",
                                           "executed_of",
                                           "released_of",
                                           "last_lost_to",
                                           "crushed_at",
                                           "absorbed",
                                           "dissidents_until",
                                           "disinfo_until",
                                           "arms_cache",
                                           "foreign",
                                           "plot_exposed_at",
                                           "casus_belli",
                                           "recognized_by",
                                           "color",
                                           "team",
                                           "ai",
                                           "alive",
                                           "surrendered",
                                           "res",
                                           "age",
                                           "techs",
                                           "line_tier",
                                           "researching",
                                           "mods",
                                           "mods_version",
                                           "groups_version",
                                           "pop",
                                           "city_count",
                                           "occupied_cities",
                                           "market_cities",
                                           "gather_raw",
                                           "bonus_income",
                                           "rates",
                                           "raw_rates",
                                           "rare_held",
                                           "wonder_ids",
                                           "wonder_points",
                                           "territory_tiles",
                                           "score",
                                           "stats",
                                           "no_city_ticks",
                                           "capital_ids",
                                           "capital_lost_ticks",
                                           "patriot_due_at",
                                           "last_attack_notice",
                                           "last_attack_ping",
                                           "last_help_call",
                                           "missile_stock",
                                           "embargo_until",
                                           "last_notice",
                                           "age_pace",
                                           "research_inflation"};
  ASSERT_EQ(want.size(), 96u);
  std::vector<std::string> got;
  for (const Entry& e : entries(rec::to_msgpack(varied()))) {
    // Each written key starts with a one-byte fixstr header, which holds for names under 32 bytes,
    // so the name is the rest of the bytes.
    got.emplace_back(reinterpret_cast<const char*>(e.key.data()) + 1, e.key.size() - 1);  // fixstr
  }
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end()));
}

TEST(PlayerSave, WrittenBytes) {
  const Bytes b = rec::to_msgpack(varied());
  // 96 entries are more than a fixmap holds, so the header is not a single byte; the first key and
  // value follow it.
  EXPECT_EQ(hex(Bytes(b.begin(), b.begin() + 10)), "de0060a5696e64657803");
  auto es = entries(b);
  // Small integers take the shortest MessagePack form, while approval is always written as a
  // 64-bit float, whatever its value.
  EXPECT_EQ(hex(entry(es, "rebel_of").value), "ff");
  EXPECT_EQ(hex(entry(es, "coup_city").value), "cd012c");
  // Enums are written by name: the expert level matches the encoded string.
  EXPECT_EQ(hex(entry(es, "ai").value), hex(key_of("expert")));
  EXPECT_EQ(hex(entry(es, "rations").value), "a468616c66");
  // view holds five numbers, so its header is a one-byte fixarray.
  EXPECT_EQ(entry(es, "view").value.front(), 0x95);
  EXPECT_EQ(hex(entry(es, "approval").value), "cb4050400000000000");  // 65.0, always float 64
  // Subjects keep their insertion order: 3, then 1.
  const Bytes& subjects = entry(es, "subjects").value;
  // A two-entry fixmap whose first key is the integer 3, the subject inserted first.
  EXPECT_EQ(subjects[0], 0x82);
  EXPECT_EQ(subjects[1], 0x03);

  player::Player human = varied();
  human.ai.reset();
  human.camp_cap.reset();
  human.view.reset();
  es = entries(rec::to_msgpack(human));
  // An absent optional is still written, as nil, so every record carries the same 96 keys.
  for (const char* k : {"ai", "camp_cap", "view"}) EXPECT_EQ(hex(entry(es, k).value), "c0") << k;
}

TEST(PlayerSave, RoundTripKeepsEverythingAndOrders) {
  player::Player p = varied();
  p.stat_cache["x"] = player::UnitStats{.hp = 1};
  for (bool named : {true, false}) {
    // Run in both the named and the positional form; the cached unit stats do not survive,
    // whatever was cached.
    const player::Player back = round_trip(p, named);  // the cache is not part of the value
    EXPECT_TRUE(back.stat_cache.empty());
    EXPECT_EQ(back.subjects.begin()->first, 3);
    // military_1 was inserted before civic_1, so finding it first shows insertion order was kept
    // rather than sorted.
    EXPECT_EQ(back.techs.begin()->compare("military_1"), 0);
    EXPECT_EQ(*back.wonder_ids.begin(), 90u);
    EXPECT_EQ(back.last_notice.begin()->first, "zeta");
  }
  // A reserve record keeps its flags.
  player::Player reserve = varied();
  reserve.slot = true;
  reserve.alive = false;
  reserve.team = 1003;
  reserve.ai.reset();
  round_trip(reserve);
}

TEST(PlayerSave, ReadsKeysInAnyOrderAndSkipsUnknownOnes) {
  const player::Player p = varied();
  const auto es = entries(rec::to_msgpack(p));

  // Fields are matched by key, so the reversed map reads back equal.
  auto reversed = es;
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(rec::from_msgpack<player::Player>(as_map(reversed)), p);

  auto extra = es;
  // An unknown key, and an entry with an integer key past the last field and a string value, are
  // both skipped.
  extra.insert(extra.begin() + 5, Entry{key_of("extra"), build([](msgpack::Writer& w) { w.array(0); })});
  extra.push_back(Entry{build([](msgpack::Writer& w) { w.uint(96); }), key_of("skipped too")});
  EXPECT_EQ(rec::from_msgpack<player::Player>(as_map(extra)), p);

  auto numbered = es;
  // An integer key names the field at that position, so 0 stands for index.
  numbered[0].key = build([](msgpack::Writer& w) { w.uint(0); });
  EXPECT_EQ(rec::from_msgpack<player::Player>(as_map(numbered)).index, 3);

  // Leaving out the keys of optional fields reads them as absent.
  const player::Player lean =
      rec::from_msgpack<player::Player>(as_map(without(without(without(es, "ai"), "camp_cap"), "view")));
  EXPECT_FALSE(lean.ai.has_value());
  EXPECT_FALSE(lean.camp_cap.has_value());
  EXPECT_FALSE(lean.view.has_value());
}

TEST(PlayerSave, ResourceBagsReadWhatTheyName) {
  auto es = entries(rec::to_msgpack(varied()));
  // A bag reads as a map of resource names. An unknown name is skipped, a repeated name keeps its
  // last value, an integer counts as a number, and unnamed resources stay 0.
  entry(es, "res").value = build([](msgpack::Writer& w) {
    w.map(3);
    w.str("food");
    w.sint(40);
    w.str("gold");
    w.f64(7);
    w.str("food");
    w.f64(41.5);
  });
  EXPECT_EQ(rec::from_msgpack<player::Player>(as_map(es)).res, (player::Bag{41.5, 0, 0, 0, 0, 0}));
}

TEST(PlayerSave, RefusedInputs) {
  const auto es = entries(rec::to_msgpack(varied()));
  // Each copy breaks one rule of the reader.
  auto unknown_nation = es;
  entry(unknown_nation, "nation").value = key_of("x");
  auto twice = es;
  twice.push_back(es[0]);
  auto short_array = es;
  short_array.pop_back();
  auto long_array = es;
  long_array.push_back(es[0]);
  auto bad_faith = es;
  // A bin holding a byte that is not valid UTF-8, where a string is expected.
  entry(bad_faith, "faith").value = Bytes{0xc4, 0x01, 0xff};

  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  // Missing required fields and a key seen twice are refused by name. A short array and a long one
  // are refused with different messages.
  const std::vector<Case> cases{
      {"no techs", as_map(without(es, "techs")), "missing field `techs`"},
      {"no research inflation", as_map(without(es, "research_inflation")),
       "missing field `research_inflation`"},
      {"unknown nation", as_map(unknown_nation), "unknown nation x"},
      {"a key twice", as_map(twice), "duplicate field `index`"},
      {"95 values", as_array(short_array), "invalid length 95, expected struct Player with 96 elements"},
      {"97 values", as_array(long_array), "array had incorrect length, expected 96"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error<player::Player>(c.bytes), c.error) << c.what;

  EXPECT_NE(read_error<player::Player>(as_map(bad_faith)).find("utf-8"), std::string::npos);
  // A bin reads as the array of its bytes, which no player record is.
  const std::string bin = read_error<player::Player>(Bytes{0xc4, 0x01, 0x00});
  EXPECT_EQ(bin, "invalid length 1, expected struct Player with 96 elements");
}

TEST(PlayerSave, PositionalFormTakesNilForAbsentValues) {
  auto es = entries(rec::to_msgpack(varied()));
  // The positional form has no keys to leave out, so nil marks an absent optional. ai is at
  // position 59, just after team, which must still read as 7.
  ASSERT_EQ(es[59].key, key_of("ai"));
  es[59].value = Bytes{0xc0};
  const player::Player p = rec::from_msgpack<player::Player>(as_array(es));
  EXPECT_FALSE(p.ai.has_value());
  EXPECT_EQ(p.team, 7);
}

// ---------------------------------------------------------------- sub-records

TEST(PlayerSave, NeutralModsBytes) {
  // Mods has 22 fields; every offset below counts two hex digits per byte.
  const Bytes b = rec::to_msgpack(player::empty_mods());
  const std::string h = hex(b);
  EXPECT_EQ(h.substr(0, 6), "de0016");
  // The pop_cap key is a one-byte header and 7 letters, 16 digits; a 64-bit float is 9 bytes, 18
  // digits, so this ends at 6 + 34 = 40.
  EXPECT_EQ(h.substr(6, 16 + 18), hex(key_of("pop_cap")) + "cb4049000000000000");
  // The city_limit key is 11 bytes, 22 digits; with its float this ends at 40 + 40 = 80.
  EXPECT_EQ(h.substr(40, 22 + 18), hex(key_of("city_limit")) + "cb4000000000000000");
  // The commerce_add key is 13 bytes, then a one-byte header for a six-entry map, then the 5-byte
  // food key and its float.
  EXPECT_EQ(h.substr(80, 26 + 2 + 10 + 18),
            hex(key_of("commerce_add")) + "86" + hex(key_of("food")) + "cb0000000000000000");
  auto es = entries(b);
  EXPECT_EQ(hex(entry(es, "supply_heal").value), "cb3f947ae147ae147b");
  // Gather bags are written as maps of the six resource names in bag order, each value a float 1.
  EXPECT_EQ(entry(es, "gather").value, build([](msgpack::Writer& w) {
              w.map(6);
              for (const char* r : {"food", "timber", "metal", "oil", "wealth", "knowledge"}) {
                w.str(r);
                w.f64(1);
              }
            }));
  EXPECT_EQ(rec::from_msgpack<player::Mods>(b), player::empty_mods());
}

TEST(PlayerSave, SubRecordReading) {
  const auto mods = entries(rec::to_msgpack(player::empty_mods()));
  // All but the last of the 22 fields, for the short-array error.
  auto mods21 = mods;
  mods21.pop_back();
  // An array of the integers 1 to n, read positionally as PlayerStats.
  const auto stats = [](int n) {
    return build([n](msgpack::Writer& w) {
      w.array(n);
      for (int i = 1; i <= n; ++i) w.uint(i);
    });
  };
  const Bytes no_the = build([](msgpack::Writer& w) {
    w.map(1);
    w.str("country");
    w.str("X");
  });
  // Subjects are keyed by integer; a string key is refused even when it spells a number.
  const Bytes text_key = build([](msgpack::Writer& w) {
    w.map(1);
    w.str("3");
    w.raw(rec::to_msgpack(player::Subjects{}));
  });

  EXPECT_EQ(read_error<player::Mods>(as_map(without(mods, "income"))), "missing field `income`");
  EXPECT_EQ(read_error<player::Mods>(as_array(mods21)),
            "invalid length 21, expected struct Mods with 22 elements");
  EXPECT_EQ(read_error<player::PlayerStats>(stats(5)),
            "invalid length 5, expected struct PlayerStats with 6 elements");
  EXPECT_EQ(read_error<player::PlayerStats>(stats(7)), "array had incorrect length, expected 6");
  EXPECT_EQ(read_error<player::CountryName>(no_the), "missing field `the`");
  EXPECT_EQ(read_error<decltype(player::Player::subjects)>(text_key),
            "invalid type: string \"3\", expected i32");

  EXPECT_EQ(
      rec::from_msgpack<player::PlayerStats>(stats(6)),
      (player::PlayerStats{.kills = 1, .losses = 2, .trained = 3, .built = 4, .gathered = 5, .razed = 6}));

  // A building list may be left out: every building type.
  const Bytes mult_only = build([](msgpack::Writer& w) {
    w.map(1);
    w.str("mult");
    w.f64(0.5);
  });
  // ResearchMod likewise reads from mult alone, leaving its category at its default.
  EXPECT_EQ(rec::from_msgpack<player::BuildingsMod>(mult_only), (player::BuildingsMod{.mult = 0.5}));
  EXPECT_EQ(rec::from_msgpack<player::ResearchMod>(mult_only), (player::ResearchMod{.mult = 0.5}));

  // `why` under its position.
  const Bytes by_position = build([](msgpack::Writer& w) {
    w.map(7);
    for (std::uint64_t i : {0, 1, 3, 4, 5, 6}) {
      w.uint(i);
      w.f64(static_cast<double>(i));
    }
    w.uint(2);
    w.array(1);
    w.array(2);
    w.str("Half rations");
    w.f64(-10);
  });
  const player::Subjects s = rec::from_msgpack<player::Subjects>(by_position);
  EXPECT_EQ(s.why, (std::vector<std::pair<std::string, double>>{{"Half rations", -10}}));
  EXPECT_EQ(s.since, 6);
}

TEST(PlayerSave, CountryNameBytes) {
  // The named form is a map of country and the; the positional form is a two-element array in that
  // order.
  const player::CountryName x{.country = "X", .the = true};
  EXPECT_EQ(hex(rec::to_msgpack(x)), "82a7636f756e747279a158a3746865c3");
  EXPECT_EQ(hex(rec::to_msgpack(x, false)), "92a158c3");
  // A positional record whose second value is false reads with the as false.
  EXPECT_EQ(rec::from_msgpack<player::CountryName>(Bytes{0x92, 0xa1, 0x58, 0xc2}),
            (player::CountryName{.country = "X", .the = false}));
}

TEST(PlayerSave, ComputerLevelReading) {
  using Level = std::optional<player::AiLevel>;
  // An optional level reads from a variant index, here 1 for moderate.
  EXPECT_EQ(rec::from_msgpack<Level>(Bytes{0x01}), player::AiLevel::moderate);
  // Nil reads as no level.
  EXPECT_EQ(rec::from_msgpack<Level>(Bytes{0xc0}), std::nullopt);
  // A one-entry map of a variant name to nil also names a level.
  EXPECT_EQ(rec::from_msgpack<Level>(build([](msgpack::Writer& w) {
              w.map(1);
              w.str("moderate");
              w.nil();
            })),
            player::AiLevel::moderate);
  // Names must match exactly, so a capitalised one is refused.
  EXPECT_EQ(read_error<Level>(key_of("Hard")),
            "unknown variant `Hard`, expected one of `easy`, `moderate`, `hard`, `expert`");
  // An index past the four levels is refused.
  EXPECT_EQ(read_error<Level>(Bytes{0x04}), "invalid value: integer `4`, expected variant index 0 <= i < 4");
}

}  // namespace

}  // namespace player_save_test
