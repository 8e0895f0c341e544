/*
 * Emits the decoration parts of one road chain into a mesh. place_parts sums distances along the
 * chain's points and steps a repeat counter k by the style's spacing. For each part of the style
 * it finds a position along and across the road. On scatter styles, hash01 draws seeded by
 * chain_seed pick a side for each repeat and then skip, jitter, scale and reshade each part. part
 * builds a quad, a three-blade tuft or an instanced rock mesh, setting every vertex on mesh.height
 * plus LIFT.
 */
#include "render/src/road_geometry/parts.hpp"

#include <algorithm>
#include <cmath>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace render::road_geometry {

namespace js = data::util::js;
using data::util::at;

namespace {

using ::data::util::math::TAU;

// The segment (1 .. n - 1) that holds distance h along the points.
std::size_t segment_at(const std::vector<double>& dist, double h) {
  // This scans from 1 and returns the first point whose distance reaches h. An h at or before 0
  // gives 1, and an h past the end gives the last segment; this needs at least two distances.
  for (std::size_t i = 1; i < dist.size(); ++i) {
    if (dist[i] >= h) return i;
  }
  return dist.size() - 1;
}

// Gives the unit direction from point i - 1 to point i. A zero-length segment divides by 1 and
// gives (0, 0).
Pt direction(const std::vector<RoadPt>& pts, std::size_t i) {
  const double dx = pts[i].p.x - pts[i - 1].p.x, dz = pts[i].p.z - pts[i - 1].p.z;
  const double l = js::hypot(dx, dz);
  const double k = l == 0 ? 1 : l;
  return {dx / k, dz / k};
}

}  // namespace

double hash01(double a, double b, double c) {
  // The arithmetic is 32-bit and wraps: each ToUint32 is multiplied by its own constant, the
  // products are summed mod 2^32, and the xor-shift and multiply steps then mix the bits.
  std::uint32_t h = js::to_u32(a) * 374761393u + js::to_u32(b) * 668265263u + js::to_u32(c) * 1442695041u;
  h ^= h >> 13;
  h *= 1274126177u;
  h ^= h >> 16;
  // Dividing by 2^32 maps the hash into [0, 1); even the largest hash stays just under 1.
  return static_cast<double>(h) / 4294967296.0;
}

double chain_seed(const Network& net, const Chain& chain) {
  const double ka = static_cast<double>(at(net.nodes, chain.a).key);
  const double kb = static_cast<double>(at(net.nodes, chain.b).key);
  // The hash is scaled to an integer in [0, 2147483646]. It depends only on the end nodes' grid
  // keys and their order, so the same chain always draws the same jitter.
  return std::floor(hash01(ka, kb, 3) * 2147483647);
}

ScatterDraw scatter(double seed, double k, double j) {
  // Draw m of part j hashes with 5j + m, for m from 1 to 5, so no two draws of a repeat share an
  // input, and 0 stays free for place_parts' side draw. For example, about 22% of parts are
  // skipped, du lies in [-0.08, 0.08), dv in [-0.02, 0.02), scale in [0.78, 1.28) and tone in
  // [0.88, 1.10).
  const auto r = [&](double m) { return hash01(seed, k, 5 * j + m); };
  ScatterDraw s;
  s.skip = r(1) < 0.22;
  s.du = (r(2) - 0.5) * 0.16;
  s.dv = (r(3) - 0.5) * 0.04;
  s.scale = 0.78 + 0.5 * r(4);
  s.tone = 0.88 + 0.22 * r(5);
  return s;
}

// Because 97x and 97z are rounded before hashing, positions within about 1/97 unit of each other
// share a yaw.
double yaw_at(double x, double z) { return TAU * hash01(js::round(97 * x), js::round(97 * z), 9); }

