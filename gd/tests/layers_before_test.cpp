// The upkeep before each frame over a client world fed with real snapshots:
// a cleared forest tile reaches the road queue, the forest cells, the node
// cells and the felling layer, and the trees that start to fall are drawn
// first exactly where the forest drew them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <godot_cpp/classes/shader.hpp>

#include "gd/src/borders/borders.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"
#include "gd/tests/entity_fixture.hpp"

namespace layers_before_test {

using namespace godot;
using entity_fixture::quad;
namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace wf = client_world_fixture;
namespace protocol = core::net::protocol;

// Two woods: one around the working citizen at (9.5, 10.5), one far off in
// the south-east corner, out of its sight.
const std::vector<std::string_view> WOODS = {
    "........................", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "........................", "........FFFFF...........",
    "........FFFFF...........", "........FFFFF...........", "........FFFFF...........",
    "........FFFFF...........", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "...................FFF..", "...................FFF..",
    "...................FFF..", "........................", "........................",
};
constexpr std::size_t W = 24;
constexpr std::size_t SEEN_TILE = 10 * W + 10;    // next to the citizen
constexpr std::size_t HIDDEN_TILE = 20 * W + 20;  // the far wood
constexpr std::uint32_t CUTTER = 1;

// One forest row: the 3 x 4 transform by rows, as the multimesh holds it.
using Row = std::vector<float>;

bool on_tile(const Row& r, std::size_t tile) {
  const float x = float(tile % W), z = float(tile / W);
  return r[3] >= x && r[3] < x + 1 && r[11] >= z && r[11] < z + 1;
}

struct Upkeep : entity_fixture::Layer {
  std::unique_ptr<gd::layers::Layers> layers;
  std::unique_ptr<gd::forest::Forest> forest;
  data::map::terrain::GameMap shown;  // the view's own copy, taken at setup
  double tick = 0;

  Upkeep() {
    for (const char* path : {gd::forest::MODEL_SHADER, gd::borders::BORDER_SHADER,
                             gd::overlays::SUPPLY_RING_SHADER, gd::roads::ROAD_SHADER}) {
      Ref<Shader> s;
      s.instantiate();
      host.add_resource(path, s);
    }
    const RID scenario = gd_test::world_scenario();
    layer.reset();
    world = wf::world(wf::start(WOODS, 2, 0));
    shown = world.map;
    layer = std::make_unique<gd::entities::EntityLayer>(world, scenario, Variant(), Variant(), Variant());
    layers = std::make_unique<gd::layers::Layers>(world, *lib.ptr(), scenario, world.map.heights,
                                                  Ref<Texture2D>(), Ref<Texture2D>(), Ref<Texture2D>());
    forest = gd::forest::Forest::create(shown, scenario, Variant());
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string tree = forest->tree_key(k);
      lib->insert_model(tree, quad());
      lib->insert_model("stump:" + tree.substr(5), quad());
    }
    // The citizen at work, seen by the first snapshot and drawn last frame.
    apply(snapshot({}));
    take_changed();
    layer->drawn_pos[CUTTER] = {9.5, 0.0, 10.5};
    forest->update(shown, lib.ptr(), 0, 0, float(W), float(W), 12, 20, 12);
    layer->nodes.update(world, lib.ptr(), {0, 0, double(W), double(W)});
  }
  ~Upkeep() override {
    forest.reset();
    layers.reset();
  }

  protocol::Snapshot snapshot(std::vector<std::uint64_t> cleared, bool full = false) {
    protocol::Snapshot s;
    s.tick = ++tick;
    if (full) s.full = true;
    const auto& ids = data::data::units::UNIT_IDS();
    const auto citizen = std::int32_t(std::find(ids.begin(), ids.end(), "citizen") - ids.begin());
    s.u = std::vector<protocol::UnitRec>{
        {.id = CUTTER, .type = citizen, .owner = 0, .x = 608, .z = 672, .hp = 50, .max_hp = 50, .anim = 3}};
    if (!cleared.empty()) s.tc = std::move(cleared);
    return s;
  }
  void apply(protocol::Snapshot s) { world.apply(std::move(s), now_ms); }
  // What the view drains from the world before the upkeep.
  std::vector<std::size_t> take_changed() {
    std::vector<std::size_t> out;
    out.swap(world.changed_tiles);
    return out;
  }
  void upkeep(std::span<const std::size_t> changed, bool with_forest = true, bool with_map = true) {
    layers->before(world, *layer, with_forest ? forest.get() : nullptr, with_map ? &shown : nullptr,
                   *lib.ptr(), now_ms, changed);
  }
  // The forest's rows of each tree kind.
  std::map<std::size_t, std::multiset<Row>> forest_rows() {
    std::map<std::size_t, std::multiset<Row>> out;
    for (const auto& m : forest->cell(0, 0).meshes) {
      const PackedFloat32Array& b = host.recorder().multimesh(m.multimesh)->buffer;
      for (int64_t i = 0; i + 16 <= b.size(); i += 16) out[m.kind].insert(Row(b.ptr() + i, b.ptr() + i + 12));
    }
    return out;
  }
  static std::size_t count_on(const std::map<std::size_t, std::multiset<Row>>& rows, std::size_t tile) {
    std::size_t n = 0;
    for (const auto& [kind, list] : rows)
      n += std::size_t(
          std::count_if(list.begin(), list.end(), [&](const Row& r) { return on_tile(r, tile); }));
    return n;
  }
  static std::size_t trees(std::size_t tile) {
    return render::scatter::trees_on(std::int32_t(tile % W), std::int32_t(tile / W), 3).size();
  }
  // The stump rows the node layer draws on the tile.
  std::size_t stumps_on(std::size_t tile) {
    std::size_t n = 0;
    for (const auto& m : layer->nodes.cells()[0].meshes) {
      const PackedFloat32Array& b = host.recorder().multimesh(m.multimesh)->buffer;
      for (int64_t i = 0; i + 16 <= b.size(); i += 16)
        if (on_tile(Row(b.ptr() + i, b.ptr() + i + 12), tile)) ++n;
    }
    return n;
  }
};

