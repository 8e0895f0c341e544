#include "render/src/terrain_field.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace render::terrain_field {

namespace js = data::util::js;

double hash(std::int32_t a, std::int32_t b) {
  // The generators' lattice hash with seed 0 is this very hash (Math.imul
  // products, a wrapping sum and logical shifts); the integers are exact as
  // doubles and go back to the same 32 bits.
  return data::util::rng::hash2(a, b, 0.0);
}

namespace {

// The height of vertex (x, z) as a double.
double grid_height(std::span<const float> heights, std::size_t width, std::size_t x, std::size_t z) {
  return heights[z * (width + 1) + x];
}

// The colour a tile shows: cleared ground where the mask says so, else its
// code's entry, else rock.
const Rgb& tile_color(std::size_t index, std::uint8_t code, const ground::TilePalette& palette,
                      std::span<const std::uint8_t> cleared) {
  if (index < cleared.size() && cleared[index] != 0 && palette.cleared) return *palette.cleared;
  if (code < palette.tiles.size() && palette.tiles[code]) return *palette.tiles[code];
  return palette.rock;
}

}  // namespace

Rgb vertex_color(std::span<const std::uint8_t> tiles, std::span<const float> heights, std::size_t width,
                 std::size_t height, std::size_t x, std::size_t z, const ground::TilePalette& palette,
                 std::span<const std::uint8_t> cleared) {
  Rgb sum{0, 0, 0};
  int count = 0, rocky = 0;
  // Tiles (x - 1, z - 1), (x, z - 1), (x - 1, z), (x, z); a vertex at 0 has
  // no tile before it (the subtraction wraps and fails the bound).
  for (std::size_t dz = 0; dz < 2; ++dz) {
    const std::size_t tz = z + dz - 1;
    if (tz >= height) continue;
    for (std::size_t dx = 0; dx < 2; ++dx) {
      const std::size_t tx = x + dx - 1;
      if (tx >= width) continue;
      const std::size_t index = tz * width + tx;
      const std::uint8_t code = tiles[index];
      const Rgb& c = tile_color(index, code, palette, cleared);
      for (std::size_t k = 0; k < 3; ++k) sum[k] += c[k];
      ++count;
      if (code == 6) ++rocky;
    }
  }
  Rgb mean{0, 0, 0};
  if (count > 0) {
    for (std::size_t k = 0; k < 3; ++k) mean[k] = sum[k] / count;
  }
  if (rocky >= 3) {
    const double h = grid_height(heights, width, x, z);
    if (h > 3.2) {
      const double t = js::min(1.0, (h - 3.2) / 1.5);
      for (std::size_t k = 0; k < 3; ++k) mean[k] = mean[k] + (palette.snow[k] - mean[k]) * t;
    }
  }
  const double factor = 0.92 + 0.16 * hash(static_cast<std::int32_t>(static_cast<std::uint32_t>(x)),
                                           static_cast<std::int32_t>(static_cast<std::uint32_t>(z)));
  return {mean[0] * factor, mean[1] * factor, mean[2] * factor};
}

Vec3 vertex_normal(std::span<const float> heights, std::size_t width, std::size_t height, std::size_t x,
                   std::size_t z) {
  double nx = 0, ny = 0, nz = 0;
  // Triangle A (C00, C10, C01) and triangle B (C10, C11, C01) of tile
  // (tx, tz), each as its unnormalised face direction.
  const auto add_a = [&](std::size_t tx, std::size_t tz) {
    const double h00 = grid_height(heights, width, tx, tz);
    nx += h00 - grid_height(heights, width, tx + 1, tz);
    ny += 1;
    nz += h00 - grid_height(heights, width, tx, tz + 1);
  };
  const auto add_b = [&](std::size_t tx, std::size_t tz) {
    const double h11 = grid_height(heights, width, tx + 1, tz + 1);
    nx += grid_height(heights, width, tx, tz + 1) - h11;
    ny += 1;
    nz += grid_height(heights, width, tx + 1, tz) - h11;
  };
  const bool here_x = x < width, here_z = z < height;
  const bool before_x = x >= 1 && x - 1 < width, before_z = z >= 1 && z - 1 < height;
  if (here_x && here_z) add_a(x, z);
  if (before_x && here_z) {
    add_a(x - 1, z);
    add_b(x - 1, z);
  }
  if (here_x && before_z) {
    add_a(x, z - 1);
    add_b(x, z - 1);
  }
  if (before_x && before_z) add_b(x - 1, z - 1);
  double len = js::hypot3(nx, ny, nz);
  if (!(len != 0.0)) len = 1.0;  // zero or NaN
  return {nx / len, ny / len, nz / len};
}

