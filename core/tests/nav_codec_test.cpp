// Saved forms of a route goal and of the navigation grid: bytes in both
// forms, restores, and refusals.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/tests/msgpack_bytes.hpp"

#include "core/src/sim/nav.hpp"
#include "core/tests/grid_fixture.hpp"
#include "data/src/util/record.hpp"

namespace nav_codec_test {

namespace {

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using core::sim::nav::Goal;
using core::sim::nav::NavGrid;
using core::sim::nav::NavGridState;
using testing_bytes::build;
using testing_bytes::Bytes;

const Goal GOAL{.x0 = 3, .z0 = 4.5, .x1 = 7, .z1 = -2, .px = 5.25, .pz = 0.125, .point = true};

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

// Builds the expected bytes by hand. The caller writes the header, so the map(7) or array(7) count
// must match the seven values put_values emits.
TEST(NavGoal, WritesSevenFieldsInOrderInBothForms) {
  const Bytes named = build([](mp::Writer& w) {
    w.map(7);
    put_values(w, true);
  });
  const Bytes positional = build([](mp::Writer& w) {
    w.array(7);
    put_values(w, false);
  });
  // The one-argument call gives the map form with keys. Passing false gives the array form, which
  // has no keys.
  EXPECT_EQ(rec::to_msgpack(GOAL), named);
  EXPECT_EQ(rec::to_msgpack(GOAL, false), positional);
  EXPECT_EQ(rec::from_msgpack<Goal>(named), GOAL);
  EXPECT_EQ(rec::from_msgpack<Goal>(positional), GOAL);
  // A goal inside an optional field (a unit without one is nil).
  EXPECT_EQ(rec::from_msgpack<std::optional<Goal>>(Bytes{0xc0}), std::nullopt);
  // A non-nil value reads as an engaged optional holding the same goal.
  EXPECT_EQ(rec::from_msgpack<std::optional<Goal>>(named), GOAL);
}

// Returns the decode error's message, or an empty string when the read succeeds. An empty expected
// error in the cases below therefore means the bytes must decode.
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
         // The count of 8 includes the extra key. Its empty-array value has to be skipped whole
         // before the seven known fields are read.
         w.map(8);
         w.str("later");
         w.array(0);
         put_values(w, true);
       }),
       ""},
      {"missing key", build([](mp::Writer& w) {
         // Six entries, because skip 6 leaves out the point flag.
         w.map(6);
         put_values(w, true, 6);
       }),
       "missing field `point`"},
      {"repeated key", build([](mp::Writer& w) {
         // Eight entries: all seven fields plus a second px whose value differs from the first.
         // The refusal therefore cannot rest on the two values matching.
         w.map(8);
         put_values(w, true);
         w.str("px");
         w.f64(1);
       }),
       "duplicate field `px`"},
      {"short array", build([](mp::Writer& w) {
         // The array form has no keys, so a short array is refused by its element count rather
         // than by a field name.
         w.array(6);
         put_values(w, false, 6);
       }),
       "invalid length 6, expected struct Goal with 7 elements"},
      {"flag of the wrong type", build([](mp::Writer& w) {
         // Seven elements, but the seventh is a float where the boolean flag belongs.
         w.array(7);
         put_values(w, false, 6);
         w.f64(1);
       }),
       "invalid type: floating point `1.0`, expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of(c.in), c.error);
    // Cases that expect success are also checked for reading back exactly GOAL.
    if (c.error.empty()) {
      EXPECT_EQ(rec::from_msgpack<Goal>(c.in), GOAL);
    }
  }
}

// ---------------------------------------------------------------- grid

const std::vector<std::string> GRID_KEYS = {"w",
                                            "h",
                                            "terrain",
                                            "tiles",
                                            "occ",
                                            "bld",
                                            "node",
                                            "node_block",
                                            "land_comp",
                                            "sea_comp",
                                            "base_comp",
                                            "land_comp_size",
                                            "sea_comp_size",
                                            "base_comp_size",
                                            "base_comp_size_gen",
                                            "comp_dirty",
                                            "version",
                                            "changed"};

// A labelled grid with one building change queued since.
NavGrid sample_grid() {
  // The refresh leaves comp_dirty false and the labels current, so the building that follows goes
  // only into the changed queue. At (2, 1) on this 3-wide grid it is tile 1 * 3 + 2 = 5.
  NavGrid g = grid_fixture::nav_grid({".~M", "B.."});
  g.refresh_components();
  g.set_building(9, 2, 1, 1, false, true);
  return g;
}

// Views the grid as its saved part, so comparisons ignore the working buffers, which are not
// saved.
const NavGridState& state(const NavGrid& g) { return g; }

using Entries = std::vector<std::pair<std::string, Bytes>>;

