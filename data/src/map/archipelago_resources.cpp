// Archipelago resources and finish: the starting set of every home island,
// cluster centres for the pockets and clustered distributions, the nodes of
// every other island by kind and bounty, fish, offshore oil and ruins in the
// sea, then one walkable mass per island, open beaches and vertex heights.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/src/map/archipelago.hpp"
#include "data/src/map/archipelago_common.hpp"
#include "data/src/map/land_connectivity.hpp"
#include "data/src/map/resource_spreading.hpp"

namespace data::map::archipelago {

using namespace common;
using terrain::NodeKind;

namespace {

using Rare = std::optional<std::string>;

// Forest around a grove centre: not on taken tiles, not within 4.6 of the
// start nor 7.5 of the second city's spot, and never touching water (inside
// the border ring).
void grove(Run& r, const Point& g, double gr, const terrain::Start& s, const Point& q) {
  genkit::MapDraft& d = r.draft;
  const std::int32_t side = r.side;
  const Span zs = span(g.z - gr - 1, g.z + gr + 1, 0, side - 1);
  const Span xs = span(g.x - gr - 1, g.x + gr + 1, 0, side - 1);
  const double nseed = r.S + 313;
  for (std::int32_t z = zs.lo; z <= zs.hi; ++z) {
    for (std::int32_t x = xs.lo; x <= xs.hi; ++x) {
      const std::size_t i = d.idx(x, z);
      const double n = noise::value_noise(x * 0.7, z * 0.7, nseed);
      if (!(js::hypot(x + 0.5 - g.x, z + 0.5 - g.z) < (n * 1.4 + gr) - 0.5)) continue;
      if (!terrain::is_walkable_tile(d.tiles[i]) || d.taken[i]) continue;
      if (!(js::hypot(x + 0.5 - s.x, z + 0.5 - s.z) > 4.6)) continue;
      if (!(js::hypot(x + 0.5 - q.x, z + 0.5 - q.z) > 7.5)) continue;
      const bool rim = x == 0 || z == 0 || x == side - 1 || z == side - 1;
      if (!rim && (terrain::is_water_tile(d.tiles[i - 1]) || terrain::is_water_tile(d.tiles[i + 1]) ||
                   terrain::is_water_tile(d.tiles[i - static_cast<std::size_t>(side)]) ||
                   terrain::is_water_tile(d.tiles[i + static_cast<std::size_t>(side)]))) {
        continue;
      }
      d.tiles[i] = terrain::TILE_FOREST;
    }
  }
}

void home_resources(Run& r) {
  // A fish site candidate; the lower key is tried first.
  struct Spot {
    double key;
    std::int32_t x;
    std::int32_t z;
  };
  genkit::MapDraft& d = r.draft;
  const std::int32_t side = r.side;
  std::vector<Spot> spots;
  for (std::size_t i = 0; i < r.np; ++i) {
    const terrain::Start s = d.starts[i];
    const Island& h = r.islands[i];
    const Point q = r.home_spots[i].inner;

    // The second city's site stays free of nodes.
    const auto accept = [q](NodeKind kind) -> genkit::Accept {
      const double off = kind == NodeKind::metal ? 1.5 : 1.0;
      return
          [q, off](std::int32_t x, std::int32_t z) { return js::hypot(x + off - q.x, z + off - q.z) >= 8.5; };
    };
    const auto home_place = [&](NodeKind kind, const Rare& rare, double a, double b, double c, double e) {
      const genkit::Accept ok = accept(kind);
      if (d.place_near(kind, rare, 160, 1, s.x, s.z, a, b, ok)) return;
      if (d.place_near(kind, rare, 300, 0, s.x, s.z, c, e, ok)) return;
      d.place_near(kind, rare, 300, 0, s.x, s.z, c, e, genkit::Accept{});
    };
    home_place(NodeKind::metal, std::nullopt, 6, 10, 5, 13);
    const Rare rare = d.pick_rare();
    home_place(NodeKind::rare, rare, 7, 11, 6, 14);
    if (!r.clustered) home_place(NodeKind::oil, std::nullopt, 8, 13, 7, 16);

    // Groves, from beside the line from the second city's spot towards the
    // start outwards, until the start has enough forest around it.
    const double base = js::atan2(s.z - q.z, s.x - q.x);
    const bool keep = d.rng.chance(0.5);
    constexpr std::array<double, 9> OFFSETS{1.15, -1.15, 0.45, -0.45, 1.8, -1.8, 0, 2.4, -2.4};
    const double gd = js::min(8, js::max(5, h.radius * 0.5));
    const std::int32_t sx = js::saturate<std::int32_t>(s.x), sz = js::saturate<std::int32_t>(s.z);
    for (std::size_t j = 0; j < OFFSETS.size(); ++j) {
      std::int32_t forest = 0;
      for (std::int64_t z = std::max<std::int64_t>(std::int64_t{sz} - 12, 0);
           z <= std::min<std::int64_t>(std::int64_t{sz} + 12, side - 1); ++z) {
        for (std::int64_t x = std::max<std::int64_t>(std::int64_t{sx} - 12, 0);
             x <= std::min<std::int64_t>(std::int64_t{sx} + 12, side - 1); ++x) {
          if (d.tiles[d.idx(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z))] ==
              terrain::TILE_FOREST)
            ++forest;
        }
      }
      if (forest >= 22) break;
      const double off = keep ? OFFSETS[j] : -OFFSETS[j];
      const Point g{js::cos(base + off) * gd + s.x, js::sin(base + off) * gd + s.z};
      grove(r, g, j < 2 ? 2.9 : 2.3, s, q);
    }

    // Up to six fishing grounds in this home's own waters, the nearer ones
    // first.
    const double b = std::ceil(reach(h) + 6);
    spots.clear();
    const Span zs = span(js::round(h.z - b), h.z + b, 0, side - 1);
    const Span xs = span(js::round(h.x - b), h.x + b, 0, side - 1);
    const auto home = static_cast<std::int32_t>(i);
    for (std::int32_t z = zs.lo; z <= zs.hi; ++z) {
      for (std::int32_t x = xs.lo; x <= xs.hi; ++x) {
        const std::size_t t = d.idx(x, z);
        if (r.dL[t] < 1 || r.dL[t] > 3 || r.island_at[t] >= 0 || r.sea_zone[t] != home) continue;
        const double key = js::hypot(x + 1 - s.x, z + 1 - s.z) > 16 ? d.rng.next() + 1 : d.rng.next();
        spots.push_back({key, x, z});
      }
    }
    std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& c) { return a.key < c.key; });
    int fish = 0;
    for (const Spot& p : spots) {
      if (fish >= 6) break;
      if (!d.footprint_free(p.x, p.z, 2, true, 0)) continue;
      const bool crowded = std::any_of(d.nodes.begin(), d.nodes.end(), [&](const terrain::MapNode& n) {
        return n.kind == NodeKind::fish && js::hypot(n.tx - p.x, n.tz - p.z) < 5;
      });
      if (crowded) continue;
      d.add_node(NodeKind::fish, p.x, p.z, std::nullopt, false);
      ++fish;
    }
  }
}

