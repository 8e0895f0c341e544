/*
 * Tests, each under a fresh et::Host that counts the messages the engine prints, check how meshes,
 * images, textures, lights, environments and shader materials accept or refuse input. A refused
 * input is expected to leave exactly one engine message and no change, so most checks pair a state
 * assertion with host.count(et::Origin::engine). quad() builds a complete four-vertex surface, and
 * the mesh cases break it one slot at a time. The image cases are a table of size, format and byte
 * count, each with the expected outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/environment.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "engine/src/testing/testing.hpp"

using namespace godot;
namespace et = engine::testing;

namespace {

// Surface format flags passed with every quad; the "custom 0 without its bits" case clears bits 13
// to 15 of it with ~(7 << 13), which its label ties to custom 0.
constexpr int64_t RGBA_FLOAT_CUSTOMS_0_TO_2 = 4186112;

// 16 floats is 4 per vertex for quad()'s 4 vertices; the "3 floats a vertex" case passes 12 to
// break that ratio.
PackedFloat32Array zero_floats(int64_t p_count) {
  PackedFloat32Array a;
  a.resize(p_count);
  return a;
}

// A quad of 4 vertices with every slot the drawing code fills.
Array quad() {
  Array a;
  // Every slot up to ARRAY_MAX starts nil, and those never set below stay nil, which the accepted
  // surface shows the engine reads as absent.
  a.resize(Mesh::ARRAY_MAX);
  PackedVector3Array v, n;
  PackedColorArray c;
  for (int i = 0; i < 4; ++i) {
    // Vertex i sits at x = i & 1, z = i >> 1: 0 → (0,0,0), 1 → (1,0,0), 2 → (0,0,1), 3 → (1,0,1),
    // a unit square in the y = 0 plane.
    v.push_back(Vector3(float(i & 1), 0, float(i >> 1)));
    n.push_back(Vector3(0, 1, 0));
    c.push_back(Color(1, 1, 1));
  }
  PackedInt32Array idx;
  // Two triangles, 0-1-2 and 2-1-3, share the edge 1-2; six indices, a multiple of three as a
  // triangle list needs.
  for (int i : {0, 1, 2, 2, 1, 3}) idx.push_back(i);
  a[Mesh::ARRAY_VERTEX] = v;
  a[Mesh::ARRAY_NORMAL] = n;
  a[Mesh::ARRAY_COLOR] = c;
  a[Mesh::ARRAY_CUSTOM0] = zero_floats(16);
  a[Mesh::ARRAY_CUSTOM1] = zero_floats(16);
  a[Mesh::ARRAY_CUSTOM2] = zero_floats(16);
  a[Mesh::ARRAY_INDEX] = idx;
  return a;
}

}  // namespace

// Each refused case starts from a fresh quad(), breaks one thing, and must give one engine message
// and no surface; the mesh is reused, so a surface wrongly accepted would also fail every later
// count check.
TEST(Resources, SurfacesAreCheckedAsTheEngineChecksThem) {
  et::Host host;
  Ref<ArrayMesh> mesh;
  mesh.instantiate();
  struct Case {
    const char* what;
    std::function<void(Array&)> change;
    int64_t flags;
  };
  const Case refused[] = {
      {"12 entries", [](Array& a) { a.resize(12); }, RGBA_FLOAT_CUSTOMS_0_TO_2},
      {"vertices as Vector2", [](Array& a) { a[Mesh::ARRAY_VERTEX] = PackedVector2Array(); },
       RGBA_FLOAT_CUSTOMS_0_TO_2},
      {"3 normals for 4 vertices",
       [](Array& a) {
         PackedVector3Array n(a[Mesh::ARRAY_NORMAL]);
         // Three normals against four vertices: per-vertex arrays must match the vertex count.
         n.resize(3);
         a[Mesh::ARRAY_NORMAL] = n;
       },
       RGBA_FLOAT_CUSTOMS_0_TO_2},
      {"index 4 of 4 vertices",
       [](Array& a) {
         PackedInt32Array i(a[Mesh::ARRAY_INDEX]);
         // Slot 5, the last index, becomes 4, one past the highest vertex 3.
         i.set(5, 4);
         a[Mesh::ARRAY_INDEX] = i;
       },
       RGBA_FLOAT_CUSTOMS_0_TO_2},
      {"5 indices",
       [](Array& a) {
         PackedInt32Array i(a[Mesh::ARRAY_INDEX]);
         // Five indices do not divide into whole triangles.
         i.resize(5);
         a[Mesh::ARRAY_INDEX] = i;
       },
       RGBA_FLOAT_CUSTOMS_0_TO_2},
      {"custom 0 without its bits", [](Array&) {}, RGBA_FLOAT_CUSTOMS_0_TO_2 & ~(7 << 13)},
      {"custom 2 bits without custom 2", [](Array& a) { a[Mesh::ARRAY_CUSTOM2] = Variant(); },
       RGBA_FLOAT_CUSTOMS_0_TO_2},
      {"3 floats a vertex", [](Array& a) { a[Mesh::ARRAY_CUSTOM1] = zero_floats(12); },
       RGBA_FLOAT_CUSTOMS_0_TO_2},
  };
  for (const Case& k : refused) {
    // Cleared per case so each count covers only this case's call.
    host.clear_messages();
    Array a = quad();
    k.change(a);
    // Blend shapes and the LOD dictionary are empty; only the primitive, arrays and flags vary
    // between calls.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, a, TypedArray<Array>(), Dictionary(), k.flags);
    EXPECT_EQ(host.count(et::Origin::engine), 1u) << k.what;
    EXPECT_EQ(mesh->get_surface_count(), 0) << k.what;
  }
  // Triangle data sent as LINES is refused as well; only the surface count is checked here.
  mesh->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, quad(), {}, {}, RGBA_FLOAT_CUSTOMS_0_TO_2);
  EXPECT_EQ(mesh->get_surface_count(), 0);

  // Drops the LINES call's message so the good surface can be shown to print nothing at all.
  host.clear_messages();
  const Array good = quad();
  mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, good, {}, {}, RGBA_FLOAT_CUSTOMS_0_TO_2);
  ASSERT_EQ(mesh->get_surface_count(), 1);
  EXPECT_EQ(host.messages().size(), 0u);
  // The stored arrays read back equal to those passed in, custom channels included.
  EXPECT_EQ(mesh->surface_get_arrays(0), good);
  EXPECT_EQ(engine::testing::surface_flags(*mesh.ptr(), 0), RGBA_FLOAT_CUSTOMS_0_TO_2);
  Ref<ShaderMaterial> material;
  material.instantiate();
  mesh->surface_set_material(0, material);
  EXPECT_EQ(mesh->surface_get_material(0), Ref<Material>(material));
  // Surface 1 does not exist: its material reads as null with one engine message, the only one
  // since the last clear.
  EXPECT_TRUE(mesh->surface_get_material(1).is_null());
  EXPECT_EQ(host.count(et::Origin::engine), 1u);
  mesh->clear_surfaces();
  EXPECT_EQ(mesh->get_surface_count(), 0);
}

// Byte counts must fit width × height × bytes per pixel: 4×4 R8 needs 16 (15 is refused), 2×2
// RGBA8 needs 16, 2×2 RGBAF needs 64; a zero width and a width of 16777217 are refused whatever
// the data.
TEST(Resources, ImagesAndTextures) {
  et::Host host;
  struct Case {
    int32_t width, height;
    Image::Format format;
    int64_t bytes;
    bool made;
  };
  const Case cases[] = {
      {4, 4, Image::FORMAT_R8, 16, true},        {4, 4, Image::FORMAT_R8, 15, false},
      {2, 2, Image::FORMAT_RGBA8, 16, true},     {2, 2, Image::FORMAT_RGBAF, 64, true},
      {2, 2, Image::FORMAT_RGB8, 12, false},     {0, 2, Image::FORMAT_R8, 0, false},
      {16777217, 1, Image::FORMAT_R8, 0, false},
  };
  for (const Case& k : cases) {
    host.clear_messages();
    PackedByteArray data;
    data.resize(k.bytes);
    Ref<Image> image = Image::create_from_data(k.width, k.height, false, k.format, data);
    EXPECT_EQ(image.is_valid(), k.made) << k.width << "x" << k.height << " " << k.bytes;
    // A made image prints nothing; a refused one exactly one engine message.
    EXPECT_EQ(host.count(et::Origin::engine), k.made ? 0u : 1u);
  }
  PackedByteArray sixteen;
  sixteen.resize(16);
  // 16 bytes hold only the base 4×4 level, so the same data with mipmaps requested is refused.
  EXPECT_TRUE(Image::create_from_data(4, 4, true, Image::FORMAT_R8, sixteen).is_null());  // no mipmaps

  Ref<Image> rgba = Image::create_empty(2, 2, false, Image::FORMAT_RGBA8);
  // An empty 2×2 RGBA8 image's data must equal sixteen, the 16-byte buffer built above.
  EXPECT_EQ(rgba->get_data(), sixteen);
  rgba->fill(Color(1, 0.2f, 0, 1));
  const PackedByteArray filled = rgba->get_data();
  // Four pixels of four bytes each: pixel px holds R, G, B, A at bytes 4px to 4px + 3.
  for (int64_t px = 0; px < 4; ++px) {
    EXPECT_EQ(filled[px * 4 + 0], 255);
    // Green 0.2 × 255 = 51.
    EXPECT_EQ(filled[px * 4 + 1], 51);
    EXPECT_EQ(filled[px * 4 + 2], 0);
    EXPECT_EQ(filled[px * 4 + 3], 255);
  }

  host.clear_messages();
  // A null image yields a null texture and one engine message.
  EXPECT_TRUE(ImageTexture::create_from_image(Ref<Image>()).is_null());
  Ref<ImageTexture> texture =
      ImageTexture::create_from_image(Image::create_empty(4, 4, false, Image::FORMAT_RGBA8));
  EXPECT_EQ(texture->get_size(), Vector2(4, 4));
  // update with a 2×2 image on a 4×4 texture is refused, the second message; the size stays 4×4.
  texture->update(rgba);
  EXPECT_EQ(host.count(et::Origin::engine), 2u);
  EXPECT_EQ(texture->get_size(), Vector2(4, 4));
  // set_image, unlike update, takes the new image's size.
  texture->set_image(rgba);
  EXPECT_EQ(texture->get_size(), Vector2(2, 2));
  EXPECT_EQ(texture->get_image()->get_data(), filled);
  rgba->fill(Color(0, 0, 0, 0));  // the texture holds its own copy
  EXPECT_EQ(texture->get_image()->get_data(), filled);
  Ref<Image> again = Image::create_empty(2, 2, false, Image::FORMAT_RGBA8);
  // A same-sized image is accepted by update and replaces the content, with no new message, so the
  // count stays 2.
  texture->update(again);
  EXPECT_EQ(texture->get_image()->get_data(), sixteen);
  EXPECT_EQ(host.count(et::Origin::engine), 2u);
}

TEST(Resources, SettersStoreTheirValues) {
  et::Host host;
  auto* light = memnew(DirectionalLight3D);
  // A plain Light3D shows the base class defaults next to the directional light's own.
  auto* plain = memnew(Light3D);
  // Unset parameters give the class's defaults: a DirectionalLight3D's own
  // where it has one, else Light3D's.
  struct Default {
    Light3D::Param param;
    float directional;
    float plain;
  };
  const Default defaults[] = {
      {Light3D::PARAM_ENERGY, 1.0f, 1.0f},      {Light3D::PARAM_SHADOW_MAX_DISTANCE, 100.0f, 0.0f},
      {Light3D::PARAM_SHADOW_BIAS, 0.1f, 0.1f}, {Light3D::PARAM_SHADOW_NORMAL_BIAS, 1.0f, 2.0f},
      {Light3D::PARAM_SHADOW_BLUR, 1.0f, 1.0f}, {Light3D::PARAM_INTENSITY, 100000.0f, 1000.0f},
  };
  for (const Default& d : defaults) {
    EXPECT_FLOAT_EQ(light->get_param(d.param), d.directional) << int(d.param);
    EXPECT_FLOAT_EQ(plain->get_param(d.param), d.plain) << int(d.param);
  }
  // plain is freed once the defaults are read; light stays for the recorder checks.
  memdelete(plain);
  light->set_param(Light3D::PARAM_SHADOW_MAX_DISTANCE, 250.0f);
  light->set_shadow_mode(DirectionalLight3D::SHADOW_PARALLEL_4_SPLITS);
  light->set_shadow(true);
  EXPECT_FLOAT_EQ(light->get_param(Light3D::PARAM_SHADOW_MAX_DISTANCE), 250.0f);
  // The recorder's values for light, keyed by property name; three setters ran, so three entries.
  Dictionary stored = host.recorder().values(light);
  // Enum values are stored as integers: SHADOW_PARALLEL_4_SPLITS reads back as 2.
  EXPECT_EQ(stored["shadow_mode"], Variant(int64_t(2)));
  EXPECT_EQ(stored["shadow"], Variant(true));
  EXPECT_EQ(stored.size(), 3);

  Ref<Environment> env;
  env.instantiate();
  Ref<Sky> sky;
  sky.instantiate();
  env->set_sky(sky);
  env->set_tonemapper(Environment::TONE_MAPPER_AGX);
  env->set_fog_density(0.01f);
  stored = host.recorder().values(env.ptr());
  // The recorded sky is the same Sky object that was set, compared after wrapping in Ref.
  EXPECT_EQ(Ref<Sky>(stored["sky"]), sky);
  EXPECT_EQ(stored["tonemapper"], Variant(int64_t(4)));
  // set_fog_density is counted by class and method name: one call, count 1.
  EXPECT_EQ(host.recorder().count("Environment", "set_fog_density"), 1u);
  memdelete(light);
}

// -128, 127 and 5 are all taken, leaving 5; -129 and 128 are refused with one engine message each
// and leave 5 in place.
TEST(Resources, RenderPriorityOutsideItsRangeIsRefused) {
  et::Host host;
  Ref<ShaderMaterial> m;
  m.instantiate();
  for (int32_t p : {-128, 127, 5}) m->set_render_priority(p);
  EXPECT_EQ(m->get_render_priority(), 5);
  for (int32_t p : {-129, 128}) m->set_render_priority(p);
  EXPECT_EQ(m->get_render_priority(), 5);
  EXPECT_EQ(host.count(et::Origin::engine), 2u);
}
