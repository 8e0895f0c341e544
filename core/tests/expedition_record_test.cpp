// The expedition planner's record: its tuning per level, its saved form
// byte for byte, and how the restore reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/ai/expedition.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/state/codec.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace expedition_record_test {
namespace {

namespace ex = core::ai::expedition;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
namespace st = core::state;
using core::sim::player::AiLevel;
using Bytes = std::vector<std::uint8_t>;

// ---- MessagePack pieces, written out as the saved form describes them

void put_key(Bytes& out, std::string_view key) {
  // A fixstr header: 0xA0 with the length in the low five bits, so this is only right for keys
  // shorter than 32 bytes, as every key here is.
  out.push_back(static_cast<std::uint8_t>(0xA0 | key.size()));
  out.insert(out.end(), key.begin(), key.end());
}

// Writes a float64: the 0xCB marker, then the eight bytes of the bit pattern.
void put_f64(Bytes& out, std::uint64_t bits) {
  out.push_back(0xCB);
  // Counting i down from 7 puts the most significant byte first, the big-endian order MessagePack
  // uses.
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// A Writer made with true writes records as maps keyed by field name; the one made with false
// later writes them as positional arrays.
Bytes write_named(const ex::Expeditions& e) {
  mp::Writer w(true);
  rec::write(w, e);
  return w.take();
}

// The second writer, under a Scope(false); the tests expect it to give the same bytes as
// write_named.
Bytes write_counted(const ex::Expeditions& e) {
  const st::codec::Scope scope(false);
  st::codec::Counted w;
  rec::write(w, e);
  return w.take();
}

ex::Expeditions read(const Bytes& b) { return rec::from_msgpack<ex::Expeditions>(b); }

using testing_bytes::Entries;
using testing_bytes::entries_of;

// Writes the map header for the entry count, then each key as a string followed by its raw value
// bytes, keeping the given order.
Bytes map_of(const Entries& entries) {
  mp::Writer w(true);
  w.map(entries.size());
  Bytes out = w.take();
  for (const auto& [k, v] : entries) {
    mp::Writer kw(true);
    kw.str(k);
    const Bytes kb = kw.take();
    out.insert(out.end(), kb.begin(), kb.end());
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

// The map with the value of `key` replaced (or dropped when `value` is
// empty); `path` reaches into nested maps.
Bytes with(const Bytes& map, const std::vector<std::string>& path, const Bytes& value,
           std::size_t depth = 0) {
  Entries e = entries_of(map);
  for (auto it = e.begin(); it != e.end(); ++it) {
    // Only the first entry with a matching key is changed; a later duplicate is left as it is.
    if (it->first != path[depth]) continue;
    if (depth + 1 < path.size()) {
      it->second = with(it->second, path, value, depth + 1);
    } else if (value.empty()) {
      // The erase is followed at once by a return, so the invalidated iterator is never used
      // again.
      e.erase(it);
    } else {
      it->second = value;
    }
    return map_of(e);
  }
  // A path that names no key fails the test and returns the map unchanged.
  ADD_FAILURE() << "no key " << path[depth];
  return map;
}

template <class F>
Bytes value_of(F&& write) {
  mp::Writer w(true);
  write(w);
  return w.take();
}

ex::Expeditions populated() {
  // The 3 comes back as index after every round trip below.
  ex::Expeditions e(3, AiLevel::hard);
  e.stats = ex::ExpeditionStats{.launched = 4,
                                .landed = 2,
                                .lost = 1,
                                .failed = 1,
                                .first_launch = 120,
                                .first_landing = 480,
                                .launches = {120, 900, 900, 2400}};
  e.mission = ex::Mission{.id = 70000,
                          .target = ex::ExpeditionTarget{.mass = 300,
                                                         .unexplored = 40000,
                                                         .water = {.x = 14.5, .z = 9.5},
                                                         .shore = {.x = 28.5, .z = 9.5},
                                                         .distance = 13,
                                                         .score = 3.25},
                          .phase = ex::ExpeditionPhase::Land,
                          .from = -2,
                          .since = 2400.5,
                          .limit = 600};
  e.next_at = 3600;
  e.prospect = ex::Prospect{.at = 2300, .any = true};
  // The avoid keys go in as 9, -4, 2 and are read back in that order, so insertion order is kept,
  // not key order; the same holds for exploring and ours.
  e.avoid.emplace(9, 5400);
  e.avoid.emplace(-4, 5100);
  e.avoid.emplace(2, 6000);
  e.exploring.emplace(812, 1500);
  e.exploring.emplace(40, 2000);
  e.watch_at = 2500;
  e.ours = ex::Ours{.at = 2400, .masses = {}};
  e.ours->masses.insert(5);
  e.ours->masses.insert(1);
  return e;
}

TEST(ExpeditionRecord, TuningByLevelAndTheReadersModerateColumn) {
  const struct {
    AiLevel level;
    ex::ExpeditionParams want;
  } cases[] = {
      {AiLevel::easy, {.start_after = 600, .cooldown = 240, .launch_allowance = 2}},
      {AiLevel::moderate, {.start_after = 0, .cooldown = 120, .launch_allowance = 3}},
      {AiLevel::hard, {.start_after = 0, .cooldown = 90, .launch_allowance = 3}},
      {AiLevel::expert, {.start_after = 0, .cooldown = 60, .launch_allowance = 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ex::params_of(c.level), c.want);
    // A planner built with a level takes that level's tuning at once.
    const ex::Expeditions made(1, c.level);
    EXPECT_EQ(made.params(), c.want);
    // The tuning is not saved: whatever the level, a read planner has the
    // moderate column until its restore sets the level's.
    EXPECT_EQ(read(write_named(made)).params(), ex::params_of(AiLevel::moderate));
  }
}

TEST(ExpeditionRecord, ANewRecordIsWrittenByteForByteThroughBothWriters) {
  // The bit pattern of the double -1.0, which a fresh record holds in first_launch and
  // first_landing.
  const std::uint64_t zero = 0, minus_one = 0xBFF0000000000000ULL;
  // 0x89 opens a map of nine entries; the stats map below opens with 0x87 for its seven.
  Bytes want{0x89};
  put_key(want, "stats");
  want.push_back(0x87);
  for (const char* k : {"launched", "landed", "lost", "failed"}) put_key(want, k), put_f64(want, zero);
  put_key(want, "first_launch");
  put_f64(want, minus_one);
  put_key(want, "first_landing");
  put_f64(want, minus_one);
  put_key(want, "launches");
  // 0x90 is an empty array, 0xC0 nil for an absent optional and 0x80 an empty map.
  want.push_back(0x90);
  put_key(want, "mission");
  want.push_back(0xC0);
  put_key(want, "next_at");
  put_f64(want, zero);
  put_key(want, "prospect");
  want.push_back(0xC0);
  put_key(want, "avoid");
  want.push_back(0x80);
  put_key(want, "exploring");
  want.push_back(0x80);
  put_key(want, "watch_at");
  put_f64(want, zero);
  put_key(want, "ours");
  want.push_back(0xC0);
  put_key(want, "index");
  // index is a plain integer, not a float: the positive fixint 2 from the constructor below. The
  // level leaves no trace in the bytes.
  want.push_back(0x02);

  const ex::Expeditions fresh(2, AiLevel::easy);
  EXPECT_EQ(write_named(fresh), want);
  EXPECT_EQ(write_counted(fresh), want);
}

TEST(ExpeditionRecord, APopulatedRecordRoundTripsWithItsOrders) {
  const ex::Expeditions e = populated();
  const Bytes first = write_counted(e);
  EXPECT_EQ(write_named(e), first);
  // Compare::bytes makes the round trip compare the encoded bytes.
  const ex::Expeditions back = testing_round_trip::round_trip(e, true, testing_round_trip::Compare::bytes);
  EXPECT_EQ(write_counted(back), first);
  ASSERT_TRUE(back.mission);
  EXPECT_EQ(*back.mission, *e.mission);
  EXPECT_EQ(back.stats, e.stats);
  EXPECT_EQ(back.stats.launches, (std::vector<double>{120, 900, 900, 2400}));
  std::vector<std::int32_t> avoided;
  for (const auto& [m, t] : back.avoid) avoided.push_back(m);
  EXPECT_EQ(avoided, (std::vector<std::int32_t>{9, -4, 2}));
  std::vector<std::uint32_t> exploring;
  for (const auto& [u, t] : back.exploring) exploring.push_back(u);
  EXPECT_EQ(exploring, (std::vector<std::uint32_t>{812, 40}));
  ASSERT_TRUE(back.ours);
  EXPECT_EQ(std::vector<std::int32_t>(back.ours->masses.begin(), back.ours->masses.end()),
            (std::vector<std::int32_t>{5, 1}));
  EXPECT_EQ(back.index, 3);

  // Integers and fields in another order, unknown keys, optional fields
  // left out.
  Bytes loose = with(first, {"stats", "launched"}, value_of([](mp::Writer& w) { w.uint(3); }));
  // Phase as the integer 1 reads as a variant index, and index 1 is Sail in the order Idle, Sail,
  // Land.
  loose = with(loose, {"mission", "phase"}, value_of([](mp::Writer& w) { w.uint(1); }));
  Entries shuffled = entries_of(loose);
  // Swapping the first and last entries puts index first and stats last, to show that fields are
  // read by name.
  std::swap(shuffled.front(), shuffled.back());
  shuffled.emplace_back("note", value_of([](mp::Writer& w) { w.str("anything"); }));
  // Dropping prospect leaves it absent, with no error, and the fields around it still read.
  loose = with(map_of(shuffled), {"prospect"}, {});
  const ex::Expeditions read_loose = read(loose);
  EXPECT_EQ(read_loose.stats.launched, 3);
  EXPECT_EQ(read_loose.mission->phase, ex::ExpeditionPhase::Sail);
  EXPECT_FALSE(read_loose.prospect);
  EXPECT_EQ(read_loose.index, 3);
  EXPECT_EQ(read_loose.next_at, 3600);
}

// A two-seat match whose second seat is a computer player of `level`.
core::match_::match::Match match_with_ai(AiLevel level) {
  auto s = state_fixture::settings(2);
  s.players[1].ai = level;
  return state_fixture::make(std::move(s));
}

TEST(ExpeditionRecord, BadRecordsFailTheRestoreWithTheDecodersMessage) {
  auto m = match_with_ai(AiLevel::moderate);
  // The planner's bytes are found by searching the body for a fresh moderate planner with index 1,
  // which that match is taken to hold unchanged.
  const Bytes body = state_fixture::body_of(m);
  const Bytes saved = write_named(ex::Expeditions(1, AiLevel::moderate));
  const auto at = std::search(body.begin(), body.end(), saved.begin(), saved.end());
  ASSERT_NE(at, body.end()) << "the computer player's planner is in the saved match";
  // Replaces just the planner's bytes with another encoding and keeps the rest of the body, so
  // each error comes from the planner alone.
  const auto splice = [&](const Bytes& planner) {
    Bytes out(body.begin(), at);
    out.insert(out.end(), planner.begin(), planner.end());
    out.insert(out.end(), at + static_cast<std::ptrdiff_t>(saved.size()), body.end());
    return out;
  };
  // The body as it was reads, and the planner's own bytes come back.
  ASSERT_EQ(state_fixture::error_text(st::decode(splice(saved))), "");

  const Bytes full = write_named(populated());
  const auto f64 = [](double v) { return value_of([v](mp::Writer& w) { w.f64(v); }); };
  Entries repeated = entries_of(full);
  // A second index entry is appended after the first, so the map holds the key twice.
  repeated.emplace_back("index", value_of([](mp::Writer& w) { w.uint(1); }));
  // A Spot needs two elements, and this array holds one.
  const Bytes one_spot = value_of([](mp::Writer& w) {
    w.array(1);
    w.f64(4);
  });
  // Built from the positional form: its nine fields are entered, eight are skipped over, and those
  // eight are copied under 0x98, an array header for eight elements.
  Bytes short_array;
  {
    mp::Writer w(false);
    rec::write(w, populated());
    const Bytes positional = w.take();
    mp::Reader r(positional);
    ASSERT_EQ(r.enter_array("an array"), 9U);
    const std::size_t first = r.pos();
    for (int i = 0; i < 8; ++i) r.skip();
    short_array = {0x98};
    short_array.insert(short_array.end(), positional.begin() + static_cast<std::ptrdiff_t>(first),
                       positional.begin() + static_cast<std::ptrdiff_t>(r.pos()));
  }
  const struct {
    const char* what;
    Bytes planner;
    std::string message;
  } cases[] = {
      {"no next_at", with(full, {"next_at"}, {}), "missing field `next_at`"},
      {"index twice", map_of(repeated), "duplicate field `index`"},
      {"phase sail", with(full, {"mission", "phase"}, value_of([](mp::Writer& w) { w.str("sail"); })),
       "unknown variant `sail`, expected one of `Idle`, `Sail`, `Land`"},
      {"phase 3", with(full, {"mission", "phase"}, value_of([](mp::Writer& w) { w.uint(3); })),
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"one-element spot", with(full, {"mission", "target", "water"}, one_spot),
       "invalid length 1, expected struct Spot with 2 elements"},
      {"eight of nine fields", short_array, "invalid length 8, expected struct Expeditions with 9 elements"},
      {"a text for a tick", with(full, {"watch_at"}, value_of([](mp::Writer& w) { w.str("soon"); })),
       "invalid type: string \"soon\", expected f64"},
      {"a float for an id", with(full, {"index"}, f64(3)),
       "invalid type: floating point `3.0`, expected i32"},
  };
  // Each bad planner must fail the whole decode, with the fixed prefix followed by the decoder's
  // own message.
  for (const auto& c : cases) {
    const std::string text = state_fixture::error_text(st::decode(splice(c.planner)));
    const std::string prefix = "the saved game could not be read: ";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix) << c.what << ": " << text;
    EXPECT_EQ(text, prefix + c.message) << c.what;
  }
}

TEST(ExpeditionRecord, ARestoredPlannerKeepsItsMissionAndTakesItsLevelsTuning) {
  auto m = match_with_ai(AiLevel::easy);
  {
    // The computer players are read and changed only while their lock is held.
    const std::lock_guard<std::mutex> held(m.ai->lock);
    ASSERT_EQ(m.ai->ais.ais.size(), 1U);
    ex::Expeditions& planner = m.ai->ais.ais[0].expeditions;
    EXPECT_EQ(planner.params(), ex::params_of(AiLevel::easy));
    const ex::Expeditions p = populated();
    planner.stats = p.stats;
    planner.mission = p.mission;
    planner.avoid = p.avoid;
    planner.exploring = p.exploring;
    // params is not copied, so anything the restore gives back for it comes from the level, not
    // from these fields.
    planner.ours = p.ours;
  }
  const Bytes body = state_fixture::body_of(m);
  // The restore fuzz target starts from saves like this one, so that its
  // inputs reach the planner's reader: CV_STATE_SEEDS=<dir> writes there the
  // saved file (after the byte 0: a whole container) and its body (after the
  // byte 1), which mutations reach without breaking the checksum.
  if (const char* dir = std::getenv("CV_STATE_SEEDS")) {
    const auto put = [&](const char* name, std::uint8_t entry, const Bytes& bytes) {
      std::ofstream seed(std::string(dir) + "/" + name, std::ios::binary);
      seed.put(static_cast<char>(entry));
      seed.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    put("expedition_mission.state", 0, st::capture(m).pack_level(3));
    put("expedition_mission.body", 1, body);
  }
  auto restored = st::decode(body);
  ASSERT_EQ(state_fixture::error_text(restored), "");
  auto& back = std::get<core::match_::match::Match>(restored);
  ex::Expeditions planner;
  {
    const std::lock_guard<std::mutex> held(back.ai->lock);
    // The planner is copied out under the lock, so the checks below run without holding it.
    planner = back.ai->ais.ais.at(0).expeditions;
  }
  // Nothing of the tuning is in the bytes, yet the restored planner has the easy column, set from
  // the seat's level.
  EXPECT_EQ(planner.params(), ex::params_of(AiLevel::easy));
  ASSERT_TRUE(planner.mission);
  EXPECT_EQ(planner.mission->phase, ex::ExpeditionPhase::Land);
  // Writing the restored match again gives the same body, byte for byte.
  EXPECT_EQ(state_fixture::body_of(back), body);
}

}  // namespace
}  // namespace expedition_record_test