double nearest(const std::vector<Point>& centres, double x, double z) {
  double best = INF;
  for (const Point& p : centres) best = js::min(best, js::hypot(p.x - x, p.z - z));
  return best;
}

// Cluster centres on minor and large islands that lie about equally far from
// two players, a little shuffled by a draw per candidate.
std::vector<Point> pick_centres(Run& r, double count, const std::vector<Point>& exclude) {
  genkit::MapDraft& d = r.draft;
  const double apart = 1.6 * r.min_d;
  std::vector<Point> chosen;
  const auto too_close = [&](const Island& c) {
    for (const Point& p : chosen) {
      if (js::hypot(p.x - c.x, p.z - c.z) < apart) return true;
    }
    for (const Point& p : exclude) {
      if (js::hypot(p.x - c.x, p.z - c.z) < apart) return true;
    }
    return false;
  };
  for (double k = 0; k < count; ++k) {
    double best = -INF;
    const Island* winner = nullptr;
    for (const Island& c : r.islands) {
      if (c.kind != IslandKind::Large && c.kind != IslandKind::Satellite && c.kind != IslandKind::Small &&
          c.kind != IslandKind::Islet) {
        continue;
      }
      if (too_close(c)) continue;
      const double balance = mapgen::field_score(d, js::saturate<std::int32_t>(std::floor(c.x)),
                                                 js::saturate<std::int32_t>(std::floor(c.z)));
      const double score = d.rng.next() * 0.3 + balance;
      if (score > best) {
        best = score;
        winner = &c;
      }
    }
    if (winner == nullptr) break;
    chosen.push_back({winner->x, winner->z});
  }
  return chosen;
}