TEST_F(Upkeep, AQuietFrameOnlyComparesTheNodeVersions) {
  const std::uint64_t mark = host.recorder().mark();
  upkeep({});
  EXPECT_TRUE(host.recorder().since(mark).empty());
  EXPECT_TRUE(layers->roads->queued_edits().empty());
  EXPECT_TRUE(layer->nodes.cells()[0].built);
  EXPECT_TRUE(layer->felling.items.empty());

  // A node arrives: the next upkeep, with no tile changed, re-places the
  // nodes, and the cell that gained one is built again.
  protocol::Snapshot s = snapshot({});
  s.oil = std::vector<protocol::NodeInfo>{{.id = 70, .kind = 2, .tx = 3, .tz = 3, .size = 1}};
  apply(std::move(s));
  ASSERT_TRUE(take_changed().empty());
  ASSERT_NE(layer->nodes.version(), world.nodes_version);
  upkeep({});
  EXPECT_EQ(layer->nodes.version(), world.nodes_version);
  EXPECT_EQ(layer->nodes.cells()[0].ids, (std::vector<std::uint32_t>{70}));
  EXPECT_FALSE(layer->nodes.cells()[0].built);
  EXPECT_TRUE(layers->roads->queued_edits().empty());
}

TEST_F(Upkeep, ATileFelledInViewFallsFromWhereTheForestDrewIt) {
  ASSERT_EQ(world.vision.data.at(SEEN_TILE), 2);
  const auto before = forest_rows();
  ASSERT_EQ(count_on(before, SEEN_TILE), trees(SEEN_TILE));
  ASSERT_GT(trees(SEEN_TILE), 0u);

  apply(snapshot({SEEN_TILE}));
  const std::vector<std::size_t> changed = take_changed();
  ASSERT_EQ(changed, (std::vector<std::size_t>{SEEN_TILE}));
  upkeep(changed);

  EXPECT_EQ(layers->roads->queued_edits(), (std::vector<std::uint32_t>{std::uint32_t(SEEN_TILE), 3}));
  EXPECT_TRUE(world.new_stumps.empty());

  // The forest cell lost exactly the tile's trees.
  const auto after = forest_rows();
  EXPECT_EQ(count_on(after, SEEN_TILE), 0u);
  for (const auto& [kind, list] : before) {
    std::multiset<Row> kept;
    for (const Row& r : list)
      if (!on_tile(r, SEEN_TILE)) kept.insert(r);
    EXPECT_EQ(after.count(kind) ? after.at(kind) : std::multiset<Row>{}, kept) << "kind " << kind;
  }

  // The node cell is rebuilt with the stumps at its next update.
  EXPECT_FALSE(layer->nodes.cells()[0].built);
  layer->nodes.update(world, lib.ptr(), {0, 0, double(W), double(W)});
  EXPECT_EQ(stumps_on(SEEN_TILE), trees(SEEN_TILE));

  // Every tree falls, and the first matrix drawn for it is the forest's
  // transform of that tree.
  ASSERT_EQ(layer->felling.items.size(), trees(SEEN_TILE));
  std::map<std::size_t, std::multiset<Row>> first;
  layer->felling.update(
      [&](std::size_t kind, const render::scatter::Mat4& m) {
        Row r(12);
        for (std::size_t row = 0; row < 3; ++row)
          for (std::size_t col = 0; col < 4; ++col) r[row * 4 + col] = float(m[col * 4 + row]);
        first[kind].insert(r);
        EXPECT_EQ(m[3], 0.0);
        EXPECT_EQ(m[7], 0.0);
        EXPECT_EQ(m[11], 0.0);
        EXPECT_EQ(m[15], 1.0);
      },
      [](double, double, double, double) { ADD_FAILURE() << "dust before the fall"; }, now_ms / 1000);
  // The place of each tree is the forest's to the bit. The forest turns
  // and scales in single precision and the felling layer in double through
  // a half-angle quaternion, so a rotation entry may land one float step
  // away: far below anything the eye can see, and no more is allowed.
  const auto one_step = [](float a, float b) { return a == b || std::nextafter(a, b) == b; };
  std::size_t matched = 0;
  for (const auto& [kind, list] : first) {
    std::map<std::array<float, 3>, Row> standing;
    for (const Row& r : before.at(kind))
      if (on_tile(r, SEEN_TILE)) standing[{r[3], r[7], r[11]}] = r;
    for (const Row& r : list) {
      const auto at = standing.find({r[3], r[7], r[11]});
      ASSERT_NE(at, standing.end()) << "kind " << kind << " at " << r[3] << ", " << r[11];
      for (std::size_t i = 0; i < 12; ++i)
        EXPECT_TRUE(one_step(r[i], at->second[i]))
            << "kind " << kind << " entry " << i << ": " << r[i] << " against " << at->second[i];
      standing.erase(at);
      ++matched;
    }
  }
  EXPECT_EQ(matched, trees(SEEN_TILE));
}

