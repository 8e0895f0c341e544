#include "assets/src/lod.hpp"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/src/util/collections.hpp"

namespace assets::lod {

namespace {

using packs::PackModel;

bool well_formed(const PackModel& m) {
  const std::size_t n = m.positions.size();
  if (m.normals.size() < n || m.colors.size() < n || m.material.size() < n) return false;
  if (m.rigged && m.vertex_rigs.size() < n) return false;
  return std::all_of(m.indices.begin(), m.indices.end(), [n](std::uint32_t i) { return i < n; });
}

// What the simplifier weighs besides positions: the colour, and a mark for
// vertices whose material has its first flag set (the material value is
// 2 x flag a + 4 x flag b + a fraction below 1).
std::vector<float> attribute_stream(const PackModel& m) {
  std::vector<float> a;
  a.reserve(m.positions.size() * 4);
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    for (int c = 0; c < 3; ++c) a.push_back(static_cast<float>(m.colors[i][c]) / 255.0F);
    const float v = m.material[i];
    a.push_back(v - 4.0F * std::floor(v / 4.0F) >= 1.5F ? 1.0F : 0.0F);
  }
  return a;
}

// Triangles by the rig of their first corner, keys in first-appearance
// order; a trailing one or two indices belong to no triangle.
struct Groups {
  std::vector<std::uint16_t> keys;
  data::util::FastMap<std::uint16_t, std::vector<std::uint32_t>> lists;
};

Groups group_triangles(const PackModel& m) {
  Groups g;
  const std::size_t whole = m.indices.size() - m.indices.size() % 3;
  for (std::size_t t = 0; t < whole; t += 3) {
    const std::uint16_t key = m.rigged ? m.vertex_rigs[m.indices[t]] : std::uint16_t{0};
    auto [it, fresh] = g.lists.try_emplace(key);
    if (fresh) g.keys.push_back(key);
    it->second.insert(it->second.end(), m.indices.begin() + static_cast<std::ptrdiff_t>(t),
                      m.indices.begin() + static_cast<std::ptrdiff_t>(t + 3));
  }
  return g;
}

// The kept triangles over the vertices they use, numbered by first use.
PackModel compact(const PackModel& m, const std::vector<std::uint32_t>& kept) {
  PackModel out;
  out.rigs = m.rigs;
  out.bones = m.bones;
  out.min = m.min;
  out.size = m.size;
  out.rigged = m.rigged;
  out.legacy = m.legacy;
  out.smoke = m.smoke;
  out.weapon = m.weapon;
  constexpr std::uint32_t UNSEEN = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> renumber(m.positions.size(), UNSEEN);
  out.indices.reserve(kept.size());
  for (const std::uint32_t old : kept) {
    std::uint32_t& fresh = renumber[old];
    if (fresh == UNSEEN) {
      fresh = static_cast<std::uint32_t>(out.positions.size());
      out.positions.push_back(m.positions[old]);
      out.normals.push_back(m.normals[old]);
      out.colors.push_back(m.colors[old]);
      out.material.push_back(m.material[old]);
      if (m.rigged) out.vertex_rigs.push_back(m.vertex_rigs[old]);
    }
    out.indices.push_back(fresh);
  }
  return out;
}

constexpr float WEIGHTS[4] = {0.5F, 0.5F, 0.5F, 1.0F};

}  // namespace

std::size_t target_triangles(std::size_t triangles, float ratio) {
  const float product = static_cast<float>(triangles) * ratio;
  std::size_t rounded = 0;
  if (product > 0.0F) {  // a negative product, or NaN, asks for nothing
    const float r = std::round(product);
    rounded = r >= 1.8e19F ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(r);
  }
  return std::max(std::min<std::size_t>(triangles, 4), rounded);
}

namespace detail {

bool weighs_attributes() { return MESHOPTIMIZER_VERSION >= 210; }

std::size_t meshopt_simplifier(const GroupInput& in, std::span<std::uint32_t> out) {
  const std::size_t vertices = in.positions.size() / 3;
#if MESHOPTIMIZER_VERSION >= 210
  return meshopt_simplifyWithAttributes(out.data(), in.indices.data(), in.indices.size(), in.positions.data(),
                                        vertices, 12, in.attributes.data(), 16, in.weights.data(), 4,
                                        in.locks.data(), in.target_indices, in.target_error,
                                        meshopt_SimplifySparse, nullptr);
#else
  // Releases before 0.21 have neither the attribute-aware call nor the sparse
  // option: give the simplifier the part's own vertices, renumbered, which
  // is what the sparse option does (the error limit is then relative to the
  // part's extent too), and map its answer back.
  constexpr std::uint32_t UNSEEN = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> local_of(vertices, UNSEEN);
  std::vector<std::uint32_t> global_of;
  std::vector<float> local_positions;
  std::vector<std::uint32_t> local_indices;
  local_indices.reserve(in.indices.size());
  for (const std::uint32_t g : in.indices) {
    if (local_of[g] == UNSEEN) {
      local_of[g] = static_cast<std::uint32_t>(global_of.size());
      global_of.push_back(g);
      local_positions.insert(local_positions.end(), in.positions.begin() + 3 * g,
                             in.positions.begin() + 3 * g + 3);
    }
    local_indices.push_back(local_of[g]);
  }
  const std::size_t n =
      meshopt_simplify(out.data(), local_indices.data(), local_indices.size(), local_positions.data(),
                       global_of.size(), 12, in.target_indices, in.target_error, 0, nullptr);
  for (std::size_t k = 0; k < n; ++k) out[k] = global_of[out[k]];
  return n;
#endif
}

PackModel simplify_model_with(const PackModel& model, float ratio, float target_error,
                              const Simplifier& simplify) {
  if (model.positions.empty() || model.indices.empty() || !well_formed(model)) return model;
  std::vector<float> positions;
  positions.reserve(model.positions.size() * 3);
  for (const auto& p : model.positions) positions.insert(positions.end(), p.begin(), p.end());
  const std::vector<float> attributes = attribute_stream(model);
  const std::vector<std::uint8_t> locks(model.positions.size(), 0);

  const Groups groups = group_triangles(model);
  std::vector<std::uint32_t> kept;
  kept.reserve(model.indices.size());
  std::vector<std::uint32_t> scratch;
  for (const std::uint16_t key : groups.keys) {
    const std::vector<std::uint32_t>& list = groups.lists.at(key);
    const std::size_t k = list.size() / 3;
    const std::size_t t = target_triangles(k, ratio);
    std::size_t n = 0;
    if (t < k) {
      scratch.assign(list.size(), 0);
      const GroupInput in{.indices = list,
                          .positions = positions,
                          .attributes = attributes,
                          .weights = WEIGHTS,
                          .locks = locks,
                          .target_indices = 3 * t,
                          .target_error = target_error};
      n = std::min(simplify(in, scratch), scratch.size());
      const std::size_t vertices = model.positions.size();
      if (std::any_of(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n),
                      [vertices](std::uint32_t i) { return i >= vertices; })) {
        n = 0;
      }
    }
    // An empty answer keeps the part whole: no part of a model may vanish.
    if (n == 0) {
      kept.insert(kept.end(), list.begin(), list.end());
    } else {
      kept.insert(kept.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  return compact(model, kept);
}

}  // namespace detail

PackModel simplify_model(const PackModel& model, float ratio, float target_error) {
  return detail::simplify_model_with(model, ratio, target_error, detail::meshopt_simplifier);
}

}  // namespace assets::lod
