/*
 * Keeps a private copy of the ground and turns road requests into meshes chunk by chunk, sending
 * back only what changed. `build` plans street segments over the tiles and, when flattening is on,
 * levels heights under building pads. It then turns the segments into a network and cuts that into
 * chains and junctions. Each piece gets a key text made of its style, its geometry and the ground
 * heights under it, plus the chunk of its position. The pieces' keys are joined per chunk and
 * compared with the key stored in `keys` from the previous build; only chunks whose key differs
 * are meshed, and chunks with no pieces left are reported empty. `tiles_changed` edits the tile
 * copy between builds.
 */
#include "render/src/road_builder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "render/src/road_geometry/junction.hpp"
#include "render/src/road_geometry/style.hpp"
#include "render/src/road_geometry/sweep.hpp"

namespace render::road_builder {

namespace {

namespace js = ::data::util::js;
namespace geo = ::render::road_geometry;

// Key numbers: positions and heights to hundredths, arm angles to
// thousandths of a radian, set-backs to two decimals. Coarser changes than
// these do not rebuild a chunk.
std::string r100(double v) { return js::js_number(js::round(v * 100)); }
// Arm angles are keyed to thousandths of a radian, so a turn smaller than that leaves the key
// alone.
std::string r1000(double v) { return js::js_number(js::round(v * 1000)); }
std::string f2(double v) { return geo::js_to_fixed(v, 2); }

// Negative values and NaN map to 0; anything at or above the 32-bit maximum is capped.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Both factors are widened to `size_t` before multiplying, so the product is not taken in 32 bits.
std::size_t checked_product(std::uint32_t a, std::uint32_t b) { return std::size_t{a} * std::size_t{b}; }

const char* style_name(std::uint8_t style) { return ::data::util::at(geo::STYLE_NAMES, style); }

struct Build {
  const geo::Network& net;
  const geo::Chains& cut;
  const std::function<double(double, double)>& height;
  std::uint32_t width;

  // Heights are part of the key, so ground levelled under a chain rebuilds its chunk even when the
  // road is unchanged.
  std::string point(geo::Pt p) const { return r100(p.x) + "," + r100(p.z) + "," + r100(height(p.x, p.z)); }

  Piece chain_piece(std::size_t i) const {
    const geo::Chain& c = cut.chains.at(i);
    // The key records the style, an "o" for a closed chain, both trims, and an "a" or "b" for an
    // end whose node has exactly one link, followed by every point.
    std::string key = std::string("c") + style_name(c.style) + (c.closed ? "o" : "") + f2(c.trim_a) + "," +
                      f2(c.trim_b) + (net.nodes.at(c.a).links.size() == 1 ? "a" : "") +
                      (net.nodes.at(c.b).links.size() == 1 ? "b" : "") + "|";
    for (std::size_t k = 0; k < c.pts.size(); ++k) {
      if (k > 0) key += ';';
      key += point(c.pts[k]);
    }
    // A chain belongs to the chunk of its middle point only, even when it crosses chunk borders.
    const geo::Pt mid = c.pts.at(c.pts.size() / 2);
    return {PieceKind::chain, i, std::move(key), chunk_of(width, mid.x, mid.z)};
  }

