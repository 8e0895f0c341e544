// Building aprons: the yard colour of a building model, and the apron
// texture that spreads it round each footprint, repainted only round the
// buildings that appeared, changed, changed place in the list or went.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include "assets/src/packs.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/terrain.hpp"

namespace gd::terrain {

namespace js = data::util::js;
using render::ground::Rgb;

namespace {

// More changed entries than this repaint the whole map at once.
constexpr std::size_t MAX_RECTS = 64;

// Saturating, so that no site of any size or place overflows a bound.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // On overflow the sum can only have run past the end in b's direction, so b's sign picks which
  // limit to return.
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

// The ring a site covers: its footprint and two tiles round it, inclusive.
struct Ring {
  std::int64_t x0, z0, x1, z1;
};
Ring ring_of(const ApronSite& s) {
  // The footprint [x, x + size - 1] grown by two tiles each way: x 10 and size 3 give columns 8 to
  // 14.
  return {sat_add(s.x, -2), sat_add(s.z, -2), sat_add(sat_add(s.x, s.size), 1),
          sat_add(sat_add(s.z, s.size), 1)};
}

// Tiles outside the footprint's span [lo, lo + size - 1] along one axis.
std::int64_t outside(std::int64_t t, std::int64_t lo, std::int64_t size) {
  // The distance from t to the span, 0 inside: with lo 10 and size 3, t 8 gives 2 and t 13 gives
  // 1.
  if (t < lo) return lo - t;
  const std::int64_t hi = sat_add(sat_add(lo, size), -1);
  return t > hi ? t - hi : 0;
}

std::uint8_t byte_of(double v) {
  // Rounds to the nearest byte; NaN and negatives give 0, and values over 1 give 255.
  const double b = std::floor(v * 255.0 + 0.5);
  if (!(b > 0.0)) return 0;
  return b >= 255.0 ? 255 : static_cast<std::uint8_t>(b);
}

bool same_place(const ApronSite& a, const ApronSite& b) {
  // Id and list order are not compared here, only place, size and colour.
  return a.x == b.x && a.z == b.z && a.size == b.size && a.color == b.color;
}

}  // namespace

float ring_weight(std::int64_t dx, std::int64_t dz) {
  // Uses the larger and the smaller of the two distances, so the weight is symmetric and falls off
  // in square rings: (1, 0) gives 0.62 and (1, 1) gives 0.42.
  const std::int64_t hi = std::max(dx, dz), lo = std::min(dx, dz);
  if (lo < 0) return 0.0F;
  switch (hi) {
    case 0:
      return 1.0F;
    case 1:
      return lo == 0 ? 0.62F : 0.42F;
    case 2:
      return lo == 0 ? 0.2F : 0.06F;
    default:
      return 0.0F;
  }
}

std::optional<Rgb> yard_color(const assets::packs::PackModel& model, double size, double scale) {
  // Only vertices that have both a position and a colour are read.
  const std::size_t n = std::min(model.positions.size(), model.colors.size());
  const double rim = size * 0.5 - 0.4;
  Rgb sum{0.0, 0.0, 0.0};
  std::size_t samples = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = model.positions[i];
    // A vertex counts when, after scaling, it lies at most 0.07 above the ground and its larger
    // horizontal offset reaches half the footprint less 0.4.
    if (!(p[1] * scale <= 0.07)) continue;
    if (!(std::max(std::fabs(p[0] * scale), std::fabs(p[2] * scale)) >= rim)) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      const double c = model.colors[i][k] / 255.0;
      // Colours are 0..255 sRGB bytes and are averaged in linear light through the standard sRGB
      // decoding curve.
      const double l = c <= 0.04045 ? c / 12.92 : js::pow((c + 0.055) / 1.055, 2.4);
      sum[k] += static_cast<float>(l);
    }
    ++samples;
  }
  if (samples < 8) return std::nullopt;
  const auto count = static_cast<double>(samples);
  return Rgb{sum[0] / count, sum[1] / count, sum[2] / count};
}