void soften_relief(std::span<float> heights, std::size_t width, std::size_t height) {
  if (width < 2 || height < 2) return;
  const std::size_t vw = width + 1;
  if (heights.size() != vw * (height + 1)) data::util::fatal("soften_relief: height grid of the wrong size");
  const std::vector<float> src(heights.begin(), heights.end());
  for (std::size_t z = 1; z < height; ++z) {
    for (std::size_t x = 1; x < width; ++x) {
      double sum = 0;
      bool low = false;
      for (std::size_t dz = 0; dz < 3; ++dz) {
        for (std::size_t dx = 0; dx < 3; ++dx) {
          const double h = src[(z + dz - 1) * vw + (x + dx - 1)];
          sum += h;
          low = low || h < 0.15;
        }
      }
      if (low) continue;
      const double centre = src[z * vw + x];
      heights[z * vw + x] = static_cast<float>(0.6 * centre + 0.4 * (sum / 9.0));
    }
  }
}

void water_depth(std::span<const float> heights, std::size_t width, std::size_t height,
                 std::span<std::uint8_t> out) {
  if (width == 0 || height == 0) return;
  if (heights.size() != (width + 1) * (height + 1) || out.size() < width * height) {
    data::util::fatal("water_depth: grid or output of the wrong size");
  }
  for (std::size_t tz = 0; tz < height; ++tz) {
    for (std::size_t tx = 0; tx < width; ++tx) {
      const double h00 = grid_height(heights, width, tx, tz), h10 = grid_height(heights, width, tx + 1, tz);
      const double h01 = grid_height(heights, width, tx, tz + 1),
                   h11 = grid_height(heights, width, tx + 1, tz + 1);
      const double m = ((h01 * 0.5 + h11 * 0.5) * 0.5) + ((h00 * 0.5 + h10 * 0.5) * 0.5);
      const double d = std::clamp((-0.15 - m) / 1.4, 0.0, 1.0);
      const double b = js::round(d * 255.0);
      out[tz * width + tx] = b > 255.0 ? 255 : b > 0.0 ? static_cast<std::uint8_t>(b) : 0;  // NaN: 0
    }
  }
}

double srgb_to_linear(double c) { return c <= 0.04045 ? c / 12.92 : js::pow((c + 0.055) / 1.055, 2.4); }

double linear_to_srgb(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * js::pow(c, 1.0 / 2.4) - 0.055; }

// ---- Building pads ---------------------------------------------------------

