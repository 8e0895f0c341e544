/*
 * Draws a grid of walking models through one batch set each frame so the per-frame CPU cost can be
 * measured. setup builds the batches on the node's world scenario with a plain white fog texture
 * and fog switched off, replaces the list of models, and appends the grid's cells to the existing
 * instances. _process runs draw inside a barrier. draw holds the model library exclusively, picks
 * a level of detail for each instance from its distance to the camera, pushes it, and publishes
 * the timing and the per-level counts through the cpu_ms and lods properties. Until setup
 * succeeds, draw only advances the clock.
 */
#include "gd/src/stress/stress.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/pose_channel.hpp"

namespace gd::stress {

namespace js = data::util::js;
namespace rp = render::pose;
using batches::ShaderVariant;

namespace {

// The engine keeps a multimesh's instance count in 32 bits.
constexpr std::int64_t MAX_INSTANCES = std::numeric_limits<std::int32_t>::max();

// Sends the text to the engine's error output, naming the script-facing method and this file.
void report(const char* p_function, const std::string& p_text) {
  godot::_err_print_error(p_function, __FILE__, __LINE__, p_text.c_str());
}

std::string text_of(const godot::String& p_text) { return std::string(p_text.utf8().get_data()); }

// The defaults stand in when no camera is found.
struct Camera {
  float size = 1600.0F;
  float dy2 = 0.64F;
  float cx = 0.0F;
  float cz = 0.0F;
};

// How big a model of unit size looks per unit of distance, from the camera
// the viewport draws with; a fixed guess without one.
Camera camera_of(const godot::Node3D& p_node) {
  Camera c;
  godot::Viewport* viewport = p_node.get_viewport();
  godot::Camera3D* camera = viewport != nullptr ? viewport->get_camera_3d() : nullptr;
  if (camera == nullptr) return c;
  const godot::Vector3 at = camera->get_global_position();
  const double fov = camera->get_fov();
  const double h = viewport->get_visible_rect().size.y;
  // The focal length in pixels for this field of view and viewport height, scaled by 1.6.
  c.size = float(data::util::math::focal_px(fov, h) * 1.6);
  // Only the squared height above 0.8 is kept, since it only enters the distance sum in draw.
  const float dy = float(at.y) - 0.8F;
  c.dy2 = dy * dy;
  c.cx = float(at.x);
  c.cz = float(at.z);
  return c;
}

}  // namespace

std::vector<StressInstance> grid(std::int64_t p_side, std::size_t p_models) {
  std::vector<StressInstance> out;
  // A side of zero or less gives no cells.
  if (p_side <= 0) return out;
  const std::size_t side = std::size_t(p_side);
  // Zero models are treated as one, so the modulo below never divides by zero.
  const std::size_t models = p_models == 0 ? 1 : p_models;
  out.reserve(side * side);
  for (std::size_t r = 0; r < side; ++r) {
    for (std::size_t c = 0; c < side; ++c) {
      // Row 1, column 2 with 3 models gives model 33 % 3 = 0 and phase 65 × 0.063 ≈ 4.1; the tint
      // changes every 16 cells and cycles through four.
      out.push_back(StressInstance{
          .model = (7 * r + 13 * c) % models,
          .x = float(r) * 1.4F,
          .z = float(c) * 1.4F,
          .phase = float((31 * r + 17 * c) % 100) * 0.063F,
          .tint = (c / 16 + r / 16) % 4,
      });
    }
  }
  return out;
}

// Hips and shoulders swing in opposite pairs with s, while each knee bends only in its own half of
// the cycle: s = 0.5 gives leg1 hip 0.275, leg1 knee 0.3 and leg2 knee 0.
batches::Pose walking_pose(float p_s) {
  batches::Pose pose{};
  pose[rp::slot(rp::Ch::leg1_hip)] = 0.55F * p_s;
  pose[rp::slot(rp::Ch::leg2_hip)] = -0.55F * p_s;
  pose[rp::slot(rp::Ch::arm1_shoulder)] = -0.45F * p_s;
  pose[rp::slot(rp::Ch::arm2_shoulder)] = 0.45F * p_s;
  pose[rp::slot(rp::Ch::leg1_knee)] = 0.6F * std::max(p_s, 0.0F);
  pose[rp::slot(rp::Ch::leg2_knee)] = 0.6F * std::max(-p_s, 0.0F);
  return pose;
}

StressTest::StressTest() = default;
StressTest::~StressTest() = default;

const lib::bind::ClassDecl& StressTest::declaration() {
  using lib::bind::method;
  // Built once, on the first call; lists the bound methods with their argument names and the two
  // properties exposed to scripts.
  static const lib::bind::ClassDecl decl{
      .name = "StressTest",
      .base = "Node3D",
      .methods =
          {
              {.fn = method<&StressTest::setup>(), .args = {"lib", "keys", "side"}},
              {.fn = method<&StressTest::set_detail>(), .args = {"d"}},
              {.fn = method<&StressTest::unit_count>()},
              {.fn = method<&StressTest::get_cpu_ms>()},
              {.fn = method<&StressTest::set_cpu_ms>(), .args = {"value"}},
              {.fn = method<&StressTest::get_lods>()},
              {.fn = method<&StressTest::set_lods>(), .args = {"value"}},
          },
      .properties =
          {
              {.name = "cpu_ms",
               .type = godot::Variant::FLOAT,
               .setter = "set_cpu_ms",
               .getter = "get_cpu_ms"},
              {.name = "lods", .type = godot::Variant::STRING, .setter = "set_lods", .getter = "get_lods"},
          },
  };
  return decl;
}

void StressTest::setup(const godot::Ref<meshes::ModelLibrary>& lib, const godot::PackedStringArray& keys,
                       int64_t side) {
  godot::Ref<godot::World3D> world = get_world_3d();
  if (world.is_null()) {
    report("StressTest.setup", "StressTest.setup: the node is not in a 3D world");
    return;
  }
  // Instances accumulate across setups, so the new grid is checked against the room left beside
  // the existing ones.
  if (side > 0 && side * side > MAX_INSTANCES - int64_t(instances_.size())) {
    // More instances than one multimesh can hold would never draw; refuse
    // before the grid takes the memory.
    report("StressTest.setup", "StressTest.setup: a grid of side " + std::to_string(side) + " is too large");
    return;
  }
  auto made = std::make_unique<batches::Batches>(world->get_scenario());
  godot::Ref<godot::Image> fog = godot::Image::create_empty(4, 4, false, godot::Image::FORMAT_R8);
  // A white fog texture, with fog switched off below, leaves every model unshaded by fog.
  if (fog.is_valid()) fog->fill(godot::Color(1, 1, 1, 1));
  made->set_param("fog_tex", godot::ImageTexture::create_from_image(fog));
  made->set_param("use_fog", 0.0);

  // The models are replaced, not appended, while the older cells are kept; draw skips cells whose
  // model index is now out of range.
  models_.clear();
  for (int64_t i = 0; i < keys.size(); ++i) {
    // Rigged models take the Human shader variant and all others Static; an invalid library makes
    // every model Static.
    const bool rigged = lib.is_valid() && lib->is_rigged(keys[i]);
    models_.emplace_back(text_of(keys[i]), rigged ? ShaderVariant::Human : ShaderVariant::Static);
  }
  std::vector<StressInstance> cells = grid(side, models_.size());
  instances_.insert(instances_.end(), cells.begin(), cells.end());
  // The library and the batches are swapped in only after every earlier step has succeeded; moving
  // in the new batches destroys the old ones.
  lib_ = lib;
  batches_ = std::move(made);
}

void StressTest::set_detail(double d) {
  if (batches_ != nullptr) batches_->set_param("surface_detail", d);
}

void StressTest::_process(double p_delta) {
  lib::bind::barrier("StressTest._process", [&] { draw(p_delta); });
}

void StressTest::draw(double p_delta) {
  godot::Time& clock = *godot::Time::get_singleton();
  const std::uint64_t t0 = clock.get_ticks_usec();
  // The clock advances, and the camera is read, even on frames that draw nothing.
  time_ += p_delta;
  const Camera cam = camera_of(*this);
  if (lib_.is_null() || batches_ == nullptr) return;

  // The library builds levels of detail while instances are pushed, so no
  // script may touch it until the frame is uploaded.
  lib::bind::Hold hold(*lib_.ptr(), lib::bind::Hold::Mode::exclusive, "StressTest._process");
  // When the hold is refused the frame is skipped, and cpu_ms and lods keep their previous values.
  if (!hold.taken()) return;
  meshes::ModelLibrary& library = *lib_.ptr();

  batches_->begin();
  std::array<std::uint64_t, 3> per_level{};
  // Setting the CV_LOD0 environment variable draws every instance at level 0.
  const bool full_detail = std::getenv("CV_LOD0") != nullptr;
  const float t = float(time_);
  for (const StressInstance& inst : instances_) {
    // A second setup may have installed fewer models than older cells name.
    if (inst.model >= models_.size()) continue;
    const float s = float(js::sin(double(inst.phase * 6.28F + t * 6.0F)));
    // Each walker moves forward 1.2 units a second and wraps every 20, staying in a strip ahead of
    // its cell; phase 0 at t = 10 gives 12.
    const float z = std::fmod(inst.phase * 10.0F + t * 1.2F, 20.0F) + inst.z;
    const batches::Pose pose = walking_pose(s);
    std::uint8_t level = 0;
    if (!full_detail) {
      const float dx = cam.cx - inst.x, dz = cam.cz - z;
      // The distance adds the camera's fixed height term to the horizontal offset from the
      // walker's current position.
      level = batches::Batches::lod_for(cam.size, std::sqrt(dx * dx + cam.dy2 + dz * dz));
    }
    ++per_level[level];
    // The tint index comes from grid and is always below 4.
    const auto& tint = TINTS[inst.tint];
    const batches::InstanceValues values = {1, 0,      0, 0, 1,       0,       0,      0,
                                            1, inst.x, 0, z, tint[0], tint[1], tint[2]};
    const auto& [key, variant] = models_[inst.model];
    batches_->push_alpha(library, key, variant, level, 1.0F, values, &pose);
  }
  const std::uint64_t t1 = clock.get_ticks_usec();
  batches_->end();
  const std::uint64_t t2 = clock.get_ticks_usec();
  // Prints when the whole frame took over 50 ms, split between pushing and end.
  if (t2 - t0 > 50000)
    godot::UtilityFunctions::print(godot::String(("slow frame: push " + std::to_string((t1 - t0) / 1000) +
                                                  " ms, end " + std::to_string((t2 - t1) / 1000) + " ms")
                                                     .c_str()));
  // The counts per level, formatted as "level0/level1/level2".
  lods_ = godot::String(
      (std::to_string(per_level[0]) + "/" + std::to_string(per_level[1]) + "/" + std::to_string(per_level[2]))
          .c_str());
  const std::uint64_t t3 = clock.get_ticks_usec();
  // Measured after the formatting, so cpu_ms covers the whole frame in milliseconds.
  cpu_ms_ = double(t3 - t0) / 1000.0;
}

}  // namespace gd::stress
