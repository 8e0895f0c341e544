// Whether the player's people can get to a site, and whether a site would
// wall them in. The shared trap test of the placement rules looks only at a
// window around the footprint, so a building across the only way out of a
// clearing larger than that window passes it; the planner's own test below
// follows the land on both sides of the footprint as far as it takes to
// prove that it joins again or that a closed piece holds something the
// player needs.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace entities = ::core::sim::entities;
namespace nav = ::core::sim::nav;
using ::data::data::types::Domain;
using ::data::map::terrain::NodeKind;

namespace {

constexpr double BUILDER_PROBE = 3;
// The piece a footprint leaves joined to the rest of its land.
constexpr std::uint32_t OPEN = std::numeric_limits<std::uint32_t>::max();
// Own land of fewer tiles than this, cut off, is no loss: the same bound
// below which a land component gives a site no access.
constexpr std::size_t ROOM_TILES = 64;

// A footprint in whole tiles, corner (x0, z0), side n.
struct Box {
  std::int64_t x0 = 0, z0 = 0, n = 0;
  bool holds(std::int64_t x, std::int64_t z) const { return x >= x0 && x < x0 + n && z >= z0 && z < z0 + n; }
};

Box box_of(double tx, double tz, double size) {
  return Box{.x0 = js::saturate<std::int64_t>(tx),
             .z0 = js::saturate<std::int64_t>(tz),
             .n = js::saturate<std::int64_t>(size)};
}

// Calls f(x, z) for each tile of the grid that touches a side of the box
// (the 4-neighbours of its tiles outside it), side by side.
template <typename F>
void each_side_tile(const nav::NavGrid& grid, const Box& b, F&& f) {
  const auto on = [&](std::int64_t x, std::int64_t z) {
    if (grid.in_bounds(x, z)) f(x, z);
  };
  for (std::int64_t i = 0; i < b.n; ++i) {
    on(b.x0 + i, b.z0 - 1);
    on(b.x0 + b.n, b.z0 + i);
    on(b.x0 + b.n - 1 - i, b.z0 + b.n);
    on(b.x0 - 1, b.z0 + b.n - 1 - i);
  }
}

std::size_t tile_at(const nav::NavGrid& grid, std::int64_t x, std::int64_t z) {
  return static_cast<std::size_t>(z) * grid.w + static_cast<std::size_t>(x);
}

// The flood of one split test over the tiles the footprint leaves walkable.
// Each walkable tile beside the footprint starts a piece; pieces that meet
// merge. The flood ends when one piece is left (no split) or when at most
// one piece can still grow (the others are closed and complete).
struct SealFlood {
  const nav::NavGrid& grid;
  AiScratch& s;
  Box fp;
  std::size_t pieces = 0;   // pieces not yet merged into another
  std::size_t growing = 0;  // of those, pieces with tiles still to expand

  std::uint32_t root(std::uint32_t p) {
    while (s.seal_parent[p] != p) {
      s.seal_parent[p] = s.seal_parent[s.seal_parent[p]];
      p = s.seal_parent[p];
    }
    return p;
  }

  bool open(std::int64_t x, std::int64_t z) const {
    return grid.in_bounds(x, z) && !fp.holds(x, z) && grid.passable(Domain::land, tile_at(grid, x, z));
  }
  bool seen(std::size_t t) const { return s.seal_seen[t] == s.seal_stamp; }

  void claim(std::size_t t, std::uint32_t piece) {
    s.seal_seen[t] = s.seal_stamp;
    s.seal_piece[t] = piece;
    s.seal_pending[piece] += 1;
    s.seal_size[piece] += 1;
    s.seal_fifo.push_back(t);
  }

  // Seeds one piece per walkable side tile of land component `comp`.
  void start(std::int32_t comp) {
    const std::size_t cells = grid.w * grid.h;
    if (s.seal_seen.size() != cells || ++s.seal_stamp == 0) {
      s.seal_seen.assign(cells, 0);
      s.seal_piece.assign(cells, 0);
      s.seal_stamp = 1;
    }
    s.seal_fifo.clear();
    s.seal_parent.clear();
    s.seal_pending.clear();
    s.seal_size.clear();
    each_side_tile(grid, fp, [&](std::int64_t x, std::int64_t z) {
      const std::size_t t = tile_at(grid, x, z);
      if (!open(x, z) || seen(t) || grid.land_comp[t] != comp) return;
      const auto piece = static_cast<std::uint32_t>(s.seal_parent.size());
      s.seal_parent.push_back(piece);
      s.seal_pending.push_back(0);
      s.seal_size.push_back(0);
      claim(t, piece);
    });
    pieces = growing = s.seal_parent.size();
  }

