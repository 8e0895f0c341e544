/*
 * Turns one road chain into mesh triangles. sweep_chain trims the chain's polyline at both ends
 * and may replace sharp corners with arc points. It then resamples the runs so rows lie at most
 * ROW_GAP apart, gives each row a mitred frame, and narrows each row's offset limits where
 * neighbouring rows converge. The rows are swept with the style's cross-section. Open chains whose
 * end node has exactly one link also get a square wall or two fans of rows from round_end. The
 * style's surface values are put on the mesh first, and sweep_rows reads mesh.wander from there.
 */
#include "render/src/road_geometry/sweep.hpp"

#include <algorithm>
#include <cmath>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "render/src/road_geometry/parts.hpp"
#include "render/src/road_geometry/trim.hpp"

namespace render::road_geometry {

namespace js = data::util::js;
using data::util::at;

namespace {

constexpr double ROW_GAP = 0.4;  // rows at most this far apart

// Rotates v by phi radians in the x/z plane; positive phi turns +x towards +z, so (1, 0) turned by
// pi/2 gives (0, 1).
Pt rotate(Pt v, double phi) {
  const double c = js::cos(phi), s = js::sin(phi);
  return {v.x * c - v.z * s, v.x * s + v.z * c};
}
// How many equal steps a run of length l takes: one for a degenerate run.
std::size_t steps_of(double l, double step) {
  // The negated comparison also catches a NaN length, so only a finite run of at most LONGEST_RUN
  // ever reaches the ceil and cast below.
  if (!(l <= LONGEST_RUN)) return 1;
  // The max keeps a zero-length run at one step; for example l = 1.0 with step 0.4 gives ceil(2.5)
  // = 3 steps.
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(l / step)));
}

// ---- bend rounding

