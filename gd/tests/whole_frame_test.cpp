// Whole frames of a match of computer players that a GameView plays itself
// in the stand-in engine's scene tree, at one thread and at eight: a long
// run that must stay bounded and leave the match exactly as a run without
// any view leaves it, and checks that only a whole drawn frame can show:
// every entity of the viewer's mirror in the camera's footprint is drawn
// once, nothing the viewer's fog hides is drawn or voiced, and a unit that
// dies leaves every layer within its stated time.

#include <gtest/gtest.h>

#include <malloc.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "client/src/clock.hpp"
#include "client/tests/sim_fixture.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/sim/convoy.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game_settings.hpp"
#include "data/src/data/types.hpp"
#include "data/tests/sanitized.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/audio/audio.hpp"
#include "gd/src/borders/borders.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/layers/layers.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/overlays/supply_rings.hpp"
#include "gd/src/roads.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/tests/audio_core_release.hpp"
#include "gd/tests/stage_fixture.hpp"
#include "render/src/cultures.hpp"
#include "render/src/library.hpp"
#include "render/src/model_keys.hpp"
#include "render/src/pose.hpp"

namespace whole_frame_test {
namespace {

using namespace godot;
using gd::game_view::GameView;
using sanitized::SANITIZED;
namespace et = engine::testing;
namespace cw = core::net::client_world;

// A frame of a 60 Hz display at six times the match's speed: one tick a frame.
constexpr double FRAME_S = 1.0 / 60.0;
constexpr double SPEED = 6.0;

// Two computer players on the smallest map; the view shows seat 0.
core::sim::game::GameSettings computer_players() {
  core::sim::game::GameSettings s = sim_fixture::seats(2);
  for (auto& seat : s.players) seat.ai = core::sim::player::AiLevel::moderate;
  return s;
}

// The settings text the view is started with.
std::string settings_text() { return core::sim::game::settings_to_text(computer_players()); }

// The bytes the process's heap holds in use.
std::size_t heap_in_use() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The camera as the game's camera script gives it to the audio layer: the
// ground point it looks at, its turn, distance and pitch.
using ScriptCamera = et::BasicScriptObject<Camera3D>;

struct WholeFrame : ::testing::TestWithParam<int> {
  // The general thread pool (fog, terrain chunks, border ribbons) and the
  // match's own path workers, both for the whole test.
  tbb::global_control general{tbb::global_control::max_allowed_parallelism, std::size_t(GetParam())};
  core::sim::convoy::ScopedPool paths{std::size_t(GetParam())};
  et::Host host;
  std::shared_ptr<client::clock::ManualTime> time = std::make_shared<client::clock::ManualTime>(50000);
  GameView* view = nullptr;
  ScriptCamera* camera = nullptr;
  double pitch = 0;

  WholeFrame() {
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    gd::lib::bind::register_class<GameView>();
    host.set_res_root(CV_TEST_DATA_DIR);
    host.set_window_size(Vector2i(320, 180));
    gd_test::add_batch_shaders(host);
    for (const char* path :
         {gd::borders::BORDER_SHADER, gd::overlays::SUPPLY_RING_SHADER, gd::roads::ROAD_SHADER}) {
      Ref<Shader> s;
      s.instantiate();
      host.add_resource(path, s);
    }
    view = memnew(GameView);
    view->clock = client::clock::Clock(time);
    host.tree()->get_root()->add_child(view);
    camera = memnew(ScriptCamera);
    camera->methods["pitch"] = [this](const std::vector<Variant>&) { return Variant(pitch); };
    host.tree()->get_root()->add_child(camera);
  }
  ~WholeFrame() override {
    audio_core_release::release_core();
    gd::audio::CLOSED = false;
  }

  void start() {
    const Variant refused = host.call(view, "start_local", {gd::session::gstr(settings_text()), 0}).value;
    ASSERT_EQ(String(refused), String());
    ASSERT_TRUE(view->game && view->world && view->layers && view->entities);
    view->speed = SPEED;
  }
  cw::ClientWorld& mirror() { return *view->world; }

