/*
 * Builds the mesh of one junction. build_junction sets the mesh's surface values from the junction
 * style and makes one corner per pair of neighbouring arms through corner_of, which picks
 * convex_corner or open_corner by the angle between them. Each corner's rows are swept.
 * junction_rim then traces a rim from the arm mouths and the corners' inner rows, and pave fans it
 * round the node. Mouth, corner and apron parts follow; the apron needs a paved rim and drops
 * parts outside it with in_rim. Arms must be sorted by angle with their set-backs settled.
 */
#include "render/src/road_geometry/junction.hpp"

#include <algorithm>
#include <cmath>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "render/src/road_geometry/parts.hpp"

namespace render::road_geometry {

namespace js = data::util::js;
using data::util::at;

namespace {

// (a - b) / |a - b|, dividing by 1 when the length is 0.
Pt mitre(Pt a, Pt b) { return unit_or_self(a - b); }

// The wander of a rim point at (x, z), at amplitude w.
double wander_at(double w, Pt p) {
  // Two octaves of value noise, weighted 0.7 and 0.3, stay in [0, 1] and are mapped to [-w, w];
  // noise of 0.5 from both gives no wander.
  const double n1 = vnoise(0.85 * p.x + 31.7, 0.85 * p.z + 7.3);
  const double n2 = vnoise(2.6 * 0.85 * p.x + 3.1, 2.6 * 0.85 * p.z + 57.9);
  return w * (2 * (0.7 * n1 + 0.3 * n2) - 1);
}

// Rows laid along a straight run of a corner.
struct RunRows {
  std::vector<RowFrame>& rows;
  double lim_l;
  void operator()(Pt from, Pt to, Pt across, bool keep_from, bool keep_to) const {
    const Pt span = to - from;
    const double l = js::hypot(span.x, span.z);
    // Short runs emit nothing, and so do degenerate ones.
    if (!(l >= 1e-4) || !(l <= LONGEST_RUN)) return;
    // Rows are at most 0.4 apart: a run of 1.0 gives k = 3 and rows at 0, 1/3, 2/3 and 1 of the
    // span. keep_from and keep_to decide whether the ends are emitted, so pieces that meet at a
    // point do not both lay a row there.
    const auto k = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(l / 0.4)));
    for (std::size_t i = keep_from ? 0 : 1; i <= (keep_to ? k : k - 1); ++i) {
      rows.push_back(
          {from + span * (static_cast<double>(i) / static_cast<double>(k)), across, lim_l, NO_LIMIT});
    }
  }
};

}  // namespace

bool in_rim(const std::vector<RingPt>& rim, Pt p) {
  if (rim.empty()) return false;
  bool in = false;
  // A ray toward +x from p: each edge straddling p's z and crossing the ray right of p flips the
  // answer. The straddle test rules out level edges, so b.z never equals a.z in the division.
  for (std::size_t k = 0, j = rim.size() - 1; k < rim.size(); j = k++) {
    const RingPt &a = rim[j], &b = rim[k];
    if ((a.z > p.z) != (b.z > p.z) && p.x < a.x + (p.z - a.z) * (b.x - a.x) / (b.z - a.z)) in = !in;
  }
  return in;
}