  Piece junction_piece(std::size_t j) const {
    const geo::Junction& jn = cut.junctions.at(j);
    const geo::NetNode& n = net.nodes.at(jn.node);
    std::string key = std::string("j") + style_name(jn.style) + "|" + std::to_string(n.key) + "," +
                      r100(height(n.x, n.z)) + "|";
    const std::size_t m = jn.arms.size();
    for (std::size_t k = 0; k < m; ++k) {
      const geo::Arm& a = jn.arms[k];
      // Each arm is paired with the next one, wrapping to the first. Besides the arm's own
      // set-back height, the key samples the ground halfway between the two arm directions.
      const geo::Arm& b = jn.arms[(k + 1) % m];
      if (k > 0) key += ';';
      key += std::string(style_name(cut.chains.at(a.chain).style)) + r1000(a.ang) + "," + f2(a.set) + "," +
             r100(height(n.x + a.dir.x * a.set, n.z + a.dir.z * a.set)) + "," +
             r100(height(n.x + (a.dir.x + b.dir.x) * 0.5, n.z + (a.dir.z + b.dir.z) * 0.5));
    }
    return {PieceKind::junction, j, std::move(key), chunk_of(width, n.x, n.z)};
  }
};

}  // namespace

geo::GroundSample Sampler::sample_ground(double x, double z) const {
  const ground::GroundSample s = terrain_.sample_ground(x, z);
  return {s.color, s.normal};
}

double mesh_height(std::span<const float> heights, std::uint32_t w, std::uint32_t h, double x, double z) {
  if (w == 0 || h == 0) return 0;
  const std::size_t stride = std::size_t{w} + 1;
  if (heights.size() < stride * (std::size_t{h} + 1))
    ::data::util::fatal("road heights: grid of the wrong size");
  // Clamping just below w and h keeps ix + 1 and iz + 1 inside the grid. Each cell is split along
  // one diagonal into two triangles.
  x = js::min(js::max(x, 0), w - 0.0001);
  z = js::min(js::max(z, 0), h - 0.0001);
  const double fx = std::floor(x);
  const double fz = std::floor(z);
  const std::size_t ix = saturate_u32(fx);
  const std::size_t iz = saturate_u32(fz);
  const double tx = x - fx;
  const double tz = z - fz;
  const double h00 = heights[ix + iz * stride];
  const double h10 = heights[ix + 1 + iz * stride];
  const double h01 = heights[ix + (iz + 1) * stride];
  const double h11 = heights[ix + 1 + (iz + 1) * stride];
  // With tx + tz ≤ 1 the point lies in the triangle at corner h00; otherwise it lies in the one at
  // h11. For example, (2.25, 3.5) gives 0.75 and uses the first.
  if (tx + tz <= 1) return h00 + tx * (h10 - h00) + tz * (h01 - h00);
  return h11 + (1 - tx) * (h01 - h11) + (1 - tz) * (h10 - h11);
}

std::uint32_t chunk_of(std::uint32_t w, double x, double z) {
  // Chunks are numbered row by row. For w = 40, per_row is 3, and the point (35, 20) lies in chunk
  // 1 * 3 + 2 = 5. A negative coordinate saturates to 0.
  const double per_row = std::ceil(w / CHUNK_TILES);
  return saturate_u32(std::floor(z / CHUNK_TILES) * per_row + std::floor(x / CHUNK_TILES));
}

std::vector<Piece> pieces(const geo::Network& net, const geo::Chains& cut,
                          const std::function<double(double, double)>& height, std::uint32_t width) {
  const Build b{net, cut, height, width};
  std::vector<Piece> out;
  out.reserve(cut.chains.size() + cut.junctions.size());
  // Piece indices follow the chain and junction lists, so `Piece::index` points straight back into
  // `cut`.
  for (std::size_t i = 0; i < cut.chains.size(); ++i) out.push_back(b.chain_piece(i));
  for (std::size_t j = 0; j < cut.junctions.size(); ++j) out.push_back(b.junction_piece(j));
  return out;
}

geo::Network network(std::span<const streets::StreetSegment> segments, std::span<const double> ages) {
  geo::Network net;
  for (const streets::StreetSegment& s : segments) {
    // An owner outside the list of ages draws as one of the first age.
    const double age = s.owner >= 0 && static_cast<std::size_t>(s.owner) < ages.size()
                           ? ages[static_cast<std::size_t>(s.owner)]
                           : 1.0;
    const auto kind = geo::road_kind_for_age(age, s.track != 0);
    // Segments whose age gives no road kind are left out of the network.
    if (!kind) continue;
    net.link(kind->style, kind->smooth, s.a.first, s.a.second, s.b.first, s.b.second);
  }
  return net;
}

RoadBuilder::RoadBuilder(GroundCopy copy)
    : palette(ground::tile_palette(static_cast<ground::Biome>(copy.biome))),
      tiles(std::move(copy.tiles)),
      heights(copy.heights),
      base(std::move(copy.heights)),
      cleared(std::move(copy.cleared)),
      pads(copy.width, copy.height),
      width(copy.width),
      height(copy.height),
      flatten(copy.flatten) {
  check_grids();
}

void RoadBuilder::check_grids() const {
  const std::size_t cells = checked_product(width, height);
  const std::size_t vertices = checked_product(width + 1, height + 1);
  if (tiles.size() != cells || cleared.size() != cells || heights.size() != vertices ||
      base.size() != vertices)
    ::data::util::fatal("road builder: ground grids of the wrong size");
}

void RoadBuilder::tiles_changed(std::span<const std::uint32_t> edits) {
  // Stops before an unpaired last entry.
  for (std::size_t i = 0; i + 1 < edits.size(); i += 2) {
    const std::size_t t = edits[i];
    // Edits come from snapshots: an index off the map changes nothing.
    if (t >= tiles.size()) continue;
    tiles[t] = static_cast<std::uint8_t>(edits[i + 1] & 0xFF);
    cleared[t] = 1;
  }
}

namespace {

// The pads of the request's buildings that want one: centre, size and id.
std::vector<terrain_field::PadSite> pad_sites_of(const Request& request) {
  std::vector<terrain_field::PadSite> pad_sites;
  for (const road_network::RoadSite& s : request.sites) {
    if (s.no_pad) continue;
    // The site's corner plus half its size gives the pad centre.
    pad_sites.push_back({static_cast<double>(s.x) + s.size / 2.0, static_cast<double>(s.y) + s.size / 2.0,
                         static_cast<double>(s.size), s.id});
  }
  return pad_sites;
}

// A chunk's pieces sorted by key (stable), and the key text of the whole
// chunk: the pieces' keys joined by "#".
std::pair<std::vector<std::size_t>, std::string> chunk_pieces(const std::vector<Piece>& pieces,
                                                              const std::vector<std::size_t>& members) {
  std::vector<std::size_t> sorted = members;
  // The stable sort makes the chunk key depend only on the piece keys, not on the order the pieces
  // were found in; equal keys keep their index order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](std::size_t l, std::size_t r) { return pieces[l].key < pieces[r].key; });
  std::string chunk_key;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (k > 0) chunk_key += '#';
    chunk_key += pieces[sorted[k]].key;
  }
  return {std::move(sorted), std::move(chunk_key)};
}

// The mesh of one chunk's pieces, in their order; none when it holds no
// triangle.
std::optional<geo::RoadMeshArrays> chunk_mesh(const geo::Network& net, const geo::Chains& cut,
                                              const std::vector<Piece>& pieces,
                                              std::span<const std::size_t> sorted,
                                              const std::function<double(double, double)>& height_at,
                                              const Sampler& sampler) {
  geo::MeshBuf mesh;
  mesh.height = height_at;
  mesh.sampler = &sampler;
  for (const std::size_t p : sorted) {
    const Piece& piece = pieces[p];
    if (piece.kind == PieceKind::chain)
      geo::build_chain(mesh, net, cut.chains[piece.index]);
    else
      geo::build_junction(mesh, net, cut.chains, cut.junctions[piece.index]);
  }
  // Reports a chunk with no triangles as empty rather than sending empty arrays.
  if (mesh.idx.empty()) return std::nullopt;
  return mesh.arrays();
}

}  // namespace