  // Looks down at (x, z) from behind, and tells the view the ground it sees
  // as the camera script does.
  void aim(double x, double z) {
    const double height = 26, back = 18;
    camera->look_at_from_position(Vector3(float(x), float(height), float(z + back)),
                                  Vector3(float(x), 0, float(z)));
    camera->properties["tx"] = x;
    camera->properties["tz"] = z;
    camera->properties["yaw"] = 0.0;
    camera->properties["dist"] = std::hypot(height, back);
    pitch = std::atan2(height, back);
    const gd::layers::Footprint ground =
        gd::layers::ground_footprint(camera, double(view->map_width()), double(view->map_height()));
    double x0 = ground[0][0], z0 = ground[0][2], x1 = x0, z1 = z0;
    for (const auto& p : ground) {
      x0 = std::min(x0, p[0]);
      x1 = std::max(x1, p[0]);
      z0 = std::min(z0, p[2]);
      z1 = std::max(z1, p[2]);
    }
    view->update_view(float(x0), float(z0), float(x1), float(z1), camera->get_global_position());
  }
  // The viewer's capital, where its people are.
  std::array<double, 2> home() {
    for (const cw::CBuilding& b : mirror().buildings)
      if (b.owner == view->me && b.capital) return {b.x, b.z};
    ADD_FAILURE() << "the viewer has no capital";
    return {0, 0};
  }

  // One engine frame; the view's drawing clock moves with the engine's.
  void frame() {
    time->advance(FRAME_S * 1000.0);
    host.frame(FRAME_S);
  }
  // One tick stepped here as the view steps it, then a frame that steps
  // nothing itself: the events the frame is about to draw and voice.
  std::vector<core::net::protocol::ClientEvent> step_then_frame() {
    view->paused = true;
    view->pending_time = 0;
    view->game->step();
    if (view->game->should_snapshot())
      mirror().apply(view->game->snapshot(view->me, false), view->clock_ms());
    std::vector<core::net::protocol::ClientEvent> events = mirror().events;
    frame();
    EXPECT_TRUE(mirror().events.empty()) << "the frame took the mirror's events";
    view->paused = false;
    return events;
  }

  bool deferred_empty() {
    engine::host::State& s = host.state();
    const std::lock_guard<std::mutex> held(s.deferred_mutex);
    return s.deferred.empty();
  }

  // Quads under the model keys the entity layer looked for and did not
  // find, so that units and buildings become instances. A unit's look
  // names its model even when the library lacks it; a building's look
  // names none then, so its candidate keys are asked for the building's
  // owner as the layer asks. The looks made without models are dropped and
  // made again by the next frame.
  void give_models() {
    gd::meshes::ModelLibrary& library = *view->library.ptr();
    gd::entities::EntityLayer& layer = *view->entities;
    const auto load = [&](const std::string& key) {
      if (!library.has(std::string_view(key))) library.insert_model(key, gd_test::quad_model());
    };
    std::vector<std::uint32_t> stale;
    for (const auto& [id, look] : layer.unit_looks) {
      if (!look.model || look.alt_key) continue;
      load("unit:" + *look.model);
      stale.push_back(id);
    }
    for (const std::uint32_t id : stale) layer.unit_looks.erase(id);
    stale.clear();
    struct Asked final : render::library::ModelLibrary {
      mutable std::vector<std::string> keys;
      bool has(std::string_view key) const override {
        keys.emplace_back(key);
        return false;
      }
    } asked;
    namespace mk = render::model_keys;
    for (const auto& [id, look] : layer.bld_looks) {
      if (look.model) continue;
      const cw::CBuilding* b = mirror().buildings.get(id);
      if (b == nullptr || b->owner < 0 || std::size_t(b->owner) >= mirror().players.size()) continue;
      const cw::PlayerView& owner = mirror().players[std::size_t(b->owner)];
      const mk::Look base =
          mk::look_for(render::cultures::arch_culture(owner.info.nation, owner.age), owner.age);
      const std::string_view type = b->type_id == "oil_well" && b->offshore ? "oil_platform" : b->type_id;
      mk::building_model_as(asked, type, std::nullopt, base, b->type_id == "city" ? b->tier : 1);
      stale.push_back(id);
    }
    for (const std::string& key : asked.keys) load(key);
    for (const std::uint32_t id : stale) layer.bld_looks.erase(id);
  }

