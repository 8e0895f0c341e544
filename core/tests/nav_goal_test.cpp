// Saved form of a route goal: its bytes in both forms and its refusals.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/tests/msgpack_bytes.hpp"

#include "core/src/sim/nav.hpp"
#include "data/src/util/record.hpp"

namespace {

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using core::sim::nav::Goal;
using testing_bytes::build;
using testing_bytes::Bytes;

// The same values that put_values writes, so hand-built bytes and this goal stand for each other.
const Goal GOAL{.x0 = 3, .z0 = 4.5, .x1 = 7, .z1 = -2, .px = 5.25, .pz = 0.125, .point = true};

// Writes the seven goal values in field order, with each key first when named is true. skip drops
// one field: 0 to 5 for a coordinate, 6 for the trailing flag. The default of -1 drops none.
void put_values(mp::Writer& w, bool named, int skip = -1) {
  const char* keys[] = {"x0", "z0", "x1", "z1", "px", "pz"};
  const double vals[] = {3, 4.5, 7, -2, 5.25, 0.125};
  for (int i = 0; i < 6; ++i) {
    if (i == skip) continue;
    if (named) w.str(keys[i]);
    w.f64(vals[i]);
  }
  if (skip == 6) return;
  if (named) w.str("point");
  w.boolean(true);
}

// The header is written by the caller, so its count must match the values put_values emits.
TEST(NavGoal, WritesSevenFieldsInOrderInBothForms) {
  const Bytes named = build([](mp::Writer& w) {
    w.map(7);
    put_values(w, true);
  });
  const Bytes positional = build([](mp::Writer& w) {
    w.array(7);
    put_values(w, false);
  });
  EXPECT_EQ(rec::to_msgpack(GOAL), named);
  EXPECT_EQ(rec::to_msgpack(GOAL, false), positional);
  EXPECT_EQ(rec::from_msgpack<Goal>(named), GOAL);
  EXPECT_EQ(rec::from_msgpack<Goal>(positional), GOAL);
  // A goal inside an optional field (a unit without one is nil).
  EXPECT_EQ(rec::from_msgpack<std::optional<Goal>>(Bytes{0xc0}), std::nullopt);
  EXPECT_EQ(rec::from_msgpack<std::optional<Goal>>(named), GOAL);
}

// An empty return means the read succeeded.
std::string error_of(const Bytes& in) {
  try {
    rec::from_msgpack<Goal>(in);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "";
}

TEST(NavGoal, ReadsUnknownKeysAndRefusesBadRecords) {
  struct Case {
    const char* what;
    Bytes in;
    std::string error;  // empty: reads GOAL
  };
  const std::vector<Case> cases = {
      {"unknown key skipped", build([](mp::Writer& w) {
         // The header count of 8 includes an unknown key. Its empty-array value must be skipped
         // before the known fields are read.
         w.map(8);
         w.str("later");
         w.array(0);
         put_values(w, true);
       }),
       ""},
      {"missing key", build([](mp::Writer& w) {
         // skip 6 drops point, leaving six entries.
         w.map(6);
         put_values(w, true, 6);
       }),
       "missing field `point`"},
      {"repeated key", build([](mp::Writer& w) {
         // All seven fields, then px again with another value, so the refusal names the repeated
         // key.
         w.map(8);
         put_values(w, true);
         w.str("px");
         w.f64(1);
       }),
       "duplicate field `px`"},
      {"short array", build([](mp::Writer& w) {
         // Without keys, a six-element array is refused by its length.
         w.array(6);
         put_values(w, false, 6);
       }),
       "invalid length 6, expected struct Goal with 7 elements"},
      {"flag of the wrong type", build([](mp::Writer& w) {
         // The seventh element is a float where the boolean belongs.
         w.array(7);
         put_values(w, false, 6);
         w.f64(1);
       }),
       "invalid type: floating point `1.0`, expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of(c.in), c.error);
    // Successful cases must also read back exactly GOAL.
    if (c.error.empty()) {
      EXPECT_EQ(rec::from_msgpack<Goal>(c.in), GOAL);
    }
  }
}

}  // namespace