// The keys of a record in map form with the bytes of each value.
Entries entries(const Bytes& in) {
  mp::Reader r(in);
  Entries out;
  // enter_map returns the entry count. Each value's bytes are cut from the input between the
  // reader's position before and after skip, so nested values are copied whole without being
  // parsed.
  const std::size_t n = r.enter_map("a map");
  for (std::size_t i = 0; i < n; ++i) {
    std::string key(r.str());
    const std::size_t from = r.pos();
    r.skip();
    out.emplace_back(std::move(key), Bytes(in.begin() + static_cast<std::ptrdiff_t>(from),
                                           in.begin() + static_cast<std::ptrdiff_t>(r.pos())));
  }
  return out;
}

// Rebuilds a map from entries, writing each stored value back raw. An edited entry list thus
// yields a record with exactly the chosen keys and values, in that order.
Bytes assemble(const Entries& e) {
  return build([&](mp::Writer& w) {
    w.map(e.size());
    for (const auto& [k, v] : e) {
      w.str(k);
      w.raw(v);
    }
  });
}

// Returns the bytes of the first entry with that key, or empty bytes when the key is absent.
Bytes value_of(const Entries& e, const std::string& key) {
  for (const auto& [k, v] : e) {
    if (k == key) return v;
  }
  return {};
}

