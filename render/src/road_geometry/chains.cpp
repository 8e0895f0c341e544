/*
 * Splits the road network into chains and junctions and sets every open chain end back from its
 * junction. chains_of first walks from each node where a chain must end, then from links still
 * unused, which leaves only loops; walk marks each link used and smooths the node positions it
 * gathers. It then builds an arm for each open chain end at a node with two or more links, sorts a
 * node's arms by angle, and takes each arm's set-back from required_setbacks, the arm's room and
 * 1.1. Last, trims too long for a short chain are scaled down together and copied back into the
 * arms.
 */
#include "render/src/road_geometry/chains.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "render/src/road_geometry/style.hpp"

namespace render::road_geometry {

namespace js = data::util::js;
using data::util::at;

namespace {

// Each segment gives points a quarter and three quarters along it, so (0,0)-(4,0) gives (1,0) and
// (3,0). A closed ring also cuts the wrap segment n-1 to 0 and gives 2n points; an open line gives
// 2(n-1) points plus its two kept ends.
std::vector<Pt> cut_round(const std::vector<Pt>& p, bool closed) {
  const std::size_t n = p.size();
  std::vector<Pt> out;
  out.reserve(2 * n);
  const auto pair = [&](Pt a, Pt b) {
    out.push_back({0.75 * a.x + 0.25 * b.x, 0.75 * a.z + 0.25 * b.z});
    out.push_back({0.25 * a.x + 0.75 * b.x, 0.25 * a.z + 0.75 * b.z});
  };
  if (closed) {
    for (std::size_t j = 0; j < n; ++j) pair(p[j], p[(j + 1) % n]);
  } else {
    out.push_back(p[0]);
    for (std::size_t j = 0; j + 1 < n; ++j) pair(p[j], p[j + 1]);
    out.push_back(p[n - 1]);
  }
  return out;
}

// Only a node with exactly two links of one style lets a chain pass; a dead end, a fork or a
// change of style stops a walk.
bool is_chain_end(const Network& net, std::uint32_t node) {
  const NetNode& n = at(net.nodes, node);
  return n.links.size() != 2 || at(net.links, n.links[0]).style != at(net.links, n.links[1]).style;
}

std::uint32_t other_end(const NetLink& l, std::uint32_t node) { return l.a == node ? l.b : l.a; }

// The chain that starts at node s along link k.
Chain walk(Network& net, std::uint32_t s, std::uint32_t k) {
  Chain c;
  std::vector<Pt> pts{{at(net.nodes, s).x, at(net.nodes, s).z}};
  c.style = at(net.links, k).style;
  // A single rough link turns smoothing off for the whole chain, because the flag is only ever
  // and-ed with each next link.
  bool flag = net.links[k].smooth;
  std::uint32_t from = s;
  for (;;) {
    NetLink& link = net.links[k];
    link.used = true;
    const std::uint32_t h = other_end(link, from);
    const NetNode& hn = at(net.nodes, h);
    // Coming back to the start at a node that is not a chain end means the walk went round a loop
    // of two-link nodes; the start point is not repeated and the ring is smoothed closed.
    if (h == s && !is_chain_end(net, s)) {
      c.pts = smooth(pts, true, flag);
      c.a = c.b = s;
      c.closed = true;
      break;
    }
    pts.push_back({hn.x, hn.z});
    // At a two-link node the next link is the one not just walked; elsewhere k is kept, which is
    // already used, so the test below ends the chain.
    const std::uint32_t next = hn.links.size() == 2 ? (hn.links[0] == k ? hn.links[1] : hn.links[0]) : k;
    // A chain also ends where its next link is already walked: the network
    // gives none such, but a walk must never run in a circle.
    if (is_chain_end(net, h) || at(net.links, next).used) {
      // Open chains run from the node with the smaller key, so a chain has one direction whichever
      // end it was walked from; equal keys keep s as a.
      if (hn.key < at(net.nodes, s).key) {
        std::reverse(pts.begin(), pts.end());
        c.a = h;
        c.b = s;
      } else {
        c.a = s;
        c.b = h;
      }
      c.pts = smooth(pts, false, flag);
      break;
    }
    flag = flag && net.links[next].smooth;
    from = h;
    k = next;
  }
  c.smooth = flag;
  return c;
}

// The arm of a chain end at its junction (room and direction; no set-back yet).
Arm arm_of(const std::vector<Chain>& chains, std::uint32_t ci, bool at_start) {
  const Chain& c = chains[ci];
  // Reversing the points for the far end lets the same code measure from either end; chains_of
  // only asks for chains of two or more points.
  std::vector<Pt> seq = c.pts;
  if (!at_start) std::reverse(seq.begin(), seq.end());
  Arm arm;
  arm.chain = ci;
  arm.at_start = at_start;
  const double l0 = length(seq[1] - seq[0]);
  // dir stays zero when the first segment has zero length; every later dot is then 0, so the first
  // real segment ends the run with t = 0.
  if (l0 > 0) arm.dir = {(seq[1].x - seq[0].x) / l0, (seq[1].z - seq[0].z) / l0};

  // The straight run from the junction, and the turn that ends it.
  double run = 0, t = 1;
  bool straight = true;
  // run adds up the leading segments whose cosine with dir is at least 0.9995; zero-length
  // segments are passed over without ending it.
  for (std::size_t i = 1; i < seq.size(); ++i) {
    const double l = length(seq[i] - seq[i - 1]);
    if (l < 1e-9) continue;
    const double dot = ((seq[i].x - seq[i - 1].x) * arm.dir.x + (seq[i].z - seq[i - 1].z) * arm.dir.z) / l;
    if (dot >= 0.9995) {
      run += l;
      continue;
    }
    t = dot;
    straight = false;
    break;
  }
  const StyleData& s = style_at(c.style);
  // For a rough chain with a turn, bend is the tangent length of a fillet of radius s.fillet,
  // tan(acos(t)/2) times fillet, capped at half the run. Example: a right-angle turn (t = 0),
  // fillet 2 and run 6 give bend 2 and room 6 - 2 - 0.02 = 3.98.
  const double bend =
      straight || c.smooth ? 0.0 : js::min(run / 2, js::tan(js::acos(js::max(t, -1)) / 2) * s.fillet);
  // The wider 0.14 margin is only for a smooth chain whose straight run stops short of its whole
  // length.
  const double margin = !c.smooth ? 0.02 : run < line_length(c.pts) - 1e-6 ? 0.14 : 0.02;
  arm.room = js::max(0, run - bend - margin);
  arm.ang = js::atan2(arm.dir.z, arm.dir.x);
  return arm;
}

// The required set-backs of a junction's arms from each pair of neighbours.
std::vector<double> required_setbacks(const std::vector<Chain>& chains, const std::vector<Arm>& arms) {
  // Arms must be sorted by angle. Each arm starts from 0.12 on a two-arm junction, else 0, and can
  // only grow from there.
  const std::size_t n = arms.size();
  std::vector<double> k(n, n == 2 ? 0.12 : 0.0);
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t pi = i - 1, ci = i % n;
    const Arm &prev = arms[pi], &cur = arms[ci];
    // The last pair wraps from the final arm to the first, so 2 pi is added to keep its gap
    // positive.
    const double gap = cur.ang - prev.ang + (i == n ? 2 * PI : 0.0);
    // Pairs whose gap is not below CONVEX_GAP, or is NaN, ask for nothing.
    if (!(gap < CONVEX_GAP)) continue;
    const std::uint8_t sp = chains[prev.chain].style, sc = chains[cur.chain].style;
    const StyleData &p = style_at(sp), &c = style_at(sc);
    const double f = style_at(std::max(sp, sc)).fillet;
    const Pt d1 = prev.dir, d2 = cur.dir;
    const double co = d1.x * d2.x + d1.z * d2.z;
    const double z = d1.z * d2.x - d1.x * d2.z;
    if (std::fabs(z) < 1e-6) {
      // Parallel arms give infinity here; chains_of caps it by the arm's room and 1.1.
      k[pi] = k[ci] = inf;
      continue;
    }
    // Each arm takes the larger of a half-width set-back, with the fillet term ff and 0.02, and an
    // edge set-back, each divided by the cross product z. Example: prev along +x and cur along +z
    // give co = 0 and z = -1, so prev needs max(f + c.half + 0.02, c.edge) and cur needs max(f +
    // p.half + 0.02, p.edge).
    const double ff = f * (-1 - co) / z;
    k[pi] = js::max(k[pi], js::max(ff + (-p.half * co - c.half) / z + 0.02, (-p.edge * co - c.edge) / z));
    k[ci] = js::max(k[ci], js::max(ff + (-p.half - c.half * co) / z + 0.02, (-p.edge - c.edge * co) / z));
  }
  return k;
}

}  // namespace