namespace {

constexpr double PAD_BAND = 1.25;    // the blend band around a level square
constexpr double PAD_FLOOR = -0.05;  // a pad never sinks below the water line

bool finite_site(const PadSite& s) {
  return std::isfinite(s.x) && std::isfinite(s.z) && std::isfinite(s.size);
}

PadRect rect_of(const Pad& p) { return {p.x0, p.x1, p.z0, p.z1}; }

// Base height at (x, z) bilinear from the four vertices around it, the point
// clamped into the map.
double base_at(std::span<const float> base, std::size_t w, std::size_t h, double x, double z) {
  const double cx = js::max(0.0, js::min(x, static_cast<double>(w) - 0.0001));
  const double cz = js::max(0.0, js::min(z, static_cast<double>(h) - 0.0001));
  const auto ix = static_cast<std::size_t>(std::floor(cx)), iz = static_cast<std::size_t>(std::floor(cz));
  const std::size_t ix1 = std::min(ix + 1, w), iz1 = std::min(iz + 1, h);
  const double fx = cx - static_cast<double>(ix), fz = cz - static_cast<double>(iz);
  const double b00 = grid_height(base, w, ix, iz), b10 = grid_height(base, w, ix1, iz);
  const double b01 = grid_height(base, w, ix, iz1), b11 = grid_height(base, w, ix1, iz1);
  return (b00 * (1 - fx) + b10 * fx) * (1 - fz) + (b01 * (1 - fx) + b11 * fx) * fz;
}

Pad build_pad(const PadSite& s, std::span<const float> base, std::size_t w, std::size_t h) {
  Pad p;
  p.x = s.x;
  p.z = s.z;
  p.size = s.size;
  p.id = s.id;
  p.half = s.size * 0.5 + 0.25;
  // Saturating conversions: a site of any finite size or position gives a
  // rectangle inside the grid, or an empty one (x1 < x0).
  const auto lo = [](double v) {
    return std::max<std::int64_t>(js::saturate<std::int64_t>(std::floor(v)), 0);
  };
  const auto hi = [](double v, std::size_t limit) {
    return std::min<std::int64_t>(js::saturate<std::int64_t>(std::ceil(v)), static_cast<std::int64_t>(limit));
  };
  p.x0 = lo(s.x - p.half - PAD_BAND);
  p.x1 = hi(s.x + p.half + PAD_BAND, w);
  p.z0 = lo(s.z - p.half - PAD_BAND);
  p.z1 = hi(s.z + p.half + PAD_BAND, h);

  double sum = 0;
  std::size_t count = 0;
  for (std::int64_t vz = p.z0; vz <= p.z1; ++vz) {
    if (std::fabs(static_cast<double>(vz) - s.z) > p.half) continue;
    for (std::int64_t vx = p.x0; vx <= p.x1; ++vx) {
      if (std::fabs(static_cast<double>(vx) - s.x) > p.half) continue;
      sum += grid_height(base, w, static_cast<std::size_t>(vx), static_cast<std::size_t>(vz));
      ++count;
    }
  }
  const double level = count > 0 ? sum / static_cast<double>(count) : base_at(base, w, h, s.x, s.z);
  p.level = js::max(level, PAD_FLOOR);
  p.order = -1;
  return p;
}

// Blends pad p over the vertices of its rectangle within `r` for which
// `take(i)` holds: later pads blend over earlier ones where their bands
// overlap, so the caller goes through the pads in list order.
template <class Take>
void blend_pad(const Pad& p, const PadRect& r, std::span<float> working, std::size_t vw, Take take) {
  const std::int64_t x0 = std::max(r.x0, p.x0), x1 = std::min(r.x1, p.x1);
  const std::int64_t z0 = std::max(r.z0, p.z0), z1 = std::min(r.z1, p.z1);
  for (std::int64_t vz = z0; vz <= z1; ++vz) {
    const double dz = std::fabs(static_cast<double>(vz) - p.z) - p.half;
    for (std::int64_t vx = x0; vx <= x1; ++vx) {
      const std::size_t i = static_cast<std::size_t>(vz) * vw + static_cast<std::size_t>(vx);
      if (!take(i)) continue;
      const double d = std::max(std::fabs(static_cast<double>(vx) - p.x) - p.half, dz);
      if (d >= PAD_BAND) continue;
      const double t = d <= 0 ? 1.0 : 1.0 - d / PAD_BAND;
      const double s = t * t * (3 - 2 * t);
      const double cur = working[i];
      working[i] = static_cast<float>(cur + (p.level - cur) * s);
    }
  }
}

// Side of the square buckets, in vertices, that file pads by place; a pad
// over more than PAD_WIDE buckets is kept on a list of its own, so that a
// huge pad costs one entry, not one per bucket.
constexpr std::int64_t PAD_BUCKET = 8;
constexpr std::int64_t PAD_WIDE = 16;

bool empty_rect(const PadRect& r) { return r.x1 < r.x0 || r.z1 < r.z0; }

}  // namespace