void cluster_centres(Run& r) {
  if (r.dist == terrain::Distribution::even) return;
  const double area = r.sidef * r.sidef;
  r.oil_centres = pick_centres(r, js::max(2, js::round(area / 45000 + r.npf * 0.45)), {});
  r.metal_centres = pick_centres(r, js::max(2, js::round(area / 40000 + r.npf * 0.5)), r.oil_centres);
  genkit::Rng& rng = r.draft.rng;

  if (r.clustered) {
    for (Island& is : r.islands) {
      if (is.kind != IslandKind::Satellite && is.kind != IslandKind::Islet) continue;
      const bool near_metal = r.min_d > nearest(r.metal_centres, is.x, is.z);
      if (is.bounty == IslandBounty::Metal) {
        if (is.kind == IslandKind::Islet && !near_metal && rng.chance(0.5)) is.bounty = IslandBounty::Rare;
      } else if (is.bounty == IslandBounty::Oil) {
        is.bounty = near_metal ? IslandBounty::Metal : IslandBounty::Woods;
      }
    }
  }

  // Oil islands: minor islands near an oil centre, nearest first, fewer the
  // more large and small islands already lie near one.
  const double w = js::round(area / 8192 + (r.npf * 1.6 + 2));
  double covered = 0;
  struct Candidate {
    std::size_t index;
    double dist;
  };
  std::vector<Candidate> candidates;
  for (std::size_t k = 0; k < r.islands.size(); ++k) {
    const Island& is = r.islands[k];
    const double da = nearest(r.oil_centres, is.x, is.z);
    if ((is.kind == IslandKind::Large || is.kind == IslandKind::Small) && r.min_d > da) ++covered;
    if (!is_minor(is.kind) || is.bounty == IslandBounty::Rare || is.bounty == IslandBounty::Ruins) continue;
    if (da < 1.6 * r.min_d) candidates.push_back({k, da});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.dist < b.dist; });
  const double n = js::round((r.clustered ? w : w * 0.6) - covered * 1.5);
  for (std::size_t j = 0; j < candidates.size() && static_cast<double>(j) < n; ++j) {
    Island& is = r.islands[candidates[j].index];
    is.bounty = IslandBounty::Oil;
    is.rich = 1;
  }
}

// One node on island k at the tile whose score (a draw plus the distance of
// the node's centre from the ring at `target` around the island's centre) is
// lowest; large and small islands keep 8 tiles from every city site.
void place_on_island(Run& r, std::size_t k, NodeKind kind, const Rare& rare, bool rich) {
  genkit::MapDraft& d = r.draft;
  const Island& is = r.islands[k];
  const double size = terrain::node_size(kind);
  const double halfsize = size / 2;
  const auto isize = static_cast<std::int32_t>(size);
  const bool big = is.kind == IslandKind::Large || is.kind == IslandKind::Small;
  const double target = big ? 0.68 * is.radius : 0;
  const double b = std::ceil(reach(is) + 2);
  const Span zs = span(is.z - b, is.z + b, 0, r.side - 1);
  const Span xs = span(is.x - b, is.x + b, 0, r.side - 1);
  const auto owner = static_cast<std::int32_t>(k);
  bool kept = false;
  double best = 0;
  std::int32_t bx = 0, bz = 0;
  for (std::int32_t z = zs.lo; z <= zs.hi; ++z) {
    for (std::int32_t x = xs.lo; x <= xs.hi; ++x) {
      if (r.island_at[d.idx(x, z)] != owner) continue;
      const double cx = x + halfsize, cz = z + halfsize;
      const double score = d.rng.next() * 2 + std::fabs(js::hypot(cx - is.x, cz - is.z) - target);
      if (kept && score >= best) continue;
      if (!d.footprint_free(x, z, isize, false, 0)) continue;
      if (big && std::any_of(r.sites.begin(), r.sites.end(),
                             [&](const Point& p) { return js::hypot(p.x - cx, p.z - cz) < 8; })) {
        continue;
      }
      kept = true;
      best = score;
      bx = x;
      bz = z;
    }
  }
  if (kept) d.add_node(kind, bx, bz, rare, rich, 2);
}