  // Runs the flood; true when it proved a split.
  bool run() {
    for (std::size_t head = 0; head < s.seal_fifo.size(); ++head) {
      if (pieces <= 1) return false;
      if (growing <= 1) return true;
      const std::size_t t = s.seal_fifo[head];
      const std::uint32_t r = root(s.seal_piece[t]);
      const auto x = static_cast<std::int64_t>(t % grid.w), z = static_cast<std::int64_t>(t / grid.w);
      for (const auto& [dx, dz] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const std::int64_t nx = x + dx, nz = z + dz;
        if (!open(nx, nz)) continue;
        const std::size_t n = tile_at(grid, nx, nz);
        if (!seen(n)) {
          claim(n, r);
          continue;
        }
        const std::uint32_t other = root(s.seal_piece[n]);
        if (other == r) continue;
        // A closed piece has no unclaimed neighbour left, so both still grow.
        s.seal_parent[other] = r;
        s.seal_pending[r] += s.seal_pending[other];
        s.seal_size[r] += s.seal_size[other];
        pieces -= 1;
        growing -= 1;
      }
      s.seal_pending[r] -= 1;
      if (s.seal_pending[r] == 0) growing -= 1;
    }
    return pieces > 1;
  }

  // The piece that counts as the rest of the land: the one still growing,
  // else (the whole land was flooded) the largest.
  std::uint32_t rest() {
    std::uint32_t best = 0;
    bool found = false;
    for (std::uint32_t p = 0; p < s.seal_parent.size(); ++p) {
      if (root(p) != p) continue;
      if (s.seal_pending[p] > 0) return p;
      if (!found || s.seal_size[p] > s.seal_size[best]) best = p;
      found = true;
    }
    return best;
  }

  // The piece a walkable tile of the flooded land belongs to once the
  // footprint stands: a closed piece, or OPEN for the rest of the land.
  std::uint32_t piece_of(std::size_t t, std::uint32_t rest_piece) {
    if (!seen(t)) return OPEN;
    const std::uint32_t r = root(s.seal_piece[t]);
    return r == rest_piece ? OPEN : r;
  }
};

// What the player needs to keep joined: the pieces that each thing can be
// reached from, narrowed thing by thing; the split harms the player when no
// piece reaches them all.
struct Needs {
  std::vector<std::uint32_t> common;
  bool any = false;
  std::vector<std::uint32_t> one;