std::vector<RingPt> junction_rim(const MeshBuf& mesh, const Network& net, const std::vector<Chain>& chains,
                                 const Junction& j, const std::vector<Corner>& corners) {
  const NetNode& node = at(net.nodes, j.node);
  const Pt n0 = {node.x, node.z};
  const std::size_t n = j.arms.size();
  std::vector<RingPt> rim;
  // A point is dropped when its squared distance from the node is below 1e-6, when it is within
  // 1e-4 of the last point in both x and z, or when it falls back from the last point against
  // rising angle (negative cross product). The rim therefore only moves the way the arms are
  // sorted.
  const auto take = [&](Pt p, double y, const Rgb& col) {
    const Pt rel = p - n0;
    if (!(rel.x * rel.x + rel.z * rel.z >= 1e-6)) return;
    if (!rim.empty()) {
      const RingPt& q = rim.back();
      if (!(std::fabs(p.x - q.x) >= 1e-4 || std::fabs(p.z - q.z) >= 1e-4)) return;
      const Pt qr = {q.x - n0.x, q.z - n0.z};
      if (rel.z * qr.x - rel.x * qr.z < -1e-7) return;
    }
    rim.push_back({p.x, p.z, y, col});
  };
  for (std::size_t c = 0; c < n; ++c) {
    const Arm& arm = j.arms[c];
    const StyleData& t = style_at(at(chains, arm.chain).style);
    // The corner before this arm is the one after the previous arm; the first arm wraps to the
    // last corner.
    const Corner& cp = corners[(c + n - 1) % n];
    const Corner& cn = corners[c];
    // The road's section is kept across the mouth only within half its width, widened on each side
    // by the inset of a corner there, so corner rows supply the points beyond.
    const double lo = t.half + (cp.rows.empty() ? 0 : cp.inset);
    const double hi = t.half + (cn.rows.empty() ? 0 : cn.inset);
    const Pt d = arm.dir, across = across_of(d);
    const Pt mouth = n0 + d * arm.set;
    for (const SecPt& p : t.sec) {
      if (!p.has_col || !(p.x > -lo + 1e-4 && p.x < hi - 1e-4)) continue;
      double x = p.x;
      if (mesh.wander != 0) {
        // Wander fades from full at the road's edges to nothing at its centre line and keeps the
        // side's sign; at a quarter width it is half the mesh's wander.
        const double w =
            t.half > 0 ? mesh.wander * js::sign(p.x) * js::min(1, std::fabs(p.x) / t.half) : mesh.wander;
        x += wander_at(w, mouth + across * p.x);
      }
      take(mouth + across * x, p.y, p.col);
    }
    if (cn.rows.empty()) continue;
    const StyleData& cs = style_at(cn.style);
    // Each corner row adds its inner-rim point at cn.inset, wandered and clamped to the row's
    // limits, at the height of the first corner-section point and in the crown colour.
    for (const RowFrame& r : cn.rows) {
      double x = cn.inset;
      if (mesh.wander != 0) x += wander_at(mesh.wander, r.o + r.across * cn.inset);
      x = std::min(std::max(x, -r.lim_l), r.lim_r);
      take(r.o + r.across * x, at(cs.corner, 0).y, cs.crown_col);
    }
  }
  // Close the ring: drop end points that turn back past the first.
  if (rim.size() >= 4) {
    const Pt f = {rim.front().x - n0.x, rim.front().z - n0.z};
    while (rim.size() > 3) {
      const Pt q = {rim.back().x - n0.x, rim.back().z - n0.z};
      if (!(f.z * q.x - f.x * q.z < -1e-7)) break;
      rim.pop_back();
    }
  }
  return rim;
}

namespace {

// Fans the rim round the node in two bands: centre to a ring of midpoints, then midpoints to rim
// as two triangles per step, giving 3m triangles for m rim points with the last index wrapping to
// 0. Each height is the ground height plus LIFT plus a style height, and a midpoint averages the
// rim's height with the crown's.
void pave(MeshBuf& mesh, Pt n0, const StyleData& jst, const std::vector<RingPt>& rim) {
  const std::size_t m = rim.size();
  const std::uint32_t centre =
      mesh.vy(true, jst.fill_col, n0.x, mesh.height(n0.x, n0.z) + LIFT + jst.crown_y, n0.z, 0, 0);
  std::vector<std::uint32_t> mid(m), ring(m);
  for (std::size_t i = 0; i < m; ++i) {
    const double mx = (n0.x + rim[i].x) / 2, mz = (n0.z + rim[i].z) / 2;
    mid[i] =
        mesh.vy(true, jst.fill_col, mx, mesh.height(mx, mz) + LIFT + (rim[i].y + jst.crown_y) / 2, mz, 0, 0);
  }
  for (std::size_t i = 0; i < m; ++i) {
    ring[i] = mesh.vy(true, rim[i].col, rim[i].x, mesh.height(rim[i].x, rim[i].z) + LIFT + rim[i].y, rim[i].z,
                      0, 0);
  }
  for (std::size_t j = 1; j <= m; ++j) {
    const std::size_t e = j % m;
    mesh.tri(centre, mid[e], mid[j - 1]);
    mesh.tri(mid[j - 1], mid[e], ring[e]);
    mesh.tri(mid[j - 1], ring[e], ring[j - 1]);
  }
}

}  // namespace