// Each sharp corner of an unsmoothed chain becomes an arc of the style's
// bend radius, as far as the neighbouring corners leave room.
std::vector<RoadPt> round_bends(const std::vector<RoadPt>& in, bool closed, double bend) {
  const std::size_t n = in.size();
  std::vector<double> tl(n, 0.0), ang(n, 0.0);
  const auto before = [&](std::size_t m) { return (m + n - 1) % n; };
  const auto after = [&](std::size_t m) { return (m + 1) % n; };
  // First pass: for each corner that may be rounded, records the signed turn angle and the tangent
  // length tan(theta / 2) * bend that a full-radius arc would take from each adjacent segment.
  for (std::size_t m = 0; m < n; ++m) {
    // An open chain's end points are never rounded and keep tl = 0.
    if (!closed && (m == 0 || m + 1 == n)) continue;
    const Pt u = in[m].p - in[before(m)].p, v = in[after(m)].p - in[m].p;
    const double lu = length(u), lv = length(v);
    // Corners next to a near-zero segment are skipped; the negated form also rejects NaN.
    if (!(lu >= 1e-6 && lv >= 1e-6)) continue;
    const double theta = js::acos(std::clamp(dot(u, v) / (lu * lv), -1.0, 1.0));
    // Turns under 0.05 rad stay sharp.
    if (!(theta >= 0.05)) continue;
    // For example, bend 2 at a right angle gives t = tan(pi / 4) * 2 = 2, so the arc would start 2
    // units before the corner.
    const double t = js::tan(theta / 2) * bend;
    // A near-complete reversal makes tan(theta / 2) overflow, and such a corner stays sharp.
    if (!std::isfinite(t)) continue;
    // The sign of the cross product of u and v records which way the chain turns; the second pass
    // uses it to choose the centre's side and which limit to set.
    ang[m] = u.x * v.z - u.z * v.x < 0 ? -theta : theta;
    tl[m] = t;
  }
  std::vector<RoadPt> out;
  out.reserve(n);
  for (std::size_t m = 0; m < n; ++m) {
    // Corners with no planned arc are copied unchanged.
    if (tl[m] == 0) {
      out.push_back(in[m]);
      continue;
    }
    const std::size_t pm = before(m), nm = after(m);
    const Pt u = in[m].p - in[pm].p, v = in[nm].p - in[m].p;
    // When the previous corner also wants an arc, the shared segment is split in proportion to the
    // two tangent lengths so the arcs cannot overlap; a 3-unit segment with tl 1 there and 2 here
    // leaves 2 for this corner.
    double avail_in = tl[pm] > 0 ? length(u) * tl[m] / (tl[pm] + tl[m]) : length(u);
    // Next to an open chain's end point, 0.01 is held back so the arc stops short of that end
    // point.
    if (!closed && pm == 0) avail_in -= 0.01;
    double avail_out = tl[nm] > 0 ? length(v) * tl[m] / (tl[nm] + tl[m]) : length(v);
    if (!closed && nm + 1 == n) avail_out -= 0.01;
    // The tangent length actually used is the smallest of the wish and the two room shares; the
    // radius then shrinks with it through r = t / tan(theta / 2).
    const double t = std::min({tl[m], avail_in, avail_out});
    const double theta = std::fabs(ang[m]);
    const double r = t / js::tan(theta / 2);
    // Arcs with a tangent under 0.005 or a non-finite radius leave the corner sharp.
    if (!(t >= 0.005) || !std::isfinite(r)) {
      out.push_back(in[m]);
      continue;
    }
    const double s = ang[m] > 0 ? 1 : -1;
    const Pt d = unit(u);
    // t0 is the arc's start, t back from the corner along the incoming direction; the centre lies
    // r from t0 across the incoming direction, on the turn side.
    const Pt t0 = in[m].p - d * t;
    const Pt c = t0 + across_of(d) * (r * s);
    // Splits the arc into steps of at most ARC_STEP; a 1.0 rad turn gives ceil(3.18) = 4 steps and
    // 5 points.
    const std::size_t k = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(theta / ARC_STEP)));
    // i runs up to k inclusive so both tangent points are emitted; the corner point itself is
    // replaced by the arc.
    for (std::size_t i = 0; i <= k; ++i) {
      const double phi = static_cast<double>(i) * s * theta / static_cast<double>(k);
      RoadPt a;
      a.arc = true;
      a.p = c + rotate(t0 - c, phi);
      a.tan = rotate(d, phi);
      // Each arc point caps offsets on the side where the centre lies at 96% of the radius, so the
      // section's edge on that side stops short of the centre.
      if (s > 0) {
        a.lim_r = 0.96 * r;
      } else {
        a.lim_l = 0.96 * r;
      }
      out.push_back(a);
    }
  }
  return out;
}

// ---- the sweep

std::vector<RoadPt> resample(const std::vector<RoadPt>& pts, bool closed) {
  std::vector<RoadPt> out;
  const std::size_t n = pts.size();
  // An open chain has n - 1 segments; a closed one also has the wrap segment from the last point
  // to the first.
  const std::size_t segs = closed ? n : n - 1;
  for (std::size_t j = 0; j < segs; ++j) {
    const RoadPt& a = pts[j];
    const RoadPt& b = pts[(j + 1) % n];
    // Each segment emits its start point as it is, keeping the arc flag and limits, then k - 1
    // plain points evenly between; a 1.0 segment gives points at 1/3 and 2/3.
    out.push_back(a);
    const std::size_t k = steps_of(length(b.p - a.p), ROW_GAP);
    for (std::size_t i = 1; i < k; ++i) {
      RoadPt q;
      q.p = a.p + (b.p - a.p) * (static_cast<double>(i) / static_cast<double>(k));
      out.push_back(q);
    }
  }
  // Only an open chain adds its last point; a closed chain's last segment ends at the first point,
  // which is already emitted.
  if (!closed) out.push_back(pts.back());
  return out;
}

