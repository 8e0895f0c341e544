// The road layer: when it asks its worker for a rebuild, how it swaps the
// changed chunks onto the rendering server, and how the worker ends.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/texture_layered.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "core/src/net/client_world.hpp"
#include "data/src/util/fatal.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/roads.hpp"
#include "gd/tests/stage_fixture.hpp"
#include "render/src/road_network.hpp"

namespace roads_test {

using namespace godot;
namespace et = engine::testing;
namespace rb = render::road_builder;
namespace rn = render::road_network;
namespace cw = core::net::client_world;
using gd::roads::RoadLayer;

// ---------------------------------------------------------------- fixtures

// Open land, w x h tiles, gently uneven; one player of age 3.
cw::ClientWorld world(std::uint64_t w, std::uint64_t h) {
  cw::ClientWorld c;
  c.map.w = w;
  c.map.h = h;
  c.map.tiles.assign(w * h, 2);
  for (std::uint64_t z = 0; z <= h; ++z)
    for (std::uint64_t x = 0; x <= w; ++x) c.map.heights.push_back(0.3F + 0.07F * float((x * 7 + z * 3) % 5));
  c.cleared.assign(w * h, 0);
  c.roads.assign(w * h, 0);
  c.players.resize(1);
  c.players[0].age = 3;
  return c;
}

void add_building(cw::ClientWorld& c, std::uint32_t id, std::string_view kind, std::int32_t tx,
                  std::int32_t tz, double size, bool built = true) {
  cw::CBuilding b;
  b.id = id;
  b.type_id = kind;
  b.tx = tx;
  b.tz = tz;
  b.size = size;
  b.built = built;
  c.buildings.insert(id, std::move(b));
  ++c.buildings_version;
}

// Slot 0 wears a road along row y from x0 to x1.
void wear(cw::ClientWorld& c, int x0, int x1, int y) {
  for (int x = x0; x <= x1; ++x) c.roads[std::size_t(y) * c.map.w + std::size_t(x)] = 1;
  ++c.roads_version;
}

// A host with the road shader and the two ground textures in place.
struct Engine3D {
  et::Host host;
  Engine3D() {
    Ref<Shader> shader;
    shader.instantiate();
    host.add_resource(gd::roads::ROAD_SHADER, shader);
    for (const char* path : {gd::roads::GROUND_ALBEDO, gd::roads::GROUND_NORMAL}) {
      Ref<TextureLayered> t;
      t.instantiate();
      host.add_resource(path, t);
    }
  }
  size_t errors(const std::string& function) const {
    size_t n = 0;
    for (const et::Message& m : host.messages())
      if (m.kind == et::Kind::error && m.function == function) ++n;
    return n;
  }
};

// Stands in for the build on the worker: records each request, answers
// with the chunk lists the test queued (an empty list when none is), and
// runs a build only when the test lets it.
struct Probe {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<gd::roads::Request> requests;
  std::deque<std::vector<rb::RoadChunk>> answers;
  std::size_t allowed = 0;
  bool open = true;
  bool throw_next = false;

  void let(std::size_t builds) {
    {
      std::lock_guard lock(mutex);
      allowed += builds;
    }
    cv.notify_all();
  }
  void open_all() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
  void answer(std::vector<rb::RoadChunk> chunks) {
    std::lock_guard lock(mutex);
    answers.push_back(std::move(chunks));
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return requests.size();
  }
  gd::roads::Request last() {
    std::lock_guard lock(mutex);
    return requests.back();
  }
  gd::roads::Request request(std::size_t i) {
    std::lock_guard lock(mutex);
    return requests.at(i);
  }
};

gd::roads::WorkerHooks hooks(const std::shared_ptr<Probe>& probe) {
  return {.build = [probe](rb::RoadBuilder&, const gd::roads::Request& r) {
    std::unique_lock lock(probe->mutex);
    probe->requests.push_back(r);
    probe->cv.wait(lock, [&] { return probe->open || probe->allowed > 0; });
    if (!probe->open) --probe->allowed;
    if (probe->throw_next) throw data::util::Fatal("broken road chain");
    std::vector<rb::RoadChunk> out;
    if (!probe->answers.empty()) {
      out = std::move(probe->answers.front());
      probe->answers.pop_front();
    }
    return out;
  }};
}

// Opens the probe's gate before the layer declared ahead of it is dropped,
// so that a failing test cannot leave the worker waiting on it.
struct OpenOnExit {
  Probe& probe;
  ~OpenOnExit() { probe.open_all(); }
};

// Takes in what the worker sends until `done` holds. The deadline only
// guards against a hang, no timing: a correct run never comes near it.
template <class Done>
void receive_until(RoadLayer& layer, Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "no answer from the road worker";
    layer.receive();
    std::this_thread::yield();
  }
}

