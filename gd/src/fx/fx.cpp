/*
 * Draws the effect models through engine multimeshes, one InstanceSet per shader, each pairing a
 * multimesh and an instance with a material override and a fixed bounding box. Per-frame sets are
 * reset by begin, filled slot by slot through next, and uploaded by end only when marked dirty. A
 * ParticleRing wraps a set fixed at n slots that are all always drawn: spawn overwrites the oldest
 * slot and marks the set dirty, and set_now feeds the shader a clock in seconds from the ring's
 * origin. FxDraw builds four rings and five sets, orders them by render priority, and turns each
 * sink call into one 20-float record.
 */
#include "gd/src/fx/fx.hpp"
#include "gd/src/resources.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

namespace gd::fx {

namespace {

using godot::RenderingServer;
using render::fx::Rgb;

using resources::PARTICLE_ADD_SHADER;
using resources::PARTICLE_SHADER;

// One row of the decal kinds: where the quad goes and how the shader reads it.
struct DecalKind {
  // Chooses the additive decal set over the plain one.
  bool additive;
  // Multiplies all three basis columns of the decal matrix; 0.5 halves the quad's span of −1 to 1.
  double scale;
  double alpha;  // factor; kind 8 takes it from the colour's red
  // custom_x, custom_y and custom_w go to slots 16, 17 and 19; slot 18 is always 0.
  float custom_x;
  float custom_y;
  float custom_w;
  // Replaces the caller's colour with black, after kind 8 has read its red.
  bool black;
};
// Indexed by the decal kind; decal drops any kind from 10 upward.
constexpr std::array<DecalKind, 10> DECAL_KINDS{{
    {.additive = false,
     .scale = 1.0,
     .alpha = 0.9,
     .custom_x = 0.42F,
     .custom_y = 0.52F,
     .custom_w = 0,
     .black = false},
    {.additive = false,
     .scale = 0.5,
     .alpha = 0.9,
     .custom_x = 0.12F,
     .custom_y = 0,
     .custom_w = 1,
     .black = false},
    {.additive = false,
     .scale = 1.0,
     .alpha = 0.85,
     .custom_x = 0.30F,
     .custom_y = 0.45F,
     .custom_w = 0,
     .black = false},
    {.additive = false,
     .scale = 0.5,
     .alpha = 0.85,
     .custom_x = 0,
     .custom_y = 0,
     .custom_w = 2,
     .black = false},
    {.additive = true,
     .scale = 1.0,
     .alpha = 1.0,
     .custom_x = 0.85F,
     .custom_y = 1.0F,
     .custom_w = 0,
     .black = false},
    {.additive = false,
     .scale = 0.5,
     .alpha = 0.5,
     .custom_x = 0.15F,
     .custom_y = 0,
     .custom_w = 3,
     .black = true},
    {.additive = false,
     .scale = 0.5,
     .alpha = 0.2,
     .custom_x = 0.10F,
     .custom_y = 0,
     .custom_w = 3,
     .black = true},
    {.additive = true,
     .scale = 1.0,
     .alpha = 1.0,
     .custom_x = 0.90F,
     .custom_y = 1.0F,
     .custom_w = 0,
     .black = false},
    {.additive = false,
     .scale = 0.5,
     .alpha = 0,
     .custom_x = 0.35F,
     .custom_y = 0,
     .custom_w = 3,
     .black = true},
    {.additive = false,
     .scale = 1.0,
     .alpha = 0.55,
     .custom_x = 0.985F,
     .custom_y = 1.0F,
     .custom_w = 0,
     .black = false},
}};

float f32(double v) { return static_cast<float>(v); }

// Identity basis at (x, y, z), then the colour with its alpha.
void billboard(float* s, double x, double y, double z, const Rgb& color, double alpha) {
  // Writes slots 0 to 15 only; every caller then writes the four custom slots itself.
  const float v[16] = {
      1,         0, 0, f32(x), 0, 1, 0, f32(y), 0, 0, 1, f32(z), f32(color[0]), f32(color[1]), f32(color[2]),
      f32(alpha)};
  std::memcpy(s, v, sizeof v);
}

// A fill outside 0..1, not-a-number included, is held at its nearest end:
// the shader reads it as a fraction of the bar.
float unit_fill(double fill) { return fill > 1 ? 1.0F : fill > 0 ? f32(fill) : 0.0F; }

}  // namespace

// Corners at ±1 give a quad two units across, and the texture coordinates run from −1 to 1 as
// well.
godot::Ref<godot::ArrayMesh> quad_mesh(bool flat) {
  using godot::Vector3;
  godot::PackedVector3Array vertices, normals;
  godot::PackedColorArray colors;
  godot::PackedVector2Array uvs;
  godot::PackedInt32Array indices;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    // The flat quad lies in xz, its texture v running against z.
    vertices.push_back(flat ? Vector3(c[0], 0, -c[1]) : Vector3(c[0], c[1], 0));
    normals.push_back(flat ? Vector3(0, 1, 0) : Vector3(0, 0, 1));
    colors.push_back(godot::Color(1, 1, 1, 1));
    uvs.push_back(godot::Vector2(c[0], c[1]));
  }
  // Two triangles sharing the diagonal from corner 0 to corner 2.
  for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(i);
  godot::Array arrays;
  // Filled to ARRAY_MAX so that the unused entries stay empty, the layout add_surface_from_arrays
  // takes.
  arrays.resize(godot::Mesh::ARRAY_MAX);
  arrays[godot::Mesh::ARRAY_VERTEX] = vertices;
  arrays[godot::Mesh::ARRAY_NORMAL] = normals;
  arrays[godot::Mesh::ARRAY_COLOR] = colors;
  arrays[godot::Mesh::ARRAY_TEX_UV] = uvs;
  arrays[godot::Mesh::ARRAY_INDEX] = indices;
  godot::Ref<godot::ArrayMesh> mesh;
  mesh.instantiate();
  mesh->add_surface_from_arrays(godot::Mesh::PRIMITIVE_TRIANGLES, arrays);
  return mesh;
}