std::vector<Pt> smooth(const std::vector<Pt>& points, bool closed, bool enabled) {
  if (!enabled || points.size() <= 2) return points;
  return cut_round(cut_round(points, closed), closed);
}

Chains chains_of(Network& net) {
  Chains out;
  std::vector<Chain>& chains = out.chains;
  for (std::uint32_t node = 0; node < net.nodes.size(); ++node) {
    // Starting walks only at chain ends makes open chains begin at real ends; nodes with no links
    // are passed over.
    if (net.nodes[node].links.empty() || !is_chain_end(net, node)) continue;
    for (std::size_t i = 0; i < net.nodes[node].links.size(); ++i) {
      const std::uint32_t k = net.nodes[node].links[i];
      if (!net.links[k].used) chains.push_back(walk(net, node, k));
    }
  }
  // Links still unused lie on loops with no chain end; each loop is walked once, from the a end of
  // the first such link in link_at.
  for (const auto& [key, k] : net.link_at) {
    if (!at(net.links, k).used) chains.push_back(walk(net, net.links[k].a, k));
  }

  // Arms, gathered per node; a node's first arm places its junction.
  data::util::OrderedMap<std::uint32_t, std::vector<Arm>> arms_at;
  for (std::uint32_t ci = 0; ci < chains.size(); ++ci) {
    const Chain& c = chains[ci];
    // Closed and one-point chains get no arms, and an end at a node with a single link is a dead
    // end, not a junction.
    if (c.closed || c.pts.size() < 2) continue;
    if (at(net.nodes, c.a).links.size() >= 2) arms_at[c.a].push_back(arm_of(chains, ci, true));
    if (at(net.nodes, c.b).links.size() >= 2) arms_at[c.b].push_back(arm_of(chains, ci, false));
  }

  for (const auto& [node, unsorted] : arms_at) {
    Junction j;
    j.node = node;
    j.arms = unsorted;
    // stable_sort keeps the gathering order for arms of equal angle.
    std::stable_sort(j.arms.begin(), j.arms.end(), [](const Arm& a, const Arm& b) { return a.ang < b.ang; });
    const std::vector<double> k = required_setbacks(chains, j.arms);
    for (std::size_t i = 0; i < j.arms.size(); ++i) {
      Arm& arm = j.arms[i];
      // The set-back is k clamped to between 0 and the smaller of room and 1.1, so an infinite
      // requirement becomes min(room, 1.1); it is also written into the chain's trim.
      arm.set = js::max(0, js::min(k[i], js::min(arm.room, 1.1)));
      Chain& c = chains[arm.chain];
      (arm.at_start ? c.trim_a : c.trim_b) = arm.set;
      j.style = std::max(j.style, c.style);
    }
    out.junctions.push_back(std::move(j));
  }

  // A short chain between two junctions shares its length between its ends.
  for (Chain& c : chains) {
    if (c.closed) continue;
    // With fewer than two points the length counts as 0, so room is 0. Example: length 1.06 with
    // trims 0.8 and 0.4 gives room 1.0 and sum 1.2, scaled to 0.667 and 0.333.
    const double l = (c.pts.size() < 2 ? 0.0 : line_length(c.pts)) - 0.06;
    if (std::isnan(l)) continue;
    const double room = js::max(0, l);
    const double sum = c.trim_a + c.trim_b;
    if (sum > room) {
      c.trim_a *= room / sum;
      c.trim_b *= room / sum;
    }
  }
  // Scaling changed the trims, so each arm takes its chain's trim again.
  for (Junction& j : out.junctions) {
    for (Arm& arm : j.arms) arm.set = arm.at_start ? chains[arm.chain].trim_a : chains[arm.chain].trim_b;
  }
  return out;
}

}  // namespace render::road_geometry