// Waits until the worker's answer has been taken in.
void settle(RoadLayer& layer) {
  receive_until(layer, [&] { return !layer.busy(); });
}

// Arrays of a quad strip of v vertices along x at z = k, distinct per chunk.
rb::RoadChunk chunk(std::uint32_t k, std::size_t v = 4, float tag = 0) {
  render::road_geometry::RoadMeshArrays a;
  for (std::size_t i = 0; i < v; ++i) {
    const float x = float(i / 2), z = float(i % 2);
    a.pos.insert(a.pos.end(), {x, 0.1F + tag, z});
    a.normal.insert(a.normal.end(), {0, 1, 0});
    a.col.insert(a.col.end(), {0.1F * float(i), 0.2F, 0.3F});
    a.ground_col.insert(a.ground_col.end(), {0.4F, 0.5F, 0.01F * float(i)});
    a.blend.push_back(0.25F * float(i));
    a.attr.insert(a.attr.end(), {1.0F, 2.0F, float(i)});
  }
  for (std::uint32_t i = 0; i + 2 < v; i += 2)
    a.idx.insert(a.idx.end(), {i, i + 1, i + 2, i + 1, i + 3, i + 2});
  return {k, std::move(a)};
}
rb::RoadChunk gone(std::uint32_t k) { return {k, std::nullopt}; }

std::set<std::uint32_t> shown(const RoadLayer& layer) {
  std::set<std::uint32_t> s;
  for (const auto& [k, entry] : layer.meshes()) s.insert(k);
  return s;
}

// ---------------------------------------------------------------- requests

TEST(RoadLayerRequests, FirstFrameWearAndClock) {
  Engine3D e;
  auto w = world(32, 32);
  add_building(w, 4, "city", 10, 10, 3);
  cw::CNode node;
  node.id = 9;
  node.tx = 20;
  node.tz = 5;
  node.size = 2.7;
  w.nodes.emplace(9u, node);
  w.nodes_version = 3;
  w.players.resize(2);
  w.players[1].age = 5.5;
  auto probe = std::make_shared<Probe>();
  RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, hooks(probe));

  // Nothing changed, yet the first frame asks: nothing is on screen.
  layer.update(w, 1000, 0, 0);
  settle(layer);
  ASSERT_EQ(probe->count(), 1u);
  const gd::roads::Request first = probe->last();
  ASSERT_EQ(first.sites.size(), 1u);
  EXPECT_EQ((std::pair{first.sites[0].id, first.sites[0].kind}), (std::pair{4u, std::string("city")}));
  ASSERT_EQ(first.footprints.size(), 1u);
  EXPECT_EQ((std::array{first.footprints[0].x, first.footprints[0].z, first.footprints[0].size}),
            (std::array{20, 5, 2}));
  EXPECT_EQ(first.ages, (std::vector<double>{3, 5.5}));
  EXPECT_EQ(first.nodes_version, 3u);
  ASSERT_TRUE(first.roads);
  EXPECT_EQ(*first.roads, w.roads);

  layer.update(w, 1010, 0, 0);
  EXPECT_FALSE(layer.busy());  // unchanged: nothing sent

  // Wear alone: not within 700 ms of the last request, then once.
  struct Step {
    double now;
    bool wear;
    std::size_t requests;
  };
  for (const Step& s : {Step{1100, true, 1}, Step{1699, false, 1}, Step{1700, false, 2}, Step{1750, false, 2},
                        Step{1800, true, 2}, Step{1200, false, 3}}) {  // the clock stepped back: at once
    if (s.wear) wear(w, 2, 12, 20 + int(s.now) % 7);
    layer.update(w, s.now, 0, 0);
    settle(layer);
    EXPECT_EQ(probe->count(), s.requests) << s.now;
  }
  // The copy of the road tiles is made when they change, and shared.
  const gd::roads::Request worn = probe->last();
  EXPECT_EQ(*worn.roads, w.roads);
  EXPECT_NE(worn.roads, first.roads);
}