std::vector<PadRect> PadSet::sync(std::span<float> working, std::span<const float> base,
                                  std::span<const PadSite> sites) {
  const std::size_t vertices = vertex_width * vertex_height;
  if (working.size() != vertices || base.size() != vertices) {
    data::util::fatal("pad set: height grid of the wrong size");
  }
  std::vector<PadRect> changed;
  next_pads_.clear();
  next_index_.clear();
  seen_.clear();

  // 1. The new pad list, in site order: kept pads as they were, the others
  // built afresh over the base.
  bool in_order = true;
  std::int64_t highest = -1;
  for (const PadSite& s : sites) {
    // A non-finite site never compares equal to its pad and would be rebuilt
    // (and write NaN) at every sync: it counts as absent.
    if (!finite_site(s)) continue;
    const std::uint64_t key = pad_key(s.id, seen_[s.id]++);
    const auto old = index.find(key);
    const Pad* prev = old == index.end() ? nullptr : &pads[old->second];
    next_index_.emplace(key, next_pads_.size());
    if (prev != nullptr && prev->x == s.x && prev->z == s.z && prev->size == s.size) {
      next_pads_.push_back(*prev);
      if (prev->order < highest) in_order = false;
      highest = std::max(highest, prev->order);
      continue;
    }
    next_pads_.push_back(build_pad(s, base, width, height));
    changed.push_back(rect_of(next_pads_.back()));
    if (prev != nullptr) changed.push_back(rect_of(*prev));
  }
  // 2. Pads whose building has gone.
  for (const auto& [key, at] : index) {
    if (next_index_.count(key) == 0) changed.push_back(rect_of(pads[at]));
  }
  // 3. A change of order re-levels every pad.
  if (!in_order) {
    for (const Pad& p : next_pads_) changed.push_back(rect_of(p));
  }
  for (std::size_t i = 0; i < next_pads_.size(); ++i) next_pads_[i].order = static_cast<std::int64_t>(i);
  // 4.
  std::swap(pads, next_pads_);
  std::swap(index, next_index_);
  // 5.
  if (!changed.empty()) relevel(changed, working, base);
  return changed;
}

// Every vertex of the changed rectangles ends as the base blended with each
// pad over it in list order, however often the rectangles cover it; only
// the pads filed in a bucket that a rectangle touches are visited.
void PadSet::relevel(std::span<const PadRect> changed, std::span<float> working,
                     std::span<const float> base) {
  mark_changed(changed, working, base);
  file_pads();
  pick_pads();
  blend_pads(working);
  clear_marks(changed);
}

// Restores the changed vertices to the base and marks them and their
// buckets.
void PadSet::mark_changed(std::span<const PadRect> changed, std::span<float> working,
                          std::span<const float> base) {
  Relevel& r = scratch_;
  const auto bw =
      static_cast<std::size_t>((static_cast<std::int64_t>(vertex_width) + PAD_BUCKET - 1) / PAD_BUCKET);
  const auto bh =
      static_cast<std::size_t>((static_cast<std::int64_t>(vertex_height) + PAD_BUCKET - 1) / PAD_BUCKET);
  r.dirty.resize(vertex_width * vertex_height);
  r.dirty_buckets.resize(bw * bh);
  r.bounds = {std::numeric_limits<std::int64_t>::max(), -1, std::numeric_limits<std::int64_t>::max(), -1};
  for (const PadRect& c : changed) {
    if (empty_rect(c)) continue;
    r.bounds = {std::min(r.bounds.x0, c.x0), std::max(r.bounds.x1, c.x1), std::min(r.bounds.z0, c.z0),
                std::max(r.bounds.z1, c.z1)};
    for (std::int64_t vz = c.z0; vz <= c.z1; ++vz) {
      for (std::int64_t vx = c.x0; vx <= c.x1; ++vx) {
        const std::size_t i = static_cast<std::size_t>(vz) * vertex_width + static_cast<std::size_t>(vx);
        if (r.dirty[i] != 0) continue;
        r.dirty[i] = 1;
        working[i] = base[i];
      }
    }
    for (std::int64_t bz = c.z0 / PAD_BUCKET; bz <= c.z1 / PAD_BUCKET; ++bz) {
      for (std::int64_t bx = c.x0 / PAD_BUCKET; bx <= c.x1 / PAD_BUCKET; ++bx) {
        r.dirty_buckets[static_cast<std::size_t>(bz) * bw + static_cast<std::size_t>(bx)] = 1;
      }
    }
  }
}