// ---- InstanceSet ----

InstanceSet::InstanceSet(godot::RID scenario, godot::Ref<godot::ArrayMesh> quad, std::string_view shader_path,
                         float map_w, float map_h)
    : mesh(std::move(quad)) {
  RenderingServer* rs = RenderingServer::get_singleton();
  multimesh = rs->multimesh_create();
  rs->multimesh_set_mesh(multimesh, mesh->get_rid());
  instance = rs->instance_create2(multimesh, scenario);
  material.instantiate();
  const godot::String path = godot::String::utf8(shader_path.data(), int(shader_path.size()));
  const godot::Ref<godot::Shader> shader = godot::ResourceLoader::get_singleton()->load(path, "Shader");
  if (shader.is_valid()) {
    material->set_shader(shader);
  } else {
    godot::UtilityFunctions::push_error("gd::fx::InstanceSet::new: cannot load the shader ", path);
  }
  // The override is set even without a shader, so the instance never falls back to the mesh's own
  // material.
  rs->instance_geometry_set_material_override(instance, material->get_rid());
  rs->instance_geometry_set_cast_shadows_setting(instance, RenderingServer::SHADOW_CASTING_SETTING_OFF);
  // The whole map with a margin of 200 around it, from -50 to 350 in height:
  // the instances move in the shader, so the engine cannot know their bounds.
  const godot::AABB box(godot::Vector3(-200, -50, -200), godot::Vector3(map_w + 400, 400, map_h + 400));
  rs->multimesh_set_custom_aabb(multimesh, box);
  rs->instance_set_custom_aabb(instance, box);
}

InstanceSet::~InstanceSet() {
  RenderingServer* rs = RenderingServer::get_singleton();
  // The instance goes first, before the multimesh it draws.
  rs->free_rid(instance);
  rs->free_rid(multimesh);
  material.unref();
  mesh.unref();
}

float* InstanceSet::next() {
  // Doubles when full, starting at 64: capacities run 0, 64, 128, 256. Growing may move the data,
  // so a pointer from an earlier call is stale after a growing one.
  if (used == capacity) {
    capacity = 2 * used <= 64 ? 64 : 2 * used;
    // New slots start zeroed.
    data.resize(std::size_t(capacity) * FLOATS, 0.0F);
  }
  return data.data() + std::size_t(used++) * FLOATS;
}

void InstanceSet::fixed(std::uint32_t n) {
  // All n slots count as used from the start, so a ring draws every slot, written or not.
  data.assign(std::size_t(n) * FLOATS, 0.0F);
  capacity = n;
  used = n;
  dirty = true;
}