void Terrain::sync_aprons(std::span<const ApronSite> sites, std::span<const std::uint8_t> key) {
  // The key stands for the whole site list: when it equals the last key, nothing is compared or
  // repainted.
  if (key.size() == apron_key_.size() && std::equal(key.begin(), key.end(), apron_key_.begin())) return;
  apron_key_.assign(key.begin(), key.end());

  // Which sites need their neighbourhood repainted.
  data::util::OrderedMap<std::uint32_t, ApronEntry> next;
  next.reserve(sites.size());
  std::vector<ApronSite> changed;
  // m is the highest old order among the sites kept so far. A site is kept only if it also comes
  // after them in the old list, because in paint_apron_rect a tie goes to the earlier site. For
  // example, old A0, B1 and new B, A keep B and repaint A.
  std::int64_t m = -1;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const ApronSite& s = sites[i];
    const auto old = aprons_.find(s.id);
    next.insert_or_assign(s.id, ApronEntry{s, i});
    if (old != aprons_.end() && same_place(old->second.site, s) &&
        static_cast<std::int64_t>(old->second.order) > m) {
      m = static_cast<std::int64_t>(old->second.order);
      continue;
    }
    changed.push_back(s);
    // A moved or recoloured site is painted at both its new and its old place, so its old ring
    // gets repainted too.
    if (old != aprons_.end()) changed.push_back(old->second.site);
  }
  // Sites gone from the list have their old ring repainted, which clears it.
  for (const auto& [id, entry] : aprons_)
    if (!next.contains(id)) changed.push_back(entry.site);
  aprons_ = std::move(next);
  last_repaint_rects_ = 0;
  if (changed.empty() || width_ == 0 || height_ == 0) return;

  const auto w = static_cast<std::int64_t>(width_), h = static_cast<std::int64_t>(height_);
  // More than MAX_RECTS entries paint the whole map once instead of one rectangle per entry.
  if (changed.size() > MAX_RECTS) {
    paint_apron_rect(sites, Rect{0, 0, w - 1, h - 1});
  } else {
    for (const ApronSite& s : changed) {
      const Ring r = ring_of(s);
      // The ring is clipped to the map; a ring wholly outside it gives an empty rectangle, which
      // is skipped.
      const Rect rect{std::max<std::int64_t>(r.x0, 0), std::max<std::int64_t>(r.z0, 0), std::min(r.x1, w - 1),
                      std::min(r.z1, h - 1)};
      if (rect.x0 <= rect.x1 && rect.z0 <= rect.z1) paint_apron_rect(sites, rect);
    }
  }

  godot::PackedByteArray bytes;
  bytes.resize(static_cast<int64_t>(apron_pixels_.size()));
  // The whole CPU copy is uploaded, even when only small rectangles changed.
  std::memcpy(bytes.ptrw(), apron_pixels_.data(), apron_pixels_.size());
  if (apron_tex_.is_valid())
    apron_tex_->update(godot::Image::create_from_data(static_cast<int32_t>(width_),
                                                      static_cast<int32_t>(height_), false,
                                                      godot::Image::FORMAT_RGBA8, bytes));
}

void Terrain::paint_apron_rect(std::span<const ApronSite> sites, const Rect& r) {
  ++last_repaint_rects_;
  const auto rw = static_cast<std::size_t>(r.x1 - r.x0 + 1);
  const auto rh = static_cast<std::size_t>(r.z1 - r.z0 + 1);
  // The scratch arrays cover just the rectangle and hold the strongest weight and its colour for
  // each texel.
  weight_scratch_.assign(rw * rh, 0.0F);
  color_scratch_.assign(rw * rh, {0.0, 0.0, 0.0});

  // Every site is visited, not only the changed ones, because a repainted texel must also show
  // unchanged neighbours whose rings reach it.
  for (const ApronSite& s : sites) {
    const Ring ring = ring_of(s);
    // Only the part of the ring inside the rectangle (which lies inside the
    // map) is visited, whatever the site's size.
    const std::int64_t x0 = std::max(ring.x0, r.x0), x1 = std::min(ring.x1, r.x1);
    const std::int64_t z0 = std::max(ring.z0, r.z0), z1 = std::min(ring.z1, r.z1);
    if (x0 > x1 || z0 > z1) continue;
    std::array<double, 3> srgb{};
    for (std::size_t k = 0; k < 3; ++k)
      srgb[k] = render::ground::srgb_encode(std::clamp(s.color[k], 0.0, 1.0));
    for (std::int64_t tz = z0; tz <= z1; ++tz) {
      const std::int64_t dz = outside(tz, s.z, s.size);
      for (std::int64_t tx = x0; tx <= x1; ++tx) {
        const float wgt = ring_weight(outside(tx, s.x, s.size), dz);
        const auto at = static_cast<std::size_t>(tz - r.z0) * rw + static_cast<std::size_t>(tx - r.x0);
        // Strict comparison: on equal weights the earlier site in the list keeps the texel.
        if (wgt > weight_scratch_[at]) {
          weight_scratch_[at] = wgt;
          color_scratch_[at] = srgb;
        }
      }
    }
  }

  for (std::size_t j = 0; j < rh; ++j)
    for (std::size_t i = 0; i < rw; ++i) {
      const std::size_t at = j * rw + i;
      const double wgt = weight_scratch_[at];
      const std::size_t tx = static_cast<std::size_t>(r.x0) + i, tz = static_cast<std::size_t>(r.z0) + j;
      std::uint8_t* px = &apron_pixels_[(tz * width_ + tx) * 4];
      // Colour is multiplied by the weight, so texels no ring reaches come out as fully
      // transparent black.
      for (std::size_t k = 0; k < 3; ++k) px[k] = byte_of(color_scratch_[at][k] * wgt);
      px[3] = byte_of(wgt);
    }
}

}  // namespace gd::terrain