void island_resources(Run& r) {
  genkit::MapDraft& d = r.draft;
  for (std::size_t k = 0; k < r.islands.size(); ++k) {
    const Island is = r.islands[k];
    if (is.kind == IslandKind::Home) continue;
    const bool near_oil = r.min_d > nearest(r.oil_centres, is.x, is.z);
    const bool near_metal = r.min_d > nearest(r.metal_centres, is.x, is.z);
    const auto place = [&](NodeKind kind, const Rare& rare, bool rich) {
      place_on_island(r, k, kind, rare, rich);
    };
    const auto blob = [&](double turn, double radius) {
      const double dd = (is.radius / is.stretch) * 0.62;
      d.forest_blob(is.x + js::cos(is.heading + turn) * dd, is.z + js::sin(is.heading + turn) * dd, radius);
    };
    switch (is.kind) {
      case IslandKind::Large: {
        blob(PI / 2, 2.6);
        blob(-PI / 2, 2.4);
        place(NodeKind::metal, std::nullopt, near_metal);
        if (!r.clustered) {
          place(NodeKind::metal, std::nullopt, near_metal);
        } else if (near_metal) {
          place(NodeKind::metal, std::nullopt, true);
        } else if (d.rng.chance(0.5)) {
          place(NodeKind::metal, std::nullopt, false);
        }
        const Rare rare = d.pick_rare();
        place(NodeKind::rare, rare, false);
        if (near_oil) {
          place(NodeKind::oil, std::nullopt, true);
          place(NodeKind::oil, std::nullopt, true);
        } else if (!r.clustered) {
          place(NodeKind::oil, std::nullopt, false);
        }
        break;
      }
      case IslandKind::Small: {
        blob(d.rng.chance(0.5) ? PI / 2 : -PI / 2, 2.4);
        place(NodeKind::metal, std::nullopt, near_metal);
        const Rare rare = d.pick_rare();
        place(NodeKind::rare, rare, false);
        if (near_oil) {
          place(NodeKind::oil, std::nullopt, true);
        } else if (!r.clustered && d.rng.chance(0.6)) {
          place(NodeKind::oil, std::nullopt, false);
        }
        break;
      }
      case IslandKind::Rock:
        if (is.bounty == IslandBounty::Oil) place(NodeKind::oil, std::nullopt, is.rich != 0 || near_oil);
        break;
      case IslandKind::Satellite:
      case IslandKind::Islet:
        switch (is.bounty) {
          case IslandBounty::Metal:
            place(NodeKind::metal, std::nullopt, near_metal);
            break;
          case IslandBounty::Oil:
            place(NodeKind::oil, std::nullopt, near_oil || is.rich != 0);
            break;
          case IslandBounty::Rare: {
            const Rare rare = d.pick_rare();
            place(NodeKind::rare, rare, false);
            break;
          }
          case IslandBounty::Ruins:
            place(NodeKind::ruins, std::nullopt, false);
            break;
          default:  // woods and plain islands carry no node
            break;
        }
        break;
      default:
        break;
    }
  }
}

void sea_and_ruins(Run& r) {
  genkit::MapDraft& d = r.draft;
  const double area = r.sidef * r.sidef;
  const auto water = static_cast<double>(
      std::count_if(r.island_at.begin(), r.island_at.end(), [](std::int32_t k) { return k < 0; }));
  d.scatter(NodeKind::fish,
            js::saturate<std::int32_t>(js::min(js::round(water / 220), js::round(area / 2000) + r.npf * 2)),
            nullptr, genkit::Accept{}, 14, 7);
  if (!r.clustered) {
    genkit::OffshoreSpec spec;
    spec.max_dist = 7;
    d.scatter_offshore(
        js::saturate<std::int32_t>(js::min(js::round(water / 700), js::round(area / 6000) + r.npf * 2)), spec,
        14, 10);
  }
  // Ruins keep off the home islands and away from every city site.
  const genkit::Accept ruins_ok = [&r](std::int32_t x, std::int32_t z) {
    const std::int32_t k = r.island_at[r.draft.idx(x, z)];
    if (k >= 0 && r.islands[static_cast<std::size_t>(k)].kind == IslandKind::Home) return false;
    return std::none_of(r.sites.begin(), r.sites.end(),
                        [&](const Point& p) { return js::hypot(x + 0.5 - p.x, z + 0.5 - p.z) < 6; });
  };
  d.scatter(NodeKind::ruins, js::saturate<std::int32_t>(js::max(2, js::round(area / 40000 + r.npf * 0.5))),
            nullptr, ruins_ok, 20, 12);
}

}  // namespace