std::vector<RoadChunk> RoadBuilder::build(const Request& request) {
  const streets::TileView view{tiles, width, height};
  const std::vector<streets::StreetSegment> segments = planner.plan(view, request);

  std::vector<terrain_field::PadSite> pad_sites = pad_sites_of(request);
  // Levelling changes `heights` in place before any key or mesh reads it, so the keys below see
  // the levelled ground.
  if (flatten) pads.sync(heights, base, pad_sites);

  geo::Network net = network(segments, request.ages);
  const geo::Chains cut = geo::chains_of(net);
  // The lambda reads `heights` through `this` at call time, not a snapshot.
  const std::function<double(double, double)> height_at = [this](double x, double z) {
    return mesh_height(heights, width, height, x, z);
  };
  const std::vector<Piece> pieces = road_builder::pieces(net, cut, height_at, width);

  ::data::util::OrderedMap<std::uint32_t, std::vector<std::size_t>> groups;
  for (std::size_t p = 0; p < pieces.size(); ++p) groups[pieces[p].chunk].push_back(p);

  std::vector<RoadChunk> out;
  std::vector<std::uint32_t> vanished;
  // Chunks are gathered first and erased afterwards, so `keys` is not changed while it is being
  // iterated.
  for (const auto& [chunk, key] : keys)
    if (!groups.contains(chunk)) vanished.push_back(chunk);
  for (const std::uint32_t chunk : vanished) {
    out.push_back({chunk, std::nullopt});
    keys.erase(chunk);
  }

  // Normals come from the levelled heights, while colours use the untouched `base`.
  const Sampler sampler(ground::TerrainSampler{
      .tiles = tiles,
      .normal_heights = heights,
      .color_heights = base,
      .palette = palette,
      .width = width,
      .height = height,
      .cleared = cleared,
  });
  for (auto& [chunk, members] : groups) {
    auto [sorted, chunk_key] = chunk_pieces(pieces, members);
    const auto known = keys.find(chunk);
    // A chunk whose joined key matches its last build is skipped and not reported.
    if (known != keys.end() && known->second == chunk_key) continue;
    if (known != keys.end())
      keys[chunk] = std::move(chunk_key);
    else
      keys.insert({chunk, std::move(chunk_key)});
    // The new key is stored even when the mesh comes back empty, so an unchanged empty chunk is
    // not rebuilt next time.
    out.push_back({chunk, chunk_mesh(net, cut, pieces, sorted, height_at, sampler)});
  }
  return out;
}

}  // namespace render::road_builder