TEST(RoadLayerRequests, OneRequestAtATimeCoversEveryChangeMadeMeanwhile) {
  Engine3D e;
  auto w = world(32, 32);
  auto probe = std::make_shared<Probe>();
  probe->open = false;
  RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, hooks(probe));
  OpenOnExit opener{*probe};

  const std::vector<std::size_t> first_edits{5, 40, 1024, 7};  // 1024 lies off the map
  w.map.tiles[5] = 3;
  w.map.tiles[40] = 4;
  layer.tiles_changed(first_edits, w.map.tiles);
  layer.tiles_changed({}, w.map.tiles);
  EXPECT_EQ(layer.queued_edits(), (std::vector<std::uint32_t>{5, 3, 40, 4, 7, 2}));
  layer.update(w, 0, 0, 0);
  EXPECT_TRUE(layer.busy());
  EXPECT_TRUE(layer.queued_edits().empty());

  // While the worker builds, each change alone would have made a request.
  const std::vector<std::size_t> later{9};
  layer.tiles_changed(later, w.map.tiles);
  layer.update(w, 10, 0, 0);
  add_building(w, 1, "farm", 3, 3, 2);
  layer.update(w, 20, 0, 0);
  ++w.nodes_version;
  layer.update(w, 30, 0, 0);
  w.players[0].age = 4;
  wear(w, 1, 8, 12);
  layer.update(w, 5000, 0, 0);

  probe->let(1);
  settle(layer);
  EXPECT_EQ(probe->count(), 1u);
  layer.update(w, 5010, 0, 0);
  probe->let(1);
  settle(layer);
  ASSERT_EQ(probe->count(), 2u);
  const gd::roads::Request both = probe->last();
  EXPECT_EQ(both.sites.size(), 1u);
  EXPECT_EQ(both.nodes_version, 1u);
  EXPECT_EQ(both.ages, std::vector<double>{4});
  EXPECT_EQ(*both.roads, w.roads);
  EXPECT_EQ(both.edits, (std::vector<std::uint32_t>{9, 2}));
  EXPECT_EQ(probe->request(0).edits, (std::vector<std::uint32_t>{5, 3, 40, 4, 7, 2}));
}

TEST(RoadLayerRequests, Signature) {
  Engine3D e;
  auto w = world(16, 16);
  w.players.resize(2);
  w.players[0].age = 3.7;
  w.players[1].age = 2;
  w.nodes_version = 5;
  add_building(w, 7, "farm", 3, 4, 2.9);
  auto probe = std::make_shared<Probe>();
  RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, hooks(probe));
  // Words 7, kind 1, owner 0, 3, 4, size 2, 0 (no town); then nodes 5 and
  // ages 3 and 2, worked out by hand from the FNV-1a rule.
  EXPECT_EQ(layer.signature(w), 2320011137u);

  struct Change {
    const char* what;
    void (*apply)(cw::CBuilding&);
    bool changes;
  };
  const Change changes[] = {
      {"built flag of a farm", [](cw::CBuilding& b) { b.built = !b.built; }, false},
      {"no pad", [](cw::CBuilding& b) { b.offshore = true; }, false},
      {"a farm becomes a town", [](cw::CBuilding& b) { b.type_id = "city"; }, true},
      {"size within one tile", [](cw::CBuilding& b) { b.size = 2.1; }, false},
      {"owner", [](cw::CBuilding& b) { b.owner = 1; }, true},
  };
  // Every changed world gets a version of its own: the building part is
  // cached by version.
  std::uint64_t version = 100;
  for (const Change& c : changes) {
    auto changed = w;
    c.apply(*changed.buildings.get_mut(7));
    changed.buildings_version = ++version;
    EXPECT_EQ(layer.signature(changed) != 2320011137u, c.changes) << c.what;
  }
  auto town = w;
  town.buildings.get_mut(7)->type_id = "city";
  town.buildings_version = ++version;
  const std::uint32_t built_town = layer.signature(town);
  town.buildings.get_mut(7)->built = false;
  town.buildings_version = ++version;
  EXPECT_NE(layer.signature(town), built_town);

  // The building part is kept until the buildings version moves.
  const std::uint32_t town_sig = layer.signature(town);
  auto stale = w;
  stale.buildings.get_mut(7)->owner = 3;
  stale.buildings_version = town.buildings_version;
  EXPECT_EQ(layer.signature(stale), town_sig);
  ++stale.buildings_version;
  EXPECT_NE(layer.signature(stale), town_sig);

  // Kind numbers last for the layer's life, in order of first sight.
  auto two = w;
  add_building(two, 8, "city", 9, 9, 3);
  RoadLayer farm_first(w, w.map.heights, gd_test::world_scenario(), {}, hooks(probe));
  RoadLayer city_first(w, w.map.heights, gd_test::world_scenario(), {}, hooks(probe));
  auto only_city = two;
  only_city.buildings.remove(7);
  only_city.buildings_version = ++version;
  farm_first.signature(w);
  city_first.signature(only_city);
  EXPECT_NE(farm_first.signature(two), city_first.signature(two));
}

