// The saved rising: its named and positional forms with the nested records
// of a rising, the reading rules with their texts, and a match that keeps
// its risings through a save.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/tests/msgpack_bytes.hpp"

namespace rebellion_record_test {

namespace {

namespace rebellion = core::sim::rebellion;
namespace rebels = core::sim::rebels;
namespace mp = data::util::msgpack;
namespace rec = data::util::record;
using rebellion::Movement;
using rebellion::MovementStage;
using testing_bytes::build;
using testing_bytes::Bytes;
using testing_bytes::error_of;
using testing_bytes::hex;
using testing_bytes::str_hex;

// The 33 keys of a rising's named form, in the order the writer emits them; the positional form
// carries the same 33 values as an array, as the short-row test below relies on.
const std::vector<std::string> KEYS = {
    "slot",       "parent",   "liberation",   "origin",   "leader",     "stage",          "target",
    "talk",       "tried",    "site",         "hold",     "started_at", "spoke_at",       "funded_until",
    "arms",       "hq",       "hq_lost_at",   "no_site",  "sponsors",   "marked",         "revealed",
    "arms_turn",  "alarm_at", "cause",        "traits",   "recruiters", "next_incursion", "atrocities",
    "proclaimed", "asked_at", "ultimatum_at", "betrayed", "pact_turn"};

// A rising with every field away from its start value, its maps filled out
// of key order, and two parties out, one of them sidestepping.
Movement full_row() {
  Movement m;
  m.slot = 5;
  m.parent = 1;
  m.liberation = true;
  m.origin = 0;
  m.leader = 77;
  m.stage = MovementStage::camp;
  // A target larger than any 32-bit integer, so the round trip would catch a field narrowed on the
  // way through.
  m.target = 5000000000;
  m.talk = 2.5;
  // Key 9 goes in before key 3, so a map that sorted its keys would fail the round-trip test's
  // check that the first key is still 9.
  m.tried.insert_or_assign(9u, 10.5);
  m.tried.insert_or_assign(3u, 20.25);
  m.site = 41;
  m.hold = 3;
  m.started_at = 100.5;
  m.spoke_at = 200;
  m.funded_until = 3100;
  m.arms = 7.5;
  m.hq = 55;
  m.hq_lost_at = 500;
  m.no_site = true;
  m.sponsors.insert_or_assign(3, 1.5);
  m.sponsors.insert_or_assign(0, 2.5);
  m.marked.insert_or_assign(2, 4);
  // A negative key next to a positive one, entered out of order like the other maps.
  m.marked.insert_or_assign(-1, 0.1);
  m.revealed = {3, 0};
  m.arms_turn.insert_or_assign(2, 7);
  // A value above the signed 32-bit range but within the unsigned one.
  m.arms_turn.insert_or_assign(1, 4000000000u);
  m.alarm_at = 600;
  m.cause = rebels::Cause::faith;
  m.traits = {.honour = 0.25, .ruthless = 0.5, .cunning = 1};
  // The first party sets every field including the detour pair with a negative second half; the
  // second sets only units, home and started, so its detour stays empty and is written as nil.
  m.recruiters.push_back({.units = {12, 13},
                          .converts = {21},
                          .target = 30,
                          .talk = 2,
                          .tried = {31, 32},
                          .home = false,
                          .seen_until = 700,
                          .started = 650,
                          .detour = std::pair{10.5, -2.25}});
  m.recruiters.push_back({.units = {14}, .home = true, .started = 660});
  m.next_incursion = 900;
  m.atrocities = 3;
  m.proclaimed = true;
  m.asked_at = 1000;
  m.ultimatum_at = 2800;
  m.betrayed = {3};
  m.pact_turn = true;
  return m;
}

// The keys of a record's named form, in order.
std::vector<std::string> keys_of(const Bytes& named) {
  // Reads the map header for the entry count, then for each entry takes the key as text and skips
  // the value whole, whatever its type.
  mp::Reader r(named);
  const std::size_t n = r.enter_map("record");
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n; ++i) {
    keys.emplace_back(r.str());
    r.skip();
  }
  return keys;
}

// The named form with its entries in order, each key replaced by what
// `key` writes for entry i, and `extra` written after them.
Bytes rewritten(const Bytes& named,
                const std::function<void(mp::Writer&, std::size_t, const std::string&)>& key,
                std::size_t extra_entries = 0, const std::function<void(mp::Writer&)>& extra = {}) {
  // Walks the named form entry by entry: the key is read, the value's start position kept, the
  // value skipped, then the caller's `key` writes the replacement key and the value's bytes are
  // copied unchanged. The header counts n + extra_entries, so `extra` must write exactly that many
  // additional key-value pairs or the result is malformed; for example, extra_key below passes 1
  // and writes "x" with a one-element array.
  mp::Reader r(named);
  const std::size_t n = r.enter_map("record");
  return build([&](mp::Writer& w) {
    w.map(n + extra_entries);
    for (std::size_t i = 0; i < n; ++i) {
      const std::string k(r.str());
      // The value starts right after its key; skipping it moves the reader to its end, and the
      // difference is its byte length.
      const std::size_t from = r.pos();
      r.skip();
      key(w, i, k);
      w.raw(mp::Bytes(named.data() + from, r.pos() - from));
    }
    if (extra) extra(w);
  });
}

// Replaces only the stage value in full_row's named form, leaving every other entry as written.
Bytes with_stage(const std::function<void(mp::Writer&)>& stage) {
  return testing_bytes::edit_map(rec::to_msgpack(full_row()), {{"stage", stage}});
}

// Both forms must give back an equal row and, written again, the very same bytes, so encoding is
// deterministic and loses nothing.
TEST(SavedRising, RoundTripsInBothFormsWithItsKeysAndMapsInOrder) {
  const Movement m = full_row();
  for (const bool named : {true, false}) {
    const Bytes b = rec::to_msgpack(m, named);
    const Movement back = rec::from_msgpack<Movement>(b);
    EXPECT_EQ(back, m);
    EXPECT_EQ(rec::to_msgpack(back, named), b);
    // The first keys of the three integer-keyed maps are checked because equality alone would not
    // show that insertion order survives the trip.
    EXPECT_EQ(back.tried.begin()->first, 9u);
    EXPECT_EQ(back.marked.begin()->first, 2);
    EXPECT_EQ(back.arms_turn.begin()->first, 2);
    ASSERT_EQ(back.recruiters.size(), 2u);
    EXPECT_FALSE(back.recruiters[1].detour.has_value());
  }
  const Bytes b = rec::to_msgpack(m);
  EXPECT_EQ(keys_of(b), KEYS);
  // The checks below search the hex of the whole record for a key's encoding immediately followed
  // by the expected encoding of its value.
  const std::string h = hex(b);
  // Names for the stage and the cause, integers in their smallest form,
  // floats as float64, integer keys in insertion order.
  EXPECT_NE(h.find(str_hex("stage") + str_hex("camp")), std::string::npos);
  EXPECT_NE(h.find(str_hex("cause") + str_hex("faith")), std::string::npos);
  // Slot 5 takes a single byte, the smallest integer form.
  EXPECT_NE(h.find(str_hex("slot") + "05"), std::string::npos);
  EXPECT_NE(h.find(str_hex("hold") + "cb4008000000000000"), std::string::npos);
  EXPECT_NE(h.find(str_hex("marked") + "8202cb4010000000000000ffcb3fb999999999999a"), std::string::npos);
  // Key 2 before key 1, as full_row inserted them, with the large value in an unsigned 32-bit
  // form.
  EXPECT_NE(h.find(str_hex("arms_turn") + "820207" + "01ceee6b2800"), std::string::npos);
  EXPECT_NE(h.find(str_hex("traits") + "83" + str_hex("honour")), std::string::npos);
  EXPECT_NE(h.find(str_hex("detour") + "92cb4025000000000000cbc002000000000000"), std::string::npos);
  EXPECT_NE(h.find(str_hex("detour") + "c0"), std::string::npos);  // the second party's
}

// A default rising has -1 for target and origin and -1e9 for the two times, and survives a round
// trip as it is.
TEST(SavedRising, StartValuesAndACopyThatSharesNothing) {
  const Movement fresh;
  EXPECT_EQ(fresh.target, -1);
  EXPECT_EQ(fresh.origin, -1);
  EXPECT_EQ(fresh.hq_lost_at, -1000000000);
  EXPECT_EQ(fresh.alarm_at, -1000000000);
  EXPECT_EQ(rec::from_msgpack<Movement>(rec::to_msgpack(fresh)), fresh);
  const Movement row = full_row();
  // Changing the copy's map entry and a party's unit list must leave the source row untouched, so
  // the copy shares no nested storage.
  Movement copy = row;
  copy.tried.insert_or_assign(9u, 0);
  copy.recruiters[0].units.push_back(99);
  EXPECT_EQ(row.tried.at(9u), 10.5);
  EXPECT_EQ(row.recruiters[0].units.size(), 2u);
}

TEST(SavedRising, OtherSpellingsOfARowReadTheSame) {
  const Bytes named = rec::to_msgpack(full_row());
  // Every key replaced by its position number; the reader accepts integer keys and maps them to
  // fields in order.
  const Bytes by_position =
      rewritten(named, [](mp::Writer& w, std::size_t i, const std::string&) { w.uint(i); });
  EXPECT_EQ(rec::from_msgpack<Movement>(by_position), full_row());
  // An unknown key "x" with an array value after all the real keys is skipped and the row still
  // reads as full_row.
  const Bytes extra_key = rewritten(
      named, [](mp::Writer& w, std::size_t, const std::string& k) { w.str(k); }, 1,
      [](mp::Writer& w) {
        w.str("x");
        w.array(1);
        w.str("later");
      });
  EXPECT_EQ(rec::from_msgpack<Movement>(extra_key), full_row());
  struct Stage {
    const char* name;
    std::function<void(mp::Writer&)> write;
  };
  // Both spellings name variant index 1, which the unknown-stage text below lists as `leader`: a
  // bare index, and a one-entry map keyed by the variant name with a nil body.
  const Stage stages[] = {{"position 1", [](mp::Writer& w) { w.uint(1); }},
                          {"one-entry map", [](mp::Writer& w) {
                             w.map(1);
                             w.str("leader");
                             w.nil();
                           }}};
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(rec::from_msgpack<Movement>(with_stage(s.write)).stage, MovementStage::leader);
  }
}