  // The bytes of the road and border meshes' arrays.
  std::size_t world_mesh_bytes() {
    std::size_t n = 0;
    const auto count = [&](const Ref<ArrayMesh>& mesh) {
      if (mesh.is_null()) return;
      for (int32_t s = 0; s < mesh->get_surface_count(); ++s) {
        const Array arrays = mesh->surface_get_arrays(s);
        for (int64_t i = 0; i < arrays.size(); ++i) {
          const Variant& a = arrays[i];
          switch (a.get_type()) {
            case Variant::PACKED_VECTOR3_ARRAY:
              n += std::size_t(PackedVector3Array(a).size()) * 12;
              break;
            case Variant::PACKED_VECTOR2_ARRAY:
              n += std::size_t(PackedVector2Array(a).size()) * 8;
              break;
            case Variant::PACKED_COLOR_ARRAY:
              n += std::size_t(PackedColorArray(a).size()) * 16;
              break;
            case Variant::PACKED_FLOAT32_ARRAY:
              n += std::size_t(PackedFloat32Array(a).size()) * 4;
              break;
            case Variant::PACKED_INT32_ARRAY:
              n += std::size_t(PackedInt32Array(a).size()) * 4;
              break;
            default:
              break;
          }
        }
      }
    };
    for (const auto& [id, shown] : view->layers->roads->meshes()) count(shown.mesh);
    for (const auto& shown : view->layers->borders->meshes())
      if (shown) count(shown->mesh);
    return n;
  }

  // The bytes the engine stand-in's upload record holds.
  std::size_t record_bytes() {
    const auto& uploads = host.state().part<engine::host::Recording>().uploads;
    return uploads.capacity() * sizeof(uploads[0]);
  }

  // Engine objects and rendering handles alive, less the road and border
  // meshes: there is one of those per town and per territory of the world,
  // which grows as the match goes on.
  std::size_t drawing_objects() {
    std::set<std::uint64_t> world_rids;
    std::size_t world_objects = 0;
    const auto count = [&](const Ref<ArrayMesh>& mesh, const RID& instance) {
      if (mesh.is_valid()) {
        ++world_objects;
        world_rids.insert(mesh->get_rid().get_id());
      }
      world_rids.insert(instance.get_id());
    };
    for (const auto& [id, shown] : view->layers->roads->meshes()) count(shown.mesh, shown.instance);
    for (const auto& shown : view->layers->borders->meshes())
      if (shown) count(shown->mesh, shown->instance);
    std::size_t n = host.alive().size() - world_objects;
    for (const auto kind : {et::RidKind::multimesh, et::RidKind::instance, et::RidKind::mesh,
                            et::RidKind::material, et::RidKind::shader, et::RidKind::texture})
      for (const RID& rid : host.recorder().live(kind)) n += world_rids.count(rid.get_id()) == 0;
    return n;
  }

  // Every instance shown now: its origin and the multimesh it is in.
  struct Shown {
    std::array<float, 3> at;
    std::uint64_t multimesh = 0;
  };
  std::vector<Shown> shown_instances() {
    std::vector<Shown> out;
    const et::Recorder& r = host.recorder();
    for (const RID& handle : r.live(et::RidKind::instance)) {
      const engine::host::Instance* instance = r.instance(handle);
      if (instance == nullptr || !instance->visible) continue;
      const engine::host::Multimesh* mm = r.multimesh(instance->base);
      if (mm == nullptr || mm->transform_format != 1) continue;
      const int64_t n = mm->visible_instances < 0 ? mm->instances : mm->visible_instances;
      const int64_t stride = mm->stride();
      for (int64_t i = 0; i < n && (i + 1) * stride <= mm->buffer.size(); ++i) {
        const float* slot = mm->buffer.ptr() + i * stride;
        out.push_back({{slot[3], slot[7], slot[11]}, std::uint64_t(instance->base.get_id())});
      }
    }
    return out;
  }
  // The multimeshes of the building batches.
  std::set<std::uint64_t> building_multimeshes() {
    std::set<std::uint64_t> out;
    for (const auto& [key, entries] : view->batches->batches())
      for (const gd::batches::BatchEntry& e : entries)
        if (e.variant == gd::batches::ShaderVariant::Building)
          out.insert(std::uint64_t(e.batch.multimesh.get_id()));
    return out;
  }