// Files each pad's position under every bucket its rectangle touches (a
// counting pass, then a filling pass), or on the wide list.
void PadSet::file_pads() {
  Relevel& r = scratch_;
  const std::size_t buckets = r.dirty_buckets.size();
  const auto bw =
      static_cast<std::int64_t>((static_cast<std::int64_t>(vertex_width) + PAD_BUCKET - 1) / PAD_BUCKET);
  r.bucket_start.assign(buckets + 1, 0);
  r.wide.clear();
  const auto each_bucket = [&](const Pad& p, auto&& fn) {
    for (std::int64_t bz = p.z0 / PAD_BUCKET; bz <= p.z1 / PAD_BUCKET; ++bz) {
      for (std::int64_t bx = p.x0 / PAD_BUCKET; bx <= p.x1 / PAD_BUCKET; ++bx) {
        fn(static_cast<std::size_t>(bz * bw + bx));
      }
    }
  };
  const auto filed = [](const Pad& p) {
    const std::int64_t span =
        (p.x1 / PAD_BUCKET - p.x0 / PAD_BUCKET + 1) * (p.z1 / PAD_BUCKET - p.z0 / PAD_BUCKET + 1);
    return span <= PAD_WIDE;
  };
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const Pad& p = pads[i];
    if (empty_rect(rect_of(p))) continue;
    if (!filed(p)) {
      r.wide.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    each_bucket(p, [&](std::size_t b) { ++r.bucket_start[b + 1]; });
  }
  for (std::size_t b = 0; b < buckets; ++b) r.bucket_start[b + 1] += r.bucket_start[b];
  r.bucket_pads.resize(r.bucket_start[buckets]);
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const Pad& p = pads[i];
    if (empty_rect(rect_of(p)) || !filed(p)) continue;
    // bucket_start[b] walks forward while filling and is restored below.
    each_bucket(p,
                [&](std::size_t b) { r.bucket_pads[r.bucket_start[b]++] = static_cast<std::uint32_t>(i); });
  }
  for (std::size_t b = buckets; b > 0; --b) r.bucket_start[b] = r.bucket_start[b - 1];
  r.bucket_start[0] = 0;
}

// The pads filed under a changed bucket, and the wide ones that reach the
// changed vertices, once each and in list order.
void PadSet::pick_pads() {
  Relevel& r = scratch_;
  r.picked.assign(pads.size(), 0);
  r.visit.clear();
  for (std::size_t b = 0; b < r.dirty_buckets.size(); ++b) {
    if (r.dirty_buckets[b] == 0) continue;
    for (std::uint32_t k = r.bucket_start[b]; k < r.bucket_start[b + 1]; ++k) {
      const std::uint32_t i = r.bucket_pads[k];
      if (r.picked[i] != 0) continue;
      r.picked[i] = 1;
      r.visit.push_back(i);
    }
  }
  for (const std::uint32_t i : r.wide) {
    const Pad& p = pads[i];
    const bool reaches =
        p.x0 <= r.bounds.x1 && r.bounds.x0 <= p.x1 && p.z0 <= r.bounds.z1 && r.bounds.z0 <= p.z1;
    if (reaches) r.visit.push_back(i);
  }
  std::sort(r.visit.begin(), r.visit.end());
}

void PadSet::blend_pads(std::span<float> working) const {
  const Relevel& r = scratch_;
  const auto changed_vertex = [&r](std::size_t i) { return r.dirty[i] != 0; };
  for (const std::uint32_t i : r.visit) blend_pad(pads[i], r.bounds, working, vertex_width, changed_vertex);
}

void PadSet::clear_marks(std::span<const PadRect> changed) {
  Relevel& r = scratch_;
  for (const PadRect& c : changed) {
    for (std::int64_t vz = c.z0; vz <= c.z1; ++vz) {
      for (std::int64_t vx = c.x0; vx <= c.x1; ++vx) {
        r.dirty[static_cast<std::size_t>(vz) * vertex_width + static_cast<std::size_t>(vx)] = 0;
      }
    }
  }
  std::fill(r.dirty_buckets.begin(), r.dirty_buckets.end(), std::uint8_t{0});
}

}  // namespace render::terrain_field