void InstanceSet::end() {
  // Per-frame sets are marked dirty by begin and so upload every frame; rings only in frames where
  // spawn marked them.
  if (!dirty) return;
  dirty = false;
  RenderingServer* rs = RenderingServer::get_singleton();
  // With nothing to draw, only the visible count drops to zero; no upload or allocation happens.
  if (used == 0) {
    if (visible != 0) {
      rs->multimesh_set_visible_instances(multimesh, 0);
      visible = 0;
    }
    return;
  }
  if (allocated != capacity) {
    // Colour and custom data both on, so 12 + 4 + 4 = 20 floats per instance; reallocation happens
    // only when capacity changes.
    rs->multimesh_allocate_data(multimesh, int32_t(capacity), RenderingServer::MULTIMESH_TRANSFORM_3D, true,
                                true, false);
    allocated = capacity;
    // −1 forces the visible count to be sent again after the new allocation.
    visible = -1;
  }
  // The whole capacity is uploaded, not just the used slots; the visible count hides the stale
  // slots past used.
  const std::size_t n = std::size_t(capacity) * FLOATS;
  if (upload.size() != int64_t(n)) upload.resize(int64_t(n));
  std::memcpy(upload.ptrw(), data.data(), n * sizeof(float));
  rs->multimesh_set_buffer(multimesh, upload);
  if (std::int64_t(used) != visible) {
    rs->multimesh_set_visible_instances(multimesh, int32_t(used));
    visible = used;
  }
}

// ---- ParticleRing ----

ParticleRing::ParticleRing(godot::RID scenario, std::uint32_t n, bool additive, float map_w, float map_h)
    : set(scenario, quad_mesh(false), additive ? PARTICLE_ADD_SHADER : PARTICLE_SHADER, map_w, map_h),
      capacity(n),
      now_param("fx_now") {
  // FxDraw::begin never resets a ring's set, so used stays at n for its whole life.
  set.fixed(n);
}

float* ParticleRing::spawn(double born) {
  const std::uint32_t slot = head;
  // Wraps around: with capacity 700, slot 699 is followed by slot 0.
  head = (head + 1) % capacity;
  if (!origin) origin = born;
  set.dirty = true;
  return set.data.data() + std::size_t(slot) * FLOATS;
}

void ParticleRing::set_now(double now) {
  if (!origin) origin = now;
  // Milliseconds to seconds from the origin: origin 5000 and now 8500 give 3.5.
  set.material->set_shader_parameter(now_param, f32((now - *origin) / 1000));
}

// ---- FxDraw ----

FxDraw::FxDraw(godot::RID scenario, float map_w, float map_h)
    : ring_foam(scenario, 700, false, map_w, map_h),
      sprites(scenario, quad_mesh(false), resources::SPRITE_SHADER, map_w, map_h),
      sprites_add(scenario, quad_mesh(false), resources::SPRITE_ADD_SHADER, map_w, map_h),
      decals(scenario, quad_mesh(true), resources::DECAL_SHADER, map_w, map_h),
      decals_add(scenario, quad_mesh(true), resources::DECAL_ADD_SHADER, map_w, map_h),
      bars(scenario, quad_mesh(false), resources::BAR_SHADER, map_w, map_h),
      ring_burst(scenario, 600, false, map_w, map_h),
      ring_smoke(scenario, 1500, false, map_w, map_h),
      ring_flame(scenario, 1500, true, map_w, map_h) {
  ring_foam.set.material->set_shader_parameter("flat_on_water", true);
  // Drawn after the ground and water, back to front by kind: marks on the
  // ground first, bars above everything.
  ring_foam.set.material->set_render_priority(1);
  decals.material->set_render_priority(1);
  decals_add.material->set_render_priority(2);
  sprites.material->set_render_priority(3);
  ring_burst.set.material->set_render_priority(3);
  ring_smoke.set.material->set_render_priority(3);
  sprites_add.material->set_render_priority(4);
  ring_flame.set.material->set_render_priority(4);
  bars.material->set_render_priority(10);
}

void FxDraw::begin(double now) {
  // Only the growable sets are emptied; rings keep their particles and just advance their clock.
  for (InstanceSet* s : {&sprites, &sprites_add, &decals, &decals_add, &bars}) s->begin();
  for (ParticleRing* r : {&ring_burst, &ring_smoke, &ring_flame, &ring_foam}) r->set_now(now);
}