  // The viewer's fog at the tile under (x, z): 0 never seen, 1 seen before,
  // 2 in sight; 0 off the map.
  std::uint8_t fog_at(double x, double z) {
    const cw::ClientWorld& w = mirror();
    const double tx = std::floor(x), tz = std::floor(z);
    if (!(tx >= 0 && tz >= 0 && tx < double(w.map.w) && tz < double(w.map.h))) return 0;
    const std::size_t i = std::size_t(tz) * std::size_t(w.map.w) + std::size_t(tx);
    return i < w.vision.data.size() ? w.vision.data[i] : 0;
  }
  // The most seen tile of a building's footprint.
  std::uint8_t footprint_fog(const cw::CBuilding& b) {
    std::uint8_t most = 0;
    for (std::int32_t dz = 0; dz < std::int32_t(b.size); ++dz)
      for (std::int32_t dx = 0; dx < std::int32_t(b.size); ++dx)
        most = std::max(most, fog_at(b.tx + dx + 0.5, b.tz + dz + 0.5));
    return most;
  }
  bool foreign(std::int32_t owner) { return owner != view->me && !mirror().is_ally(view->me, owner); }

  // What the checks of the drawn frames found, so that a run that found
  // nothing to check fails rather than passes.
  struct Checked {
    std::size_t units = 0;
    std::size_t unit_instances = 0;
    std::size_t buildings = 0;
    std::size_t building_instances = 0;
    std::size_t nodes = 0;
    std::size_t foreign = 0;
    std::size_t inside = 0;
  };
  void check_frame(Checked& checked);
  // Every event of the frame that has a place comes from ground the viewer
  // sees; the viewer's own and allied deaths are told wherever they fall.
  void check_voiced(std::span<const core::net::protocol::ClientEvent> events);
};

// Whether (x, z) lies inside the convex ground footprint (its corners go
// round in one direction).
bool in_footprint(const gd::layers::Footprint& f, double x, double z) {
  bool positive = false, negative = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const auto& a = f[i];
    const auto& b = f[(i + 1) % f.size()];
    const double cross = (b[0] - a[0]) * (z - a[2]) - (b[2] - a[2]) * (x - a[0]);
    positive |= cross > 0;
    negative |= cross < 0;
  }
  return !(positive && negative);
}

void WholeFrame::check_frame(Checked& checked) {
  const cw::ClientWorld& w = mirror();
  const gd::entities::EntityLayer& layer = *view->entities;
  const gd::layers::Footprint& ground = view->layers->footprint;
  // The pick table holds a line per unit, building and node drawn: the
  // entity layer's for units and buildings, the node layer's for nodes,
  // the entity layer's again for ancient ruins among the nodes.
  std::map<std::pair<std::uint8_t, std::uint32_t>, int> picked;
  for (const gd::entities::Entry& e : layer.entries) ++picked[{e.kind, e.id}];
  // The instances shown, by origin.
  std::map<std::array<float, 3>, int> at;
  std::map<std::array<float, 2>, int> building_at;
  const std::set<std::uint64_t> building_batches = building_multimeshes();
  for (const Shown& s : shown_instances()) {
    ++at[s.at];
    if (building_batches.contains(s.multimesh)) ++building_at[{s.at[0], s.at[2]}];
  }
  // The units drawn with a model, by drawn position: two units may stand
  // on the very same spot, each drawn once.
  const auto origin_of = [](const std::array<double, 3>& p) {
    return std::array<float, 3>{float(p[0]), float(p[1]), float(p[2])};
  };
  std::map<std::array<float, 3>, int> units_at;
  for (const auto& [id, p] : layer.drawn_pos) {
    const auto look = layer.unit_looks.find(id);
    if (look != layer.unit_looks.end() && look->second.alt_key) ++units_at[origin_of(p)];
  }

  for (const cw::CUnit& u : w.units) {
    if (u.def == nullptr || !in_footprint(ground, u.x, u.z)) continue;
    if (u.inside) {
      // In a building or a transport: shown by neither.
      ++checked.inside;
      EXPECT_EQ((picked[{0, u.id}]), 0) << "pick lines of unit " << u.id << ", inside";
      EXPECT_FALSE(layer.drawn_pos.contains(u.id)) << "unit " << u.id << ", inside";
      continue;
    }
    ++checked.units;
    EXPECT_EQ((picked[{0, u.id}]), 1) << "pick lines of unit " << u.id;
    const auto drawn = layer.drawn_pos.find(u.id);
    const auto look = layer.unit_looks.find(u.id);
    if (drawn == layer.drawn_pos.end()) {
      ADD_FAILURE() << "unit " << u.id << " in view has no drawn position";
      continue;
    }
    if (look == layer.unit_looks.end() || !look->second.alt_key) continue;
    ++checked.unit_instances;
    const std::array<float, 3> origin = origin_of(drawn->second);
    EXPECT_EQ(at[origin], units_at[origin]) << "instances at unit " << u.id;
  }
  for (const cw::CBuilding& b : w.buildings) {
    if (!in_footprint(ground, b.x, b.z)) continue;
    ++checked.buildings;
    EXPECT_EQ((picked[{1, b.id}]), 1) << "pick lines of building " << b.id;
    const auto look = layer.bld_looks.find(b.id);
    if (look == layer.bld_looks.end() || !look->second.model) continue;
    ++checked.building_instances;
    EXPECT_EQ((building_at[{float(b.x), float(b.z)}]), 1) << "building instances at building " << b.id;
  }
  for (const auto& [id, node] : w.nodes) {
    if (!in_footprint(ground, node.x, node.z)) continue;
    ++checked.nodes;
    EXPECT_EQ((picked[{2, id}]), 1) << "pick lines of node " << id;
  }

  // Whatever is picked is the mirror's; another player's units only where
  // the viewer sees now, their buildings only where it has seen.
  for (const gd::entities::Entry& e : layer.entries) {
    if (e.kind == 0) {
      const cw::CUnit* u = w.units.get(e.id);
      ASSERT_NE(u, nullptr) << "picked unit " << e.id;
      if (!foreign(u->owner)) continue;
      ++checked.foreign;
      EXPECT_EQ(fog_at(u->x, u->z), 2) << "unit " << e.id << " of player " << u->owner;
    } else if (e.kind == 1) {
      const cw::CBuilding* b = w.buildings.get(e.id);
      ASSERT_NE(b, nullptr) << "picked building " << e.id;
      if (foreign(b->owner)) {
        EXPECT_GE(footprint_fog(*b), 1) << "building " << e.id << " of player " << b->owner;
      }
    } else {
      EXPECT_TRUE(w.nodes.contains(e.id)) << "picked node " << e.id;
    }
  }
}

void WholeFrame::check_voiced(std::span<const core::net::protocol::ClientEvent> events) {
  namespace ev = core::sim::commands::ev;
  const auto seen = [&](double x, double z) { return fog_at(x, z) == 2; };
  for (const auto& e : events) {
    const auto* game_event = std::get_if<core::sim::commands::GameEvent>(&e);
    if (game_event == nullptr) continue;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ev::Shot> || std::is_same_v<T, ev::Bomb>) {
            EXPECT_TRUE(seen(v.x0, v.z0) || seen(v.x1, v.z1))
                << "a shot or bomb from " << v.x0 << ", " << v.z0;
          } else if constexpr (std::is_same_v<T, ev::Struck> || std::is_same_v<T, ev::Boom> ||
                               std::is_same_v<T, ev::Blow>) {
            EXPECT_TRUE(seen(v.x, v.z)) << "a hit, boom or blow at " << v.x << ", " << v.z;
          } else if constexpr (std::is_same_v<T, ev::Death>) {
            if (foreign(v.owner)) {
              EXPECT_TRUE(seen(v.x, v.z)) << "the death of " << v.id;
            }
          }
        },
        *game_event);
  }
}