std::uint32_t part(MeshBuf& mesh, const PartData& pd, double x, double z, Pt heading, double f, double g) {
  // d is the heading and a is its quarter turn across the road; a local point (lu, lw) lands at
  // (x, z) + lu·d + lw·a.
  const Pt d = heading, a = {-heading.z, heading.x};
  const double l = pd.l * f, w = pd.w * f;
  const Rgb col = {pd.col[0] * g, pd.col[1] * g, pd.col[2] * g};
  // A vertex at local (lu, lw), lifted `above` the ground there.
  const auto flat = [&](double lu, double lw, double above) {
    const double vx = x + lu * d.x + lw * a.x, vz = z + lu * d.z + lw * a.z;
    // Each vertex takes the ground height at its own position, so a part follows the slope under
    // it.
    return mesh.vy(true, col, vx, mesh.height(vx, vz) + LIFT + above, vz, 0, 0);
  };
  switch (pd.kind) {
    case PartKind::quad: {
      // The corners go (-,-), (-,+), (+,+), (+,-), and the two triangles share the diagonal c1-c3;
      // c4 is made last and is returned.
      const std::uint32_t c1 = flat(-l / 2, -w / 2, pd.y), c2 = flat(-l / 2, w / 2, pd.y);
      const std::uint32_t c3 = flat(l / 2, w / 2, pd.y), c4 = flat(l / 2, -w / 2, pd.y);
      mesh.tri(c1, c2, c3);
      mesh.tri(c1, c3, c4);
      return c4;
    }
    case PartKind::tuft: {
      struct Blade {
        double bu, bv, b;
      };
      // Each blade is offset in units of l and w, and b sets the direction in which its tip leans.
      constexpr Blade blades[] = {{0, 0, 0}, {0.36, 0.3, 0.5}, {-0.3, 0.36, -0.6}};
      std::uint32_t last = 0;
      for (std::size_t i = 0; i < 3; ++i) {
        const Blade& bl = blades[i];
        const std::uint32_t t1 = flat((bl.bu - 0.26) * l, (bl.bv - 0.17) * w, pd.y);
        const std::uint32_t t2 = flat((bl.bu + 0.26) * l, (bl.bv - 0.17) * w, pd.y);
        const std::uint32_t t3 = flat(bl.bu * l, (bl.bv + 0.3) * w, pd.y);
        // The tip is made last, raised to pd.y + (1, 0.85, 0.7) × h·f for blades 0, 1 and 2. It is
        // leaned by 0.4 sin b along and 0.15 cos b across, and the three triangles join the base
        // edges to it.
        last = flat((bl.bu + 0.4 * js::sin(bl.b)) * l, (bl.bv + 0.15 * js::cos(bl.b)) * w,
                    pd.y + (1 - 0.15 * static_cast<double>(i)) * pd.h * f);
        mesh.tri(t2, t1, last);
        mesh.tri(t3, t2, last);
        mesh.tri(t1, t3, last);
      }
      return last;
    }
    case PartKind::rock: {
      const RoadRockMesh& m = at(SPEC().rocks, pd.mesh);
      const double hh = pd.h * f;
      // The whole rock rests on the ground height at its centre, lowered by sink times its scaled
      // height. For example, h 0.2, f 1 and sink 0.3 set the base 0.06 below that ground height +
      // LIFT + pd.y.
      const double base = mesh.height(x, z) + LIFT + pd.y - pd.sink * hh;
      const std::uint32_t first = mesh.vertex_count();
      const std::size_t count = m.v.size() / 3;
      for (std::size_t i = 0; i < count; ++i) {
        const double mx = m.v[3 * i], my = m.v[3 * i + 1], mz = m.v[3 * i + 2];
        // The shade grows with the mesh's unit height: 0.84 at y = 0 and 1.0 at y = 1.
        const double shade = 0.84 + 0.16 * my;
        const double vx = x + mx * l * d.x + mz * w * a.x, vz = z + mx * l * d.z + mz * w * a.z;
        mesh.vy(true, {col[0] * shade, col[1] * shade, col[2] * shade}, vx, base + my * hh, vz, 0, 1);
      }
      // Faces are read three indices at a time, and a trailing group of fewer than three is
      // ignored. Each index is checked against this rock's own vertex count before first is added
      // to it.
      for (std::size_t t = 0; t + 3 <= m.f.size(); t += 3) {
        if (m.f[t] >= count || m.f[t + 1] >= count || m.f[t + 2] >= count)
          data::util::fatal("rock mesh " + std::to_string(pd.mesh) + ": vertex number out of range");
        mesh.tri(first + m.f[t], first + m.f[t + 1], first + m.f[t + 2]);
      }
      return mesh.vertex_count() - 1;
    }
  }
  // This is reached only by a kind value outside the three enumerators.
  return mesh.vertex_count() - 1;
}