TEST(NavGridCodec, WritesEighteenFieldsInOrderAndReadsBothForms) {
  const NavGrid g = sample_grid();
  const Bytes named = rec::to_msgpack(g);
  const Entries e = entries(named);
  std::vector<std::string> keys;
  for (const auto& [k, v] : e) keys.push_back(k);
  // The key list must equal GRID_KEYS, so the map form fixes both the names and their order.
  EXPECT_EQ(keys, GRID_KEYS);
  // Layers as bin values of their little-endian elements; the queue as 8-byte words.
  EXPECT_EQ(value_of(e, "terrain"), (Bytes{0xc4, 6, 1, 2, 1, 1, 1, 1}));
  // 0xc4 is the msgpack bin 8 header and the next byte is its length. The 24 bytes are six 4-byte
  // values, one per tile of the 3 x 2 grid. Tile 3 is nonzero, the fixture's B, and tile 5 holds 9
  // from the building sample_grid places.
  EXPECT_EQ(value_of(e, "occ"),
            (Bytes{0xc4, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}));
  EXPECT_EQ(value_of(e, "land_comp_size"), (Bytes{0xc4, 12, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  // One 8-byte word holding 5, the tile that sample_grid's building queued.
  EXPECT_EQ(value_of(e, "changed"), (Bytes{0xc4, 8, 5, 0, 0, 0, 0, 0, 0, 0}));
  // 0xc2 is msgpack false. The refresh in sample_grid cleared the flag, and the later building
  // only queued its tile.
  EXPECT_EQ(value_of(e, "comp_dirty"), (Bytes{0xc2}));

  const Bytes positional = rec::to_msgpack(g, false);
  // 0xdc opens a msgpack array 16 whose two-byte big-endian count is 18, one element per grid key.
  EXPECT_EQ(Bytes(positional.begin(), positional.begin() + 3), (Bytes{0xdc, 0, 18}));
  for (const Bytes* in : {&named, &positional}) {
    const NavGrid back = rec::from_msgpack<NavGrid>(*in);
    EXPECT_EQ(state(back), state(g));
    // The working buffers are not part of the record and come back empty.
    EXPECT_TRUE(back.mark.empty() && back.mask.empty() && back.stack.empty());
    // Re-encoding the restored grid reproduces the map form byte for byte, whichever form it was
    // read from.
    EXPECT_EQ(rec::to_msgpack(back), named);
  }
}

TEST(NavGridCodec, ARestoredGridRepairsItsQueueAtTheFirstReaderAsTheSavedOneWould) {
  NavGrid g = sample_grid();
  NavGrid back = rec::from_msgpack<NavGrid>(rec::to_msgpack(g));
  // The flag is saved as false and the queue still holds tile 5. The first reader must therefore
  // repair from the queue rather than relabel.
  ASSERT_FALSE(back.comp_dirty);
  ASSERT_EQ(back.changed.size(), 1u);
  // is_pocket is the first reader on each grid, so both the saved and the restored grid repair the
  // same queue here.
  EXPECT_FALSE(back.is_pocket(0));
  EXPECT_FALSE(g.is_pocket(0));
  EXPECT_EQ(back.base_comp_size_gen, 1u);  // repaired, not relabelled
  // After both repairs the saved states agree again.
  EXPECT_EQ(state(back), state(g));
}

// The pass bytes are not saved: a restored grid derives them, and every
// writer of the layers they come from keeps them in step.
TEST(NavGridCodec, PassBytesFollowTheLayersThroughEveryWriterAndARestore) {
  NavGrid g = sample_grid();
  // A metal node of size 1 at (1, 1) covers tile 1 * 3 + 1 = 4, which loses its pass byte.
  g.set_node(5, data::map::terrain::NodeKind::metal, 1, 1, 1);
  ASSERT_TRUE(g.pass_in_step());
  ASSERT_EQ(g.pass()[4], 0);
  // The record carries no pass bytes, so the restored grid's pass bytes are derived during the
  // read and must match the original's.
  NavGrid back = rec::from_msgpack<NavGrid>(rec::to_msgpack(g));
  EXPECT_TRUE(back.pass_in_step());
  EXPECT_TRUE(std::ranges::equal(back.pass(), g.pass()));
  // Each following writer changes a layer the pass bytes come from. The checks after them show the
  // pass bytes followed, with no refresh in between.
  g.clear_node(4, 5);
  g.set_terrain(0, core::sim::nav::CLASS_BLOCKED);
  // Removing building 9 frees tile 5, which is land again.
  g.set_building(9, 2, 1, 1, false, false);
  EXPECT_TRUE(g.pass_in_step());
  EXPECT_EQ(g.pass()[0], 0);
  EXPECT_EQ(g.pass()[1], core::sim::nav::PASS_SEA);
  EXPECT_EQ(g.pass()[4], core::sim::nav::PASS_LAND);
  EXPECT_EQ(g.pass()[5], core::sim::nav::PASS_LAND);
}

TEST(NavGridCodec, RefusesMalformedRecordsAndLayersThatDoNotFitTheGrid) {
  const NavGrid good = sample_grid();
  const Entries e = entries(rec::to_msgpack(good));
  // Returns the good record with one key's value bytes replaced, keeping the key order.
  auto with = [&](const std::string& key, Bytes value) {
    Entries out = e;
    for (auto& [k, v] : out) {
      if (k == key) v = std::move(value);
    }
    return assemble(out);
  };
  // Encodes an edited sample grid. The encoder writes the inconsistent layers, so only the decoder
  // can refuse them.
  auto changed = [](auto&& edit) {
    NavGrid g = sample_grid();
    edit(g);
    return rec::to_msgpack(g);
  };
  // The good record with one key left out.
  auto without = [&](const std::string& key) {
    Entries out;
    for (const auto& kv : e) {
      if (kv.first != key) out.push_back(kv);
    }
    return assemble(out);
  };
  Entries doubled = e;
  // Appends a second w after all eighteen keys. 0x03 is a msgpack positive fixint.
  doubled.emplace_back("w", Bytes{0x03});
  Entries extra = e;
  // An unknown key placed among the known ones, with 0x90, an empty msgpack array, as its value.
  extra.insert(extra.begin() + 3, {"later", Bytes{0x90}});
  struct Case {
    const char* what;
    Bytes in;
    std::string error;  // empty: reads back the good grid
  };
  const std::vector<Case> cases = {
      {"an unknown key is skipped", assemble(extra), ""},
      {"missing key", without("version"), "missing field `version`"},
      {"repeated key", assemble(doubled), "duplicate field `w`"},
      {"a 5-byte bin for an i32 layer", with("occ", {0xc4, 5, 0, 0, 0, 0, 0}),
       "a blob of numbers of the wrong length"},
      {"a layer one tile short", changed([](NavGrid& g) { g.bld.pop_back(); }),
       "a navigation grid layer of the wrong length"},
      {"a layer for another width", changed([](NavGrid& g) { g.w = 2; }),
       "a navigation grid layer of the wrong length"},
      {"a size whose tile count overflows", changed([](NavGrid& g) {
         // With a 64-bit size_t, w * h is 2^65, which wraps to 0. The case expects the six-tile
         // layers to be refused as the wrong length even though the product wraps.
         g.w = std::size_t{1} << 62;
         g.h = 8;
       }),
       "a navigation grid layer of the wrong length"},
      {"a label beyond its size list", changed([](NavGrid& g) { g.sea_comp[1] = 2; }),
       "a component label beyond its size list"},
      {"a negative label", changed([](NavGrid& g) { g.base_comp[0] = -1; }),
       "a component label beyond its size list"},
      {"a changed tile off the grid", changed([](NavGrid& g) { g.changed.push_back(6); }),
       "a changed tile off the grid"},
      {"a size larger than the grid", changed([](NavGrid& g) { g.land_comp_size[1] = 7; }),
       "a component size beyond the grid"},
      {"a negative size", changed([](NavGrid& g) { g.sea_comp_size[1] = -1; }),
       "a component size beyond the grid"},
  };
  // Each case either throws the expected message or decodes to a grid whose saved state equals the
  // good one. A successful decode leaves error empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    try {
      const NavGrid back = rec::from_msgpack<NavGrid>(c.in);
      EXPECT_EQ(state(back), state(good));
    } catch (const data::util::DecodeError& ex) {
      error = ex.what();
    }
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace

}  // namespace nav_codec_test