// The same match with its viewer's mirror fed as the view feeds it (one
// full snapshot at the start, then one at every snapshot tick), the lists
// the view drains each frame drained, and nothing drawn: its digest at the
// end and the heap in use at each of the given ticks.
struct Undrawn {
  std::uint64_t digest = 0;
  std::vector<std::size_t> heap;
};

Undrawn play_undrawn(const std::vector<double>& at, double end) {
  Undrawn out;
  core::sim::game::LocalSettings read = core::sim::game::read_local_settings(settings_text());
  auto made = core::match_::match::Match::try_new(std::move(*read.settings), std::nullopt);
  auto* m = std::get_if<core::match_::match::Match>(&made);
  if (m == nullptr) {
    ADD_FAILURE() << std::get<std::string>(made);
    return out;
  }
  auto created = cw::ClientWorld::create(m->init(0));
  auto* mirror = std::get_if<cw::ClientWorld>(&created);
  if (mirror == nullptr) {
    ADD_FAILURE() << std::get<std::string>(created);
    return out;
  }
  mirror->apply(m->snapshot(0, true), 0);
  std::size_t next = 0;
  while (true) {
    while (next < at.size() && at[next] <= m->game.tick) {
      out.heap.push_back(heap_in_use());
      ++next;
    }
    if (m->game.tick >= end) break;
    m->step();
    if (m->should_snapshot()) mirror->apply(m->snapshot(0, false), m->game.tick * 100);
    mirror->events.clear();
    mirror->drain_tile_changes();
    mirror->drain_felled();
  }
  out.digest = core::sim::digest::world_digest(m->game);
  return out;
}