std::vector<RowFrame> frames_of(const std::vector<RoadPt>& pts, bool closed) {
  const std::size_t n = pts.size();
  std::vector<RowFrame> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    const RoadPt& q = pts[i];
    RowFrame& f = rows[i];
    f.o = q.p;
    // Arc points already carry their direction of travel, so across is its perpendicular and the
    // limits come from round_bends.
    if (q.arc) {
      f.across = {-q.tan.z, q.tan.x};
      f.lim_l = q.lim_l;
      f.lim_r = q.lim_r;
      continue;
    }
    // At an open end the point stands in for its missing neighbour, so that difference is zero and
    // is replaced by the other one below.
    const Pt prev = closed ? pts[(i + n - 1) % n].p : pts[i == 0 ? 0 : i - 1].p;
    const Pt next = closed ? pts[(i + 1) % n].p : pts[i + 1 == n ? i : i + 1].p;
    Pt a = q.p - prev, b = next - q.p;
    if (length(a) < 1e-6) a = b;
    if (length(b) < 1e-6) b = a;
    a = unit(a);
    b = unit(b);
    const Pt ab = a + b;
    // The mitre tangent bisects the two unit directions; a near-reversal, where a + b almost
    // vanishes, falls back to the incoming direction.
    const Pt tangent = length(ab) < 1e-4 ? a : unit(ab);
    // across is scaled by 1/c, where c is the cosine between the incoming direction and the
    // tangent; the 0.55 floor caps the stretch at about 1.82 on sharp turns.
    const double c = std::max(0.55, dot(a, tangent));
    f.across = across_of(tangent) * (1 / c);
  }
  return rows;
}

// Where neighbouring rows turn, their inner sides are kept from crossing.
void limit_pass(std::vector<RowFrame>& rows, bool closed) {
  const std::size_t n = rows.size();
  const std::size_t pairs = closed ? n : n - 1;
  for (std::size_t i = 0; i < pairs; ++i) {
    RowFrame& r1 = rows[i];
    RowFrame& r2 = rows[(i + 1) % n];
    const double l1 = length(r1.across), l2 = length(r2.across);
    // s is the sine of the angle from r1's across to r2's across; its sign tells which side the
    // rows converge on.
    const double s = (r2.across.z * r1.across.x - r2.across.x * r1.across.z) / (l1 * l2);
    // Near-parallel rows add no limit; the negated form also skips NaN from a zero across.
    if (!(std::fabs(s) >= 1e-4)) continue;
    const double d = 0.95 * length(r2.o - r1.o);
    const double q = std::max((1 - dot(r1.across, r2.across) / (l1 * l2)) / 2, 1e-9);
    // With q = sin^2 of the half angle, r = d / (2 sin(half angle)); rows 0.4 apart (d = 0.38)
    // turning 0.2 rad give r = 0.38 / 0.1997, about 1.90.
    const double r = d / (2 * std::sqrt(q));
    // Limits are divided by each across length because offsets are in across units; existing
    // limits only ever shrink.
    if (s > 0) {
      r1.lim_r = std::min(r1.lim_r, r / l1);
      r2.lim_r = std::min(r2.lim_r, r / l2);
    } else {
      r1.lim_l = std::min(r1.lim_l, r / l1);
      r2.lim_l = std::min(r2.lim_l, r / l2);
    }
  }
}