// ---------------------------------------------------------------- swapping

TEST(RoadLayerSwap, MeshesInstancesAndFrees) {
  Engine3D e;
  et::Recorder& rec = e.host.recorder();
  auto w = world(64, 64);
  auto probe = std::make_shared<Probe>();
  RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, hooks(probe));

  probe->answer({chunk(5, 6), chunk(6)});
  layer.update(w, 0, 0, 0);
  settle(layer);
  layer.update(w, 10, 0, 0);
  ASSERT_EQ(shown(layer), (std::set<std::uint32_t>{5, 6}));
  const RoadLayer::Shown five = layer.meshes().at(5);
  const Ref<ArrayMesh>& mesh = five.mesh;
  ASSERT_EQ(mesh->get_surface_count(), 1);
  EXPECT_EQ(engine::testing::surface_flags(*mesh.ptr(), 0), 4186112);
  const Array arrays = mesh->surface_get_arrays(0);
  ASSERT_EQ(arrays.size(), Mesh::ARRAY_MAX);
  for (int slot = 0; slot < Mesh::ARRAY_MAX; ++slot) {
    const bool filled = slot == 0 || slot == 1 || slot == 6 || slot == 7 || slot == 8 || slot == 12;
    EXPECT_EQ(arrays[slot].get_type() != Variant::NIL, filled) << slot;
  }
  const PackedInt32Array idx = arrays[Mesh::ARRAY_INDEX];
  EXPECT_EQ(idx.size(), 12);
  EXPECT_EQ((std::array{idx[0], idx[1], idx[2], idx[3], idx[4], idx[5]}), (std::array{0, 2, 1, 1, 2, 3}));
  // Per vertex: colour and blend, ground colour and 0, the three attributes and 0.
  const PackedFloat32Array c0 = arrays[Mesh::ARRAY_CUSTOM0], c1 = arrays[Mesh::ARRAY_CUSTOM1],
                           c2 = arrays[Mesh::ARRAY_CUSTOM2];
  ASSERT_EQ(c0.size(), 24);
  EXPECT_EQ((std::array{c0[12], c0[13], c0[14], c0[15]}), (std::array{0.3F, 0.2F, 0.3F, 0.75F}));
  EXPECT_EQ((std::array{c1[12], c1[13], c1[14], c1[15]}), (std::array{0.4F, 0.5F, 0.03F, 0.0F}));
  EXPECT_EQ((std::array{c2[12], c2[13], c2[14], c2[15]}), (std::array{1.0F, 2.0F, 3.0F, 0.0F}));
  const PackedVector3Array pos = arrays[Mesh::ARRAY_VERTEX];
  EXPECT_EQ(pos.size(), 6);

  const engine::host::Instance* inst = rec.instance(five.instance);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->base, mesh->get_rid());
  EXPECT_EQ(inst->scenario, gd_test::world_scenario());
  EXPECT_EQ(inst->material_override, layer.material()->get_rid());
  EXPECT_EQ(inst->cast_shadows, 0);

  // A new mesh for 5, none for 6, and an empty answer: the old instance of 5
  // is freed in the frame its successor is made; 6 goes; nothing else moves.
  probe->answer({chunk(5, 4, 1), gone(6)});
  probe->answer({});
  ++w.nodes_version;
  layer.update(w, 20, 0, 0);
  settle(layer);
  const std::uint64_t before = rec.mark();
  layer.update(w, 30, 0, 0);
  const auto calls = rec.since(before, "RenderingServer");
  ASSERT_FALSE(calls.empty());
  auto freed = [&](const RID& r) {
    return std::find_if(calls.begin(), calls.end(), [&](const et::Call& c) {
      return c.method == "free_rid" && c.target == uint64_t(r.get_id());
    });
  };
  const auto made = std::find_if(calls.begin(), calls.end(),
                                 [](const et::Call& c) { return c.method == "instance_create2"; });
  ASSERT_NE(freed(five.instance), calls.end());
  ASSERT_NE(made, calls.end());
  EXPECT_LT(freed(five.instance), made);
  EXPECT_EQ(rec.since(before, "RenderingServer", "instance_create2").size(), 1u);
  EXPECT_EQ(shown(layer), (std::set<std::uint32_t>{5}));
  EXPECT_EQ(rec.instance(five.instance), nullptr);
  EXPECT_EQ(rec.live(et::RidKind::instance).size(), 1u);

  ++w.nodes_version;
  layer.update(w, 40, 0, 0);
  settle(layer);
  const std::uint64_t quiet = rec.mark();
  layer.update(w, 50, 0, 0);
  EXPECT_EQ(layer.pending(), 0u);
  EXPECT_TRUE(rec.since(quiet, "RenderingServer", "instance_create2").empty());
  EXPECT_TRUE(rec.since(quiet, "RenderingServer", "free_rid").empty());
  EXPECT_EQ(shown(layer), (std::set<std::uint32_t>{5}));
}