void place_parts(MeshBuf& mesh, const Network& net, const Chain& chain, const std::vector<RoadPt>& points) {
  const StyleData& s = style_at(chain.style);
  // With fewer than two points the loop below has no segment to place on, so nothing is emitted.
  if (points.size() < 2 || s.parts.empty()) return;
  std::vector<double> dist(points.size(), 0.0);
  for (std::size_t i = 1; i < points.size(); ++i) {
    dist[i] = dist[i - 1] + js::hypot(points[i].p.x - points[i - 1].p.x, points[i].p.z - points[i - 1].p.z);
  }
  const double total = dist.back();
  // A degenerate chain or repeat length would never end the loop below.
  if (!(total <= LONGEST_RUN) || !(s.every > 0) || !std::isfinite(s.every)) return;

  // An open chain counts its repeats from the untrimmed start, so repeat k lies at every·k -
  // trim_a. For example, every 2 and trim_a 0.5 give k = 0 at base -0.5, then 1.5, 3.5 and so on.
  const double t0 = chain.closed ? 0 : chain.trim_a;
  const auto margin = [&](std::uint32_t node) {
    // An open end at a node with more than one link keeps the style's mouth_len clear of parts. A
    // dead end, or any end of a closed chain, keeps only 0.02.
    return !chain.closed && at(net.nodes, node).links.size() != 1 ? s.mouth_len : 0.02;
  };
  const double ms = margin(chain.a), me = margin(chain.b);
  const double seed = chain_seed(net, chain);

  double k = std::floor(t0 / s.every);
  // base is recomputed from k at each step rather than added up, so the spacing gathers no
  // rounding error.
  for (double base = s.every * k - t0; base < total; k += 1, base = s.every * k - t0) {
    double side = 1;
    // On a scatter style, the side is drawn once for each repeat, so all its parts fall on the
    // same side.
    if (s.scatter) side = hash01(seed, k, 0) >= 0.5 ? 1 : -1;
    for (std::size_t j = 0; j < s.parts.size(); ++j) {
      const PartData& pd = s.parts[j];
      double h = base + pd.u, v = side * pd.v, f = 1, g = 1;
      if (s.scatter) {
        const ScatterDraw sd = scatter(seed, k, static_cast<double>(j));
        if (sd.skip) continue;
        h += sd.du;
        v += sd.dv;
        f = sd.scale;
        g = sd.tone;
      }
      // e is half the larger side plus 0.03, and a part is kept only when h ± e lies between the
      // two end margins.
      const double e = std::max(pd.l, pd.w) * f * 0.5 + 0.03;
      if (h - e < ms || h + e > total - me) continue;
      if (pd.kind == PartKind::quad) {
        // A quad needs a nearly straight stretch: the directions at its two ends must have a dot
        // product of at least 0.96, which is about 16 degrees of turn.
        const Pt d1 = direction(points, segment_at(dist, h - e)),
                 d2 = direction(points, segment_at(dist, h + e));
        if (d1.x * d2.x + d1.z * d2.z < 0.96) continue;
      }
      const std::size_t i = segment_at(dist, h);
      const Pt a = points[i - 1].p, b = points[i].p;
      const double seg = js::hypot(b.x - a.x, b.z - a.z);
      // t is the fraction of the way along segment i, clamped to [0, 1]; a zero-length segment
      // divides by 1.
      const double t = std::clamp((h - dist[i - 1]) / (seg == 0 ? 1 : seg), 0.0, 1.0);
      const Pt d = direction(points, i);
      const Pt c = {a.x + t * (b.x - a.x) - v * d.z, a.z + t * (b.z - a.z) + v * d.x};
      Pt heading = d;
      // Only tufts and rocks on scatter styles are turned by the position yaw; quads keep the
      // road's heading.
      if (pd.kind != PartKind::quad && s.scatter) {
        const double y = yaw_at(c.x, c.z);
        const double cy = js::cos(y), sy = js::sin(y);
        heading = {d.x * cy - d.z * sy, d.x * sy + d.z * cy};
      }
      part(mesh, pd, c.x, c.z, heading, f, g);
    }
  }
}

}  // namespace render::road_geometry