// The undrawn run, played once for both thread counts: the match does not
// depend on them (the simulation's own tests hold it to that), so each
// drawn run is held to one undrawn run.
const Undrawn& undrawn_at(const std::vector<double>& ticks) {
  static std::vector<double> played;
  static Undrawn kept;
  if (played != ticks) {
    kept = play_undrawn(ticks, ticks.empty() ? 0.0 : ticks.back());
    played = ticks;
  }
  return kept;
}

TEST_P(WholeFrame, ALongMatchStaysBoundedAndDrawingNeverChangesIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  host.recorder().set_logging(false);
  const int frames = SANITIZED ? 1000 : 20000;
  const int every = 50;
  struct Sample {
    double tick = 0;
    std::size_t objects = 0;
    // In use, less the road and border meshes' arrays and the engine
    // stand-in's record of uploads, which takes a line every frame.
    std::size_t heap = 0;
  };
  std::vector<Sample> samples;
  int first_queued = -1;
  const double w = view->map_width(), h = view->map_height();
  for (int f = 0; f < frames; ++f) {
    // The camera pans round the map, a step every four seconds; in the
    // opening the units and buildings in view get models, so that batches
    // come and go as they leave and enter the picture.
    if (f % 240 == 0) {
      if (f < frames / 4) give_models();
      const double a = double(f / 240) * 0.7;
      aim(w / 2 + w / 4 * std::cos(a), h / 2 + h / 4 * std::sin(a));
    }
    frame();
    if (first_queued < 0 && !deferred_empty()) first_queued = f;
    if (f % every == every - 1)
      samples.push_back(
          {view->game->game.tick, drawing_objects(), heap_in_use() - world_mesh_bytes() - record_bytes()});
  }
  EXPECT_EQ(first_queued, -1) << "deferred calls left at the end of a frame";
  EXPECT_TRUE(host.dropped().empty());
  // The match ran at the speed asked for.
  EXPECT_GE(view->game->game.tick, double(frames) * FRAME_S * SPEED / 0.1 - 4);

  std::vector<double> ticks;
  for (const Sample& s : samples) ticks.push_back(s.tick);
  ASSERT_EQ(ticks.back(), view->game->game.tick) << "the last frame is sampled";
  const Undrawn& undrawn = undrawn_at(ticks);
  EXPECT_EQ(core::sim::digest::world_digest(view->game->game), undrawn.digest) << "drawing changed the match";
  ASSERT_EQ(undrawn.heap.size(), samples.size());

  // After the opening nothing grows: the largest count of the last quarter
  // is no larger than that of the second.
  const std::size_t q = samples.size() / 4;
  const auto most = [&](std::size_t from, std::size_t to, auto of) {
    std::size_t m = 0;
    for (std::size_t i = from; i < to; ++i) m = std::max(m, of(samples[i], undrawn.heap[i]));
    return m;
  };
  const auto objects = [](const Sample& s, std::size_t) { return s.objects; };
  EXPECT_LE(most(3 * q, samples.size(), objects), most(q, 2 * q, objects));
  // The heap's growth over the same stretch beyond what the match and its
  // mirror grow by undrawn: at most 3 MB, which a leak of half a kilobyte a
  // frame exceeds (the quarters' peaks lie at least 5,000 frames apart).
  // What the view keeps per building, town and unit type grows with the
  // world, and the allocator adds its share.
  if (!SANITIZED) {
    const auto heap = [](const Sample& s, std::size_t) { return s.heap; };
    const auto heap_undrawn = [](const Sample&, std::size_t u) { return u; };
    const double grown = double(most(3 * q, samples.size(), heap)) - double(most(q, 2 * q, heap));
    const double grown_undrawn =
        double(most(3 * q, samples.size(), heap_undrawn)) - double(most(q, 2 * q, heap_undrawn));
    std::printf("threads %d, %.0f ticks: objects %zu, heap grown %.2f MB, undrawn %.2f MB\n", GetParam(),
                view->game->game.tick, most(3 * q, samples.size(), objects), grown / 1048576.0,
                grown_undrawn / 1048576.0);
    EXPECT_LE(grown - grown_undrawn, 3.0 * 1048576.0);
  }
}