// A vertical wall under the raised parts of the section, across the end row.
void square_cap(MeshBuf& mesh, const std::vector<SecPt>& sec, const std::vector<RoadPt>& pts, std::size_t r,
                bool at_start) {
  const std::size_t last = pts.size() - 1;
  // The end row's direction is the chord across its neighbours, one-sided at the chain's ends; a
  // zero chord leaves across unscaled.
  const Pt g = (pts[std::min(r + 1, last)].p - pts[r == 0 ? 0 : r - 1].p);
  const double gl = length(g);
  const Pt across = across_of(g) * (1 / (gl == 0 ? 1 : gl));
  const Pt o = pts[r].p;
  for (std::size_t i = 0; i + 1 < sec.size(); ++i) {
    const SecPt &p = sec[i], &q = sec[i + 1];
    // Only section segments raised at least 0.012 at one end and having some width get a wall.
    if (!(std::max(p.y, q.y) >= 0.012) || !(std::fabs(p.x - q.x) >= 1e-6)) continue;
    // An uncoloured end borrows its coloured neighbour's point for the vertex data; the blend
    // argument is 1 only when neither end is coloured.
    const SecPt& cp = p.has_col ? p : q;
    const SecPt& cq = q.has_col ? q : p;
    const auto vertex = [&](const SecPt& src, double x, double y_above) {
      const Pt at_ = o + across * x;
      const double y = mesh.height(at_.x, at_.z) + y_above;
      return mesh.vy(src, at_.x, y, at_.z, src.has_col ? 0.0 : 1.0, 0);
    };
    // Bottom vertices sit just below the lift and top vertices at the section height above it,
    // both measured from the ground under each point.
    const std::uint32_t v1 = vertex(cp, p.x, LIFT - 0.004);
    const std::uint32_t v2 = vertex(cq, q.x, LIFT - 0.004);
    const std::uint32_t v3 = vertex(cp, p.x, LIFT + p.y);
    const std::uint32_t v4 = vertex(cq, q.x, LIFT + q.y);
    // The start and end walls use opposite windings.
    if (at_start) {
      mesh.tri(v1, v2, v4);
      mesh.tri(v1, v4, v3);
    } else {
      mesh.tri(v1, v3, v4);
      mesh.tri(v1, v4, v2);
    }
  }
}

enum class EndCap { none, square, round };

EndCap cap_of(const Network& net, std::uint32_t node, const StyleData& s) {
  const NetNode& n = at(net.nodes, node);
  // Only a dead end, a node with exactly one link, gets a cap.
  if (n.links.size() != 1) return EndCap::none;
  // A node with a whole-number x or z always gets a square cap; a round cap needs the style flag
  // and both coordinates fractional.
  const bool whole = std::fmod(n.x, 1.0) == 0 || std::fmod(n.z, 1.0) == 0;
  return s.round_end && !whole ? EndCap::round : EndCap::square;
}

}  // namespace

void sweep_rows(MeshBuf& mesh, const ProfileSource& profiles, const std::vector<RowFrame>& rows, bool closed,
                double lim) {
  if (rows.size() < 2) return;
  // Profile 0 fixes the point count that every row's profile must match.
  const std::size_t n = profiles(0).size();
  std::vector<std::uint32_t> ids(rows.size() * n);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowFrame& f = rows[i];
    const std::vector<SecPt>& prof = profiles(i);
    if (prof.size() != n) data::util::fatal("road sweep: rows with profiles of different lengths");
    for (std::size_t e = 0; e < n; ++e) {
      const SecPt& p = prof[e];
      double x = p.x;
      // Wander shifts each point sideways by two noise octaves, blended 0.7/0.3 and sampled at the
      // point's ground position, then mapped by 2v - 1 so a value of 0.5 gives no shift.
      if (mesh.wander != 0) {
        double w = mesh.wander;
        // With lim > 0 the strength grows linearly from zero at the centre to full at |x| = lim
        // and takes x's sign; lim 2 and x = -1 give -wander / 2.
        if (lim > 0) w = mesh.wander * js::sign(x) * js::min(1, std::fabs(x) / lim);
        const Pt at_ = f.o + f.across * x;
        const double n1 = vnoise(0.85 * at_.x + 31.7, 0.85 * at_.z + 7.3);
        const double n2 = vnoise(2.6 * 0.85 * at_.x + 3.1, 2.6 * 0.85 * at_.z + 57.9);
        x += w * (2 * (0.7 * n1 + 0.3 * n2) - 1);
      }
      // Clamping comes after wander, so neither the wander nor the section passes the limits set
      // by round_bends and limit_pass.
      x = std::min(std::max(x, -f.lim_l), f.lim_r);
      const Pt at_ = f.o + f.across * x;
      const double y = mesh.height(at_.x, at_.z) + LIFT + p.y;
      ids[i * n + e] = mesh.vy(p, at_.x, y, at_.z, p.blend, 0);
    }
  }
  // A zero-point profile still passes the size check above but makes no triangles.
  if (n == 0) return;
  bool flip = false;
  const std::size_t pairs = closed ? rows.size() : rows.size() - 1;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint32_t* ra = &ids[i * n];
    const std::uint32_t* rb = &ids[((i + 1) % rows.size()) * n];
    // g is the MeshBuf::up measure of the two triangles spanning the whole strip between rows i
    // and i + 1; when it is near zero the previous strip's winding is kept.
    const double g =
        MeshBuf::up(mesh.pos, ra[0], ra[n - 1], rb[n - 1]) + MeshBuf::up(mesh.pos, ra[0], rb[n - 1], rb[0]);
    if (std::fabs(g) > 1e-9) flip = g < 0;
    const std::vector<SecPt>& prof = profiles(i);
    for (std::size_t e = 0; e + 1 < n; ++e) {
      // Section segments with no extent in x or y would only give degenerate triangles and are
      // skipped; profile i decides this for the strip after row i.
      if (std::fabs(prof[e + 1].x - prof[e].x) < 1e-6 && std::fabs(prof[e + 1].y - prof[e].y) < 1e-6)
        continue;
      if (flip) {
        mesh.tri(ra[e], rb[e], rb[e + 1]);
        mesh.tri(ra[e], rb[e + 1], ra[e + 1]);
      } else {
        mesh.tri(ra[e], ra[e + 1], rb[e + 1]);
        mesh.tri(ra[e], rb[e + 1], rb[e]);
      }
    }
  }
}