double junction_seed(const Network& net, const Junction& j) {
  // The same node key always gives the same seed, so scattered parts come out alike on each build.
  return std::floor(hash01(static_cast<double>(at(net.nodes, j.node).key), 17, 3) * 2147483647);
}

namespace {

// What both kinds of corner are drawn from: the node, the two arms'
// directions, across vectors, edges and set-backs, the edge points where
// the corner starts and ends, the row limits and the angle between the arms.
struct CornerFrame {
  // na and nb are the across vectors of the arm directions; pa lies on arm a's edge on the +na
  // side at its set-back, pb on arm b's edge on the -nb side.
  Pt n0, da, db, na, nb, pa, pb;
  double ea = 0, eb = 0;        // the arms' edges
  double set_a = 0, set_b = 0;  // the arms' set-backs
  double ang_a = 0;             // the first arm's angle
  double w = 0, e = 0;          // row limits
  double gap = 0;
  double fillet = 0;
};

// Between arms less than a straight angle apart: a fillet arc where it
// fits, no corner where the edges cross past a set-back, else a mitre.
void convex_corner(Corner& c, const CornerFrame& f) {
  const RunRows run{c.rows, js::max(f.w, -f.e)};
  const Pt &da = f.da, &db = f.db, &na = f.na, &nb = f.nb;
  // z is the cross product of the two directions; for nearly parallel arms ha and hb stay at
  // NO_LIMIT and ka and kb at 1.
  const double z = da.z * db.x - da.x * db.z;
  double ha = NO_LIMIT, hb = NO_LIMIT, ka = 1, kb = 1;
  if (!(std::fabs(z) < 1e-6)) {
    // ha and hb are where the two arms' edge lines cross, measured along each arm; ka and kb are
    // how far the fillet centre moves along each arm per unit of radius, as the centre formula
    // below uses them.
    const double p = -f.ea * da.x - f.eb * db.x, q = f.eb * db.z + f.ea * da.z;
    const double u = -da.x - db.x, v = da.z + db.z;
    ha = (p * db.x - q * db.z) / z;
    hb = (p * da.x - q * da.z) / z;
    ka = (u * db.x - v * db.z) / z;
    kb = (u * da.x - v * da.z) / z;
  }
  // The radius is the style's fillet, shrunk so each tangent point stays at least 0.02 inside its
  // arm's set-back.
  const double r = js::min(f.fillet, js::min((f.set_a - 0.02 - ha) / ka, (f.set_b - 0.02 - hb) / kb));
  // Radii of 0.01 or less fall through: no corner when the edge crossing lies beyond a set-back,
  // otherwise one sharp row at the crossing.
  if (r > 0.01) {
    const Pt centre = f.n0 + da * (ha + ka * r) + na * (f.ea + r);
    const Pt ta = centre - na * r, tb = centre + nb * r;
    run(f.pa, ta, na, true, false);
    // The arc turns through pi minus gap in at least two steps of at most ARC_STEP; a right-angle
    // gap turns through pi/2. Rows point from the rim toward the centre, and their limits stay
    // within 0.97 r.
    const double sweep = PI - f.gap;
    const auto k = std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(sweep / ARC_STEP)));
    for (std::size_t i = 0; i <= k; ++i) {
      const double phi = f.ang_a - PI / 2 - static_cast<double>(i) * sweep / static_cast<double>(k);
      const Pt radial = {js::cos(phi), js::sin(phi)};
      c.rows.push_back({centre + radial * r, radial * -1, js::max(js::min(f.w, 0.97 * r), -f.e), 0.97 * r});
    }
    run(tb, f.pb, (nb * -1), false, true);
    c.inset = f.e;
  } else if (ha > f.set_a + 1e-6 || hb > f.set_b + 1e-6) {
    c.rows.clear();
    c.inset = 0;
  } else {
    const Pt x = f.n0 + da * ha + na * f.ea;
    run(f.pa, x, na, true, false);
    c.rows.push_back({x, mitre(na, nb), js::max(js::min(f.w, 0), -f.e), 0});
    run(x, f.pb, (nb * -1), false, true);
    c.inset = f.e;
  }
}