// Each case only checks that the error contains its text; the short-row check at the end compares
// the whole message.
TEST(SavedRising, BadRowsFailWithTheirTexts) {
  const Bytes named = rec::to_msgpack(full_row());
  const Bytes positional = rec::to_msgpack(full_row(), false);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  // Dropping the last key, repeating slot at the end (its header counts one more entry), a bare
  // string instead of a map, an unknown stage name, index 6 with only six stages, and a float
  // where a stage is expected.
  const Case cases[] = {
      {"missing key", testing_bytes::edit_map(named, {{"pact_turn", std::nullopt}}),
       "missing field `pact_turn`"},
      {"key twice",
       rewritten(
           named, [](mp::Writer& w, std::size_t, const std::string& k) { w.str(k); }, 1,
           [](mp::Writer& w) {
             w.str("slot");
             w.uint(5);
           }),
       "duplicate field `slot`"},
      {"text row", build([](mp::Writer& w) { w.str("rising"); }), "expected struct Movement"},
      {"unknown stage", with_stage([](mp::Writer& w) { w.str("rebel"); }),
       "unknown variant `rebel`, expected one of `agitator`, `leader`, `raid`, `exodus`, `camp`, `done`"},
      {"stage past the end", with_stage([](mp::Writer& w) { w.uint(6); }),
       "invalid value: integer `6`, expected variant index 0 <= i < 6"},
      {"stage of the wrong type", with_stage([](mp::Writer& w) { w.f64(1); }), "variant identifier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = error_of([&] { rec::from_msgpack<Movement>(c.bytes); });
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The first 32 values of the positional form.
  mp::Reader r(positional);
  r.enter_array("row");
  const std::size_t from = r.pos();
  for (int i = 0; i < 32; ++i) r.skip();
  const Bytes short_row = build([&](mp::Writer& w) {
    w.array(32);
    w.raw(mp::Bytes(positional.data() + from, r.pos() - from));
  });
  EXPECT_EQ(error_of([&] { rec::from_msgpack<Movement>(short_row); }),
            "invalid length 32, expected struct Movement with 33 elements");
}

// A cause reads from its name or its index; bread is index 1, index 5 is refused because there are
// five causes, and a capitalised name fails, so names must match exactly.
TEST(SavedRisingParts, CauseAndIncursionReadingRules) {
  EXPECT_EQ(rec::from_msgpack<rebels::Cause>(build([](mp::Writer& w) { w.str("bread"); })),
            rebels::Cause::bread);
  EXPECT_EQ(rec::from_msgpack<rebels::Cause>(build([](mp::Writer& w) { w.uint(1); })), rebels::Cause::bread);
  // A cause is written as its name, not as its index.
  EXPECT_EQ(hex(rec::to_msgpack(rebels::Cause::abandoned)), str_hex("abandoned"));
  EXPECT_EQ(error_of([] { rec::from_msgpack<rebels::Cause>(build([](mp::Writer& w) { w.uint(5); })); }),
            "invalid value: integer `5`, expected variant index 0 <= i < 5");
  EXPECT_NE(error_of([] { rec::from_msgpack<rebels::Cause>(build([](mp::Writer& w) { w.str("Bread"); })); }),
            "");

  // The first party of full_row, which has a detour, so removing the key really changes the row.
  const rebels::Incursion sidestep = full_row().recruiters[0];
  const Bytes named = rec::to_msgpack(sidestep);
  // A missing detour reads as no detour, while a missing home is an error: detour is optional in
  // the named form and home is required.
  EXPECT_FALSE(
      rec::from_msgpack<rebels::Incursion>(testing_bytes::edit_map(named, {{"detour", std::nullopt}}))
          .detour);
  EXPECT_EQ(error_of([&] {
              rec::from_msgpack<rebels::Incursion>(testing_bytes::edit_map(named, {{"home", std::nullopt}}));
            }),
            "missing field `home`");
  // Eight of the party's nine positional values under an 8-element header must be refused with the
  // exact length message.
  const Bytes positional = rec::to_msgpack(sidestep, false);
  mp::Reader r(positional);
  r.enter_array("incursion");
  const std::size_t from = r.pos();
  for (int i = 0; i < 8; ++i) r.skip();
  const Bytes eight = build([&](mp::Writer& w) {
    w.array(8);
    w.raw(mp::Bytes(positional.data() + from, r.pos() - from));
  });
  EXPECT_EQ(error_of([&] { rec::from_msgpack<rebels::Incursion>(eight); }),
            "invalid length 8, expected struct Incursion with 9 elements");
}

// Captures a match with two risings, packs it at level 3, restores it and compares; then checks
// that restore refuses a row whose slot, parent or origin lies outside the match's players.
TEST(SavedRisingInAMatch, TwoRisingsComeBackAndAStrangerSlotIsRefused) {
  auto match = state_fixture::make(state_fixture::settings(3));
  Movement second;
  second.slot = 2;
  second.parent = 0;
  second.leader = 3;
  match.game.movements = {full_row(), second};
  // full_row names slot 5 and origin 0; moving it to slot 1 with no origin gives a row the restore
  // checks accept.
  match.game.movements[0].slot = 1;
  match.game.movements[0].origin = -1;
  // restore returns either a Match or an error; the error text is shown if the variant holds no
  // Match.
  auto restored = core::state::restore(core::state::capture(match).pack_level(3));
  ASSERT_TRUE(std::holds_alternative<core::match_::match::Match>(restored))
      << state_fixture::error_text(restored);
  auto& again = std::get<core::match_::match::Match>(restored);
  EXPECT_EQ(again.game.movements, match.game.movements);
  // Beyond the movements, the whole restored body must match the original.
  EXPECT_EQ(state_fixture::body_of(again), state_fixture::body_of(match));

  // The player count is both the first origin out of range and part of every expected error text.
  const auto players = static_cast<std::int32_t>(match.game.players.size());
  struct Case {
    const char* name;
    std::function<void(Movement&)> change;
    std::string error;
  };
  // Each case breaks one field of row 1: slot 99, parent -1, or origin equal to the player count.
  const Case cases[] = {
      {"slot", [](Movement& m) { m.slot = 99; }, "movements: row 1 names slot 99 of "},
      {"parent", [](Movement& m) { m.parent = -1; }, "movements: row 1 names parent -1 of "},
      {"origin", [&](Movement& m) { m.origin = players; },
       "movements: row 1 names origin " + std::to_string(players) + " of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bad = state_fixture::make(state_fixture::settings(3));
    ASSERT_EQ(static_cast<std::int32_t>(bad.game.players.size()), players);
    // Two copies of a row that restores cleanly, so the only fault is the change made to row 1.
    bad.game.movements = {second, second};
    c.change(bad.game.movements[1]);
    const std::string error =
        state_fixture::error_text(core::state::restore(core::state::capture(bad).pack_level(3)));
    // Each error ends with the player count, e.g. "movements: row 1 names slot 99 of 3 players"
    // when there are three.
    EXPECT_NE(error.find(c.error + std::to_string(players) + " players"), std::string::npos) << error;
  }
}

}  // namespace

}  // namespace rebellion_record_test