void sweep_rows(MeshBuf& mesh, const std::vector<SecPt>& profile, const std::vector<RowFrame>& rows,
                bool closed, double lim) {
  // The lambda returns a reference into `profile`, which outlives the call.
  sweep_rows(
      mesh, [&](std::size_t) -> const std::vector<SecPt>& { return profile; }, rows, closed, lim);
}

void round_end(MeshBuf& mesh, const StyleData& s, const std::vector<Pt>& points, bool at_start) {
  if (points.size() < 2) data::util::fatal("road cap: a polyline of fewer than two points");
  const Pt e = at_start ? points.front() : points.back();
  const Pt nb = at_start ? points[1] : points[points.size() - 2];
  // a is the unit direction pointing out past the end point; side flips the across sign at the
  // start.
  const Pt out = e - nb;
  const double ol = length(out);
  const Pt a = out * (1 / (ol == 0 ? 1 : ol));
  const double side = at_start ? -1 : 1;

  // Both half profiles run from the centre outward.
  std::vector<SecPt> right, left;
  for (const SecPt& p : s.sec) {
    // A point at x near 0 falls into both halves.
    if (p.x >= -1e-6) right.push_back(p);
  }
  for (auto it = s.sec.rbegin(); it != s.sec.rend(); ++it) {
    if (it->x > 1e-6) continue;
    SecPt m = *it;
    m.x = -m.x;
    left.push_back(m);
  }
  if (right.empty()) return;
  // crown is the right half's first point, whose colour and height the cap's inner points are
  // pulled towards.
  const SecPt crown = right[0];

  for (int quarter = 0; quarter < 2; ++quarter) {
    const std::vector<SecPt>& half = quarter == 0 ? right : left;
    std::vector<RowFrame> rows(5);
    std::vector<std::vector<SecPt>> profiles(5);
    for (std::size_t i = 0; i < 5; ++i) {
      // Each quarter has 5 rows: theta runs 0 to pi/2 for the right half and pi/2 to pi for the
      // left, and the row at pi/2 is shared.
      const double theta = static_cast<double>(quarter * 4 + static_cast<int>(i)) * PI / 8;
      const double sn = js::sin(theta), cs = js::cos(theta);
      // ext pushes a row out along the chain by sin(theta), widened by 1 + soft_b * sin(theta);
      // soft_b 0.2 at pi/2 gives 1.2, beyond a plain half circle.
      const double ext = (1 + s.soft_b * sn) * sn;
      rows[i].o = e;
      rows[i].across = a * ext + across_of(a) * (cs * side);
      std::vector<SecPt>& prof = profiles[i];
      prof = half;
      for (SecPt& p : prof) {
        // k measures the offset against 0.75 of the widened edge and is capped at 1, and f smooths
        // it; where f is large, coloured points inside s.half take on the crown's colour and
        // height, and blend rises by soft_a.
        const double k = std::min(1.0, ext * p.x / ((1 + s.soft_b) * s.edge) / 0.75);
        const double f = k * k * (3 - 2 * k);
        if (p.has_col && crown.has_col && std::fabs(p.x) < s.half) {
          for (std::size_t c = 0; c < 3; ++c) p.col[c] += f * (crown.col[c] - p.col[c]);
          p.y += f * (crown.y - p.y);
        }
        p.blend += f * (1 - p.blend) * s.soft_a;
      }
    }
    // Each quarter is swept open with its own profile per row, all rows fanning about origin e.
    sweep_rows(
        mesh, [&](std::size_t i) -> const std::vector<SecPt>& { return profiles[i]; }, rows, false, s.half);
  }
}