// Between arms at least a straight angle apart: an arc around the node
// from one edge to the other, or one mitred row when the arc is tiny.
void open_corner(Corner& c, const CornerFrame& f) {
  const RunRows run{c.rows, js::max(f.w, -f.e)};
  // The edge points sit at the node itself, on each arm's outer edge; the arc joins them round the
  // outside of the node.
  const Pt ea_pt = f.n0 + f.na * f.ea, eb_pt = f.n0 - f.nb * f.eb;
  run(f.pa, ea_pt, f.na, true, false);
  // l is the turn beyond a straight angle; under 0.03 a single row at the midpoint of the two edge
  // points takes the arc's place.
  const double l = f.gap - PI;
  if (l > 0.03) {
    const auto k = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(l / ARC_STEP)));
    for (std::size_t i = 0; i <= k; ++i) {
      const double phi = f.ang_a + PI / 2 + static_cast<double>(i) * l / static_cast<double>(k);
      // The radius blends linearly from arm a's edge to arm b's, so arms of different width join
      // without a step.
      const double rho = f.ea + (f.eb - f.ea) * static_cast<double>(i) / static_cast<double>(k);
      const Pt radial = {js::cos(phi), js::sin(phi)};
      c.rows.push_back({f.n0 + radial * rho, radial, js::max(f.w, -f.e), NO_LIMIT});
    }
  } else {
    c.rows.push_back({(ea_pt + eb_pt) * 0.5, mitre(f.na, f.nb), js::max(f.w, -f.e), NO_LIMIT});
  }
  run(eb_pt, f.pb, (f.nb * -1), false, true);
  c.inset = f.e;
}

}  // namespace

Corner corner_of(const Network& net, const std::vector<Chain>& chains, const Junction& j, std::size_t a) {
  const std::size_t n = j.arms.size();
  const std::size_t bi = (a + 1) % n;
  const Arm &arm_a = at(j.arms, a), &arm_b = j.arms[bi];
  const NetNode& node = at(net.nodes, j.node);
  const std::uint8_t sa = at(chains, arm_a.chain).style, sb = at(chains, arm_b.chain).style;
  Corner c;
  c.style = std::max(sa, sb);
  const StyleData& s = style_at(c.style);
  CornerFrame f;
  f.n0 = {node.x, node.z};
  f.ea = style_at(sa).edge;
  f.eb = style_at(sb).edge;
  f.da = arm_a.dir;
  f.db = arm_b.dir;
  f.na = across_of(f.da);
  f.nb = across_of(f.db);
  f.set_a = arm_a.set;
  f.set_b = arm_b.set;
  f.ang_a = arm_a.ang;
  // gap is the angle to the next arm, adding 2 pi for the wrap to the first arm, and held at 0.001
  // or more. A junction with one arm pairs it with itself: gap is 2 pi and an open corner goes all
  // the way round.
  f.gap = js::max(arm_b.ang - arm_a.ang + (bi == 0 ? 2 * PI : 0.0), 0.001);
  // w keeps rows 0.01 inside the narrower edge; e is the style's corner inset but never below -w.
  f.w = js::min(f.ea, f.eb) - 0.01;
  f.e = js::max(s.corner_in, -f.w);
  f.pa = f.n0 + f.da * arm_a.set + f.na * f.ea;
  f.pb = f.n0 + f.db * arm_b.set - f.nb * f.eb;
  f.fillet = s.fillet;
  if (f.gap < CONVEX_GAP) {
    convex_corner(c, f);
  } else {
    open_corner(c, f);
  }
  return c;
}

