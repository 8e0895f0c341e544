#pragma once
// Reduced copies of pack models for the far levels of detail. A rigged model
// is reduced part by part (its triangles grouped by the rig of their first
// corner), so that pieces that move with different bones are never merged;
// an unrigged model is one part. Pure: reads the model, returns a new one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "assets/src/packs.hpp"

namespace assets::lod {

// A reduced copy of `model`: each part aims at `ratio` of its triangles,
// within `target_error` relative to the part's extent. A model that breaks
// its own invariants (an index past the vertices, a per-vertex list shorter
// than the positions) comes back as an exact copy.
packs::PackModel simplify_model(const packs::PackModel& model, float ratio, float target_error);

// How many triangles a part of `triangles` is asked to keep at `ratio`:
// never fewer than min(triangles, 4).
std::size_t target_triangles(std::size_t triangles, float ratio);

namespace detail {

// One part's reduction: the inputs of the simplifier call. `indices` are the
// part's own, naming vertices of the whole model.
struct GroupInput {
  std::span<const std::uint32_t> indices;
  std::span<const float> positions;     // 3 per vertex, whole model
  std::span<const float> attributes;    // 4 per vertex, whole model
  std::span<const float> weights;       // 4
  std::span<const std::uint8_t> locks;  // 1 per vertex
  std::size_t target_indices = 0;
  float target_error = 0.0F;
};

// Writes the reduced indices into `out` (sized by the caller to the part's
// index count) and returns how many it wrote.
using Simplifier = std::function<std::size_t(const GroupInput& in, std::span<std::uint32_t> out)>;

// The meshoptimizer call that `simplify_model` makes.
std::size_t meshopt_simplifier(const GroupInput& in, std::span<std::uint32_t> out);

// `simplify_model` with another simplifier in place of meshoptimizer's.
packs::PackModel simplify_model_with(const packs::PackModel& model, float ratio, float target_error,
                                     const Simplifier& simplify);

// Whether meshoptimizer's attribute-aware simplifier is built in (0.21 and
// later); with older releases the reduction follows positions alone.
bool weighs_attributes();

}  // namespace detail

}  // namespace assets::lod