std::vector<RoadPt> sweep_chain(MeshBuf& mesh, const Network& net, const Chain& chain) {
  const StyleData& s = style_at(chain.style);
  // These must be set before any vertex is made.
  mesh.mottle = s.mottle;
  mesh.wander = s.wander;
  mesh.grain = s.grain;
  mesh.earth = s.earth;

  std::vector<Pt> line = chain.pts;
  // An open chain loses trim_a at its start and trim_b at its end; the end is cut by reversing,
  // cutting the start and reversing back.
  if (!chain.closed) {
    line = trim::cut_start(std::move(line), chain.trim_a);
    std::reverse(line.begin(), line.end());
    line = trim::cut_start(std::move(line), chain.trim_b);
    std::reverse(line.begin(), line.end());
  }
  // A chain left with fewer than two points, or shorter than 0.02, makes no mesh and returns no
  // points.
  if (line.size() < 2 || line_length(line) < 0.02) return {};
  std::vector<RoadPt> pts(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) pts[i].p = line[i];
  // Bends are rounded only for a style with a radius, on an unsmoothed chain with at least one
  // interior corner.
  if (s.bend > 0 && !chain.smooth && pts.size() > 2) pts = round_bends(pts, chain.closed, s.bend);

  // The resampled points feed the sweep and the square caps, while pts stays unresampled for round
  // caps and the result.
  const std::vector<RoadPt> rs = resample(pts, chain.closed);
  std::vector<RowFrame> rows = frames_of(rs, chain.closed);
  limit_pass(rows, chain.closed);
  sweep_rows(mesh, s.sec, rows, chain.closed, s.half);

  if (!chain.closed) {
    const EndCap start = cap_of(net, chain.a, s), end = cap_of(net, chain.b, s);
    if (start == EndCap::square) square_cap(mesh, s.sec, rs, 0, true);
    if (end == EndCap::square) square_cap(mesh, s.sec, rs, rs.size() - 1, false);
    // Round caps fan about the end points of pts, after bend rounding but before resampling.
    if (start == EndCap::round || end == EndCap::round) {
      std::vector<Pt> ends;
      ends.reserve(pts.size());
      for (const RoadPt& q : pts) ends.push_back(q.p);
      if (start == EndCap::round) round_end(mesh, s, ends, true);
      if (end == EndCap::round) round_end(mesh, s, ends, false);
    }
  }
  // A closed chain repeats its first point so that whatever follows the result sees the loop
  // closed.
  if (chain.closed) pts.push_back(pts.front());
  return pts;
}

void build_chain(MeshBuf& mesh, const Network& net, const Chain& chain) {
  const std::vector<RoadPt> pts = sweep_chain(mesh, net, chain);
  // place_parts follows the points sweep_chain returned, and is skipped when there are none.
  if (!pts.empty()) place_parts(mesh, net, chain, pts);
}

}  // namespace render::road_geometry