TEST(RoadLayerSwap, NearestFirstWithinTheBudget) {
  Engine3D e;
  auto w = world(160, 16);  // ten chunks in one row
  auto probe = std::make_shared<Probe>();
  RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, hooks(probe));
  layer.swap_budget_ms = 0;
  std::vector<rb::RoadChunk> ten;
  for (std::uint32_t k = 0; k < 10; ++k) ten.push_back(chunk(k));
  probe->answer(std::move(ten));
  layer.update(w, 0, 0, 0);
  settle(layer);

  // Each frame swaps one chunk, the one nearest that frame's view centre.
  const double centres[] = {150, 0, 70, 71, 100};
  const std::uint32_t expected[] = {9, 0, 4, 3, 6};
  std::set<std::uint32_t> want;
  for (std::size_t f = 0; f < std::size(centres); ++f) {
    layer.update(w, 10, centres[f], 8);
    want.insert(expected[f]);
    EXPECT_EQ(shown(layer), want) << "frame " << f;
    EXPECT_EQ(layer.pending(), 10 - want.size());
  }

  // A chunk answered twice before its turn shows the later arrays only.
  ++w.nodes_version;
  probe->answer({chunk(1, 8)});
  layer.update(w, 20, 150, 8);
  settle(layer);
  EXPECT_EQ(layer.pending(), 4u);
  // The clock of the stand-in stands still: within a budget of 2 ms every
  // pending chunk goes in one frame.
  layer.swap_budget_ms = 2;
  layer.update(w, 30, 150, 8);
  EXPECT_EQ(layer.pending(), 0u);
  EXPECT_EQ(shown(layer).size(), 10u);
  const Array one = layer.meshes().at(1).mesh->surface_get_arrays(0);
  EXPECT_EQ(PackedVector3Array(one[Mesh::ARRAY_VERTEX]).size(), 8);
  EXPECT_EQ(e.host.recorder().count("RenderingServer", "instance_create2"), 10u);
}

// ---------------------------------------------------------------- the whole road

