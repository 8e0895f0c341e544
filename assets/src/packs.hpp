#pragma once
// Model packs: one binary file ("CVM2", a little-endian size hint, then one
// zlib stream) holding many named low-poly models. `parse_pack` turns the
// bytes of one pack into decoded models; every user of model geometry
// (engine meshes, reduced levels of detail, bone textures, unit drawing)
// reads these records. Packs come from outside the library, so a damaged or
// hostile one is refused with a reason: never a crash, an oversized
// allocation or a read outside the data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "data/src/util/collections.hpp"
#include "data/src/util/fields.hpp"

namespace assets::packs {

// ---------------------------------------------------------------- header

// One model's entry in the pack's JSON header.
struct HeaderModel {
  std::uint64_t nv = 0;   // vertex count
  std::uint64_t ni = 0;   // index count, three per triangle
  std::uint64_t off = 0;  // first block, counted from the end of the JSON block
  std::array<float, 3> min{};
  std::array<float, 3> size{};
  std::vector<std::vector<float>> rigs;                    // empty: the model is not rigged
  std::optional<std::vector<std::array<float, 8>>> bones;  // version-3 bone table
  std::vector<float> smoke;
  std::optional<std::string> weapon;
};

struct Header {
  std::uint32_t v = 0;
  std::vector<std::vector<double>> palette;
  // Names in the order they first appear; a repeated name keeps its first
  // place and its last entry.
  data::util::OrderedMap<std::string, HeaderModel> models;
};

constexpr auto record_of(const HeaderModel*) {
  namespace rec = data::util::record;
  return rec::fields("HeaderModel", rec::field("nv", &HeaderModel::nv), rec::field("ni", &HeaderModel::ni),
                     rec::field("off", &HeaderModel::off), rec::field("min", &HeaderModel::min),
                     rec::field("size", &HeaderModel::size), rec::field("rigs", &HeaderModel::rigs),
                     rec::field("bones", &HeaderModel::bones),
                     rec::field("smoke", &HeaderModel::smoke, rec::dflt),
                     rec::field("weapon", &HeaderModel::weapon));
}

constexpr auto record_of(const Header*) {
  namespace rec = data::util::record;
  return rec::fields("Header", rec::field("v", &Header::v), rec::field("palette", &Header::palette),
                     rec::field("models", &Header::models));
}

// One decoded palette row.
struct PaletteEntry {
  std::array<std::uint8_t, 3> rgb{};
  float mat_a = 0.0F;
  float mat_b = 0.0F;
};

// ---------------------------------------------------------------- models

struct Bone {
  std::array<float, 3> pos{};
  std::int16_t parent = -1;  // index into the model's bones, -1 for none
  // Role numbers: 0 unused, |c| the role 1..63, negative the mirrored side.
  std::array<std::int16_t, 3> codes{};
  std::uint8_t tag = 0;

  bool operator==(const Bone&) const = default;
};

struct Rig {
  std::int16_t bone = -1;  // index into the model's bones, -1 for none
  std::uint8_t flags = 0;

  bool operator==(const Rig&) const = default;
};

struct PackModel {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;  // unit length, or all zero: no normal
  std::vector<std::array<std::uint8_t, 4>> colors;
  std::vector<float> material;
  std::vector<std::uint16_t> vertex_rigs;  // 0 no rig, k the k-th rig (1-based); empty when unrigged
  std::vector<Rig> rigs;
  std::vector<Bone> bones;
  std::array<float, 3> min{};
  std::array<float, 3> size{};
  bool rigged = false;
  bool legacy = false;
  std::vector<std::uint32_t> indices;
  std::vector<float> smoke;
  std::optional<std::string> weapon;

  // The rig of vertex i, when it has one that exists.
  std::optional<Rig> rig(std::size_t i) const;
  // Flag |c| for every bone code c with 1 <= |c| <= 63: which body parts the
  // model has.
  std::array<bool, 64> slots_used() const;

  bool operator==(const PackModel&) const = default;
};

using NamedModel = std::pair<std::string, PackModel>;

// What a pack may cost. The size word of the file is only a hint: it is
// never trusted for more than `max_reserve`, and the inflated body is
// refused once it passes `max_body`.
struct PackLimits {
  std::size_t max_body = std::size_t{256} << 20;
  std::size_t max_reserve = std::size_t{64} << 20;
};

// The models in header order, or the reason the pack was refused. The first
// failing model fails the whole pack.
using ParseResult = std::variant<std::vector<NamedModel>, std::string>;

ParseResult parse_pack(std::span<const std::uint8_t> bytes, const PackLimits& limits = {});

// Steps of the reader that tests look at on their own.
namespace detail {
// Inflates the zlib stream `compressed` with at most min(hint, max_reserve)
// bytes reserved up front, in chunks, failing once the output passes
// `max_body`. Returns the body or the error text.
std::variant<std::vector<std::uint8_t>, std::string> inflate_body(std::span<const std::uint8_t> compressed,
                                                                  std::uint32_t hint,
                                                                  const PackLimits& limits);
// The JSON block less its trailing NUL and space bytes.
std::string_view trim_json(std::string_view block);
}  // namespace detail

}  // namespace assets::packs