namespace {

// The parts of each arm's style at the arm's mouth.
void mouth_parts(MeshBuf& mesh, const std::vector<Chain>& chains, const Junction& j, const Pt& n0) {
  for (const Arm& arm : j.arms) {
    const Pt d = arm.dir, across = across_of(d);
    const Pt mouth = n0 + d * arm.set;
    for (const PartData& pd : style_at(at(chains, arm.chain).style).mouth) {
      // Each mouth part sits u along and v across from the mouth point and faces along the arm.
      const Pt p = mouth + d * pd.u + across * pd.v;
      part(mesh, pd, p.x, p.z, d, 1, 1);
    }
  }
}

// The corner style's parts at the middle row of each corner, scattered
// when the style says so.
void corner_parts(MeshBuf& mesh, const std::vector<Corner>& corners, double seed) {
  for (std::size_t ci = 0; ci < corners.size(); ++ci) {
    const Corner& c = corners[ci];
    const StyleData& cs = style_at(c.style);
    // Two rows at least are needed because the tangent comes from the rows either side of the
    // middle, the later one clamped to the last row; with two rows half is 1 and the tangent runs
    // from row 0 to row 1.
    if (cs.corner_parts.empty() || c.rows.size() <= 1) continue;
    const std::size_t len = c.rows.size(), half = len / 2;
    const RowFrame& mid = c.rows[half];
    const Pt t = unit_or_self(c.rows[std::min(len - 1, half + 1)].o - c.rows[half - 1].o);
    for (std::size_t pj = 0; pj < cs.corner_parts.size(); ++pj) {
      const PartData& pd = cs.corner_parts[pj];
      // Draws depend on the seed, corner number and part number, so each part draws the same on
      // every build; skip, scale and tone only count for a scattered style.
      const ScatterDraw s = scatter(seed, static_cast<double>(ci), static_cast<double>(pj));
      if (cs.scatter && s.skip) continue;
      // The part is held within 0.8 of the middle row's right limit.
      const double v = js::min(pd.v, 0.8 * mid.lim_r);
      const Pt p = mid.o + mid.across * v + t * pd.u;
      const double y = cs.scatter ? yaw_at(p.x, p.z) : 0;
      part(mesh, pd, p.x, p.z, {js::cos(y), js::sin(y)}, cs.scatter ? s.scale : 1, cs.scatter ? s.tone : 1);
    }
  }
}

// The apron parts of a paved junction, turned by the node's hash, each
// kept only inside the rim.
void apron_parts(MeshBuf& mesh, const StyleData& jst, const std::vector<RingPt>& rim, const Pt& n0,
                 double key, double seed) {
  // The whole apron layout is turned about the node by an angle from the node key's hash; each
  // part's (u, v) is rotated by it.
  const double b = 2 * PI * hash01(key, 23, 1);
  const double cb = js::cos(b), sb = js::sin(b);
  for (std::size_t pj = 0; pj < jst.apron.size(); ++pj) {
    const PartData& pd = jst.apron[pj];
    const ScatterDraw s = scatter(seed, 99, static_cast<double>(pj));
    // Unlike corner parts, apron parts always honour the draw's skip, scale and tone.
    if (s.skip) continue;
    const Pt p = {n0.x + pd.u * cb - pd.v * sb, n0.z + pd.u * sb + pd.v * cb};
    if (!in_rim(rim, p)) continue;
    const double y = yaw_at(p.x, p.z);
    part(mesh, pd, p.x, p.z, {js::cos(y), js::sin(y)}, s.scale, s.tone);
  }
}

}  // namespace

void build_junction(MeshBuf& mesh, const Network& net, const std::vector<Chain>& chains, const Junction& j) {
  const StyleData& jst = style_at(j.style);
  // These surface values stay set on the mesh after this call and apply to every later vertex.
  mesh.mottle = jst.mottle;
  mesh.wander = jst.wander;
  mesh.grain = jst.grain;
  mesh.earth = jst.earth;
  const NetNode& node = at(net.nodes, j.node);
  const Pt n0 = {node.x, node.z};
  const double key = static_cast<double>(node.key);
  const std::size_t n = j.arms.size();

  std::vector<Corner> corners;
  corners.reserve(n);
  // Corners come before the rim, which reads their rows and insets.
  for (std::size_t a = 0; a < n; ++a) corners.push_back(corner_of(net, chains, j, a));
  const double seed = junction_seed(net, j);

  for (const Corner& c : corners) {
    // A corner with fewer than two rows is not swept.
    if (c.rows.size() >= 2) sweep_rows(mesh, style_at(c.style).corner, c.rows, false, 0);
  }

  const std::vector<RingPt> rim = junction_rim(mesh, net, chains, j, corners);
  // Fewer than three rim points leave the middle unpaved, and then no apron is placed, since
  // in_rim would find no inside.
  const bool paved = rim.size() >= 3;
  if (paved) pave(mesh, n0, jst, rim);
  mouth_parts(mesh, chains, j, n0);
  corner_parts(mesh, corners, seed);
  if (!paved || jst.apron.empty()) return;
  apron_parts(mesh, jst, rim, n0, key, seed);
}

}  // namespace render::road_geometry