TEST(RoadLayerWorker, RoadsOfATownAndAWornRoad) {
  Engine3D e;
  et::Recorder& rec = e.host.recorder();
  auto w = world(64, 32);
  add_building(w, 1, "city", 8, 8, 3);
  wear(w, 14, 60, 20);
  // The real builder runs on the worker; the stand-in would stop the
  // process at any engine call it made there.
  RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {});
  ASSERT_TRUE(layer.has_worker());
  layer.update(w, 0, 32, 16);
  settle(layer);
  layer.update(w, 10, 32, 16);

  // The same build beside the layer says which chunks hold roads.
  rb::RoadBuilder check(rb::GroundCopy{.tiles = w.map.tiles,
                                       .heights = w.map.heights,
                                       .cleared = w.cleared,
                                       .width = 64,
                                       .height = 32,
                                       .flatten = true});
  gd::roads::Request r{.sites = rn::road_sites(w),
                       .ages = {3},
                       .roads = std::make_shared<const std::vector<std::uint8_t>>(w.roads)};
  std::set<std::uint32_t> with_roads;
  for (const rb::RoadChunk& c : check.build(r))
    if (c.arrays) with_roads.insert(c.chunk);
  ASSERT_GE(with_roads.size(), 2u);
  EXPECT_EQ(shown(layer), with_roads);
  EXPECT_EQ(rec.live(et::RidKind::instance).size(), with_roads.size());

  // A house just below the road: only the chunks over its pad change.
  add_building(w, 2, "house", 52, 21, 2);
  r.sites = rn::road_sites(w);
  std::set<std::uint32_t> over_pad;
  for (const rb::RoadChunk& c : check.build(r)) over_pad.insert(c.chunk);
  ASSERT_FALSE(over_pad.empty());
  ASSERT_LT(over_pad.size(), with_roads.size());
  const std::uint64_t before = rec.mark();
  layer.update(w, 20, 32, 16);
  settle(layer);
  layer.update(w, 30, 32, 16);
  std::set<std::uint32_t> swapped;
  for (const et::Call& c : rec.since(before, "RenderingServer", "instance_create2"))
    for (const auto& [k, entry] : layer.meshes())
      if (uint64_t(entry.mesh->get_rid().get_id()) == c.target) swapped.insert(k);
  EXPECT_EQ(swapped, over_pad);
  EXPECT_EQ(shown(layer), with_roads);
}

// The worker yields to the frames: where it shares a core with the engine's
// thread, that thread comes first.
TEST(RoadLayerWorker, BuildsBelowTheEnginesPriority) {
  Engine3D e;
  auto w = world(16, 16);
  auto nice = std::make_shared<std::atomic<int>>(0);
  gd::roads::WorkerHooks hooks{.build = [nice](rb::RoadBuilder&, const gd::roads::Request&) {
    nice->store(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
    return std::vector<rb::RoadChunk>{};
  }};
  RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, hooks);
  ASSERT_TRUE(layer.has_worker());
  layer.update(w, 0, 8, 8);
  settle(layer);
  EXPECT_EQ(nice->load(), 10);
}

// A later request carries the new wear in the grid the first one carried:
// once the worker has answered, the layer writes over it rather than copying
// the map's grid afresh.
TEST(RoadLayerWorker, WornRoadsGoOutInTheSameGrid) {
  Engine3D e;
  auto w = world(32, 32);
  struct Seen {
    std::mutex mutex;
    std::vector<const std::vector<std::uint8_t>*> grids;
    std::vector<std::vector<std::uint8_t>> contents;
  };
  auto seen = std::make_shared<Seen>();
  gd::roads::WorkerHooks hooks{.build = [seen](rb::RoadBuilder&, const gd::roads::Request& r) {
    std::lock_guard lock(seen->mutex);
    seen->grids.push_back(r.roads.get());
    seen->contents.push_back(*r.roads);
    return std::vector<rb::RoadChunk>{};
  }};
  RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, hooks);
  ASSERT_TRUE(layer.has_worker());
  double now = 0;
  for (const int row : {4, 9, 20}) {
    wear(w, 2, 12, row);
    layer.update(w, now, 16, 16);
    settle(layer);
    now += 1000;  // past the wear interval
  }
  std::lock_guard lock(seen->mutex);
  ASSERT_EQ(seen->contents.size(), 3u);
  EXPECT_EQ(seen->contents.back(), w.roads);
  EXPECT_NE(seen->contents[0], seen->contents[1]);
  EXPECT_EQ(seen->grids[1], seen->grids[0]);
  EXPECT_EQ(seen->grids[2], seen->grids[0]);
}