  // Narrows by the pieces of one thing; false once nothing is common.
  bool add(std::vector<std::uint32_t>& from) {
    if (from.empty()) return true;
    std::sort(from.begin(), from.end());
    from.erase(std::unique(from.begin(), from.end()), from.end());
    if (!any) {
      common = from;
      any = true;
    } else {
      std::erase_if(common,
                    [&](std::uint32_t p) { return !std::binary_search(from.begin(), from.end(), p); });
    }
    return !common.empty();
  }
};

// The pieces beside a footprint `b` of land `comp` from which it can be
// reached.
std::vector<std::uint32_t> pieces_beside(SealFlood& flood, const Box& b, std::int32_t comp,
                                         std::uint32_t rest) {
  std::vector<std::uint32_t> out;
  each_side_tile(flood.grid, b, [&](std::int64_t x, std::int64_t z) {
    if (!flood.open(x, z)) return;
    const std::size_t t = tile_at(flood.grid, x, z);
    if (flood.grid.land_comp[t] == comp) out.push_back(flood.piece_of(t, rest));
  });
  return out;
}

// Whether the split the flood proved parts the player from what it needs:
// its land units, the ways to its buildings and to the metal and oil nodes of
// its territory, and every piece of its territory big enough to build on.
bool splits_needs(AiCore& core, const Game& game, SealFlood& flood, std::int32_t comp) {
  const nav::NavGrid& grid = flood.grid;
  const std::uint32_t rest = flood.rest();
  const auto owner = static_cast<std::uint8_t>(core.index + 1);
  Needs needs;
  std::vector<std::uint32_t> at;
  for (const std::uint32_t id : core.my_units(game)) {
    const entities::Unit& u = game.u(id);
    if (u.inside != 0 || entities::def_of(u).domain != Domain::land) continue;
    const std::optional<std::size_t> t = nav::tile_under(grid.w, grid.h, u.x, u.z);
    if (!t || !grid.passable(Domain::land, *t) || grid.land_comp[*t] != comp) continue;
    at.assign(1, flood.piece_of(*t, rest));
    if (!needs.add(at)) return true;
  }
  for (const std::uint32_t id : core.my_buildings(game, "")) {
    const entities::Building& b = game.b(id);
    at = pieces_beside(flood, box_of(b.tx, b.tz, b.size), comp, rest);
    if (!needs.add(at)) return true;
  }
  for (const std::uint32_t id : game.nodes) {
    const entities::ResourceNode& n = game.n(id);
    if (!n.alive || (n.node_kind != NodeKind::metal && n.node_kind != NodeKind::oil)) continue;
    if (game.territory_owner(n.x, n.z) != core.index) continue;
    at = pieces_beside(flood, box_of(n.tx, n.tz, n.size), comp, rest);
    if (!needs.add(at)) return true;
  }
  // Own land per closed piece; what is left of the land's own tiles lies in
  // the rest.
  std::vector<std::size_t> own(flood.s.seal_parent.size(), 0);
  std::size_t closed_own = 0;
  for (const std::size_t t : flood.s.seal_fifo) {
    const std::uint32_t p = flood.piece_of(t, rest);
    if (p != OPEN && game.territory.owner.at(t) == owner) {
      own[p] += 1;
      closed_own += 1;
    }
  }
  for (std::uint32_t p = 0; p < own.size(); ++p) {
    if (own[p] < ROOM_TILES) continue;
    at.assign(1, p);
    if (!needs.add(at)) return true;
  }
  // Everything needed lies in one closed piece: the rest must not hold room
  // of the player's own either.
  if (needs.any && std::find(needs.common.begin(), needs.common.end(), OPEN) == needs.common.end()) {
    std::size_t total = 0;
    for (std::size_t t = 0; t < grid.land_comp.size(); ++t) {
      total += grid.land_comp[t] == comp && game.territory.owner.at(t) == owner ? 1 : 0;
    }
    if (total - closed_own >= ROOM_TILES) return true;
  }
  return false;
}

}  // namespace

std::int32_t builders_reach(const Game& game, const Ids& builders) {
  if (builders.empty()) return 0;
  const entities::Unit* u = game.ents.find_unit(builders.front());
  if (u == nullptr) return 0;
  return static_cast<std::int32_t>(game.land_comp_near(u->x, u->z, BUILDER_PROBE));
}

bool reaches(const Game& game, std::int32_t comp, double tx, double tz, double size) {
  if (comp == 0) return true;
  const nav::NavGrid& grid = game.nav;
  const Box b = box_of(tx, tz, size);
  for (std::int64_t z = b.z0 - 1; z <= b.z0 + b.n; ++z) {
    for (std::int64_t x = b.x0 - 1; x <= b.x0 + b.n; ++x) {
      if (b.holds(x, z) || !grid.in_bounds(x, z)) continue;
      const std::size_t t = tile_at(grid, x, z);
      if (grid.passable(Domain::land, t) && grid.land_comp[t] == comp) return true;
    }
  }
  return false;
}

bool AiCore::seals_off(const Game& game, double tx, double tz, double size) {
  const nav::NavGrid& grid = game.nav;
  SealFlood flood{.grid = grid, .s = scratch, .fp = box_of(tx, tz, size)};
  // The side tiles may belong to different lands when the footprint covers
  // tiles no one walks on (a dock's water); each land is followed alone.
  std::vector<std::int32_t> comps;
  each_side_tile(grid, flood.fp, [&](std::int64_t x, std::int64_t z) {
    if (!flood.open(x, z)) return;
    const std::int32_t c = grid.land_comp[tile_at(grid, x, z)];
    if (std::find(comps.begin(), comps.end(), c) == comps.end()) comps.push_back(c);
  });
  for (const std::int32_t comp : comps) {
    flood.start(comp);
    if (flood.run() && splits_needs(*this, game, flood, comp)) return true;
  }
  return false;
}

}  // namespace core::ai::ai
