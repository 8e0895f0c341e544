#pragma once
// The entity layer over a small client world mirror: a 24 x 24 plain of a
// real start record with three players, a model library holding the models
// the tests ask for, real batches on the engine stand-in and a recording
// effect sink.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/units.hpp"
#include "data/src/map/terrain.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/tests/stage_fixture.hpp"
#include "render/src/model_keys.hpp"
#include "render/tests/fx_recorder.hpp"

namespace entity_fixture {

using namespace godot;
using gd::batches::ShaderVariant;
using gd::entities::CameraValues;
using gd::entities::EntityLayer;
using gd::entities::LandKind;
using gd::entities::Tint;
using gd::entities::ViewRect;
namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace wf = client_world_fixture;
namespace terrain = data::map::terrain;

constexpr double PI = 3.141592653589793;

inline assets::packs::PackModel quad(std::vector<std::array<std::int16_t, 3>> codes = {}) {
  assets::packs::PackModel m = gd_test::quad_model();
  for (const auto& c : codes) m.bones.push_back(assets::packs::Bone{.codes = c});
  return m;
}

const std::vector<std::string_view> MAP(24, "........................");
// The view covers tiles 4 to 20 both ways; the camera stands 20 above its centre.
constexpr ViewRect VIEW{4, 4, 20, 20};
constexpr CameraValues CAMERA{12, 20, 12, 500};

struct Layer : ::testing::Test {
  et::Host host;
  Ref<gd::meshes::ModelLibrary> lib;
  cw::ClientWorld world = wf::world(wf::start(MAP, 3, 0));
  std::unique_ptr<gd::batches::Batches> batches;
  std::unique_ptr<EntityLayer> layer;
  render::fx::testing::Recorder fx;
  double now_ms = 10000;
  CameraValues camera = CAMERA;

  Layer() {
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    gd_test::add_batch_shaders(host);
    lib = Ref<gd::meshes::ModelLibrary>(host.instantiate("ModelLibrary").value);
    const RID scenario = gd_test::world_scenario();
    batches = std::make_unique<gd::batches::Batches>(scenario);
    layer = std::make_unique<EntityLayer>(world, scenario, Variant(), Variant(), Variant());
    // The tests hold references to the units they add: no slot may move.
    world.units.slots.reserve(64);
  }
  ~Layer() override {
    layer.reset();
    batches.reset();
    lib.unref();
  }

  // A unit of the type at (x, z), with the "unit:" model its look will pick
  // loaded into the library (with the given bone codes).
  cw::CUnit& add(std::uint32_t id, std::string_view type, double x, double z, std::int32_t owner = 0,
                 bool with_model = true, std::vector<std::array<std::int16_t, 3>> codes = {}) {
    cw::CUnit u = wf::unit(id, owner, type, x, z);
    u.hp = u.max_hp = 100;
    if (with_model) lib->insert_model("unit:" + model_of(u), quad(std::move(codes)));
    world.units.insert(id, u);
    return *world.units.get_mut(id);
  }
  std::string model_of(const cw::CUnit& u) {
    render::model_keys::UnitModelArgs args;
    const auto& p = world.players.at(std::size_t(u.owner));
    args.age = p.age;
    args.nation = p.info.nation;
    args.captive = u.captured;
    return render::model_keys::unit_model(*lib.ptr(), *u.def, std::int32_t(u.id), args);
  }
  void frame(double step_ms = 16) {
    now_ms += step_ms;
    batches->begin();
    layer->update(world, *lib.ptr(), *batches, fx, now_ms, VIEW, camera);
    batches->end();
  }
  const gd::entities::Entry* entry(std::uint32_t id) {
    for (const auto& e : layer->entries)
      if (e.id == id) return &e;
    return nullptr;
  }
  std::uint64_t pushed(const std::string& key, ShaderVariant v) {
    std::uint64_t n = 0;
    for (std::uint8_t level = 0; level < 3; ++level)
      if (const auto* b = batches->find(key, v, level)) n += b->count;
    return n;
  }
  double ground(double x, double z) { return terrain::height_at(world.map, x, z); }
};

}  // namespace entity_fixture