// A few frames of each of three places, well after the opening: the
// viewer's home, the middle of the map, where the players meet, and beside
// the home. Each frame is stepped here so that its events can be read.
TEST_P(WholeFrame, EveryEntityInViewIsDrawnOnceAndNothingUnderTheFogShows) {
  ASSERT_NO_FATAL_FAILURE(start());
  host.call(view, "fast_forward", {SANITIZED ? 1500 : 18000});
  const auto at = home();
  const std::array<std::array<double, 2>, 3> spots{
      {at, {double(view->map_width()) / 2, double(view->map_height()) / 2}, {at[0] + 10, at[1] - 6}}};
  Checked checked;
  for (const auto& spot : spots) {
    aim(spot[0], spot[1]);
    // The looks made before the models were loaded are made again, then
    // the picture settles for a few frames.
    frame();
    give_models();
    for (int f = 0; f < 3; ++f) frame();
    for (int f = 0; f < 3; ++f) {
      check_voiced(step_then_frame());
      check_frame(checked);
    }
  }
  EXPECT_GT(checked.units, 0u);
  EXPECT_GT(checked.unit_instances, 0u);
  EXPECT_GT(checked.buildings, 0u);
  EXPECT_GT(checked.building_instances, 0u);
  EXPECT_GT(checked.nodes, 0u);
  // The players meet, and scholars sit in universities, only in the longer
  // match of the plain build.
  if (!SANITIZED) {
    EXPECT_GT(checked.foreign, 0u);
    EXPECT_GT(checked.inside, 0u);
  }
}

bool is_death(const core::sim::commands::GameEvent& e, std::uint32_t id) {
  const auto* d = std::get_if<core::sim::commands::ev::Death>(&e);
  return d != nullptr && d->id == id;
}
bool has_death(const std::vector<core::sim::commands::GameEvent>& events, std::uint32_t id) {
  return std::any_of(events.begin(), events.end(), [&](const auto& e) { return is_death(e, id); });
}
bool has_death(const std::vector<core::net::protocol::ClientEvent>& events, std::uint32_t id) {
  return std::any_of(events.begin(), events.end(), [&](const auto& e) {
    const auto* g = std::get_if<core::sim::commands::GameEvent>(&e);
    return g != nullptr && is_death(*g, id);
  });
}

