#pragma once
// The minimap in the engine: watches over the viewer's fog and the territory
// that flag the 64 x 64-tile blocks to repaint, the per-frame lists of
// buildings, units and pings handed to the minimap model, and the square
// texture composed from the model's image and dots whenever the model
// refreshed. Main thread only.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include "render/src/grid_watch.hpp"
#include "render/src/minimap.hpp"

namespace core::net::client_world {
struct ClientWorld;
}
namespace godot {
class Dictionary;
}

namespace gd::overlays {

using ClientWorld = ::core::net::client_world::ClientWorld;

// The side of the minimap texture at creation, in pixels.
inline constexpr std::uint32_t MINIMAP_IMAGE_PX = 220;
// The colour of a player slot without a colour text.
inline constexpr const char* NO_PLAYER_COLOR = "#999999";

// The overlay of a square texture of side `side` showing a map of
// `map_w` x `map_h` tiles: the view outline `view` (four corners as map
// fractions u, v) and the placed pings, in texture pixels. See
// MinimapLayer::overlay.
godot::Dictionary overlay_of(double map_w, double map_h, double side,
                             const std::array<std::array<float, 2>, 4>& view,
                             std::span<const render::minimap::PingDraw> pings);

class MinimapLayer {
 public:
  explicit MinimapLayer(const ClientWorld& world);

  // Once a frame: rescans the grids whose versions moved, hands the model the
  // frame's buildings, units and camera footprint, places the pings, and
  // recomposes the texture when the model refreshed, when there is no
  // texture yet, or when `image_px` no longer matches it.
  void update(const ClientWorld& world, const render::minimap::Footprint& footprint,
              std::span<const render::minimap::Ping> pings, double now);

  // The RGBA8 pixels of a square of side `image_px`: the model's image in
  // the rectangle `layout` gives, map row 0 at the top, then the building
  // dots and the unit dots over it; then the texture (made once, updated in
  // place while its side stays).
  void compose();

  // What the interface draws over the texture, in texture pixels of side
  // `image_px`: "view" (the camera's ground outline, four corners), "fit"
  // (the map's letterboxed rectangle) and "pings" (position, colour, ring
  // and dot radii and opacities of each ping of the frame).
  godot::Dictionary overlay() const;

  // The side of the composed texture; the view may change it.
  std::uint32_t image_px = MINIMAP_IMAGE_PX;

  // --- State, read by the overlay and by tests.
  const render::minimap::Minimap& minimap() const { return minimap_; }
  const godot::Ref<godot::ImageTexture>& texture() const { return texture_; }
  const godot::PackedByteArray& pixels() const { return pixels_; }
  const std::vector<render::minimap::PingDraw>& ping_draws() const { return ping_draws_; }
  const std::vector<render::minimap::MinimapThing>& buildings() const { return buildings_; }
  const std::vector<render::minimap::MinimapThing>& units() const { return units_; }
  const render::grid_watch::GridWatch& fog_watch() const { return fog_watch_; }
  const render::grid_watch::GridWatch& territory_watch() const { return territory_watch_; }
  const render::grid_watch::ChunkFlags& fog_blocks() const { return fog_blocks_; }
  const render::grid_watch::ChunkFlags& territory_blocks() const { return territory_blocks_; }
  // The side the texture was last composed at, 0 before the first.
  std::uint32_t composed_px() const { return composed_px_; }
  // How many times the texture was composed.
  std::uint64_t compositions() const { return compositions_; }

 private:
  godot::Ref<godot::ImageTexture> texture_;
  render::minimap::Minimap minimap_;
  render::grid_watch::GridWatch fog_watch_;
  render::grid_watch::GridWatch territory_watch_;
  render::grid_watch::ChunkFlags fog_blocks_;
  render::grid_watch::ChunkFlags territory_blocks_;
  std::vector<render::minimap::MinimapThing> buildings_;
  std::vector<render::minimap::MinimapThing> units_;
  std::vector<render::minimap::PingDraw> ping_draws_;
  godot::PackedByteArray pixels_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::int64_t fog_version_ = -1;
  std::int64_t territory_version_ = -1;
  std::uint32_t composed_px_ = 0;
  std::uint64_t compositions_ = 0;
};

}  // namespace gd::overlays
