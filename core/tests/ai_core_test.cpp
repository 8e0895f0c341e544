// The computer player's records and saved forms, its creation, its think
// cycle and its restore.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/command_sink.hpp"
#include "core/src/ai/diplomacy.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/state/codec.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"
#include "data/tests/round_trip.hpp"

namespace ai_core_test {
namespace {

namespace ai = core::ai::ai;
namespace dip = core::ai::diplomacy;
namespace ex = core::ai::expedition;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
namespace st = core::state;
namespace codec = core::state::codec;
using core::sim::player::AiLevel;
using Bytes = std::vector<std::uint8_t>;

// With named set the writer keys each field by its name; otherwise the record is written as a
// positional array, whose element count the truncation cases below depend on.
template <class T>
Bytes write_as(const T& v, bool named) {
  mp::Writer w(named);
  rec::write(w, v);
  return w.take();
}

template <class T>
T read_as(const Bytes& b) {
  // The read happens under a codec::Scope opened with false, the same setting the round-trip test
  // uses.
  const codec::Scope scope(false);
  return rec::from_msgpack<T>(b);
}

template <class T>
std::string read_error(const Bytes& b) {
  // Returns the decoder's message, or an empty string when the read succeeds, so an input that
  // unexpectedly reads fails the substring check.
  try {
    (void)read_as<T>(b);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A game whose settings carry `seed`; creation reads nothing else.
core::sim::game::Game seeded(double seed) {
  core::sim::game::Game g;
  g.settings.seed = seed;
  return g;
}

using testing_bytes::Entries;
using testing_bytes::entries_of;

// Encodes a single value in named mode, so it can be spliced in as a field's raw bytes.
template <class F>
Bytes value_of(F&& put) {
  mp::Writer w(true);
  put(w);
  return w.take();
}

// Rebuilds a map from entries in the given order with their values copied raw. Repeated keys are
// kept, which is how the duplicate-field case is built.
Bytes map_of(const Entries& entries) {
  mp::Writer w(true);
  w.map(entries.size());
  for (const auto& [k, v] : entries) {
    w.str(k);
    w.raw(v);
  }
  return w.take();
}

// The map with the key's value replaced (or left out when `value` is empty).
Bytes with(const Bytes& map, std::string_view key, const Bytes& value) {
  // The other entries keep their order, so a changed field stays in its place and the rest of the
  // map is left byte for byte.
  Entries out;
  for (auto& [k, v] : entries_of(map)) {
    if (k != key) {
      out.emplace_back(k, v);
    } else if (!value.empty()) {
      out.emplace_back(k, value);
    }
  }
  return map_of(out);
}

// An AiPlayer away from every initial value, maps and sets filled out of
// sorted order, with a mission under way in its planner.
ai::AiPlayer populated() {
  const auto g = seeded(42);
  ai::AiPlayer a = ai::AiPlayer::create(g, 2, AiLevel::hard);
  ai::AiCore& c = a.core;
  // One draw moves the generator off its seeded state, so a round trip that lost the state would
  // show.
  c.rng.next();
  c.next_attack_tick = 7777.5;
  // Inserted as 90, 12, 55, out of order; the round trip checks that this insertion order comes
  // back.
  for (std::uint32_t id : {90u, 12u, 55u}) c.attackers.insert(id);
  c.answered.insert({"3:1530", 1530});
  c.answered.insert({"1:20.5", 20.5});
  c.attack_target = 88;
  c.last_placement_fail.insert({codec::intern("tower"), 40});
  c.last_placement_fail.insert({codec::intern("barracks"), 10});
  // A type name no building uses, to show that the read keeps names it does not know.
  c.ordered.insert({codec::intern("no_such_building"), 2});
  c.ordered.insert({codec::intern("farm"), 1});
  c.tech_cursor = 3;
  c.scout_sent = true;
  c.next_peace_offer = 900;
  c.next_missile = 1200;
  c.next_nuke = 3600;
  c.geo = ai::Geography{.mass = 4, .land_foe = true, .overseas = false, .war_overseas = true, .island = true};
  c.coast_sea = 3;
  c.coast_at = 120;
  c.geo_at = 110;
  c.sea_wave = true;
  c.reembark_at = 1500;
  c.wave_launched = 1200;
  // One plan is shared by wave_plan and muster, covering a plan both on its own and nested in
  // another record.
  const ai::SeaPlan plan{
      .target = 61, .staging = {10.5, 20.5}, .landing = {11.5, 21.5}, .shore = {12.5, 22.5}};
  c.wave_plan = plan;
  c.wave_phase = ai::WavePhase::Land;
  c.muster = ai::Muster{.plan = plan, .until = 1700};
  c.fleet_goal = ai::FleetGoal{.x = 12.5, .z = 40.5, .tick = 3000};
  c.raid_at = 140;
  c.raid = ai::Raid{.x = 5.5, .z = 6.5, .target = 77};
  c.founded_at.insert({30, 100});
  c.founded_at.insert({7, 50});
  c.cannot_reach[30].insert(9);
  c.cannot_reach[30].insert(4);
  // An empty set under 7 sits next to a filled one under 30.
  c.cannot_reach[7] = {};
  c.sent_to.insert({30, 9});
  c.sent_to.insert({7, 2});
  c.held = ai::Held{.wood = 500, .metal = 60.25, .at = 130};
  c.site_found = ai::SiteFound{.ok = true, .at = 125};
  c.abroad = true;
  c.abroad_at = 125;
  // Key 44 goes in before 11; after the read, 44 must still come first.
  c.resettling.insert({44, ai::Resettling{.tick = 300, .mass = 2}});
  c.resettling.insert({11, ai::Resettling{.tick = 200, .mass = 5}});
  // The middle choice is empty, so both present and absent entries are written.
  c.gov_choice = {codec::intern("republic"), std::nullopt, codec::intern("capitalism")};

  dip::Diplomat& d = a.diplomat;
  // Slots 3, 0 and 1 are added out of order, and the diplomat's timers are all moved off their
  // defaults.
  for (std::int32_t s : {3, 0, 1}) d.met.insert(s);
  d.met_at.insert({3, 200});
  d.met_at.insert({0, 100});
  d.allies.insert(1);
  d.foes.insert(3);
  d.foes.insert(0);
  d.truces.insert({0, 5000});
  d.promised = 1;
  d.rest.insert({3, 4000});
  d.refused.insert({1, 4200});
  d.next_peace = 10;
  d.next_stall = 20;
  d.next_coalition = 30;
  d.ransom_at.insert({3, 600});
  d.arms_target = 3;
  d.blows = 12;
  d.last_blow = 990;
  d.counters.insert({"3:alliance", dip::Countered{.n = 1, .until = 2200}});
  d.counters.insert({"0:peace", dip::Countered{.n = 2, .until = 2100}});
  d.rng.next();

  ex::Expeditions& e = a.expeditions;
  // A mission under way, so the planner's saved form carries a live mission and not just the idle
  // state.
  e.mission = ex::Mission{
      .id = 15, .target = {}, .phase = ex::ExpeditionPhase::Sail, .from = 1, .since = 80, .limit = 900};
  e.next_at = 3000;
  e.avoid.insert({6, 9000});
  e.avoid.insert({2, 8000});
  e.stats.launched = 1;
  e.stats.first_launch = 80;
  e.stats.launches = {80};
  return a;
}

TEST(AiRecord, PlanRecordsAndANewCoreAreWrittenByteForByte) {
  // The whole plan record's bytes are pinned, including the field names and the 64-bit floats.
  const Bytes goal = write_as(ai::FleetGoal{.x = 12.5, .z = 40.5, .tick = 3000}, true);
  const Bytes want = {0x83, 0xa1, 'x',  0xcb, 0x40, 0x29, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa1,
                      'z',  0xcb, 0x40, 0x44, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa4, 't',  'i',
                      'c',  'k',  0xcb, 0x40, 0xa7, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(goal.size(), 37U);
  EXPECT_EQ(goal, want);

  const auto g = seeded(0);
  // A new moderate core for slot 1, written with names, to check the key order and the initial
  // values.
  const ai::AiCore fresh = ai::AiPlayer::create(g, 1, AiLevel::moderate).core;
  const Entries e = entries_of(write_as(fresh, true));
  const std::vector<std::string> keys = {
      "index",         "level",       "rng",           "next_attack_tick",
      "attackers",     "answered",    "attack_target", "last_placement_fail",
      "ordered",       "tech_cursor", "scout_sent",    "next_peace_offer",
      "next_missile",  "next_nuke",   "geo",           "coast_sea",
      "coast_at",      "geo_at",      "sea_wave",      "reembark_at",
      "wave_launched", "wave_plan",   "wave_phase",    "muster",
      "fleet_goal",    "raid_at",     "raid",          "founded_at",
      "cannot_reach",  "sent_to",     "held",          "site_found",
      "abroad",        "abroad_at",   "resettling",    "gov_choice"};
  // A new core writes all 36 fields, in exactly this order.
  ASSERT_EQ(e.size(), keys.size());
  const Bytes nil = {0xc0};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(e[i].first, keys[i]);
    // These seven optional records are unset on a new core and written as nil.
    const bool optional = keys[i] == "geo" || keys[i] == "wave_plan" || keys[i] == "muster" ||
                          keys[i] == "fleet_goal" || keys[i] == "raid" || keys[i] == "held" ||
                          keys[i] == "site_found";
    if (optional) {
      EXPECT_EQ(e[i].second, nil) << keys[i];
    }
  }
  // Entry 22 is wave_phase; a new core starts at Sail, written as its variant name.
  EXPECT_EQ(e[22].second, (Bytes{0xa4, 'S', 'a', 'i', 'l'}));
  EXPECT_EQ(e[34].second, Bytes{0x80});
  EXPECT_EQ(e[35].second, (Bytes{0x93, 0xc0, 0xc0, 0xc0}));
  // Entry 3 is next_attack_tick, 6600 for a moderate core; it is encoded as a 64-bit float even
  // though the value is whole.
  EXPECT_EQ(e[3].second, write_as(6600.0, true)) << "a whole tick is still a float 64";
}

TEST(AiRecord, APopulatedPlayerRoundTripsNamedAndPositionalWithItsOrders) {
  const ai::AiPlayer a = populated();
  // The player is checked in both the named and the positional forms.
  for (const bool named : {true, false}) {
    const codec::Scope scope(false);
    // Bytes only: the settings, never saved, differ after the read.
    const ai::AiPlayer back = testing_round_trip::round_trip(a, named, testing_round_trip::Compare::bytes);
    // The settings are not saved: a read core has the moderate ones until
    // the restore sets its level's.
    EXPECT_EQ(back.core.settings, ai::level_settings(AiLevel::moderate));
    ai::AiPlayer retuned = back;
    // retune puts back the settings of the player's own level, after which the whole player equals
    // the one that was written.
    retuned.retune();
    EXPECT_EQ(retuned, a) << named;
    // The set keeps insertion order, not sorted order, across the read.
    const std::vector<std::uint32_t> order(back.core.attackers.begin(), back.core.attackers.end());
    EXPECT_EQ(order, (std::vector<std::uint32_t>{90, 12, 55}));
    EXPECT_EQ(back.core.resettling.begin()->first, 44U);
    EXPECT_EQ(back.diplomat.counters.begin()->first, "3:alliance");
    EXPECT_EQ(back.core.ordered.begin()->first, "no_such_building") << "an unknown type name is kept";
  }
}

TEST(AiRecord, BadInputsFailWithTheDecodersTextOrReadAsTheRulesSay) {
  const ai::AiPlayer a = populated();
  const Bytes core = write_as(a.core, true);
  Entries twice = entries_of(core);
  // A second index entry is appended after the first, so the map holds the same key twice.
  twice.emplace_back("index", value_of([](mp::Writer& w) { w.uint(2); }));
  Bytes short_core;
  {
    const Bytes positional = write_as(a.core, false);
    mp::Reader r(positional);
    // The positional core has 36 elements; the next steps copy the first 35 behind a header that
    // declares 35.
    ASSERT_EQ(r.enter_array("an array"), 36U);
    const std::size_t first = r.pos();
    // After skipping 35 values the reader sits at the end of the 35th, which marks the end of the
    // copied span.
    for (int i = 0; i < 35; ++i) r.skip();
    short_core = {0xdc, 0x00, 35};
    short_core.insert(short_core.end(), positional.begin() + static_cast<std::ptrdiff_t>(first),
                      positional.begin() + static_cast<std::ptrdiff_t>(r.pos()));
  }
  Bytes short_diplomat;
  {
    const Bytes positional = write_as(a.diplomat, false);
    mp::Reader r(positional);
    // The same truncation for the diplomat: 21 of its 22 elements.
    ASSERT_EQ(r.enter_array("an array"), 22U);
    const std::size_t first = r.pos();
    for (int i = 0; i < 21; ++i) r.skip();
    short_diplomat = {0xdc, 0x00, 21};
    short_diplomat.insert(short_diplomat.end(), positional.begin() + static_cast<std::ptrdiff_t>(first),
                          positional.begin() + static_cast<std::ptrdiff_t>(r.pos()));
  }
  // The core's bytes wrapped as a binary blob; the reader asks for a struct and refuses a byte
  // array.
  const Bytes core_bin = value_of([&](mp::Writer& w) { w.bin(core); });
  const Bytes player_bin = value_of([&](mp::Writer& w) { w.bin(write_as(a, true)); });
  const Bytes diplomat = write_as(a.diplomat, true);
  const struct {
    const char* what;
    bool player;  // read as AiPlayer, else as AiCore
    Bytes bytes;
    std::string message;
  } failing[] = {
      {"no gov_choice", false, with(core, "gov_choice", {}), "missing field `gov_choice`"},
      {"index twice", false, map_of(twice), "duplicate field `index`"},
      {"35 of 36", false, short_core, "invalid length 35, expected struct AiCore with 36 elements"},
      {"bin core", false, core_bin, "invalid type: byte array, expected struct AiCore"},
      {"bin player", true, player_bin, "invalid type: byte array, expected struct AiPlayer"},
      {"phase 2", false, with(core, "wave_phase", value_of([](mp::Writer& w) { w.uint(2); })),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"phase sail", false, with(core, "wave_phase", value_of([](mp::Writer& w) { w.str("sail"); })),
       "unknown variant `sail`, expected one of `Sail`, `Land`"},
      {"one-element point", false,
       with(core, "wave_plan", with(write_as(*a.core.wave_plan, true), "shore", value_of([](mp::Writer& w) {
                                      w.array(1);
                                      w.f64(1);
                                    }))),
       "invalid length 1, expected struct Pt with 2 elements"},
      {"tech_cursor 4", false, with(core, "tech_cursor", value_of([](mp::Writer& w) { w.uint(4); })),
       "tech_cursor out of range: 4"},
      {"diplomat without level", true, with(write_as(a, true), "diplomat", with(diplomat, "level", {})),
       "missing field `level`"},
      {"one-element counter", true,
       with(write_as(a, true), "diplomat", with(diplomat, "counters", value_of([](mp::Writer& w) {
                                                  w.map(1);
                                                  w.str("1:peace");
                                                  w.array(1);
                                                  w.f64(1);
                                                }))),
       "invalid length 1, expected struct Countered with 2 elements"},
      {"diplomat of 21", true, with(write_as(a, true), "diplomat", short_diplomat),
       "invalid length 21, expected struct Diplomat with 22 elements"},
  };
  // The expected text only has to appear inside the error, so any added context is allowed.
  for (const auto& c : failing) {
    const std::string got = c.player ? read_error<ai::AiPlayer>(c.bytes) : read_error<ai::AiCore>(c.bytes);
    EXPECT_NE(got.find(c.message), std::string::npos) << c.what << ": " << got;
  }

  // What reads.
  const ai::AiCore no_plan = read_as<ai::AiCore>(with(core, "wave_plan", {}));
  EXPECT_FALSE(no_plan.wave_plan);
  // A phase given as the integer 1 reads as its variant by index: Land.
  EXPECT_EQ(
      read_as<ai::AiCore>(with(core, "wave_phase", value_of([](mp::Writer& w) { w.uint(1); }))).wave_phase,
      ai::WavePhase::Land);
  Entries extra = entries_of(core);
  // An unknown key slipped in at position 4 is skipped; writing the core again gives the original
  // bytes exactly.
  extra.insert(extra.begin() + 4, {"later_field", value_of([](mp::Writer& w) { w.str("skipped"); })});
  EXPECT_EQ(write_as(read_as<ai::AiCore>(map_of(extra)), true), core);
  Entries by_position = entries_of(core);
  // Field 5, answered, is taken out of the named map and written again at the end under the
  // integer key 5.
  by_position.erase(by_position.begin() + 5);
  mp::Writer w(true);
  w.map(by_position.size() + 1);
  for (const auto& [k, v] : by_position) {
    w.str(k);
    w.raw(v);
  }
  // The map header already counts this extra pair; the key is the field's position, not its name.
  w.uint(5);
  w.raw(entries_of(core)[5].second);
  EXPECT_EQ(read_as<ai::AiCore>(w.take()).answered, a.core.answered) << "integer key 5 is `answered`";
}

TEST(AiCreate, GeneratorsTimersAndTheDiplomatsDraws) {
  const struct {
    std::int32_t slot;
    double seed;
    std::uint32_t state;
  } gens[] = {{0, 0, 0x9E3779B9u}, {1, 0, 977u}, {0, -1, 4294967265u}};
  for (const auto& c : gens) {
    EXPECT_EQ(ai::AiPlayer::create(seeded(c.seed), c.slot, AiLevel::moderate).core.rng.s, c.state)
        << c.slot << " " << c.seed;
  }
  const auto g = seeded(0);
  // The first attack timer depends on the level: 9000 for easy and 4200 for expert.
  EXPECT_EQ(ai::AiPlayer::create(g, 0, AiLevel::easy).core.next_attack_tick, 9000);
  EXPECT_EQ(ai::AiPlayer::create(g, 0, AiLevel::expert).core.next_attack_tick, 4200);
  const ai::AiPlayer made = ai::AiPlayer::create(g, 0, AiLevel::hard);
  // The coast, geography and abroad timers all start at -1.
  EXPECT_EQ(made.core.coast_at, -1);
  EXPECT_EQ(made.core.geo_at, -1);
  EXPECT_EQ(made.core.abroad_at, -1);
  EXPECT_EQ(made.core.settings, ai::level_settings(AiLevel::hard));
  EXPECT_EQ(made.expeditions.params(), ex::params_of(AiLevel::hard));
  EXPECT_EQ(made.expeditions.index, 0);

  const dip::Diplomat& d = made.diplomat;
  // For slot 0 at seed 0 the diplomat's generator starts at 17 and makes three draws, one for each
  // timer below.
  data::util::rng::Rng fresh(17);
  const double u1 = fresh.next();
  const double u2 = fresh.next();
  const double u3 = fresh.next();
  EXPECT_EQ(d.rng, fresh);
  // Each timer is a whole number of draws scaled by 10: u1 in [0, 1) gives 720 to 1019, hence 7200
  // to 10190. The pact timer runs 240 to 359, so 2400 to 3590, and the meddle timer 300 to 539, so
  // 3000 to 5390.
  EXPECT_EQ(d.next_offer, (720 + std::floor(300 * u1)) * 10);
  EXPECT_EQ(d.next_pact, (240 + std::floor(120 * u2)) * 10);
  EXPECT_EQ(d.next_meddle, (std::floor(240 * u3) + 300) * 10);
  EXPECT_GE(d.next_offer, 7200);
  EXPECT_LE(d.next_offer, 10190);
  EXPECT_GE(d.next_pact, 2400);
  EXPECT_LE(d.next_pact, 3590);
  EXPECT_GE(d.next_meddle, 3000);
  EXPECT_LE(d.next_meddle, 5390);
  EXPECT_EQ(d.arms_target, -1);
  EXPECT_EQ(d.level, AiLevel::hard);
  EXPECT_EQ(dip::Diplomat::create(g, 0, AiLevel::hard), d) << "a rebuild draws the same";
  EXPECT_NE(dip::Diplomat::create(g, 1, AiLevel::hard).rng, dip::Diplomat::create(g, 0, AiLevel::hard).rng);
  // With a NaN seed, slot 0's diplomat generator starts from the same state a slot 0 core gets at
  // seed 0, and is then advanced by the same three draws.
  const auto nan = seeded(std::numeric_limits<double>::quiet_NaN());
  data::util::rng::Rng golden(0x9E3779B9u);
  golden.next();
  golden.next();
  golden.next();
  EXPECT_EQ(dip::Diplomat::create(nan, 0, AiLevel::easy).rng, golden);
  // The fourth row of the table allows one ally, while easy allows two.
  EXPECT_EQ(dip::DIPLOMACY[3].max_allies, 1);
  EXPECT_EQ(dip::diplomacy_params(AiLevel::easy).max_allies, 2);
}

TEST(AiThink, TurnsFollowThePhaseOfIndexAndTick) {
  // economy and military tick (mod 10) per index, as the offset 3 x index gives
  const std::pair<int, int> due[] = {{0, 5}, {7, 2}, {4, 9}, {1, 6}, {8, 3}, {5, 0}};
  for (std::int32_t index = 0; index < 6; ++index) {
    for (int tick = 0; tick < 20; ++tick) {
      const ai::Turn want = tick % 10 == due[index].first    ? ai::Turn::economy
                            : tick % 10 == due[index].second ? ai::Turn::military
                                                             : ai::Turn::none;
      EXPECT_EQ(ai::turn_at(index, tick), want) << index << " at " << tick;
    }
  }
  EXPECT_EQ(ai::turn_at(1, 12), ai::Turn::military);
  EXPECT_EQ(ai::turn_at(1, 13), ai::Turn::none);
}

TEST(AiThink, TheRosterIsRefreshedOnTurnTicksOfALivePlayerOnly) {
  auto m = state_fixture::crowded(state_fixture::settings(2, 0));
  auto& g = m.game;
  ai::AiPlayer a = ai::AiPlayer::create(g, 1, AiLevel::moderate);
  // The version is bumped before each step, so the roster matches it only if that step refreshed
  // it.
  const auto refreshed_at = [&](double tick) {
    g.tick = tick;
    g.roster_version += 1;
    a.tick(g);
    return g.roster.version == g.roster_version;
  };
  // Ticks 7 and 12 are index 1's economy and military turns; 13 is neither.
  EXPECT_TRUE(refreshed_at(7));   // economy of index 1
  EXPECT_TRUE(refreshed_at(12));  // military
  EXPECT_FALSE(refreshed_at(13));
  // A finished game, or a dead player, stops the refresh even on a turn tick.
  g.over = true;
  EXPECT_FALSE(refreshed_at(17));
  g.over = false;
  g.players[1].alive = false;
  EXPECT_FALSE(refreshed_at(17));
  g.players[1].alive = true;
  EXPECT_TRUE(refreshed_at(17));
  // Off its turns a think step leaves the computer player as it was.
  const ai::AiPlayer before = a;
  EXPECT_FALSE(refreshed_at(23));
  EXPECT_EQ(a, before);
  // With the index set to 5, the step throws Fatal instead of thinking.
  a.core.index = 5;
  EXPECT_THROW(a.tick(g), data::util::Fatal);
}

TEST(AiThink, APlayersCommandsLeaveOnlyThroughItsTurnAndInItsSlot) {
  auto m = state_fixture::crowded(state_fixture::settings(2, 0));
  auto& g = m.game;
  ai::AiPlayer a = ai::AiPlayer::create(g, 1, AiLevel::moderate);
  const auto stop = [] { return core::sim::commands::cmd::Stop{}; };
  // Outside a turn a command has nowhere sound to go.
  EXPECT_THROW(a.core.cmd(stop()), data::util::Fatal);
  EXPECT_TRUE(g.pending_commands.empty());
  g.tick = 7;  // economy of index 1
  a.tick(g);
  ASSERT_FALSE(g.pending_commands.empty());
  // Every command made in the turn goes out under slot 1.
  for (const auto& p : g.pending_commands) EXPECT_EQ(p.player, 1);
  EXPECT_FALSE(a.core.out.bound()) << "the turn's binding ends with the turn";
  EXPECT_THROW(a.core.cmd(stop()), data::util::Fatal);
  // A binding made outside the turn (a test's, a tool's) comes back after it.
  a.core.out = core::ai::CommandSink(g, 1);
  g.tick = 12;  // military
  a.tick(g);
  ASSERT_TRUE(a.core.out.bound());
  const std::size_t before = g.pending_commands.size();
  a.core.cmd(stop());
  EXPECT_EQ(g.pending_commands.size(), before + 1);
}

// A match whose seats 1..4 are computer players of the four levels.
core::match_::match::Match four_levels() {
  // Five seats: seat 0 plus the four computer players set up next.
  auto s = state_fixture::settings(5);
  const AiLevel levels[] = {AiLevel::easy, AiLevel::moderate, AiLevel::hard, AiLevel::expert};
  for (std::size_t i = 0; i < 4; ++i) s.players[i + 1].ai = levels[i];
  return state_fixture::make(std::move(s));
}

TEST(AiRestore, SettingsComeFromTheSavedLevelAndCraftedSavesAreRefused) {
  auto m = four_levels();
  {
    const std::lock_guard<std::mutex> held(m.ai->lock);
    ASSERT_EQ(m.ai->ais.ais.size(), 4U);
    // A changed timer must survive the save, while the overwritten easy settings must not.
    m.ai->ais.ais[2].core.next_attack_tick = 123;  // a saved timer
    m.ai->ais.ais[2].core.settings = ai::level_settings(AiLevel::easy);
  }
  const Bytes body = state_fixture::body_of(m);
  auto back = st::decode(body);
  ASSERT_EQ(state_fixture::error_text(back), "");
  auto& restored = std::get<core::match_::match::Match>(back);
  {
    const std::lock_guard<std::mutex> held(restored.ai->lock);
    const auto& ais = restored.ai->ais.ais;
    ASSERT_EQ(ais.size(), 4U);
    // Slot 3's player is hard, so the restore gives it the hard settings back (extra builds,
    // citizen base 30) and keeps the saved timer of 123.
    EXPECT_TRUE(ais[2].core.settings.extra_builds);
    EXPECT_EQ(ais[2].core.settings.citizen_base, 30);
    EXPECT_EQ(ais[2].core.next_attack_tick, 123);
    // The easy player's planner gets the easy parameters.
    EXPECT_EQ(ais[0].expeditions.params(), (ex::ExpeditionParams{600, 240, 2}));
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(ais[i].core.settings, ai::level_settings(ais[i].core.level));
      // The restore sets settings only; each diplomat comes back exactly as it was saved.
      EXPECT_EQ(ais[i].diplomat, m.ai->ais.ais[i].diplomat);
    }
  }

  // Crafted saves: the player entry of slot 2 (the moderate one) altered.
  ai::AiPlayer saved;
  {
    const std::lock_guard<std::mutex> held(m.ai->lock);
    // Entry 1 is the moderate player, which sits in seat 2.
    saved = m.ai->ais.ais[1];
  }
  const Bytes original = write_as(saved, true);
  // The player's encoded bytes are found inside the saved body, so a changed player can be spliced
  // in their place.
  const auto at = std::search(body.begin(), body.end(), original.begin(), original.end());
  ASSERT_NE(at, body.end());
  const auto splice = [&](const ai::AiPlayer& p) {
    const Bytes b = write_as(p, true);
    // The original span is replaced whole, so the new encoding may differ in length.
    Bytes out(body.begin(), at);
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), at + static_cast<std::ptrdiff_t>(original.size()), body.end());
    return out;
  };
  ai::AiPlayer far = saved;
  // Each copy changes one field the restore checks: a slot with no player, a diplomat or planner
  // serving another slot, or a tech cursor out of range.
  far.core.index = 40;
  ai::AiPlayer foreign_diplomat = saved;
  foreign_diplomat.diplomat.index = 4;
  ai::AiPlayer foreign_planner = saved;
  foreign_planner.expeditions.index = 3;
  ai::AiPlayer cursor = saved;
  cursor.core.tech_cursor = 7;
  const std::string prefix = "the saved game could not be read: ";
  const struct {
    const ai::AiPlayer& p;
    std::string message;
  } cases[] = {
      {far, "computer player of slot 40: no such player"},
      {foreign_diplomat, "computer player of slot 2: its diplomat or expedition planner serves slot 4"},
      {foreign_planner, "computer player of slot 2: its diplomat or expedition planner serves slot 3"},
      {cursor, "tech_cursor out of range: 7"},
  };
  // Each spliced save must fail with the common prefix followed by the case's own message.
  for (const auto& c : cases)
    EXPECT_EQ(state_fixture::error_text(st::decode(splice(c.p))), prefix + c.message);
}

}  // namespace
}  // namespace ai_core_test