void place_resources(Run& r) {
  r.min_d = js::max(16, r.sidef * 0.12);
  r.oil_centres.clear();
  r.metal_centres.clear();
  home_resources(r);
  cluster_centres(r);
  island_resources(r);
  sea_and_ruins(r);
}

void join_island_land(Run& r) {
  // Every island is a region of its own, so each becomes one walkable mass.
  genkit::MapDraft& d = r.draft;
  const genkit::Components land = genkit::components(
      r.side, r.side, [&](std::int32_t i) { return d.tiles[static_cast<std::size_t>(i)] > 1; });
  genkit::unify_land(d, land.labels);
}

namespace {

// A tile that open_beach turned into land, with what it was before.
struct Cleared {
  std::int32_t x;
  std::int32_t z;
  std::uint8_t code;
  float elev;
};

// The land has been joined into one mass per island before the beaches are
// opened, so clearing forest can only create a new walkable pocket when the
// cleared tiles touch no walkable land: forest all round walls them off from
// the rest of the island. Such a pocket is useless as a beach and breaks the
// one-mass rule, so its tiles go back to what they were. Cleared tiles that
// join walkable land stay open. Node footprints (metal, rare, ruins) do not
// count as walkable, as in the joining itself.
void close_pockets(Run& r, std::int32_t bx, std::int32_t bz, const std::vector<Cleared>& cleared) {
  if (cleared.empty()) return;
  genkit::MapDraft& d = r.draft;
  // Footprints in the 7 x 7 square around the beach tile.
  std::array<std::uint8_t, 49> fp{};
  for (const terrain::MapNode& n : d.nodes) {
    if (n.kind != NodeKind::metal && n.kind != NodeKind::rare && n.kind != NodeKind::ruins) continue;
    for (std::int32_t z = std::max(static_cast<std::int32_t>(n.tz), bz - 3);
         z <= std::min(static_cast<std::int32_t>(n.tz + n.size) - 1, bz + 3); ++z) {
      for (std::int32_t x = std::max(static_cast<std::int32_t>(n.tx), bx - 3);
           x <= std::min(static_cast<std::int32_t>(n.tx + n.size) - 1, bx + 3); ++x) {
        fp[static_cast<std::size_t>((z - bz + 3) * 7 + (x - bx + 3))] = 1;
      }
    }
  }
  const auto local = [&](std::int32_t x, std::int32_t z) {
    return static_cast<std::size_t>((z - bz + 3) * 7 + (x - bx + 3));
  };
  // 1 cleared, 2 cleared and reached by the current flood, 3 cleared and
  // joined to land.
  std::array<std::int8_t, 49> mark{};
  for (const Cleared& c : cleared) mark[local(c.x, c.z)] = 1;
  std::vector<std::pair<std::int32_t, std::int32_t>> group;
  for (const Cleared& c : cleared) {
    if (mark[local(c.x, c.z)] != 1) continue;
    // Flood the cleared tiles connected to this one; stop as soon as one of
    // them touches walkable land that was there before.
    group.assign(1, {c.x, c.z});
    mark[local(c.x, c.z)] = 2;
    bool joined = false;
    for (std::size_t k = 0; k < group.size() && !joined; ++k) {
      const auto [x, z] = group[k];
      const std::array<std::pair<std::int32_t, std::int32_t>, 4> around{
          {{x - 1, z}, {x + 1, z}, {x, z - 1}, {x, z + 1}}};
      for (const auto& [nx, nz] : around) {
        const std::size_t l = local(nx, nz);
        if (fp[l] || !terrain::is_walkable_tile(d.tiles[d.idx(nx, nz)])) continue;
        const bool in_square = nx >= bx - 2 && nx <= bx + 2 && nz >= bz - 2 && nz <= bz + 2;
        if (!in_square || mark[l] == 0 || mark[l] == 3) {
          joined = true;
          break;
        }
        if (mark[l] == 1) {
          mark[l] = 2;
          group.push_back({nx, nz});
        }
      }
    }
    if (joined) {
      for (const auto& [x, z] : group) mark[local(x, z)] = 3;
      continue;
    }
    for (const auto& [x, z] : group) {
      for (const Cleared& o : cleared) {
        if (o.x != x || o.z != z) continue;
        d.tiles[d.idx(x, z)] = o.code;
        d.elev[d.idx(x, z)] = o.elev;
      }
    }
  }
}

}  // namespace