TEST_F(Upkeep, FelledOutOfSightOrByAFullSnapshotTheForestChangesAndNothingFalls) {
  // Out of sight: the far wood.
  ASSERT_NE(world.vision.data.at(HIDDEN_TILE), 2);
  apply(snapshot({HIDDEN_TILE}));
  std::vector<std::size_t> changed = take_changed();
  ASSERT_EQ(changed, (std::vector<std::size_t>{HIDDEN_TILE}));
  upkeep(changed);
  EXPECT_EQ(forest->cleared()[HIDDEN_TILE], 1);
  EXPECT_EQ(count_on(forest_rows(), HIDDEN_TILE), 0u);
  EXPECT_TRUE(layer->felling.items.empty());
  EXPECT_TRUE(world.drain_felled().empty());

  // A full snapshot, as on joining, carrying tiles cleared before, one of
  // them in plain view: every one leaves the forest, none falls.
  const std::size_t also = 11 * W + 9;
  apply(snapshot({SEEN_TILE, also}, true));
  changed = take_changed();
  ASSERT_EQ(changed, (std::vector<std::size_t>{SEEN_TILE, also}));
  ASSERT_EQ(world.vision.data.at(SEEN_TILE), 2);
  upkeep(changed);
  const auto rows = forest_rows();
  for (const std::size_t t : {SEEN_TILE, also, HIDDEN_TILE}) {
    EXPECT_EQ(forest->cleared()[t], 1) << t;
    EXPECT_EQ(count_on(rows, t), 0u) << t;
  }
  EXPECT_TRUE(layer->felling.items.empty());
  EXPECT_TRUE(world.drain_felled().empty());
  EXPECT_EQ(layers->roads->queued_edits(),
            (std::vector<std::uint32_t>{std::uint32_t(HIDDEN_TILE), 3, std::uint32_t(SEEN_TILE), 3,
                                        std::uint32_t(also), 3}));
}

TEST_F(Upkeep, WithoutForestOrMapTheRoadsNodesAndFellingStillRun) {
  struct Case {
    bool forest, map;
    std::size_t tile;
  };
  const Case cases[] = {{false, true, 9 * W + 9}, {true, false, 9 * W + 11}, {false, false, 12 * W + 10}};
  std::size_t falling = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "forest " << c.forest << " map " << c.map);
    ASSERT_EQ(world.vision.data.at(c.tile), 2);
    layer->nodes.update(world, lib.ptr(), {0, 0, double(W), double(W)});
    const auto rows = forest_rows();
    apply(snapshot({c.tile}));
    const std::vector<std::size_t> changed = take_changed();
    upkeep(changed, c.forest, c.map);

    const auto& edits = layers->roads->queued_edits();
    ASSERT_GE(edits.size(), 2u);
    EXPECT_EQ(std::vector<std::uint32_t>(edits.end() - 2, edits.end()),
              (std::vector<std::uint32_t>{std::uint32_t(c.tile), 3}));
    EXPECT_FALSE(layer->nodes.cells()[0].built);
    falling += trees(c.tile);
    EXPECT_EQ(layer->felling.items.size(), falling);
    // The forest was left alone: its flags and its trees are as they were.
    EXPECT_EQ(forest->cleared()[c.tile], 0);
    EXPECT_EQ(forest_rows(), rows);
  }
}

}  // namespace layers_before_test
