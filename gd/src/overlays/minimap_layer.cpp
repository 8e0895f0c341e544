#include "gd/src/overlays/minimap_layer.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/rect2.hpp>

#include "core/src/net/client_world.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/overlays/dots.hpp"

namespace gd::overlays {

namespace mm = ::render::minimap;

namespace {

// The colour text of every player slot, grey for a slot without one.
std::vector<std::string> slot_colors(const ClientWorld& world) {
  std::vector<std::string> out;
  out.reserve(world.players.size());
  for (const auto& p : world.players) out.push_back(p.info.color.empty() ? NO_PLAYER_COLOR : p.info.color);
  return out;
}

}  // namespace

MinimapLayer::MinimapLayer(const ClientWorld& world)
    : minimap_(static_cast<std::uint32_t>(world.map.w), static_cast<std::uint32_t>(world.map.h),
               world.map.biome, slot_colors(world)),
      fog_watch_(world.map.w * world.map.h),
      territory_watch_(world.map.w * world.map.h),
      fog_blocks_(static_cast<std::uint32_t>(world.map.w), static_cast<std::uint32_t>(world.map.h)),
      territory_blocks_(static_cast<std::uint32_t>(world.map.w), static_cast<std::uint32_t>(world.map.h)),
      width_(static_cast<std::uint32_t>(world.map.w)),
      height_(static_cast<std::uint32_t>(world.map.h)) {}

void MinimapLayer::update(const ClientWorld& world, const mm::Footprint& footprint,
                          std::span<const mm::Ping> pings, double now) {
  if (static_cast<std::int64_t>(world.vision_version) != fog_version_) {
    fog_version_ = static_cast<std::int64_t>(world.vision_version);
    fog_watch_.scan(world.vision.data,
                    [&](std::size_t i, std::uint8_t, std::uint8_t) { fog_blocks_.mark_index(i); });
  }
  if (static_cast<std::int64_t>(world.territory_version) != territory_version_) {
    territory_version_ = static_cast<std::int64_t>(world.territory_version);
    territory_watch_.scan(
        world.territory, [&](std::size_t i, std::uint8_t, std::uint8_t) { territory_blocks_.mark_index(i); });
  }
  buildings_.clear();
  for (const auto& slot : world.buildings.slots)
    if (slot)
      buildings_.push_back(
          {slot->second.x, slot->second.z, slot->second.owner, slot->second.remembered, false});
  units_.clear();
  for (const auto& slot : world.units.slots)
    if (slot)
      units_.push_back({slot->second.x, slot->second.z, slot->second.owner, false, slot->second.inside});

  const mm::Grids grids{world.map.tiles, world.vision.data, world.territory};
  const bool changed =
      minimap_.update(footprint, grids, buildings_, units_, fog_blocks_, territory_blocks_, now);
  const mm::Fit fit = mm::minimap_fit(width_, height_, image_px);
  ping_draws_ = mm::place_pings(pings, now, width_, height_, fit.w, fit.h);
  // A side the view changed since the last composition counts as no texture.
  if (changed || texture_.is_null() || composed_px_ != image_px) compose();
}

void MinimapLayer::compose() {
  const std::uint32_t n = image_px;
  if (n == 0) return;
  const mm::Placement place = minimap_.layout(0, 0, n, n, 1.0);
  pixels_.resize(std::int64_t{n} * n * 4);
  std::uint8_t* out = pixels_.ptrw();
  std::memset(out, 0, static_cast<std::size_t>(pixels_.size()));  // letterbox: transparent

  // The model keeps the last map rows first; the texture, the dots and the
  // view outline put map row 0 at the top, so rows are read back in map
  // order. Nearest pixel: the source pixel under each target pixel's centre.
  // Whole pixels already; an empty map's placement is not a number and
  // comes out empty.
  using data::util::js::saturate;
  const auto x0 = saturate<std::int64_t>(place.x), y0 = saturate<std::int64_t>(place.y);
  const auto w = saturate<std::int64_t>(place.w), h = saturate<std::int64_t>(place.h);
  const std::int64_t sw = minimap_.px_w, sh = minimap_.px_h;
  const std::int64_t side = n;
  if (w > 0 && h > 0 && sw > 0 && sh > 0) {
    for (std::int64_t oy = std::max<std::int64_t>(y0, 0); oy < std::min(y0 + h, side); ++oy) {
      const std::int64_t map_row = std::min((2 * (oy - y0) + 1) * sh / (2 * h), sh - 1);
      const std::uint8_t* src_row = minimap_.image.data() + (sh - 1 - map_row) * sw * 4;
      for (std::int64_t ox = std::max<std::int64_t>(x0, 0); ox < std::min(x0 + w, side); ++ox) {
        const std::int64_t col = std::min((2 * (ox - x0) + 1) * sw / (2 * w), sw - 1);
        std::memcpy(out + (oy * side + ox) * 4, src_row + col * 4, 4);
      }
    }
  }
  const FitRect rect{.x0 = x0, .w = w, .y0 = y0, .h = h};
  const std::span<std::uint8_t> bytes(out, static_cast<std::size_t>(pixels_.size()));
  paint_dots(rect, side, bytes, minimap_.buildings.dots, minimap_.buildings.size);
  paint_dots(rect, side, bytes, minimap_.units.dots, minimap_.units.size);

  const godot::Ref<godot::Image> image = godot::Image::create_from_data(
      static_cast<std::int32_t>(n), static_cast<std::int32_t>(n), false, godot::Image::FORMAT_RGBA8, pixels_);
  if (image.is_null()) return;
  // Made once; updated in place while its side stays, which the engine
  // requires of an update.
  if (texture_.is_valid() && composed_px_ == n)
    texture_->update(image);
  else
    texture_ = godot::ImageTexture::create_from_image(image);
  composed_px_ = n;
  ++compositions_;
}

godot::Dictionary MinimapLayer::overlay() const {
  return overlay_of(width_, height_, image_px, minimap_.view, ping_draws_);
}

godot::Dictionary overlay_of(double map_w, double map_h, double side,
                             const std::array<std::array<float, 2>, 4>& corners,
                             std::span<const mm::PingDraw> ping_draws) {
  // Worked out in double precision and handed out in single.
  const mm::Fit fit = mm::minimap_fit(map_w, map_h, side);
  // A map fraction (u, v) in texture pixels: u to the right, v upwards, so
  // that v = 1 is the top edge of the fitted rectangle.
  const auto at = [&](double u, double v) {
    return godot::Vector2(static_cast<float>(fit.x + u * fit.w), static_cast<float>(fit.y + (1 - v) * fit.h));
  };
  godot::PackedVector2Array view;
  for (const auto& [u, v] : corners) view.push_back(at(u, v));

  godot::Array pings;
  for (const mm::PingDraw& p : ping_draws) {
    const godot::Vector2 pos = at(p.u, p.v);
    const auto channel = [&](int shift) {
      return static_cast<float>(static_cast<double>((p.color >> shift) & 0xFFU) / 255.0);
    };
    godot::Dictionary d;
    d["x"] = pos.x;
    d["y"] = pos.y;
    d["color"] = godot::Color(channel(16), channel(8), channel(0), 1.0F);
    d["ring"] = static_cast<float>(p.ring[0] * fit.w);
    d["ringAlpha"] = static_cast<float>(p.ring_alpha);
    d["dot"] = static_cast<float>(p.dot[0] * fit.w);
    d["dotAlpha"] = static_cast<float>(p.dot_alpha);
    pings.push_back(d);
  }

  godot::Dictionary out;
  out["view"] = view;
  out["fit"] = godot::Rect2(static_cast<float>(fit.x), static_cast<float>(fit.y), static_cast<float>(fit.w),
                            static_cast<float>(fit.h));
  out["pings"] = pings;
  return out;
}

}  // namespace gd::overlays