// One of the viewer's units dies in view: at once it leaves the unit
// drawing, its per-unit memory, the pick table and the drawn positions; it
// lies as a corpse for its kind's life and not a frame longer; its look
// goes at the layer's next sweep, at most 120 frames on. A unit of the
// other player dying where the viewer does not see is neither drawn nor
// voiced.
TEST_P(WholeFrame, ADeadUnitLeavesEveryLayerInTimeAndAnUnseenDeathShowsNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  host.call(view, "fast_forward", {SANITIZED ? 1500 : 3000});
  const auto at = home();
  aim(at[0], at[1]);
  frame();
  give_models();
  frame();
  frame();
  const gd::entities::EntityLayer& layer = *view->entities;
  std::uint32_t victim = 0, unseen = 0;
  for (const cw::CUnit& u : mirror().units)
    if (u.owner == view->me && !u.inside && u.def != nullptr &&
        u.def->domain == data::data::types::Domain::land && in_footprint(view->layers->footprint, u.x, u.z) &&
        layer.seen.contains(u.id) && layer.unit_looks.contains(u.id) &&
        layer.unit_looks.find(u.id)->second.alt_key) {
      victim = u.id;
      break;
    }
  const core::sim::game::Game& game = view->game->game;
  for (const std::uint32_t id : game.units) {
    const core::sim::entities::Unit& u = game.u(id);
    if (u.alive && u.inside == 0 && foreign(u.owner) && fog_at(u.x, u.z) < 2 &&
        mirror().units.get(id) == nullptr) {
      unseen = id;
      break;
    }
  }
  ASSERT_NE(victim, 0u) << "no unit of the viewer's in view";
  ASSERT_NE(unseen, 0u) << "no unit of the other player out of the viewer's sight";

  auto done = std::make_shared<bool>(false);
  view->game->game.hooks.push_back([victim, unseen, done](core::sim::game::Game& g) {
    if (*done) return;
    *done = true;
    g.kill_unit(victim, -1);
    g.kill_unit(unseen, -1);
  });
  const std::vector<core::net::protocol::ClientEvent> events = step_then_frame();
  // Both died in the match; only the viewer's death reached the frame.
  ASSERT_TRUE(has_death(game.events, victim));
  ASSERT_TRUE(has_death(game.events, unseen));
  EXPECT_TRUE(has_death(events, victim));
  EXPECT_FALSE(has_death(events, unseen));
  check_voiced(events);

  EXPECT_EQ(mirror().units.get(victim), nullptr);
  EXPECT_FALSE(layer.drawn_units.contains(victim));
  EXPECT_FALSE(layer.drawn_pos.contains(victim));
  EXPECT_FALSE(layer.motions.contains(victim));
  EXPECT_FALSE(layer.facings.contains(victim));
  EXPECT_FALSE(layer.seen.contains(victim));
  for (const gd::entities::Entry& e : layer.entries) EXPECT_FALSE(e.kind == 0 && e.id == victim);
  const auto corpse_of = [&](std::uint32_t id) -> const gd::entities::Corpse* {
    for (const gd::entities::Corpse& c : layer.corpses)
      if (c.seed == double(id)) return &c;
    return nullptr;
  };
  EXPECT_EQ(corpse_of(unseen), nullptr);
  const gd::entities::Corpse* corpse = corpse_of(victim);
  ASSERT_NE(corpse, nullptr) << "the viewer's unit left no corpse";
  const double died = corpse->death_time;
  const double life = render::pose::corpse_life(render::pose::CorpseKind(corpse->kind));
  EXPECT_EQ(died, layer.last_time);

  int frames = 0;
  bool lying = true;
  while (lying && frames < int(life / FRAME_S) + 10) {
    frame();
    ++frames;
    lying = corpse_of(victim) != nullptr;
    const double age = layer.last_time - died;
    if (lying) {
      EXPECT_LT(age, life) << "frame " << frames;
    } else {
      EXPECT_GE(age, life) << "frame " << frames;
    }
  }
  EXPECT_FALSE(lying) << "the corpse outlived its life of " << life << " s";
  for (; frames < 120; ++frames) frame();
  EXPECT_FALSE(layer.unit_looks.contains(victim));
}

INSTANTIATE_TEST_SUITE_P(Threads, WholeFrame, ::testing::Values(1, 8),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param); });

}  // namespace
}  // namespace whole_frame_test