TEST(RoadLayerWorker, AFailingBuildEndsTheWorkerButNotTheRoads) {
  Engine3D e;
  et::Recorder& rec = e.host.recorder();
  auto w = world(64, 16);
  auto probe = std::make_shared<Probe>();
  {
    RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, hooks(probe));
    layer.swap_budget_ms = 0;
    probe->answer({chunk(0), chunk(1), chunk(2)});
    layer.update(w, 0, 0, 0);
    settle(layer);
    layer.update(w, 10, 0, 0);
    EXPECT_EQ(layer.pending(), 2u);

    probe->throw_next = true;
    ++w.nodes_version;
    layer.update(w, 20, 0, 0);  // swaps chunk 1, asks again
    receive_until(layer, [&] { return e.errors("RoadLayer::update") != 0; });
    ASSERT_EQ(e.errors("RoadLayer::update"), 1u);
    const et::Message last = e.host.messages().back();
    EXPECT_NE(last.text.find("broken road chain"), std::string::npos) << last.text;
    EXPECT_TRUE(layer.busy());

    // Later frames ask nothing, print nothing more, and keep swapping.
    ++w.nodes_version;
    layer.update(w, 3000, 0, 0);
    EXPECT_EQ(shown(layer), (std::set<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(probe->count(), 2u);
    EXPECT_EQ(e.errors("RoadLayer::update"), 1u);
    EXPECT_EQ(rec.live(et::RidKind::instance).size(), 3u);
  }
  // Dropped: every instance freed and the worker joined (it held the last
  // other reference to the probe).
  EXPECT_TRUE(rec.live(et::RidKind::instance).empty());
  EXPECT_EQ(probe.use_count(), 1);
}

TEST(RoadLayerWorker, DropFreesEverythingAndJoinsABusyWorker) {
  Engine3D e;
  et::Recorder& rec = e.host.recorder();
  auto w = world(64, 16);
  auto probe = std::make_shared<Probe>();
  {
    RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, hooks(probe));
    probe->answer({chunk(0), chunk(3)});
    layer.update(w, 0, 0, 0);
    settle(layer);
    layer.update(w, 10, 0, 0);
    EXPECT_EQ(rec.live(et::RidKind::instance).size(), 2u);
    // Another request is with the worker when the layer goes.
    probe->open = false;
    ++w.nodes_version;
    probe->answer({chunk(1)});
    layer.update(w, 20, 0, 0);
    ASSERT_TRUE(layer.busy());
    probe->let(1);
  }
  EXPECT_TRUE(rec.live(et::RidKind::instance).empty());
  EXPECT_EQ(probe.use_count(), 1);
}

TEST(RoadLayerWorker, NoWorkerOrResourcesIsPrintedNotFatal) {
  et::Host host;  // no shader, no ground textures
  auto w = world(16, 16);
  gd::roads::WorkerHooks no_thread{
      .spawn = [](std::string, std::function<void()>, std::string& error) -> std::optional<std::thread> {
        error = "Resource temporarily unavailable";
        return std::nullopt;
      }};
  std::vector<std::string> texts;
  {
    RoadLayer layer(w, w.map.heights, gd_test::world_scenario(), {}, no_thread);
    EXPECT_FALSE(layer.has_worker());
    for (const et::Message& m : host.messages())
      if (m.function == "RoadLayer::new") texts.push_back(m.text);
    // Without a worker every send is dropped: nothing is ever busy.
    layer.update(w, 0, 0, 0);
    ++w.nodes_version;
    layer.update(w, 10, 0, 0);
    EXPECT_FALSE(layer.busy());
    EXPECT_TRUE(layer.meshes().empty());
    // The material keeps what it has.
    EXPECT_TRUE(layer.material()->get_shader().is_null());
    EXPECT_EQ(layer.material()->get_shader_parameter("map_size"), Variant(Vector2(16, 16)));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"road worker: Resource temporarily unavailable",
                                             "cannot load res://shaders/road.gdshader",
                                             "cannot load res://assets/terrain/ground_albedo.webp",
                                             "cannot load res://assets/terrain/ground_normal.webp"}));
}

}  // namespace roads_test
