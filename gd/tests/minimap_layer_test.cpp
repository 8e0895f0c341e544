// The minimap layer against the stand-in: its watches and block grids, when
// it rescans and recomposes, the composed texture, and the lists it hands to
// the model.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "core/src/net/client_world.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/overlays/minimap_layer.hpp"
#include "render/src/ground.hpp"

namespace minimap_layer_test {

namespace et = engine::testing;
namespace cw = core::net::client_world;
namespace mm = render::minimap;
using gd::overlays::MinimapLayer;

// Grass everywhere but a rock row along row 0; all of it in sight; two
// players, the second without a colour text.
cw::ClientWorld world(std::uint64_t w, std::uint64_t h) {
  cw::ClientWorld c;
  c.map.w = w;
  c.map.h = h;
  c.map.tiles.assign(w * h, 2);
  for (std::uint64_t x = 0; x < w; ++x) c.map.tiles[x] = 6;
  c.vision.w = w;
  c.vision.h = h;
  c.vision.data.assign(w * h, 2);
  c.territory.assign(w * h, 0);
  c.players.resize(2);
  c.players[0].info.color = "#3366cc";
  c.vision_version = 1;
  c.territory_version = 1;
  return c;
}

const mm::Footprint FOOTPRINT{{{10, 10}, {30, 10}, {30, 25}, {10, 25}}};

std::array<std::uint8_t, 4> pixel(const godot::PackedByteArray& bytes, std::int64_t side, std::int64_t x,
                                  std::int64_t y) {
  const std::int64_t at = (y * side + x) * 4;
  return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

std::array<std::uint8_t, 4> model_pixel(const mm::Minimap& m, std::uint32_t px, std::uint32_t py) {
  const std::size_t at = (std::size_t{py} * m.px_w + px) * 4;
  return {m.image[at], m.image[at + 1], m.image[at + 2], m.image[at + 3]};
}

TEST(MinimapLayer, Construction) {
  et::Host host;
  const auto w = world(100, 60);
  MinimapLayer layer(w);
  EXPECT_EQ(layer.fog_watch().cells, 6000u);
  EXPECT_EQ(layer.territory_watch().cells, 6000u);
  for (const auto* blocks : {&layer.fog_blocks(), &layer.territory_blocks()}) {
    EXPECT_EQ(blocks->blocks_per_row, 2u);
    EXPECT_EQ(blocks->block_rows, 1u);
    EXPECT_EQ(blocks->flags.size(), 2u);
  }
  EXPECT_EQ(layer.image_px, 220u);
  EXPECT_TRUE(layer.texture().is_null());
  const auto& colors = layer.minimap().colors;
  ASSERT_EQ(colors.size(), 2u);
  EXPECT_EQ(colors[0], render::ground::three_color_srgb_bytes("#3366cc"));
  EXPECT_EQ(colors[1], render::ground::three_color_srgb_bytes("#999999"));
}

TEST(MinimapLayer, FirstFrameComposesAndQuietFramesDoNothing) {
  et::Host host;
  auto w = world(100, 60);
  MinimapLayer layer(w);
  layer.update(w, FOOTPRINT, {}, 1000);

  // Both grids scanned, the whole image painted, a 220 texture composed.
  EXPECT_EQ(layer.fog_watch().prev, w.vision.data);
  EXPECT_EQ(layer.territory_watch().prev, w.territory);
  ASSERT_TRUE(layer.texture().is_valid());
  EXPECT_EQ(layer.texture()->get_size(), godot::Vector2(220, 220));
  EXPECT_EQ(layer.compositions(), 1u);
  const godot::PackedByteArray& px = layer.pixels();
  ASSERT_EQ(px.size(), 220 * 220 * 4);

  // 100 x 60 fits 220 x 132, 44 rows above and below left transparent. Map
  // row 0 (rock) is at the top of the fitted rectangle, grass below it.
  const mm::Minimap& m = layer.minimap();
  ASSERT_EQ(m.px_h, 60u);
  EXPECT_EQ(pixel(px, 220, 100, 43)[3], 0);
  EXPECT_EQ(pixel(px, 220, 100, 176)[3], 0);
  EXPECT_EQ(pixel(px, 220, 0, 44), model_pixel(m, 0, m.px_h - 1));
  EXPECT_EQ(pixel(px, 220, 219, 175), model_pixel(m, 99, 0));
  EXPECT_NE(model_pixel(m, 0, m.px_h - 1), model_pixel(m, 0, 0));  // rock is not grass
  EXPECT_EQ(pixel(px, 220, 0, 44)[3], 255);

  // No version moved and no refresh due: a grid changed behind the
  // mirror's back is not even scanned, and nothing is composed.
  const auto before = w.vision.data;
  w.vision.data[5] = 1;
  layer.update(w, FOOTPRINT, {}, 1100);
  EXPECT_EQ(layer.fog_watch().prev, before);
  EXPECT_EQ(layer.compositions(), 1u);

  // The version moves: the change is scanned and repainted on the next
  // refresh; between refreshes only the footprint moves.
  ++w.vision_version;
  layer.update(w, FOOTPRINT, {}, 1500);
  EXPECT_EQ(layer.fog_watch().prev, w.vision.data);
  EXPECT_EQ(layer.compositions(), 2u);
  const mm::Footprint moved{{{0, 0}, {100, 0}, {100, 60}, {0, 60}}};
  layer.update(w, moved, {}, 1600);
  EXPECT_EQ(layer.compositions(), 2u);
  EXPECT_EQ(layer.minimap().view[2], (std::array<float, 2>{1.0F, 0.0F}));
}

TEST(MinimapLayer, ANewImageSideRecomposesAtTheNextUpdate) {
  et::Host host;
  auto w = world(64, 64);
  MinimapLayer layer(w);
  layer.update(w, FOOTPRINT, {}, 1000);
  const godot::Ref<godot::ImageTexture> first = layer.texture();
  layer.image_px = 256;
  layer.update(w, FOOTPRINT, {}, 1010);  // within the refresh interval
  EXPECT_EQ(layer.compositions(), 2u);
  const godot::Ref<godot::ImageTexture> at256 = layer.texture();
  EXPECT_NE(at256, first);
  EXPECT_EQ(layer.composed_px(), 256u);
  EXPECT_EQ(layer.texture()->get_size(), godot::Vector2(256, 256));
  EXPECT_EQ(layer.pixels().size(), 256 * 256 * 4);
  // A square map fills the square: no transparent margin.
  EXPECT_EQ(pixel(layer.pixels(), 256, 0, 0)[3], 255);
  EXPECT_EQ(pixel(layer.pixels(), 256, 255, 255)[3], 255);
  // The same side again: the texture is updated in place.
  ++w.vision_version;
  layer.update(w, FOOTPRINT, {}, 1300);
  EXPECT_EQ(layer.compositions(), 3u);
  EXPECT_EQ(layer.texture(), at256);
}

TEST(MinimapLayer, ThingsAndPings) {
  et::Host host;
  auto w = world(100, 60);
  cw::CBuilding seen, remembered;
  seen.id = 4;
  seen.owner = 0;
  seen.x = 20;
  seen.z = 30;
  remembered = seen;
  remembered.id = 9;
  remembered.owner = 1;
  remembered.remembered = true;
  w.buildings.insert(9, remembered);
  w.buildings.insert(4, seen);
  cw::CUnit out, in;
  out.id = 2;
  out.owner = 1;
  out.x = 5;
  out.z = 6;
  in = out;
  in.id = 3;
  in.inside = true;
  w.units.insert(2, out);
  w.units.insert(3, in);
  MinimapLayer layer(w);
  const std::vector<mm::Ping> pings{{.x = 50, .z = 30, .time = 900, .kind = 0},
                                    {.x = 10, .z = 10, .time = 1000 - 6000, .kind = 1},
                                    {.x = 70, .z = 20, .time = 500, .kind = 1}};
  layer.update(w, FOOTPRINT, pings, 1000);

  ASSERT_EQ(layer.buildings().size(), 2u);  // mirror order
  EXPECT_EQ(layer.buildings()[0].owner, 1);
  EXPECT_TRUE(layer.buildings()[0].remembered);
  EXPECT_FALSE(layer.buildings()[1].remembered);
  ASSERT_EQ(layer.units().size(), 2u);
  EXPECT_FALSE(layer.units()[0].hidden);
  EXPECT_TRUE(layer.units()[1].hidden);
  EXPECT_EQ(layer.minimap().buildings.dots.size(), 2u);
  EXPECT_EQ(layer.minimap().units.dots.size(), 1u);
  // The ping 6000 ms old is gone; the others are placed over the 220 x 132
  // fitted map.
  ASSERT_EQ(layer.ping_draws().size(), 2u);
  EXPECT_EQ(layer.ping_draws()[0].color, 0xff2a1cu);
  EXPECT_EQ(layer.ping_draws()[1].color, 0xffb52eu);
  EXPECT_DOUBLE_EQ(layer.ping_draws()[0].dot[0], 3.0 / 220);
  EXPECT_DOUBLE_EQ(layer.ping_draws()[0].dot[1], 3.0 / 132);
}

TEST(MinimapLayer, AnEmptyMapComposesAnEmptySquare) {
  et::Host host;
  auto w = world(0, 0);
  MinimapLayer layer(w);
  layer.update(w, FOOTPRINT, {}, 0);
  ASSERT_TRUE(layer.texture().is_valid());
  EXPECT_EQ(pixel(layer.pixels(), 220, 110, 110)[3], 0);
}

}  // namespace minimap_layer_test