void FxDraw::end() {
  for (InstanceSet* s : {&sprites, &sprites_add, &decals, &decals_add, &bars}) s->end();
  for (ParticleRing* r : {&ring_burst, &ring_smoke, &ring_flame, &ring_foam}) r->end();
}

void FxDraw::bar(bool thin, const Rgb& color, double x, double y, double z, double width, double fill) {
  float* s = bars.next();
  billboard(s, x, y, z, color, 1.0);
  // For width 1.0, fill 0.4 and a thin bar, the custom slots become 1.06, 0.09, 0.055 and 0.4.
  s[16] = f32(width + 0.06);
  s[17] = thin ? 0.09F : 0.16F;
  s[18] = thin ? 0.055F : 0.10F;
  s[19] = unit_fill(fill);
}

void FxDraw::particle(const render::fx::Particle& p) {
  ParticleRing* ring = nullptr;
  switch (p.kind) {
    case 0:
      ring = &ring_burst;
      break;
    case 1:
    // Kinds 1 and 2 share the smoke ring.
    case 2:
      ring = &ring_smoke;
      break;
    case 3:
      ring = &ring_flame;
      break;
    case 4:
      ring = &ring_foam;
      break;
    default:
      return;  // no ring draws it
  }
  // Called before origin is read below, because spawn fixes the ring's origin when none is set
  // yet.
  float* s = ring->spawn(p.born);
  const float v[FLOATS] = {f32(p.pos[0]),
                           f32(p.pos[1]),
                           f32(p.pos[2]),
                           f32(p.vel[0]),
                           f32(p.vel[1]),
                           f32(p.vel[2]),
                           f32((p.born - *ring->origin) / 1000),
                           f32(p.life),
                           f32(p.size),
                           f32(p.grow),
                           f32(p.alpha),
                           f32(p.kind),
                           f32(p.color[0]),
                           f32(p.color[1]),
                           f32(p.color[2]),
                           1.0F,
                           0,
                           0,
                           0,
                           0};
  std::memcpy(s, v, sizeof v);
}

void FxDraw::sprite(std::uint8_t additive, const Rgb& color, double x, double y, double z, double w, double h,
                    double alpha) {
  float* s = (additive != 0 ? sprites_add : sprites).next();
  billboard(s, x, y, z, color, alpha);
  // Halved because the quad spans −1 to 1; w 3 and h 2 give 1.5 and 1.0.
  s[16] = f32(w / 2);
  s[17] = f32(h / 2);
  s[18] = additive != 0 ? 0.05F : 0.15F;
  s[19] = 0;
}

void FxDraw::decal(std::uint8_t kind, const render::fx::Mat4& m, Rgb color, double alpha) {
  if (kind >= DECAL_KINDS.size()) return;  // no such decal
  const DecalKind& k = DECAL_KINDS[kind];
  const double factor = kind == 8 ? color[0] * 0.7 : k.alpha;
  if (k.black) color = {0, 0, 0};
  // Kind 3 starts at T and reaches along Z: half the basis, centred half
  // way along Z.
  const double scale = kind == 3 ? 0.5 : k.scale;
  // The matrix is read as column-major, translation in elements 12 to 14; for kind 3 with basis z
  // (0, 0, 4) at (1, 0, 1), the origin moves to (1, 0, 3).
  std::array<double, 3> origin{m[12], m[13], m[14]};
  if (kind == 3)
    for (int r = 0; r < 3; ++r) origin[r] += m[8 + r] / 2;
  float* s = (k.additive ? decals_add : decals).next();
  // Transposes the columns into the three rows of the instance layout, scaling only the basis,
  // never the origin.
  for (int r = 0; r < 3; ++r) {
    s[4 * r + 0] = f32(m[0 + r] * scale);
    s[4 * r + 1] = f32(m[4 + r] * scale);
    s[4 * r + 2] = f32(m[8 + r] * scale);
    s[4 * r + 3] = f32(origin[r]);
  }
  s[12] = f32(color[0]);
  s[13] = f32(color[1]);
  s[14] = f32(color[2]);
  // The caller's alpha times the kind's factor.
  s[15] = f32(alpha * factor);
  s[16] = k.custom_x;
  s[17] = k.custom_y;
  s[18] = 0;
  s[19] = k.custom_w;
}

}  // namespace gd::fx