// Clears forest and mountain around the water tile nearest each start that
// touches land, so that every home has a place for its docks.
void open_beach(Run& r) {
  genkit::MapDraft& d = r.draft;
  const std::int32_t side = r.side;
  const std::vector<terrain::Start> starts = d.starts;
  for (const terrain::Start& s : starts) {
    const std::int64_t xi = js::saturate<std::int32_t>(s.x), zi = js::saturate<std::int32_t>(s.z);
    const std::int64_t z0 = std::max<std::int64_t>(zi - 13, 2),
                       z1 = std::min<std::int64_t>(zi + 13, side - 3);
    const std::int64_t x0 = std::max<std::int64_t>(xi - 13, 2),
                       x1 = std::min<std::int64_t>(xi + 13, side - 3);
    bool found = false;
    double best = 0;
    std::int32_t bx = 0, bz = 0;
    for (std::int64_t z = z0; z <= z1; ++z) {
      for (std::int64_t x = x0; x <= x1; ++x) {
        const std::size_t i = d.idx(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z));
        if (!terrain::is_water_tile(d.tiles[i])) continue;
        const auto w = static_cast<std::size_t>(side);
        if (terrain::is_water_tile(d.tiles[i - 1]) && terrain::is_water_tile(d.tiles[i + 1]) &&
            terrain::is_water_tile(d.tiles[i - w]) && terrain::is_water_tile(d.tiles[i + w])) {
          continue;
        }
        const double dist = js::hypot(x + 0.5 - s.x, z + 0.5 - s.z);
        if (!found || dist < best) {
          found = true;
          best = dist;
          bx = static_cast<std::int32_t>(x);
          bz = static_cast<std::int32_t>(z);
        }
      }
    }
    if (!found) continue;
    // The beach tile lies at least 2 inside the map, so the cleared square
    // and its neighbours do too.
    std::vector<Cleared> cleared;
    for (std::int32_t z = bz - 2; z <= bz + 2; ++z) {
      for (std::int32_t x = bx - 2; x <= bx + 2; ++x) {
        const std::size_t i = d.idx(x, z);
        const std::uint8_t c = d.tiles[i];
        if ((c == terrain::TILE_FOREST || c == terrain::TILE_MOUNTAIN) && !d.taken[i]) {
          cleared.push_back({x, z, c, d.elev[i]});
          d.set_land(x, z);
        }
      }
    }
    close_pockets(r, bx, bz, cleared);
  }
}

terrain::GameMap finish_map(Run& r) {
  genkit::MapDraft& d = r.draft;
  const std::int32_t side = r.side;
  const double S = r.S;
  const genkit::Relief relief = [S](std::int32_t x, std::int32_t z) {
    return ((ridged3(x / 6.0, z / 6.0, S + 77) - 0.86) * 18 + 1.6) +
           noise::value_noise(x * 0.9, z * 0.9, S + 11) * 1.2;
  };
  terrain::GameMap map;
  map.heights = d.vertex_heights(relief);
  map.w = static_cast<std::uint64_t>(side);
  map.h = static_cast<std::uint64_t>(side);
  map.tiles = std::move(d.tiles);
  map.nodes = std::move(d.nodes);
  map.starts = std::move(d.starts);
  map.map_type = terrain::MapType::archipelago;
  map.biome = r.biome;
  map.sea_level = 0;
  return map;
}

}  // namespace data::map::archipelago
